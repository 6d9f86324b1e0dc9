// The pieces of a side-by-side path (see md5_lanes.hpp) in the compilers'
// vector extension, which each target compiles to its own SIMD instructions,
// or to plain ones where it has none: the portable, AVX2 and NEON paths. The
// same rounds, passes and steps as the one-message engine, on vectors of
// 32-bit lanes. Only block 0's first four words differ between lanes; every
// other word is one value for all lanes, folded into the step's constant.
#ifndef VQMD5_MD5_LANES_VECTOR_HPP
#define VQMD5_MD5_LANES_VECTOR_HPP

#include "md5_byte_order.hpp"
#include "md5_constants.hpp"
#include "md5_engine.hpp"
#include "md5_lanes.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// Each path's file says, besides VQMD5_LANES_TARGET, whether its target has
// vector shuffles (VQMD5_LANES_SHUFFLES, 0 or 1) and which form of round 1's
// function (G; the rounds count from 0) runs faster there
// (VQMD5_LANES_ROUND1_XOR, 0 or 1, see md5_lanes_step).
#if !defined(VQMD5_LANES_SHUFFLES) || !defined(VQMD5_LANES_ROUND1_XOR)
#error "define VQMD5_LANES_SHUFFLES and VQMD5_LANES_ROUND1_XOR before including md5_lanes_vector.hpp"
#endif

namespace vqmd5 {
// Internal to each path's file, as md5_lanes.hpp.
namespace {

// Lane i of a two-vector shuffle within each 4-lane quarter (the 128-bit
// unit that every instruction set shuffles fastest): Kind 0 and 1 interleave
// the low or high two words of x and y, Kind 2 and 3 their low or high pairs.
// Lanes n to 2n - 1 of a shuffle's index stand for y's.
template <int Kind, int N>
constexpr int md5_unpack_index(int i) {
    const int quarter = i / 4 * 4, r = i % 4;
    if constexpr (Kind == 0)
        return quarter + r / 2 + (r % 2) * N;
    else if constexpr (Kind == 1)
        return quarter + 2 + r / 2 + (r % 2) * N;
    else if constexpr (Kind == 2)
        return quarter + r % 2 + (r / 2) * N;
    else
        return quarter + 2 + r % 2 + (r / 2) * N;
}

template <int Kind, class V, int... I>
[[gnu::always_inline]] inline void md5_unpack(V& out, const V& x, const V& y, std::integer_sequence<int, I...>) {
#if defined(__clang__)
    out = __builtin_shufflevector(x, y, md5_unpack_index<Kind, int(sizeof...(I))>(I)...);
#else
    out = __builtin_shuffle(x, y, V{std::uint32_t(md5_unpack_index<Kind, int(sizeof...(I))>(I))...});
#endif
}

// Transposes each quarter's 4 x 4 words: four heads (or digests) of four
// words become word 0 of each, word 1 of each, and so on. It is its own
// inverse, so digests go back to bytes the way heads came in.
template <class V>
[[gnu::always_inline]] inline void md5_lanes_transpose(V& v0, V& v1, V& v2, V& v3) {
    constexpr auto lanes = std::make_integer_sequence<int, MD5_LANES_OF<V>>{};
    V t0, t1, t2, t3;
    md5_unpack<0>(t0, v0, v1, lanes);
    md5_unpack<1>(t1, v0, v1, lanes);
    md5_unpack<0>(t2, v2, v3, lanes);
    md5_unpack<1>(t3, v2, v3, lanes);
    md5_unpack<2>(v0, t0, t2, lanes);
    md5_unpack<3>(v1, t0, t2, lanes);
    md5_unpack<2>(v2, t1, t3, lanes);
    md5_unpack<3>(v3, t1, t3, lanes);
}

// One word in every lane. (g++ would build `V{} + word` lane by lane.)
template <class V, int... I>
[[gnu::always_inline]] inline void md5_broadcast(V& out, std::uint32_t word, std::integer_sequence<int, I...>) {
    const V first = {word};
#if defined(__clang__)
    out = __builtin_shufflevector(first, first, (I * 0)...);
#else
    out = __builtin_shuffle(first, V{std::uint32_t(I * 0)...});
#endif
}

// Words are little-endian in memory whatever the host's byte order.
template <class V>
[[gnu::always_inline]] inline void md5_lanes_swap_to_le(V& v) {
    if constexpr (std::endian::native != std::endian::little)
        for (int i = 0; i < MD5_LANES_OF<V>; ++i)
            v[i] = md5_to_le32(v[i]);
}

// The constant step i adds in every lane: T[i] and the word it reads, where
// every lane shares that word (block 0's first four words are zero in the
// prepared tail, the heads' own words being added per lane). Round 3 (I)
// adds one less, as its function is computed negated (see md5_lanes_step).
constexpr std::uint32_t md5_lanes_constant(int i, const std::uint32_t* words) {
    return MD5_T[i] + words[md5_word_index(i / 16, i % 16)] - (i >= 48 ? 1u : 0u);
}

// Block 0's step constants, each in every lane.
template <class V, int... I>
[[gnu::always_inline]] inline void md5_lanes_constants(V* constants, const std::uint32_t* words,
                                                       std::integer_sequence<int, I...>) {
    (md5_broadcast(constants[I], md5_lanes_constant(I, words), std::make_integer_sequence<int, MD5_LANES_OF<V>>{}),
     ...);
}

// Block 0: the heads' first four words, per chain, and the step constants
// with the shared words in, one vector each, made once for all groups.
template <class V, int C>
struct Md5HeadBlock {
    static constexpr bool PER_LANE = true;
    const Md5HeadWords<V, C>& head;
    const V* constants;
    template <int I>
    [[gnu::always_inline]] void constant(V& out) const {
        out = constants[I];
    }
};

// A block of the tail: every word shared.
template <class V>
struct Md5TailBlock {
    static constexpr bool PER_LANE = false;
    const std::uint32_t* words;
    template <int I>
    [[gnu::always_inline]] void constant(V& out) const {
        md5_broadcast(out, md5_lanes_constant(I, words), std::make_integer_sequence<int, MD5_LANES_OF<V>>{});
    }
};

// Rotation by 16: the two halves of each word swapped, one shuffle of
// 16-bit lanes instead of two shifts and an or, where the path's file says
// its target has vector shuffles (VQMD5_LANES_SHUFFLES; without them the
// shuffle would be done half by half).

template <class H, int... I>
[[gnu::always_inline]] inline void md5_swap_pairs(H& h, std::integer_sequence<int, I...>) {
#if defined(__clang__)
    h = __builtin_shufflevector(h, h, (I ^ 1)...);
#else
    h = __builtin_shuffle(h, H{std::uint16_t(I ^ 1)...});
#endif
}

template <class V>
[[gnu::always_inline]] inline void md5_lanes_swap_halves(V& v) {
    typedef std::uint16_t H __attribute__((vector_size(sizeof(V))));
    H h;
    std::memcpy(&h, &v, sizeof v);
    md5_swap_pairs(h, std::make_integer_sequence<int, int(sizeof(V) / 2)>{});
    std::memcpy(&v, &h, sizeof v);
}

// One step in every lane of every chain: a = b + rotl(a + f(b, c, d) + X[k] + T[i], s).
template <int Round, int Step, class V, int C, class Block>
[[gnu::always_inline]] inline void md5_lanes_step(V (&a)[C], const V (&b)[C], const V (&c)[C], const V (&d)[C],
                                                  const Block& block) {
    constexpr int i = Round * 16 + Step;
    constexpr int k = md5_word_index(Round, Step);
    constexpr int s = MD5_SHIFTS[Round][Step % 4];
    V constant;
    block.template constant<i>(constant);
    VQMD5_LANES_UNROLL
    for (int n = 0; n < C; ++n) {
        V t = a[n] + constant;
        if constexpr (Block::PER_LANE && k < 4)
            t += block.head.x[k][n];
        // b, the newest word, enters last.
        if constexpr (Round == 0) {
            t += ((c[n] ^ d[n]) & b[n]) ^ d[n];
        } else if constexpr (Round == 1 && VQMD5_LANES_ROUND1_XOR) {
            // One temporary instead of two, where each operation overwrites
            // an operand (see the path's file), though b enters first.
            t += ((b[n] ^ c[n]) & d[n]) ^ c[n];
        } else if constexpr (Round == 1) {
            t += ~d[n] & c[n];
            t += d[n] & b[n];
        } else if constexpr (Round == 2) {
            t += (c[n] ^ d[n]) ^ b[n];
        } else {
            // (b | ~d) ^ c is ~((~b & d) ^ c), and adding ~y subtracts y + 1:
            // one operation fewer, the 1 taken from the constant.
            t -= (~b[n] & d[n]) ^ c[n];
        }
        if constexpr (s == 16 && VQMD5_LANES_SHUFFLES)
            md5_lanes_swap_halves(t);
        else
            t = (t << s) | (t >> (32 - s));
        a[n] = t + b[n];
    }
}

// The 16 steps of a round, each on the chaining words in its roles.
template <int Round, class V, int C, class Block, int... J>
[[gnu::always_inline]] inline void md5_lanes_round(Md5Lanes<V, C>& st, const Block& block,
                                                   std::integer_sequence<int, J...>) {
    (md5_lanes_step<Round, J>(st.w[md5_step_word(J, 0)], st.w[md5_step_word(J, 1)], st.w[md5_step_word(J, 2)],
                              st.w[md5_step_word(J, 3)], block),
     ...);
}

// Compresses one block into every lane and adds back the words from before.
template <class V, int C, class Block>
[[gnu::always_inline]] inline void md5_lanes_block(Md5Lanes<V, C>& state, const Block& block) {
    Md5Lanes<V, C> st = state;
    constexpr auto steps = std::make_integer_sequence<int, 16>{};
    md5_lanes_round<0>(st, block, steps);
    md5_lanes_round<1>(st, block, steps);
    md5_lanes_round<2>(st, block, steps);
    md5_lanes_round<3>(st, block, steps);
    VQMD5_LANES_UNROLL
    for (int n = 0; n < C; ++n) {
        state.w[0][n] += st.w[0][n];
        state.w[1][n] += st.w[1][n];
        state.w[2][n] += st.w[2][n];
        state.w[3][n] += st.w[3][n];
    }
}

// The path's pieces for the driver, V its vector type.
template <class V>
struct Md5VectorPath {
    using Vector = V;
    // clang keeps the chains apart inlined too, and runs faster so
    // (docs/performance.md has the figures of these choices).
#if defined(__clang__)
    static constexpr bool SHORT_GROUPS_OUT_OF_LINE = false;
#else
    static constexpr bool SHORT_GROUPS_OUT_OF_LINE = true;
#endif
    // The whole groups inlined in their loop, and a rest of all chains the
    // same code: out of line, g++'s portable path ran slower at 64 a call.
    static constexpr bool FULL_GROUPS_OUT_OF_LINE = false;
    // Block 0's step constants, each in every lane; the tail's blocks
    // broadcast theirs at each step.
    struct Constants {
        V block0[64];
        const Md5Tail* tail;
    };

    VQMD5_LANES_INLINE VQMD5_LANES_TARGET static void prepare(Constants& k, const Md5Tail* tail) {
        md5_lanes_constants(k.block0, tail->words[0], std::make_integer_sequence<int, 64>{});
        k.tail = tail;
    }

    VQMD5_LANES_INLINE VQMD5_LANES_TARGET static void splat(V& v, std::uint32_t word) {
        md5_broadcast(v, word, std::make_integer_sequence<int, MD5_LANES_OF<V>>{});
    }

    VQMD5_LANES_INLINE VQMD5_LANES_TARGET static void load(V (&w)[4], const unsigned char* in) {
        std::memcpy(&w[0], in, sizeof w[0]);
        std::memcpy(&w[1], in + sizeof w[0], sizeof w[1]);
        std::memcpy(&w[2], in + 2 * sizeof w[0], sizeof w[2]);
        std::memcpy(&w[3], in + 3 * sizeof w[0], sizeof w[3]);
        md5_lanes_swap_to_le(w[0]);
        md5_lanes_swap_to_le(w[1]);
        md5_lanes_swap_to_le(w[2]);
        md5_lanes_swap_to_le(w[3]);
        md5_lanes_transpose(w[0], w[1], w[2], w[3]);
    }

    VQMD5_LANES_INLINE VQMD5_LANES_TARGET static void store(unsigned char* out, V (&w)[4]) {
        md5_lanes_transpose(w[0], w[1], w[2], w[3]);
        md5_lanes_swap_to_le(w[0]);
        md5_lanes_swap_to_le(w[1]);
        md5_lanes_swap_to_le(w[2]);
        md5_lanes_swap_to_le(w[3]);
        std::memcpy(out, &w[0], sizeof w[0]);
        std::memcpy(out + sizeof w[0], &w[1], sizeof w[1]);
        std::memcpy(out + 2 * sizeof w[0], &w[2], sizeof w[2]);
        std::memcpy(out + 3 * sizeof w[0], &w[3], sizeof w[3]);
    }

    template <int C, bool HEAD>
    VQMD5_LANES_INLINE VQMD5_LANES_TARGET static void block(Md5Lanes<V, C>& state, const Constants& k, int b,
                                                            const Md5HeadWords<V, C>& head) {
        if constexpr (HEAD)
            md5_lanes_block(state, Md5HeadBlock<V, C>{head, k.block0});
        else
            md5_lanes_block(state, Md5TailBlock<V>{k.tail->words[b]});
    }
};

}  // namespace
}  // namespace vqmd5

#endif
