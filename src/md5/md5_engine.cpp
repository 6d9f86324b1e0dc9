// MD5 as RFC 1321 defines it. The whole message arrives in one call: whole
// blocks are read straight from the caller's bytes, and the last one or two
// are padded by md5_pad_final, which also pads the cipher's shared tails.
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

// Chaining word W (0 to 3: A to D) of a state. Kept as four named words, not
// an array: g++ then keeps them in registers throughout.
template <int W>
constexpr std::uint32_t& md5_word(Md5State* st) {
    if constexpr (W == 0)
        return st->a;
    else if constexpr (W == 1)
        return st->b;
    else if constexpr (W == 2)
        return st->c;
    else
        return st->d;
}

constexpr int MD5_BLOCK = int(MD5_BLOCK_SIZE);
// The longest rest that still leaves room in its block for the marker and
// the bit length.
constexpr int MD5_LAST_TAIL = 55;

constexpr Md5State MD5_START = {MD5_INITIAL[0], MD5_INITIAL[1], MD5_INITIAL[2], MD5_INITIAL[3]};

// The padded last blocks of a message of `length` bytes whose last `count`
// (0 to 63) bytes are at `rest`: the rest, the 0x80 marker, zeros and the
// length in bits modulo 2^64, low word first. Returns how many blocks that
// is, 1 or 2. The words are read straight from the caller's bytes, without
// a staging copy: short messages are mostly this.
int md5_pad_final(std::uint32_t (*blocks)[16], const unsigned char* rest, int count, std::uint64_t length) {
    std::uint32_t* x = blocks[0];
    const int whole = count / 4;
    for (int i = 0; i < whole; ++i)
        x[i] = md5_load_le32(rest + 4 * i);
    // The word after them holds the remaining 0 to 3 bytes, then the marker.
    std::uint32_t last = 0x80;
    for (int j = count % 4; j-- > 0;)
        last = last << 8 | rest[4 * whole + j];
    x[whole] = last;
    const int used = count <= MD5_LAST_TAIL ? 1 : 2;
    for (int i = whole + 1; i < 16 * used; ++i)
        x[i] = 0;
    const std::uint64_t bits = length << 3;
    x[16 * used - 2] = std::uint32_t(bits);
    x[16 * used - 1] = std::uint32_t(bits >> 32);
    return used;
}

// The steps, passes, rounds and compression are inlined into each caller
// whatever the compiler's size heuristics say: the rounds unrolled into one
// straight run keep the chaining words in registers, where calls between
// them would send the words through memory.
#define VQMD5_ALWAYS_INLINE [[gnu::always_inline]] inline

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
    asm("" : "+r"(v));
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

// The 16 steps of a round, each on the chaining words in its roles.
template <int Round, int... J>
VQMD5_ALWAYS_INLINE void md5_round(Md5State* st, const std::uint32_t* x, std::integer_sequence<int, J...>) {
    (md5_step<Round, J>(md5_word<md5_step_word(J, 0)>(st), md5_word<md5_step_word(J, 1)>(st),
                        md5_word<md5_step_word(J, 2)>(st), md5_word<md5_step_word(J, 3)>(st), x),
     ...);
}

// The 64 steps, unrolled at compile time, then the chaining words from
// before the block added back.
VQMD5_ALWAYS_INLINE void md5_compress(const std::uint32_t* x, Md5State* state) {
    Md5State st = *state;
    constexpr auto steps = std::make_integer_sequence<int, 16>{};
    md5_round<0>(&st, x, steps);
    md5_round<1>(&st, x, steps);
    md5_round<2>(&st, x, steps);
    md5_round<3>(&st, x, steps);
    state->a += st.a;
    state->b += st.b;
    state->c += st.c;
    state->d += st.d;
}

void md5_encode_digest(const Md5State* state, char* out16) {
    md5_store_le32(out16, state->a);
    md5_store_le32(out16 + 4, state->b);
    md5_store_le32(out16 + 8, state->c);
    md5_store_le32(out16 + 12, state->d);
}

}  // namespace

void md5_compute(const char* data, std::size_t length, char* digest_out) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    Md5State state = MD5_START;
    std::uint32_t x[2][16];
    std::size_t done = 0;
    for (; length - done >= MD5_BLOCK; done += MD5_BLOCK) {
        for (int i = 0; i < 16; ++i)
            x[0][i] = md5_load_le32(p + done + 4 * i);
        md5_compress(x[0], &state);
    }
    const int blocks = md5_pad_final(x, p + done, int(length - done), length);
    for (int b = 0; b < blocks; ++b)
        md5_compress(x[b], &state);
    md5_encode_digest(&state, digest_out);
}

bool md5_prepare_tail(const char* tail_bytes, std::size_t tail_length, Md5Tail* prepared) {
    if (tail_length > MD5_MAX_SHARED_TAIL)
        return false;
    // The message with a zero head: the head's words are the caller's. Its
    // whole blocks, then the padded rest.
    const std::size_t length = MD5_HEAD_SIZE + tail_length;
    unsigned char bytes[MD5_HEAD_SIZE + MD5_MAX_SHARED_TAIL] = {};
    if (tail_length > 0)  // an empty tail may come as a null pointer
        std::memcpy(bytes + MD5_HEAD_SIZE, tail_bytes, tail_length);
    const int whole = int(length / MD5_BLOCK);
    for (int b = 0; b < whole; ++b)
        for (int i = 0; i < 16; ++i)
            prepared->words[b][i] = md5_load_le32(bytes + b * MD5_BLOCK + 4 * i);
    prepared->blocks =
        whole + md5_pad_final(prepared->words + whole, bytes + whole * MD5_BLOCK, int(length % MD5_BLOCK), length);
    return true;
}

Md5Words md5_digest_words(const Md5Tail* tail, Md5Words head) {
    std::uint32_t x[16];
    std::memcpy(x, head.w, sizeof head.w);
    std::memcpy(x + 4, tail->words[0] + 4, sizeof x - sizeof head.w);
    // Block 0 on its own: the cipher's keys of up to 39 bytes need no other.
    Md5State state = MD5_START;
    md5_compress(x, &state);
    for (int b = 1; b < tail->blocks; ++b)
        md5_compress(tail->words[b], &state);
    return Md5Words{{state.a, state.b, state.c, state.d}};
}

}  // namespace vqmd5
