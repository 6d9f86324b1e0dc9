// MD5 as RFC 1321 defines it. The whole message arrives in one call, so
// padding is done by shaping the last one or two blocks (see md5_feed_block)
// rather than by an incremental buffer.
#include "md5_engine.hpp"

#include "md5_constants.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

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

// Assembled from single bytes so the result does not depend on the host's
// byte order; compilers turn this into one load on little-endian targets.
inline std::uint32_t md5_load_le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void md5_decode_words(Md5Block* words, const unsigned char* bytes64) {
    for (int i = 0; i < 16; ++i)
        words->x[i] = md5_load_le32(bytes64 + 4 * i);
}

// Fills `words` from the next `count` (0 to 64) message bytes and says what
// the block holds: a full block of message, the message tail with the 0x80
// marker (and no room left for the length), or the final block. A final
// block that follows a marker block carries zeros and the length only.
FeedState md5_feed_block(Md5Block* words, const char* bytes, int count, FeedState previous) {
    FeedState result;
    if (count < MD5_BLOCK) {
        unsigned char staging[MD5_BLOCK] = {};
        if (count > 0)
            std::memcpy(staging, bytes, std::size_t(count));
        if (previous == FEED_MORE)
            staging[count] = 0x80;
        md5_decode_words(words, staging);
        result = FEED_MARKER_PLACED;
    } else {
        md5_decode_words(words, reinterpret_cast<const unsigned char*>(bytes));
        result = FEED_MORE;
    }
    if (count <= MD5_LAST_TAIL)
        result = FEED_FINAL;
    return result;
}

// The length in bits, modulo 2^64, low word first.
void md5_set_bit_length(Md5Block* words, std::size_t length) {
    std::uint64_t bits = std::uint64_t(length) << 3;
    words->x[14] = std::uint32_t(bits);
    words->x[15] = std::uint32_t(bits >> 32);
}

constexpr std::uint32_t md5_rotl(std::uint32_t v, int s) {
    return (v << s) | (v >> (32 - s));
}

// One step: a = b + rotl(a + f(b, c, d) + X[k] + T[i], s). The message word
// and constant are added to `a` first: they do not wait on the previous step,
// so only the round function and the rotation lie on the critical path, and
// each round function is written so that `b` enters as late as possible.
template <int Round, int Step>
inline void md5_step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                     const Md5Block* words) {
    constexpr int i = Round * 16 + Step;
    constexpr int k = md5_word_index(Round, Step);
    constexpr int s = MD5_SHIFTS[Round][Step % 4];
    a += words->x[k] + MD5_T[i];
    if constexpr (Round == 0) {
        a += ((c ^ d) & b) ^ d;  // (b AND c) OR (NOT b AND d)
    } else if constexpr (Round == 1) {
        a += ~d & c;  // (b AND d) OR (c AND NOT d), as a sum of disjoint bits
        a += d & b;
    } else if constexpr (Round == 2) {
        a += (c ^ d) ^ b;
    } else {
        a += (b | ~d) ^ c;
    }
    a = md5_rotl(a, s) + b;
}

// Four steps, one for each chaining word in the order A, D, C, B.
template <int Round, int Pass>
inline void md5_pass(Md5State* st, const Md5Block* words) {
    md5_step<Round, Pass * 4 + 0>(st->a, st->b, st->c, st->d, words);
    md5_step<Round, Pass * 4 + 1>(st->d, st->a, st->b, st->c, words);
    md5_step<Round, Pass * 4 + 2>(st->c, st->d, st->a, st->b, words);
    md5_step<Round, Pass * 4 + 3>(st->b, st->c, st->d, st->a, words);
}

template <int Round, int... Pass>
inline void md5_round(Md5State* st, const Md5Block* words, std::integer_sequence<int, Pass...>) {
    (md5_pass<Round, Pass>(st, words), ...);
}

// The 64 steps, unrolled at compile time. Updates the chaining words in
// place; adding back the words from before the block is the caller's step.
inline void md5_compress(const Md5Block* words, Md5State* state) {
    Md5State st = *state;
    constexpr auto passes = std::make_integer_sequence<int, 4>{};
    md5_round<0>(&st, words, passes);
    md5_round<1>(&st, words, passes);
    md5_round<2>(&st, words, passes);
    md5_round<3>(&st, words, passes);
    *state = st;
}

void md5_encode_digest(const Md5State* state, char* out16) {
    const std::uint32_t words[4] = {state->a, state->b, state->c, state->d};
    for (int j = 0; j < 4; ++j)
        for (int byte = 0; byte < 4; ++byte)
            out16[4 * j + byte] = char((words[j] >> (8 * byte)) & 0xff);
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
        md5_compress(&words, &state);
        state.a += saved.a;
        state.b += saved.b;
        state.c += saved.c;
        state.d += saved.d;
        consumed += std::size_t(count);
    }
    md5_encode_digest(&state, digest_out);
}
