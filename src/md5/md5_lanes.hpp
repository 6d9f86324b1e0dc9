// MD5 of several messages side by side, one per lane of a vector: the same
// rounds, passes and steps as the one-message engine, on vectors of 32-bit
// lanes (the compilers' vector extension, which each target compiles to its
// own SIMD instructions, or to plain ones where it has none). The messages
// share everything but their first 16 bytes (see Md5Tail), so only block 0's
// first four words differ between lanes; every other word is one value for
// all lanes, folded into the step's constant.
//
// Each step waits on the one before, so one vector of lanes alone would leave
// the vector units idle most of the time: a group is several chains of
// vectors (the path's row in md5_lanes_paths.hpp says how many; three for
// every path here, as four would not fit 16 registers), whose steps are
// independent of each other's.
#ifndef VQMD5_MD5_LANES_HPP
#define VQMD5_MD5_LANES_HPP

#include "md5_byte_order.hpp"
#include "md5_constants.hpp"
#include "md5_engine.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// Each path's file says whether its target has vector shuffles
// (VQMD5_LANES_SHUFFLES, 0 or 1), which form of round 1's function (G; the
// rounds count from 0) runs faster there (VQMD5_LANES_ROUND1_XOR, 0 or 1, see
// md5_lanes_step) and what
// its functions are compiled for (VQMD5_LANES_TARGET, a target attribute or
// nothing).
#if !defined(VQMD5_LANES_SHUFFLES) || !defined(VQMD5_LANES_ROUND1_XOR) || !defined(VQMD5_LANES_TARGET)
#error "define VQMD5_LANES_SHUFFLES, VQMD5_LANES_ROUND1_XOR and VQMD5_LANES_TARGET before including md5_lanes.hpp"
#endif

namespace vqmd5 {
// Internal to each path's file: each compiles this for its own instruction
// set, and no copy may stand in for another's.
namespace {

// Vectors go by reference throughout: passed or returned by value, their
// calling convention would depend on the instruction set.

// The lanes of a vector type V: 32-bit words.
template <class V>
inline constexpr int MD5_LANES_OF = int(sizeof(V) / 4);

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
    V x[4][C];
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

template <class V, int C>
struct Md5Lanes {
    V a[C], b[C], c[C], d[C];
};

// One step in every lane of every chain: a = b + rotl(a + f(b, c, d) + X[k] + T[i], s).
template <int Round, int Step, class V, int C, class Block>
[[gnu::always_inline]] inline void md5_lanes_step(V (&a)[C], const V (&b)[C], const V (&c)[C], const V (&d)[C],
                                                  const Block& block) {
    constexpr int i = Round * 16 + Step;
    constexpr int k = md5_word_index(Round, Step);
    constexpr int s = MD5_SHIFTS[Round][Step % 4];
    V constant;
    block.template constant<i>(constant);
#pragma GCC unroll 4
    for (int n = 0; n < C; ++n) {
        V t = a[n] + constant;
        if constexpr (Block::PER_LANE && k < 4)
            t += block.x[k][n];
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

template <int Round, int Pass, class V, int C, class Block>
[[gnu::always_inline]] inline void md5_lanes_pass(Md5Lanes<V, C>& st, const Block& block) {
    md5_lanes_step<Round, Pass * 4 + 0>(st.a, st.b, st.c, st.d, block);
    md5_lanes_step<Round, Pass * 4 + 1>(st.d, st.a, st.b, st.c, block);
    md5_lanes_step<Round, Pass * 4 + 2>(st.c, st.d, st.a, st.b, block);
    md5_lanes_step<Round, Pass * 4 + 3>(st.b, st.c, st.d, st.a, block);
}

template <int Round, class V, int C, class Block, int... Pass>
[[gnu::always_inline]] inline void md5_lanes_round(Md5Lanes<V, C>& st, const Block& block,
                                                   std::integer_sequence<int, Pass...>) {
    (md5_lanes_pass<Round, Pass>(st, block), ...);
}

// Compresses one block into every lane and adds back the words from before.
template <class V, int C, class Block>
[[gnu::always_inline]] inline void md5_lanes_block(Md5Lanes<V, C>& state, const Block& block) {
    Md5Lanes<V, C> st = state;
    constexpr auto passes = std::make_integer_sequence<int, 4>{};
    md5_lanes_round<0>(st, block, passes);
    md5_lanes_round<1>(st, block, passes);
    md5_lanes_round<2>(st, block, passes);
    md5_lanes_round<3>(st, block, passes);
#pragma GCC unroll 4
    for (int n = 0; n < C; ++n) {
        state.a[n] += st.a[n];
        state.b[n] += st.b[n];
        state.c[n] += st.c[n];
        state.d[n] += st.d[n];
    }
}

// The digests of C N messages (N the lane count of V): heads of 16 bytes
// each, back to back, and the prepared tail. Each chain's heads are loaded
// as four whole vectors and transposed, and its digests written back the
// same way, so that no lane is set or read on its own. ONE_BLOCK: the tail
// has no block after block 0, and the state need not outlive a loop over
// them (g++ would keep it in memory for that loop).
template <class V, int C, bool ONE_BLOCK = false>
[[gnu::always_inline]] inline void md5_lanes_group(const Md5Tail* tail, const V* constants,
                                                   const unsigned char* heads, unsigned char* digests) {
    constexpr int N = MD5_LANES_OF<V>;
    Md5HeadBlock<V, C> first;
    first.constants = constants;
#pragma GCC unroll 4
    for (int n = 0; n < C; ++n) {
        V w0, w1, w2, w3;
        const unsigned char* in = heads + 16 * N * n;
        std::memcpy(&w0, in, sizeof w0);
        std::memcpy(&w1, in + sizeof w0, sizeof w1);
        std::memcpy(&w2, in + 2 * sizeof w0, sizeof w2);
        std::memcpy(&w3, in + 3 * sizeof w0, sizeof w3);
        md5_lanes_swap_to_le(w0);
        md5_lanes_swap_to_le(w1);
        md5_lanes_swap_to_le(w2);
        md5_lanes_swap_to_le(w3);
        md5_lanes_transpose(w0, w1, w2, w3);
        first.x[0][n] = w0;
        first.x[1][n] = w1;
        first.x[2][n] = w2;
        first.x[3][n] = w3;
    }
    Md5Lanes<V, C> state;
#pragma GCC unroll 4
    for (int n = 0; n < C; ++n) {
        state.a[n] = V{} + 0x67452301u;
        state.b[n] = V{} + 0xefcdab89u;
        state.c[n] = V{} + 0x98badcfeu;
        state.d[n] = V{} + 0x10325476u;
    }
    md5_lanes_block(state, first);
    if constexpr (!ONE_BLOCK)
        for (int b = 1; b < tail->blocks; ++b)
            md5_lanes_block(state, Md5TailBlock<V>{tail->words[b]});
#pragma GCC unroll 4
    for (int n = 0; n < C; ++n) {
        V w0 = state.a[n], w1 = state.b[n], w2 = state.c[n], w3 = state.d[n];
        md5_lanes_transpose(w0, w1, w2, w3);
        md5_lanes_swap_to_le(w0);
        md5_lanes_swap_to_le(w1);
        md5_lanes_swap_to_le(w2);
        md5_lanes_swap_to_le(w3);
        unsigned char* out = digests + 16 * N * n;
        std::memcpy(out, &w0, sizeof w0);
        std::memcpy(out + sizeof w0, &w1, sizeof w1);
        std::memcpy(out + 2 * sizeof w0, &w2, sizeof w2);
        std::memcpy(out + 3 * sizeof w0, &w3, sizeof w3);
    }
}

// A group of fewer chains, for the rest. g++ inlining it beside the others
// shares code between them and loses the interleaving of the chains (a
// 2-chain group then costs nearly twice a 1-chain one), so there it is a
// function of its own, compiled for the path's instruction set
// (VQMD5_LANES_TARGET); clang keeps the chains apart either way, and runs a
// little faster inlined.
#if defined(__clang__)
#define VQMD5_LANES_REST_GROUP [[gnu::always_inline]] inline
#else
#define VQMD5_LANES_REST_GROUP [[gnu::noinline]] VQMD5_LANES_TARGET
#endif
template <class V, int C, bool ONE_BLOCK>
VQMD5_LANES_REST_GROUP void md5_lanes_rest_group(const Md5Tail* tail, const V* constants,
                                                 const unsigned char* heads, unsigned char* digests) {
    md5_lanes_group<V, C, ONE_BLOCK>(tail, constants, heads, digests);
}
#undef VQMD5_LANES_REST_GROUP

// The rest of `vectors` vectors (1 to C): a group of that many chains, the
// ones short of C through md5_lanes_rest_group, a full C through the group
// inlined here.
template <class V, int C, bool ONE_BLOCK, int... R>
[[gnu::always_inline]] inline void md5_lanes_rest(int vectors, const Md5Tail* tail, const V* constants,
                                                  const unsigned char* heads, unsigned char* digests,
                                                  std::integer_sequence<int, R...>) {
    // R runs from 0 to C - 2: the groups of R + 1 chains.
    if (!((vectors == R + 1 ? (md5_lanes_rest_group<V, R + 1, ONE_BLOCK>(tail, constants, heads, digests), true)
                            : false) ||
          ...))
        md5_lanes_group<V, C, ONE_BLOCK>(tail, constants, heads, digests);
}

// The digests of any count of messages: whole groups straight from the
// caller's bytes, then the rest in as few chains as hold it: a group of
// fewer chains, or a group of all C padded where the rest needs C vectors.
// Only a rest that does not fill its last vector goes through a copy in the
// frame.
template <class V, int C, bool ONE_BLOCK>
[[gnu::always_inline]] inline void md5_lanes_run(const Md5Tail* tail, const V* constants,
                                                 const unsigned char* heads, std::size_t count,
                                                 unsigned char* digests) {
    constexpr std::size_t N = std::size_t(MD5_LANES_OF<V>);
    constexpr std::size_t GROUP = std::size_t(C) * N;
    for (; count >= GROUP; count -= GROUP, heads += 16 * GROUP, digests += 16 * GROUP)
        md5_lanes_group<V, C, ONE_BLOCK>(tail, constants, heads, digests);
    if (count == 0)
        return;
    unsigned char rest_heads[16 * GROUP] = {};
    unsigned char rest_digests[16 * GROUP];
    const bool whole_vectors = count % N == 0;
    const unsigned char* in = heads;
    unsigned char* out = digests;
    if (!whole_vectors) {
        std::memcpy(rest_heads, heads, 16 * count);
        in = rest_heads;
        out = rest_digests;
    }
    md5_lanes_rest<V, C, ONE_BLOCK>(int((count + N - 1) / N), tail, constants, in, out,
                                    std::make_integer_sequence<int, C - 1>{});
    if (!whole_vectors)
        std::memcpy(digests, rest_digests, 16 * count);
}

// A path's whole function: V its vector type, C its chains.
template <class V, int C>
[[gnu::always_inline]] inline void md5_lanes_compute(const Md5Tail* tail, const unsigned char* heads,
                                                     std::size_t count, unsigned char* digests) {
    V constants[64];
    md5_lanes_constants(constants, tail->words[0], std::make_integer_sequence<int, 64>{});
    // Keys of up to 39 bytes, the common case, fit in block 0.
    if (tail->blocks == 1)
        md5_lanes_run<V, C, true>(tail, constants, heads, count, digests);
    else
        md5_lanes_run<V, C, false>(tail, constants, heads, count, digests);
}

}  // namespace
}  // namespace vqmd5

#endif
