// The driver of every side-by-side path: MD5 of several messages at once, one
// per lane of a vector, in groups of several chains of vectors whose steps
// are independent of each other's (each step waits on the one before, so one
// vector alone would leave the vector units idle most of the time). The
// messages share everything but their first 16 bytes (see Md5Tail). The
// driver takes whole groups straight from the caller's bytes, the rest in a
// smaller group, and keys of one block, the common case, by a loop of its
// own; a path supplies only what differs, as a class P:
//
//   P::Vector                 its vector of 32-bit lanes
//   P::SHORT_GROUPS_OUT_OF_LINE  whether a group of the rest short of the row's chains
//                             is a function of its own; P::FULL_GROUPS_OUT_OF_LINE,
//                             one of all of them, which the whole groups then call too
//   P::Constants, P::prepare  what it makes of the tail once a call
//   P::splat                  one word in every lane
//   P::load, P::store         4 vectors from the heads of a vector's lanes, and
//                             back to digests: the words transposed
//   P::block<C, HEAD>         one block compressed into every lane of C chains,
//                             the words from before added back; HEAD: block 0,
//                             with the heads' words
//
// The path's file defines VQMD5_LANES_TARGET (what its functions are
// compiled for: a target attribute, or nothing) before including this, and
// may define VQMD5_LANES_INLINE (how its pieces are inlined; by default
// always) and VQMD5_LANES_UNROLL (how the loops over a group's chains are
// unrolled; by default as far as VQMD5_LANES_MOST_CHAINS, more than any row
// has, so that the chains' steps interleave).
#ifndef VQMD5_MD5_LANES_HPP
#define VQMD5_MD5_LANES_HPP

#include "md5_constants.hpp"
#include "md5_engine.hpp"
#include "md5_lanes_paths.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if !defined(VQMD5_LANES_TARGET)
#error "define VQMD5_LANES_TARGET before including md5_lanes.hpp"
#endif
#if !defined(VQMD5_LANES_INLINE)
#define VQMD5_LANES_INLINE [[gnu::always_inline]] inline
#endif
#if !defined(VQMD5_LANES_UNROLL)
#define VQMD5_LANES_PRAGMA_(text) _Pragma(#text)
#define VQMD5_LANES_PRAGMA(text) VQMD5_LANES_PRAGMA_(text)
#define VQMD5_LANES_UNROLL VQMD5_LANES_PRAGMA(GCC unroll VQMD5_LANES_MOST_CHAINS)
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

// The chaining words A, B, C, D of C chains.
template <class V, int C>
struct Md5Lanes {
    V w[4][C];
};

// Block 0's first four words, per chain: the heads'.
template <class V, int C>
struct Md5HeadWords {
    V x[4][C];
};

// The digests of C N messages (N the lanes of a vector): heads of
// MD5_HEAD_SIZE bytes each, back to back, and the prepared tail. Each chain's heads are loaded
// as four whole vectors and transposed, and its digests written back the
// same way, so that no lane is set or read on its own. ONE_BLOCK: the tail
// has no block after block 0, and the state need not outlive a loop over
// them (g++ would keep it in memory for that loop).
template <class P, int C, bool ONE_BLOCK>
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_lanes_group(const Md5Tail* tail, const typename P::Constants& k,
                                                           const unsigned char* heads, unsigned char* digests) {
    using V = typename P::Vector;
    constexpr int N = MD5_LANES_OF<V>;
    Md5HeadWords<V, C> head;
    VQMD5_LANES_UNROLL
    for (int n = 0; n < C; ++n) {
        V w[4];
        P::load(w, heads + MD5_HEAD_SIZE * std::size_t(N * n));
        head.x[0][n] = w[0];
        head.x[1][n] = w[1];
        head.x[2][n] = w[2];
        head.x[3][n] = w[3];
    }
    Md5Lanes<V, C> state;
    VQMD5_LANES_UNROLL
    for (int n = 0; n < C; ++n) {
        P::splat(state.w[0][n], MD5_INITIAL[0]);
        P::splat(state.w[1][n], MD5_INITIAL[1]);
        P::splat(state.w[2][n], MD5_INITIAL[2]);
        P::splat(state.w[3][n], MD5_INITIAL[3]);
    }
    P::template block<C, true>(state, k, 0, head);
    if constexpr (!ONE_BLOCK)
        for (int b = 1; b < tail->blocks; ++b)
            P::template block<C, false>(state, k, b, head);
    VQMD5_LANES_UNROLL
    for (int n = 0; n < C; ++n) {
        V w[4] = {state.w[0][n], state.w[1][n], state.w[2][n], state.w[3][n]};
        P::store(digests + MD5_DIGEST_SIZE * std::size_t(N * n), w);
    }
}

// A group as a function of its own compiled for the path's instruction set:
// inlined beside the whole groups, g++ shares code between them and loses
// the interleaving of the chains (a 2-chain group then costs nearly twice a
// 1-chain one). Where the path says so, it is inlined instead.
template <class P, int C, bool ONE_BLOCK>
[[gnu::noinline]] VQMD5_LANES_TARGET void md5_lanes_group_out_of_line(const Md5Tail* tail,
                                                                      const typename P::Constants& k,
                                                                      const unsigned char* heads,
                                                                      unsigned char* digests) {
    md5_lanes_group<P, C, ONE_BLOCK>(tail, k, heads, digests);
}

// A one-block group of C chains, of a path whose row has ROW_CHAINS: out of
// line or inlined, as the path says for a group short of the row's chains
// (P::SHORT_GROUPS_OUT_OF_LINE) and for one of all of them
// (P::FULL_GROUPS_OUT_OF_LINE, which the whole groups then call too).
template <class P, int ROW_CHAINS, int C>
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_lanes_one_block_group(const Md5Tail* tail,
                                                                     const typename P::Constants& k,
                                                                     const unsigned char* heads,
                                                                     unsigned char* digests) {
    if constexpr (C < ROW_CHAINS ? P::SHORT_GROUPS_OUT_OF_LINE : P::FULL_GROUPS_OUT_OF_LINE)
        md5_lanes_group_out_of_line<P, C, true>(tail, k, heads, digests);
    else
        md5_lanes_group<P, C, true>(tail, k, heads, digests);
}

// The rest of `vectors` vectors (1 to ROW_CHAINS), in a group of that many
// chains; R runs from 0 to ROW_CHAINS - 1, the groups of R + 1 chains.
template <class P, int ROW_CHAINS, int... R>
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_lanes_one_block_rest(int vectors, const Md5Tail* tail,
                                                                    const typename P::Constants& k,
                                                                    const unsigned char* heads, unsigned char* digests,
                                                                    std::integer_sequence<int, R...>) {
    (void)((vectors == R + 1 ? (md5_lanes_one_block_group<P, ROW_CHAINS, R + 1>(tail, k, heads, digests), true)
                             : false) ||
           ...);
}

// The digests of any count of messages whose tail is block 0 alone: whole
// groups straight from the caller's bytes, then the rest in as few chains as
// hold it. Only a rest that does not fill its last vector goes through a copy
// in the frame, that vector's unused lanes zero.
template <class P, int ROW_CHAINS>
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_lanes_run_one_block(const Md5Tail* tail, const typename P::Constants& k,
                                                                   const unsigned char* heads, std::size_t count,
                                                                   unsigned char* digests) {
    constexpr std::size_t N = std::size_t(MD5_LANES_OF<typename P::Vector>);
    constexpr std::size_t GROUP = std::size_t(ROW_CHAINS) * N;
    for (; count >= GROUP; count -= GROUP, heads += MD5_HEAD_SIZE * GROUP, digests += MD5_DIGEST_SIZE * GROUP)
        md5_lanes_one_block_group<P, ROW_CHAINS, ROW_CHAINS>(tail, k, heads, digests);
    if (count == 0)
        return;
    const std::size_t vectors = (count + N - 1) / N;
    unsigned char rest_heads[MD5_HEAD_SIZE * GROUP];
    unsigned char rest_digests[MD5_DIGEST_SIZE * GROUP];
    const bool whole_vectors = count % N == 0;
    const unsigned char* in = heads;
    unsigned char* out = digests;
    if (!whole_vectors) {
        std::memcpy(rest_heads, heads, MD5_HEAD_SIZE * count);
        std::memset(rest_heads + MD5_HEAD_SIZE * count, 0, MD5_HEAD_SIZE * (vectors * N - count));
        in = rest_heads;
        out = rest_digests;
    }
    md5_lanes_one_block_rest<P, ROW_CHAINS>(int(vectors), tail, k, in, out,
                                            std::make_integer_sequence<int, ROW_CHAINS>{});
    if (!whole_vectors)
        std::memcpy(digests, rest_digests, MD5_DIGEST_SIZE * count);
}

// The same for a tail of more blocks (keys of 40 bytes or more), in one
// group of every chain, out of line: the rest too, its unused lanes zero.
// Each group of fewer chains would be another copy of two blocks' steps.
// Out of line itself, so that the one-block case's function holds nothing
// else (inlined, g++'s portable path ran slower at 64 a call).
template <class P, int ROW_CHAINS>
[[gnu::noinline]] VQMD5_LANES_TARGET void md5_lanes_run_blocks(const Md5Tail* tail, const typename P::Constants& k,
                                                                const unsigned char* heads, std::size_t count,
                                                                unsigned char* digests) {
    constexpr std::size_t GROUP = std::size_t(ROW_CHAINS) * std::size_t(MD5_LANES_OF<typename P::Vector>);
    for (; count >= GROUP; count -= GROUP, heads += MD5_HEAD_SIZE * GROUP, digests += MD5_DIGEST_SIZE * GROUP)
        md5_lanes_group_out_of_line<P, ROW_CHAINS, false>(tail, k, heads, digests);
    if (count == 0)
        return;
    unsigned char rest_heads[MD5_HEAD_SIZE * GROUP];
    unsigned char rest_digests[MD5_DIGEST_SIZE * GROUP];
    std::memcpy(rest_heads, heads, MD5_HEAD_SIZE * count);
    std::memset(rest_heads + MD5_HEAD_SIZE * count, 0, MD5_HEAD_SIZE * (GROUP - count));
    md5_lanes_group_out_of_line<P, ROW_CHAINS, false>(tail, k, rest_heads, rest_digests);
    std::memcpy(digests, rest_digests, MD5_DIGEST_SIZE * count);
}

// A path's whole function, P its pieces and F the function, whose row in
// MD5_LANES_PATHS gives its shape: a function without a row stops the build.
template <class P, Md5LanesFunction F>
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_lanes_compute(const Md5Tail* tail, const unsigned char* heads,
                                                             std::size_t count, unsigned char* digests) {
    constexpr const Md5LanesPath& row = md5_lanes_row(F);
    static_assert(row.lanes == MD5_LANES_OF<typename P::Vector>, "the row's lanes are not the path's vector's");
    typename P::Constants k;
    P::prepare(k, tail);
    // Keys of up to 39 bytes, the common case, fit in block 0.
    if (tail->blocks == 1)
        md5_lanes_run_one_block<P, row.chains>(tail, k, heads, count, digests);
    else
        md5_lanes_run_blocks<P, row.chains>(tail, k, heads, count, digests);
}

}  // namespace
}  // namespace vqmd5

#endif
