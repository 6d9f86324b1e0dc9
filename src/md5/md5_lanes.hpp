// MD5 of several messages side by side, one per lane of a vector: the same
// rounds, passes and steps as the one-message engine, on vectors of 32-bit
// lanes (the compilers' vector extension, which each target compiles to its
// own SIMD instructions, or to plain ones where it has none). The messages
// share everything but their first 16 bytes (see Md5Tail), so only block 0's
// first four words differ between lanes; every other word is one value,
// added to all lanes at once.
#ifndef VQMD5_MD5_LANES_HPP
#define VQMD5_MD5_LANES_HPP

#include "md5_byte_order.hpp"
#include "md5_constants.hpp"
#include "md5_engine.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vqmd5 {
// Internal to each path's file: each compiles this for its own instruction
// set, and no copy may stand in for another's.
namespace {

template <class V>
struct Md5Lanes {
    V a, b, c, d;
};

// One step in every lane: a = b + rotl(a + f(b, c, d) + X[k] + T[i], s). W is
// the vector type for block 0's first words, or one 32-bit word for all lanes.
// Vectors go by reference: passed by value, their calling convention would
// depend on the instruction set.
template <int Round, int Step, class V, class W>
[[gnu::always_inline]] inline void md5_lanes_step(V& a, const V& b, const V& c, const V& d, const W* x) {
    constexpr int i = Round * 16 + Step;
    constexpr int k = md5_word_index(Round, Step);
    constexpr int s = MD5_SHIFTS[Round][Step % 4];
    a += x[k] + MD5_T[i];
    if constexpr (Round == 0) {
        a += ((c ^ d) & b) ^ d;
    } else if constexpr (Round == 1) {
        a += (~d & c) + (d & b);
    } else if constexpr (Round == 2) {
        a += (c ^ d) ^ b;
    } else {
        a += (b | ~d) ^ c;
    }
    a = ((a << s) | (a >> (32 - s))) + b;
}

template <int Round, int Pass, class V, class W>
[[gnu::always_inline]] inline void md5_lanes_pass(Md5Lanes<V>& st, const W* x) {
    md5_lanes_step<Round, Pass * 4 + 0>(st.a, st.b, st.c, st.d, x);
    md5_lanes_step<Round, Pass * 4 + 1>(st.d, st.a, st.b, st.c, x);
    md5_lanes_step<Round, Pass * 4 + 2>(st.c, st.d, st.a, st.b, x);
    md5_lanes_step<Round, Pass * 4 + 3>(st.b, st.c, st.d, st.a, x);
}

template <int Round, class V, class W, int... Pass>
[[gnu::always_inline]] inline void md5_lanes_round(Md5Lanes<V>& st, const W* x,
                                                   std::integer_sequence<int, Pass...>) {
    (md5_lanes_pass<Round, Pass>(st, x), ...);
}

// Compresses one block into every lane and adds back the words from before.
template <class V, class W>
[[gnu::always_inline]] inline void md5_lanes_block(Md5Lanes<V>& state, const W* x) {
    Md5Lanes<V> st = state;
    constexpr auto passes = std::make_integer_sequence<int, 4>{};
    md5_lanes_round<0>(st, x, passes);
    md5_lanes_round<1>(st, x, passes);
    md5_lanes_round<2>(st, x, passes);
    md5_lanes_round<3>(st, x, passes);
    state.a += st.a;
    state.b += st.b;
    state.c += st.c;
    state.d += st.d;
}

// The digests of `groups` times L messages (L the lane count of V): heads
// of 16 bytes each, back to back, and the prepared tail.
template <class V, int L>
[[gnu::always_inline]] inline void md5_lanes_compute(const Md5Tail* tail, const unsigned char* heads,
                                                     std::size_t groups, unsigned char* digests) {
    for (std::size_t g = 0; g < groups; ++g, heads += 16 * L, digests += 16 * L) {
        // Block 0's words, gathered in plain arrays and loaded as whole
        // vectors: setting lanes one by one would cost a trip through memory
        // for each of them.
        std::uint32_t gathered[16][L];
        for (int w = 0; w < 16; ++w)
            for (int lane = 0; lane < L; ++lane)
                gathered[w][lane] = w < 4 ? md5_load_le32(heads + 16 * lane + 4 * w) : tail->words[0][w];
        V first[16];
        std::memcpy(first, gathered, sizeof first);
        Md5Lanes<V> state;
        state.a = V{} + 0x67452301u;
        state.b = V{} + 0xefcdab89u;
        state.c = V{} + 0x98badcfeu;
        state.d = V{} + 0x10325476u;
        md5_lanes_block(state, first);
        for (int b = 1; b < tail->blocks; ++b)
            md5_lanes_block(state, tail->words[b]);
        for (int lane = 0; lane < L; ++lane) {
            unsigned char* out = digests + 16 * lane;
            md5_store_le32(out, state.a[lane]);
            md5_store_le32(out + 4, state.b[lane]);
            md5_store_le32(out + 8, state.c[lane]);
            md5_store_le32(out + 12, state.d[lane]);
        }
    }
}

}  // namespace
}  // namespace vqmd5

#endif
