// The side-by-side path for x86-64 CPUs with AVX-512: 16 lanes to a 512-bit
// vector, and chains of them in flight. Each round function is one
// ternary-logic instruction over b, c and d, each rotation one vector
// rotate, and each step's constant (T[i] and the word all lanes share) is
// added from memory, broadcast. Every vector operation takes 2 cycles on
// Zen 5 and a step chains four of them, so many chains are needed to keep
// the units busy (the row in md5_lanes_paths.hpp says how many).
//
// Written in the instruction set's intrinsics rather than the compilers'
// vector extension (md5_lanes.hpp), so that the same source also builds
// against SIMDe's portable AVX-512 (VQMD5_LANES_SIMDE, as md5_lanes_avx512_simde):
// the tests run that build on machines without AVX-512.
#include "md5_constants.hpp"
#include "md5_engine.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(VQMD5_LANES_SIMDE)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#define VQMD5_AVX512_PATH 1
#define VQMD5_AVX512_TARGET
#define VQMD5_AVX512_NAME md5_lanes_avx512_simde
// SIMDe's operations are loops over the lanes: inlined into one function,
// the 64 steps of six chains would take the compiler many minutes.
#define VQMD5_AVX512_INLINE inline
#else
#include "md5_lanes_paths.hpp"
#if defined(VQMD5_HAVE_AVX512_PATH)
#include <immintrin.h>
#define VQMD5_AVX512_PATH 1
#define VQMD5_AVX512_TARGET __attribute__((target("avx512f,avx512vl")))
#define VQMD5_AVX512_NAME md5_lanes_avx512
#define VQMD5_AVX512_INLINE [[gnu::always_inline]] inline
#endif
#endif

#if defined(VQMD5_AVX512_PATH)
#if !defined(VQMD5_LANES_SIMDE) && !defined(__clang__)
// g++ 12's unmasked unpacks and rotates pass an uninitialised vector as the
// merge source they ignore, which -Wuninitialized reports at every use.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace vqmd5 {

void VQMD5_AVX512_NAME(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                       unsigned char* digests);

namespace {

typedef __m512i Md5Vector16;
constexpr int LANES = 16;
// 96 messages in flight: 6 x 4 state vectors and a temporary each fit the
// 32 registers (the heads' words, added in 16 of the 64 steps, are read
// back from the frame). Four measured slower on the cipher's batch (3.7 ns a
// message against 2.8 to 3.6), and eight would not fit.
constexpr int CHAINS = 6;
#if !defined(VQMD5_LANES_SIMDE)
static_assert(md5_lanes_row(md5_lanes_avx512).lanes == LANES);
static_assert(md5_lanes_row(md5_lanes_avx512).chains == CHAINS);
#endif

// The blocks a prepared tail may have.
constexpr int MAX_BLOCKS = int(sizeof(Md5Tail::words) / sizeof(Md5Tail::words[0]));

// Each block's step constants: T[i] plus the word step i reads, which all
// lanes share (block 0's first four words are zero in the prepared tail; the
// heads' own words are added per lane).
struct Md5StepConstants {
    std::uint32_t k[MAX_BLOCKS][64];
};

// The round functions as ternary-logic tables over (d, c, b): bit
// 4 d + 2 c + b of the immediate is the function's value for those bits.
// The instruction overwrites its first operand: d, which md5_step16 has
// finished with by then, rather than b, which each step waits for.
template <int Round>
constexpr int ROUND_TABLE = Round == 0   ? 0xd8   // F: (b & c) | (~b & d)
                            : Round == 1 ? 0xac   // G: (b & d) | (c & ~d)
                            : Round == 2 ? 0x96   // H: b ^ c ^ d
                                         : 0x63;  // I: c ^ (b | ~d)

// A block's step constants, each word's index known at compile time.
template <int... I>
VQMD5_AVX512_INLINE void md5_step_constants(std::uint32_t* k, const std::uint32_t* words,
                                            std::integer_sequence<int, I...>) {
    ((k[I] = MD5_T[I] + words[md5_word_index(I / 16, I % 16)]), ...);
}

template <int C>
struct Md5Lanes16 {
    Md5Vector16 a[C], b[C], c[C], d[C];
};

// The heads' first four words, per chain, for block 0.
template <int C>
struct Md5HeadWords {
    Md5Vector16 x[4][C];
};

// Keeps `v` as computed here: an empty asm that the compiler must assume
// reads and changes it. g++ would otherwise add the step's constant after
// the round function, one more 2-cycle operation on the path each step
// waits for. (SIMDe's vectors are not registers: nothing to keep there.)
VQMD5_AVX512_INLINE VQMD5_AVX512_TARGET void md5_keep16(Md5Vector16& v) {
#if defined(VQMD5_LANES_SIMDE)
    (void)v;
#else
    asm("" : "+v"(v));
#endif
}

// a + T[i] + X[k] for step i, in every lane of every chain: the step's
// constant from memory, broadcast, and the head's word where step i reads
// one of block 0's first four.
template <int I, int C, bool HEAD>
VQMD5_AVX512_INLINE VQMD5_AVX512_TARGET void md5_addend16(Md5Vector16 (&t)[C], const Md5Vector16 (&a)[C],
                                                          const std::uint32_t* k, const Md5HeadWords<C>& head) {
    constexpr int w = md5_word_index(I / 16, I % 16);
    const Md5Vector16 constant = _mm512_set1_epi32(int(k[I]));
#pragma GCC unroll 8
    for (int n = 0; n < C; ++n) {
        t[n] = _mm512_add_epi32(a[n], constant);
        if constexpr (HEAD && w < 4)
            t[n] = _mm512_add_epi32(t[n], head.x[w][n]);
        md5_keep16(t[n]);
    }
}

// One step in every lane of every chain: a = b + rotl(a + f(b, c, d) + X[k] + T[i], s),
// with t already holding a + X[k] + T[i]. The next step's t is made first
// from d, the next step's a, which leaves d free for the ternary-logic
// instruction to overwrite (it overwrites its first operand): no copy, but
// in the block's last step, whose d is the block's final a.
template <int Round, int Step, int C, bool HEAD>
VQMD5_AVX512_INLINE VQMD5_AVX512_TARGET void md5_step16(Md5Vector16 (&t)[C], Md5Vector16 (&a)[C],
                                                        const Md5Vector16 (&b)[C], const Md5Vector16 (&c)[C],
                                                        const Md5Vector16 (&d)[C], const std::uint32_t* k,
                                                        const Md5HeadWords<C>& head) {
    constexpr int i = Round * 16 + Step;
    constexpr int s = MD5_SHIFTS[Round][Step % 4];
    Md5Vector16 now[C];
#pragma GCC unroll 8
    for (int n = 0; n < C; ++n)
        now[n] = t[n];
    if constexpr (i + 1 < 64)
        md5_addend16<i + 1, C, HEAD>(t, d, k, head);
#pragma GCC unroll 8
    for (int n = 0; n < C; ++n) {
        const Md5Vector16 f = _mm512_ternarylogic_epi32(d[n], c[n], b[n], ROUND_TABLE<Round>);
        a[n] = _mm512_add_epi32(_mm512_rol_epi32(_mm512_add_epi32(now[n], f), s), b[n]);
    }
}

template <int Round, int C, bool HEAD, int... Pass>
VQMD5_AVX512_INLINE VQMD5_AVX512_TARGET void md5_round16(Md5Vector16 (&t)[C], Md5Lanes16<C>& st,
                                                         const std::uint32_t* k, const Md5HeadWords<C>& head,
                                                         std::integer_sequence<int, Pass...>) {
    // Each step's d is the next step's a, overwritten there: the d a step
    // leaves behind is never read again.
    ((md5_step16<Round, Pass * 4 + 0, C, HEAD>(t, st.a, st.b, st.c, st.d, k, head),
      md5_step16<Round, Pass * 4 + 1, C, HEAD>(t, st.d, st.a, st.b, st.c, k, head),
      md5_step16<Round, Pass * 4 + 2, C, HEAD>(t, st.c, st.d, st.a, st.b, k, head),
      md5_step16<Round, Pass * 4 + 3, C, HEAD>(t, st.b, st.c, st.d, st.a, k, head)),
     ...);
}

// Compresses one block into every lane and adds back the words from before.
template <int C, bool HEAD>
VQMD5_AVX512_INLINE VQMD5_AVX512_TARGET void md5_block16(Md5Lanes16<C>& state, const std::uint32_t* k,
                                                                   const Md5HeadWords<C>& head) {
    Md5Lanes16<C> st = state;
    Md5Vector16 t[C];
    md5_addend16<0, C, HEAD>(t, st.a, k, head);
    constexpr auto passes = std::make_integer_sequence<int, 4>{};
    md5_round16<0, C, HEAD>(t, st, k, head, passes);
    md5_round16<1, C, HEAD>(t, st, k, head, passes);
    md5_round16<2, C, HEAD>(t, st, k, head, passes);
    md5_round16<3, C, HEAD>(t, st, k, head, passes);
#pragma GCC unroll 8
    for (int n = 0; n < C; ++n) {
        state.a[n] = _mm512_add_epi32(state.a[n], st.a[n]);
        state.b[n] = _mm512_add_epi32(state.b[n], st.b[n]);
        state.c[n] = _mm512_add_epi32(state.c[n], st.c[n]);
        state.d[n] = _mm512_add_epi32(state.d[n], st.d[n]);
    }
}

// Transposes the 4 x 4 words in each 128-bit quarter: four heads (or
// digests) of four words become word 0 of each, word 1 of each, and so on.
// It is its own inverse, so digests go back to bytes the way heads came in;
// the lanes' order between the two does not matter.
VQMD5_AVX512_INLINE VQMD5_AVX512_TARGET void md5_transpose16(Md5Vector16& v0, Md5Vector16& v1,
                                                                       Md5Vector16& v2, Md5Vector16& v3) {
    const Md5Vector16 t0 = _mm512_unpacklo_epi32(v0, v1), t1 = _mm512_unpackhi_epi32(v0, v1);
    const Md5Vector16 t2 = _mm512_unpacklo_epi32(v2, v3), t3 = _mm512_unpackhi_epi32(v2, v3);
    v0 = _mm512_unpacklo_epi64(t0, t2);
    v1 = _mm512_unpackhi_epi64(t0, t2);
    v2 = _mm512_unpacklo_epi64(t1, t3);
    v3 = _mm512_unpackhi_epi64(t1, t3);
}

// The digests of 16 C messages, C chains of them: heads of 16 bytes each,
// back to back. ONE_BLOCK: the tail has no block after block 0, and the
// state need not outlive a loop over them.
template <int C, bool ONE_BLOCK>
VQMD5_AVX512_INLINE VQMD5_AVX512_TARGET void md5_group16(const Md5Tail* tail, const Md5StepConstants& k,
                                                                   const unsigned char* heads,
                                                                   unsigned char* digests) {
    Md5HeadWords<C> head;
#pragma GCC unroll 8
    for (int n = 0; n < C; ++n) {
        const unsigned char* in = heads + 16 * LANES * n;
        Md5Vector16 w0 = _mm512_loadu_si512(in), w1 = _mm512_loadu_si512(in + 64),
                    w2 = _mm512_loadu_si512(in + 128), w3 = _mm512_loadu_si512(in + 192);
        md5_transpose16(w0, w1, w2, w3);
        head.x[0][n] = w0;
        head.x[1][n] = w1;
        head.x[2][n] = w2;
        head.x[3][n] = w3;
    }
    Md5Lanes16<C> state;
#pragma GCC unroll 8
    for (int n = 0; n < C; ++n) {
        state.a[n] = _mm512_set1_epi32(0x67452301);
        state.b[n] = _mm512_set1_epi32(int(0xefcdab89u));
        state.c[n] = _mm512_set1_epi32(int(0x98badcfeu));
        state.d[n] = _mm512_set1_epi32(0x10325476);
    }
    md5_block16<C, true>(state, k.k[0], head);
    if constexpr (!ONE_BLOCK)
        for (int b = 1; b < tail->blocks; ++b)
            md5_block16<C, false>(state, k.k[b], head);
#pragma GCC unroll 8
    for (int n = 0; n < C; ++n) {
        unsigned char* out = digests + 16 * LANES * n;
        Md5Vector16 w0 = state.a[n], w1 = state.b[n], w2 = state.c[n], w3 = state.d[n];
        md5_transpose16(w0, w1, w2, w3);
        _mm512_storeu_si512(out, w0);
        _mm512_storeu_si512(out + 64, w1);
        _mm512_storeu_si512(out + 128, w2);
        _mm512_storeu_si512(out + 192, w3);
    }
}

// A group of fewer chains, for the rest, as a function of its own: inlined
// beside the whole groups, the compilers would share code between them.
template <int C, bool ONE_BLOCK>
[[gnu::noinline]] VQMD5_AVX512_TARGET void md5_rest_group16(const Md5Tail* tail, const Md5StepConstants& k,
                                                            const unsigned char* heads, unsigned char* digests) {
    md5_group16<C, ONE_BLOCK>(tail, k, heads, digests);
}

// The rest of `chains` chains (1 to CHAINS), in a group of that many.
template <bool ONE_BLOCK, int... R>
VQMD5_AVX512_INLINE VQMD5_AVX512_TARGET void md5_rest16(int chains, const Md5Tail* tail,
                                                                  const Md5StepConstants& k,
                                                                  const unsigned char* heads, unsigned char* digests,
                                                                  std::integer_sequence<int, R...>) {
    // R runs from 0 to CHAINS - 1: the groups of R + 1 chains.
    (void)((chains == R + 1 ? (md5_rest_group16<R + 1, ONE_BLOCK>(tail, k, heads, digests), true) : false) || ...);
}

// The digests of any count of messages: whole groups straight from the
// caller's bytes, then the rest in as few chains as hold it. Only a rest
// that does not fill its last chain goes through a copy in the frame.
template <bool ONE_BLOCK>
VQMD5_AVX512_INLINE VQMD5_AVX512_TARGET void md5_run16(const Md5Tail* tail, const Md5StepConstants& k,
                                                                 const unsigned char* heads, std::size_t count,
                                                                 unsigned char* digests) {
    constexpr std::size_t GROUP = std::size_t(CHAINS) * LANES;
    for (; count >= GROUP; count -= GROUP, heads += 16 * GROUP, digests += 16 * GROUP)
        md5_group16<CHAINS, ONE_BLOCK>(tail, k, heads, digests);
    if (count == 0)
        return;
    unsigned char rest_heads[16 * GROUP];
    unsigned char rest_digests[16 * GROUP];
    const bool whole_chains = count % LANES == 0;
    const unsigned char* in = heads;
    unsigned char* out = digests;
    if (!whole_chains) {
        std::memcpy(rest_heads, heads, 16 * count);
        std::memset(rest_heads + 16 * count, 0, 16 * (GROUP - count));
        in = rest_heads;
        out = rest_digests;
    }
    md5_rest16<ONE_BLOCK>(int((count + LANES - 1) / LANES), tail, k, in, out,
                          std::make_integer_sequence<int, CHAINS>{});
    if (!whole_chains)
        std::memcpy(digests, rest_digests, 16 * count);
}

}  // namespace

VQMD5_AVX512_TARGET void VQMD5_AVX512_NAME(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                                           unsigned char* digests) {
    Md5StepConstants k;
    for (int b = 0; b < tail->blocks; ++b)
        md5_step_constants(k.k[b], tail->words[b], std::make_integer_sequence<int, 64>{});
    // Keys of up to 39 bytes, the common case, fit in block 0.
    if (tail->blocks == 1)
        md5_run16<true>(tail, k, heads, count, digests);
    else
        md5_run16<false>(tail, k, heads, count, digests);
}

}  // namespace vqmd5
#endif
