// MD5 as RFC 1321 defines it. The whole message arrives in one call, so
// padding is done by shaping the last one or two blocks (see md5_feed_block)
// rather than by an incremental buffer.
#include "md5_engine.hpp"

#include "md5_byte_order.hpp"
#include "md5_constants.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

namespace vqmd5 {
namespace {

struct Md5State {
    std::uint32_t a, b, c, d;
};

struct Md5Block {
    std::uint32_t x[16];
};

enum FeedState { FEED_MORE = 0, FEED_MARKER_PLACED = 1, FEED_FINAL = 2 };

constexpr int MD5_BLOCK = 64;
// The longest tail that still leaves room for the marker and the bit length.
constexpr int MD5_LAST_TAIL = 55;

void md5_init_state(Md5State* state) {
    state->a = 0x67452301;
    state->b = 0xefcdab89;
    state->c = 0x98badcfe;
    state->d = 0x10325476;
}

inline void md5_decode_words(Md5Block* words, const unsigned char* bytes64) {
    for (int i = 0; i < 16; ++i)
        words->x[i] = md5_load_le32(bytes64 + 4 * i);
}

// Fills `words` from the next `count` (0 to 64) message bytes and says what
// the block holds: a full block of message, the message tail with the 0x80
// marker (and no room left for the length), or the final block. A final
// block that follows a marker block carries zeros and the length only.
// The tail is decoded straight from the caller's bytes, without a staging
// copy: short messages, such as the cipher's, are mostly this path.
FeedState md5_feed_block(Md5Block* words, const char* bytes, int count, FeedState previous) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (count == MD5_BLOCK) {
        md5_decode_words(words, p);
        return FEED_MORE;
    }
    const int whole = count / 4;
    for (int i = 0; i < whole; ++i)
        words->x[i] = md5_load_le32(p + 4 * i);
    // The last word holds the remaining 0 to 3 bytes, then the marker.
    std::uint32_t last = previous == FEED_MORE ? 0x80 : 0;
    for (int j = count % 4; j-- > 0;)
        last = last << 8 | p[4 * whole + j];
    words->x[whole] = last;
    for (int i = whole + 1; i < 16; ++i)
        words->x[i] = 0;
    return count <= MD5_LAST_TAIL ? FEED_FINAL : FEED_MARKER_PLACED;
}

// The length in bits, modulo 2^64, low word first.
void md5_set_bit_length(Md5Block* words, std::size_t length) {
    std::uint64_t bits = std::uint64_t(length) << 3;
    words->x[14] = std::uint32_t(bits);
    words->x[15] = std::uint32_t(bits >> 32);
}

// The steps, passes, rounds and compression are inlined into each caller
// whatever the compiler's size heuristics say: the rounds unrolled into one
// straight run keep the chaining words in registers, where calls between
// them would send the words through memory.
#if defined(__GNUC__)
#define VQMD5_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define VQMD5_ALWAYS_INLINE inline
#endif

constexpr std::uint32_t md5_rotl(std::uint32_t v, int s) {
    return (v << s) | (v >> (32 - s));
}

// Keeps `v` as computed here, in a register: an empty asm that the compiler
// must assume reads and changes it. Compilers otherwise rearrange the sums
// of a step by their own cost model and lengthen the chain of dependent
// operations that bounds MD5's speed: g++ folds the early sum back into the
// late one (and spills under pressure), clang adds T[i] after the round
// function, rebuilds G as ((b ^ c) & d) ^ c and shares b ^ c between H steps,
// which puts `b` two operations before the add instead of one.
inline void md5_keep(std::uint32_t& v) {
#if defined(__GNUC__)
    asm("" : "+r"(v));
#else
    (void)v;
#endif
}

// One step: a = b + rotl(a + f(b, c, d) + X[k] + T[i], s). The message word
// and constant are added to `a` first: they do not wait on the previous step,
// so only the round function and the rotation lie on the critical path, and
// each round function is written so that `b`, the newest word, enters last.
// The chain per step is then 5 operations for F and I and 4 for G and H,
// 288 per block.
template <int Round, int Step>
VQMD5_ALWAYS_INLINE void md5_step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                     const std::uint32_t* x) {
    constexpr int i = Round * 16 + Step;
    constexpr int k = md5_word_index(Round, Step);
    constexpr int s = MD5_SHIFTS[Round][Step % 4];
    a += x[k] + MD5_T[i];
    md5_keep(a);
    if constexpr (Round == 0) {
        a += ((c ^ d) & b) ^ d;  // (b AND c) OR (NOT b AND d)
    } else if constexpr (Round == 1) {
        // (b AND d) OR (c AND NOT d), as a sum of disjoint bits: the half
        // without b is added while b is still being computed.
        std::uint32_t without_b = ~d & c;
        md5_keep(without_b);
        a += without_b;
        a += d & b;
    } else if constexpr (Round == 2) {
        std::uint32_t without_b = c ^ d;
        md5_keep(without_b);
        a += without_b ^ b;
    } else {
        a += (b | ~d) ^ c;
    }
    a = md5_rotl(a, s) + b;
}

// Four steps, one for each chaining word in the order A, D, C, B.
template <int Round, int Pass>
VQMD5_ALWAYS_INLINE void md5_pass(Md5State* st, const std::uint32_t* x) {
    md5_step<Round, Pass * 4 + 0>(st->a, st->b, st->c, st->d, x);
    md5_step<Round, Pass * 4 + 1>(st->d, st->a, st->b, st->c, x);
    md5_step<Round, Pass * 4 + 2>(st->c, st->d, st->a, st->b, x);
    md5_step<Round, Pass * 4 + 3>(st->b, st->c, st->d, st->a, x);
}

template <int Round, int... Pass>
VQMD5_ALWAYS_INLINE void md5_round(Md5State* st, const std::uint32_t* x, std::integer_sequence<int, Pass...>) {
    (md5_pass<Round, Pass>(st, x), ...);
}

// The 64 steps, unrolled at compile time. Updates the chaining words in
// place; adding back the words from before the block is the caller's step.
VQMD5_ALWAYS_INLINE void md5_compress(const std::uint32_t* x, Md5State* state) {
    Md5State st = *state;
    constexpr auto passes = std::make_integer_sequence<int, 4>{};
    md5_round<0>(&st, x, passes);
    md5_round<1>(&st, x, passes);
    md5_round<2>(&st, x, passes);
    md5_round<3>(&st, x, passes);
    *state = st;
}

void md5_encode_digest(const Md5State* state, char* out16) {
    md5_store_le32(out16, state->a);
    md5_store_le32(out16 + 4, state->b);
    md5_store_le32(out16 + 8, state->c);
    md5_store_le32(out16 + 12, state->d);
}

}  // namespace

void md5_compute(const char* data, std::size_t length, char* digest_out) {
    Md5State state;
    md5_init_state(&state);
    Md5Block words;
    FeedState feed = FEED_MORE;
    std::size_t consumed = 0;
    while (feed != FEED_FINAL) {
        std::size_t left = length - consumed;
        int count = left < MD5_BLOCK ? int(left) : MD5_BLOCK;
        const Md5State saved = state;
        feed = md5_feed_block(&words, data + consumed, count, feed);
        if (feed == FEED_FINAL)
            md5_set_bit_length(&words, length);
        md5_compress(words.x, &state);
        state.a += saved.a;
        state.b += saved.b;
        state.c += saved.c;
        state.d += saved.d;
        consumed += std::size_t(count);
    }
    md5_encode_digest(&state, digest_out);
}

void md5_prepare_tail(const char* tail, std::size_t tail_length, Md5Tail* prepared) {
    // The padded message with a zero head: the head's words are the caller's.
    const std::size_t length = 16 + tail_length;
    const int blocks = int((length + 8) / MD5_BLOCK + 1);
    unsigned char bytes[sizeof prepared->words] = {};
    if (tail_length > 0)  // an empty tail may come as a null pointer
        std::memcpy(bytes + 16, tail, tail_length);
    bytes[length] = 0x80;
    const std::uint64_t bits = std::uint64_t(length) << 3;
    unsigned char* end = bytes + blocks * MD5_BLOCK;
    md5_store_le32(end - 8, std::uint32_t(bits));
    md5_store_le32(end - 4, std::uint32_t(bits >> 32));
    for (int b = 0; b < blocks; ++b)
        for (int i = 0; i < 16; ++i)
            prepared->words[b][i] = md5_load_le32(bytes + b * MD5_BLOCK + 4 * i);
    prepared->blocks = blocks;
}

Md5Words md5_compute_head(const Md5Tail* tail, Md5Words head) {
    Md5Block block;
    std::memcpy(block.x, head.w, sizeof head.w);
    std::memcpy(block.x + 4, tail->words[0] + 4, sizeof block.x - sizeof head.w);
    // Block 0 on its own: it starts from the constant initial words, and the
    // cipher's keys of up to 39 bytes need no other block.
    Md5State initial;
    md5_init_state(&initial);
    Md5State state = initial;
    md5_compress(block.x, &state);
    state.a += initial.a;
    state.b += initial.b;
    state.c += initial.c;
    state.d += initial.d;
    for (int b = 1; b < tail->blocks; ++b) {
        const Md5State saved = state;
        md5_compress(tail->words[b], &state);
        state.a += saved.a;
        state.b += saved.b;
        state.c += saved.c;
        state.d += saved.d;
    }
    return Md5Words{{state.a, state.b, state.c, state.d}};
}

}  // namespace vqmd5
