// The side-by-side path for x86-64 CPUs with AVX-512: 16 lanes to a 512-bit
// vector, and chains of them in flight. Each round function is one
// ternary-logic instruction over b, c and d, each rotation one vector
// rotate, and each step's constant (T[i] and the word all lanes share) is
// added from memory, broadcast. A vector operation takes more than a cycle
// and a step chains four of them, so many chains are needed to keep the
// units busy (the row in md5_lanes_paths.hpp says how many).
//
// Written in the instruction set's intrinsics rather than the compilers'
// vector extension (md5_lanes_vector.hpp), so that the same source also builds
// against SIMDe's portable AVX-512 (VQMD5_LANES_SIMDE, as md5_lanes_avx512_simde):
// the tests run that build on machines without AVX-512.
#if defined(VQMD5_LANES_SIMDE)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#define VQMD5_AVX512_COMPILED 1
#define VQMD5_LANES_TARGET
#define VQMD5_AVX512_NAME md5_lanes_avx512_simde
// SIMDe's operations are loops over the lanes: inlined into one function,
// the 64 steps of six chains would take the compiler many minutes. Its
// vectors live in memory, so nothing is gained by unrolling the chains'
// loops either, which doubled clang's time on this file.
#define VQMD5_LANES_INLINE inline
#define VQMD5_LANES_UNROLL _Pragma("GCC unroll 1")
#else
#include "md5_lanes_paths.hpp"
#if VQMD5_LANES_BUILDS(AVX512)  // from md5_lanes_paths.hpp, included first
#include <immintrin.h>
#define VQMD5_AVX512_COMPILED 1
#define VQMD5_LANES_TARGET __attribute__((target("avx512f,avx512vl")))
#define VQMD5_AVX512_NAME md5_lanes_avx512
#endif
#endif

#if defined(VQMD5_AVX512_COMPILED)
#if !defined(VQMD5_LANES_SIMDE) && !defined(__clang__)
// g++ 12's unmasked unpacks and rotates pass an uninitialised vector as the
// merge source they ignore, which -Wuninitialized reports at every use.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#if !defined(__clang__)
// __m512i's attributes (may_alias; SIMDe's alignment) do not pass into the
// driver's templates, whose vectors are only ever read and written whole.
#pragma GCC diagnostic ignored "-Wignored-attributes"
#endif
#include "md5_constants.hpp"
#include "md5_lanes.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace vqmd5 {
namespace {

typedef __m512i Md5Vector16;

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

// The ternary-logic instruction with table TABLE, bit 4 x + 2 y + z of it
// the result for those bits of x, y and z. SIMDe's version switches over
// all 256 tables: as one function per table, GCC folds that switch four
// times rather than at each of the thousands of steps, in a third of the time.
template <int TABLE>
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_ternary16(Md5Vector16& r, const Md5Vector16& x, const Md5Vector16& y,
                                                          const Md5Vector16& z) {
    r = _mm512_ternarylogic_epi32(x, y, z, TABLE);
}

// A block's step constants, each word's index known at compile time.
template <int... I>
VQMD5_LANES_INLINE void md5_step_constants(std::uint32_t* k, const std::uint32_t* words,
                                            std::integer_sequence<int, I...>) {
    ((k[I] = MD5_T[I] + words[md5_word_index(I / 16, I % 16)]), ...);
}

template <int C>
using Md5Lanes16 = Md5Lanes<Md5Vector16, C>;
template <int C>
using Md5Heads16 = Md5HeadWords<Md5Vector16, C>;

// Keeps `v` as computed here: an empty asm that the compiler must assume
// reads and changes it. g++ would otherwise add the step's constant after
// the round function, one more 2-cycle operation on the path each step
// waits for. (SIMDe's vectors are not registers: nothing to keep there.)
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_keep16(Md5Vector16& v) {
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
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_addend16(Md5Vector16 (&t)[C], const Md5Vector16 (&a)[C],
                                                          const std::uint32_t* k, const Md5Heads16<C>& head) {
    constexpr int w = md5_word_index(I / 16, I % 16);
    const Md5Vector16 constant = _mm512_set1_epi32(int(k[I]));
    VQMD5_LANES_UNROLL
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
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_step16(Md5Vector16 (&t)[C], Md5Vector16 (&a)[C],
                                                        const Md5Vector16 (&b)[C], const Md5Vector16 (&c)[C],
                                                        const Md5Vector16 (&d)[C], const std::uint32_t* k,
                                                        const Md5Heads16<C>& head) {
    constexpr int i = Round * 16 + Step;
    constexpr int s = MD5_SHIFTS[Round][Step % 4];
    Md5Vector16 now[C];
    VQMD5_LANES_UNROLL
    for (int n = 0; n < C; ++n)
        now[n] = t[n];
    if constexpr (i + 1 < 64)
        md5_addend16<i + 1, C, HEAD>(t, d, k, head);
    VQMD5_LANES_UNROLL
    for (int n = 0; n < C; ++n) {
        Md5Vector16 f;
        md5_ternary16<ROUND_TABLE<Round>>(f, d[n], c[n], b[n]);
        a[n] = _mm512_add_epi32(_mm512_rol_epi32(_mm512_add_epi32(now[n], f), s), b[n]);
    }
}

// The 16 steps of a round, each on the chaining words in its roles. Each
// step's d is the next step's a, overwritten there: the d a step leaves
// behind is never read again.
template <int Round, int C, bool HEAD, int... J>
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_round16(Md5Vector16 (&t)[C], Md5Lanes16<C>& st,
                                                         const std::uint32_t* k, const Md5Heads16<C>& head,
                                                         std::integer_sequence<int, J...>) {
    (md5_step16<Round, J, C, HEAD>(t, st.w[md5_step_word(J, 0)], st.w[md5_step_word(J, 1)],
                                   st.w[md5_step_word(J, 2)], st.w[md5_step_word(J, 3)], k, head),
     ...);
}

// Compresses one block into every lane and adds back the words from before.
template <int C, bool HEAD>
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_block16(Md5Lanes16<C>& state, const std::uint32_t* k,
                                                                   const Md5Heads16<C>& head) {
    Md5Lanes16<C> st = state;
    Md5Vector16 t[C];
    md5_addend16<0, C, HEAD>(t, st.w[0], k, head);
    constexpr auto steps = std::make_integer_sequence<int, 16>{};
    md5_round16<0, C, HEAD>(t, st, k, head, steps);
    md5_round16<1, C, HEAD>(t, st, k, head, steps);
    md5_round16<2, C, HEAD>(t, st, k, head, steps);
    md5_round16<3, C, HEAD>(t, st, k, head, steps);
    VQMD5_LANES_UNROLL
    for (int n = 0; n < C; ++n) {
        state.w[0][n] = _mm512_add_epi32(state.w[0][n], st.w[0][n]);
        state.w[1][n] = _mm512_add_epi32(state.w[1][n], st.w[1][n]);
        state.w[2][n] = _mm512_add_epi32(state.w[2][n], st.w[2][n]);
        state.w[3][n] = _mm512_add_epi32(state.w[3][n], st.w[3][n]);
    }
}

// Transposes the 4 x 4 words in each 128-bit quarter: four heads (or
// digests) of four words become word 0 of each, word 1 of each, and so on.
// It is its own inverse, so digests go back to bytes the way heads came in;
// the lanes' order between the two does not matter.
VQMD5_LANES_INLINE VQMD5_LANES_TARGET void md5_transpose16(Md5Vector16& v0, Md5Vector16& v1,
                                                                       Md5Vector16& v2, Md5Vector16& v3) {
    const Md5Vector16 t0 = _mm512_unpacklo_epi32(v0, v1), t1 = _mm512_unpackhi_epi32(v0, v1);
    const Md5Vector16 t2 = _mm512_unpacklo_epi32(v2, v3), t3 = _mm512_unpackhi_epi32(v2, v3);
    v0 = _mm512_unpacklo_epi64(t0, t2);
    v1 = _mm512_unpackhi_epi64(t0, t2);
    v2 = _mm512_unpacklo_epi64(t1, t3);
    v3 = _mm512_unpackhi_epi64(t1, t3);
}

// The path's pieces for the driver. Each block's step constants are made
// once a call and broadcast from memory at each step.
struct Md5Avx512Path {
    using Vector = Md5Vector16;
    // Its groups are too large to inline a second time: its whole groups
    // call the rest's of every chain (inlined in the loop as well, they
    // nearly double the compile time for no speed measured).
    static constexpr bool SHORT_GROUPS_OUT_OF_LINE = true;
    static constexpr bool FULL_GROUPS_OUT_OF_LINE = true;
    using Constants = Md5StepConstants;

    VQMD5_LANES_INLINE VQMD5_LANES_TARGET static void prepare(Constants& k, const Md5Tail* tail) {
        for (int b = 0; b < tail->blocks; ++b)
            md5_step_constants(k.k[b], tail->words[b], std::make_integer_sequence<int, 64>{});
    }

    VQMD5_LANES_INLINE VQMD5_LANES_TARGET static void splat(Md5Vector16& v, std::uint32_t word) {
        v = _mm512_set1_epi32(int(word));
    }

    VQMD5_LANES_INLINE VQMD5_LANES_TARGET static void load(Md5Vector16 (&w)[4], const unsigned char* in) {
        w[0] = _mm512_loadu_si512(in);
        w[1] = _mm512_loadu_si512(in + 64);
        w[2] = _mm512_loadu_si512(in + 128);
        w[3] = _mm512_loadu_si512(in + 192);
        md5_transpose16(w[0], w[1], w[2], w[3]);
    }

    VQMD5_LANES_INLINE VQMD5_LANES_TARGET static void store(unsigned char* out, Md5Vector16 (&w)[4]) {
        md5_transpose16(w[0], w[1], w[2], w[3]);
        _mm512_storeu_si512(out, w[0]);
        _mm512_storeu_si512(out + 64, w[1]);
        _mm512_storeu_si512(out + 128, w[2]);
        _mm512_storeu_si512(out + 192, w[3]);
    }

    template <int C, bool HEAD>
    VQMD5_LANES_INLINE VQMD5_LANES_TARGET static void block(Md5Lanes16<C>& state, const Constants& k,
                                                            int b, const Md5Heads16<C>& head) {
        md5_block16<C, HEAD>(state, k.k[b], head);
    }
};

}  // namespace

VQMD5_LANES_TARGET void VQMD5_AVX512_NAME(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                                           unsigned char* digests) {
    md5_lanes_compute<Md5Avx512Path, VQMD5_AVX512_NAME>(tail, heads, count, digests);
}

}  // namespace vqmd5
#endif
