// md5.crypt and md5.decrypt: a stream cipher whose keystream is MD5 over a
// 16-byte feedback area followed by the key. The feedback area starts as the
// seed and then holds the latest ciphertext chunk. The ciphertext is the seed
// length byte, the seed, then a body as long as the plaintext.
#include "library.hpp"

#include "../md5/md5_byte_order.hpp"
#include "../md5/md5_engine.hpp"
#include "lib_bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace vqmd5 {
namespace {

// A chunk is a keystream block, a digest, and the next message's head.
constexpr int CIPHER_CHUNK = int(MD5_DIGEST_SIZE);
static_assert(MD5_HEAD_SIZE == MD5_DIGEST_SIZE, "a chunk of ciphertext is the next keystream block's head");
constexpr int CIPHER_MAX_KEY = 256;
constexpr int CIPHER_DEFAULT_SEED_SIZE = 4;
// The key is the shared tail of every keystream message.
static_assert(CIPHER_MAX_KEY <= int(MD5_MAX_SHARED_TAIL), "a key must fit the engine's shared tail");

// Reads the key (argument 2) and prepares it as the shared tail of every
// keystream message.
void cipher_prepare_key(lua_State* L, Md5Tail* tail) {
    std::size_t key_length;
    const char* key = luaL_checklstring(L, 2, &key_length);
    if (key_length > CIPHER_MAX_KEY || !md5_prepare_tail(key, key_length, tail))
        luaL_error(L, "key too long (> %d)", CIPHER_MAX_KEY);
}

// The first feedback area as words: the seed, zero-filled to 16 bytes, read
// little-endian as the engine reads heads.
Md5Words cipher_seed_words(const char* seed, std::size_t seed_length) {
    Md5Words feedback{{0, 0, 0, 0}};
    for (std::size_t i = 0; i < seed_length; ++i)
        feedback.w[i / 4] |= std::uint32_t(static_cast<unsigned char>(seed[i])) << (8 * (i % 4));
    return feedback;
}

// out = in XOR the keystream words, for a chunk of n (0 to 16) bytes.
void cipher_xor_words(char* out, const Md5Words& keystream, const char* in, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = char(in[i] ^ char(keystream.w[i / 4] >> (8 * (i % 4))));
}

// Encoding is sequential: each keystream block hashes the ciphertext chunk
// before it. The key's part of the hashed block is prepared once; each chunk
// then costs its compressions and a XOR, the ciphertext staying in registers
// as the next block's first words. The last chunk, shorter than 16 bytes,
// leaves the rest of the feedback area as it was, and no keystream is drawn
// after it. The ciphertext goes into the window after its first `fill`
// bytes (the header), and on to the result a piece at a time.
void cipher_encode_stream(lua_State* L, LibResult* result, char (&window)[LIB_PIECE_SIZE + CIPHER_CHUNK],
                          std::size_t fill, const char* text, std::size_t length, const Md5Tail* tail,
                          Md5Words feedback) {
    std::size_t done = 0;
    for (; done + CIPHER_CHUNK <= length; done += CIPHER_CHUNK) {
        // Word by word, in plain variables: the words stay in the registers
        // they come back in, where a loop over them would go through memory.
        const Md5Words keystream = md5_digest_words(tail, feedback);
        const std::uint32_t c0 = keystream.w[0] ^ md5_load_le32(text + done);
        const std::uint32_t c1 = keystream.w[1] ^ md5_load_le32(text + done + 4);
        const std::uint32_t c2 = keystream.w[2] ^ md5_load_le32(text + done + 8);
        const std::uint32_t c3 = keystream.w[3] ^ md5_load_le32(text + done + 12);
        md5_store_le32(window + fill, c0);
        md5_store_le32(window + fill + 4, c1);
        md5_store_le32(window + fill + 8, c2);
        md5_store_le32(window + fill + 12, c3);
        feedback = Md5Words{{c0, c1, c2, c3}};
        fill += CIPHER_CHUNK;
        if (fill >= LIB_PIECE_SIZE) {
            // The header puts chunks off the window's bounds: what passes the
            // piece starts the next one.
            lib_result_add(L, result, window, LIB_PIECE_SIZE);
            fill -= LIB_PIECE_SIZE;
            std::memcpy(window, window + LIB_PIECE_SIZE, fill);
        }
    }
    if (done < length) {
        cipher_xor_words(window + fill, md5_digest_words(tail, feedback), text + done, length - done);
        fill += length - done;
    }
    lib_result_add(L, result, window, fill);
}

// Keystream blocks for decoding, hashed side by side this many at a time:
// a window's worth, which measured faster than a quarter or a half of one
// (the remainders are fewer, and the digests go straight into the window).
constexpr std::size_t CIPHER_BATCH = LIB_PIECE_SIZE / CIPHER_CHUNK;

// Decoding knows every feedback area at the start: the seed, then each
// ciphertext chunk of the body. Keystream block j hashes body chunk j - 1
// followed by the key, so all blocks after the first are hashed side by side,
// in batches that end at multiples of CIPHER_BATCH blocks: each batch's
// keystream is written into the window where its plaintext goes, and the
// body XORed onto it there. The plaintext goes on to the result a window at
// a time.
void cipher_decode_stream(lua_State* L, LibResult* result, const char* body, std::size_t length,
                          const Md5Tail* tail, Md5Words seed) {
    if (length == 0)
        return;
    char window[LIB_PIECE_SIZE];
    std::size_t fill = length < CIPHER_CHUNK ? length : std::size_t(CIPHER_CHUNK);
    cipher_xor_words(window, md5_digest_words(tail, seed), body, fill);
    // Blocks 1 to ceil(length / 16) - 1, whose heads are the whole chunks
    // before the last. A batch ends where the window does, so its keystream
    // (16 bytes a block, the last chunk's whole) fits there.
    const std::size_t blocks = (length + CIPHER_CHUNK - 1) / CIPHER_CHUNK;
    for (std::size_t j = 1; j < blocks;) {
        const std::size_t batch_end = (j / CIPHER_BATCH + 1) * CIPHER_BATCH;
        const std::size_t count = (blocks < batch_end ? blocks : batch_end) - j;
        md5_write_digests(tail, body + CIPHER_CHUNK * (j - 1), count, window + fill);
        const std::size_t start = CIPHER_CHUNK * j;
        const std::size_t end = start + CIPHER_CHUNK * count < length ? start + CIPHER_CHUNK * count : length;
        lib_xor_bytes(window + fill, window + fill, body + start, end - start);
        fill += end - start;
        j += count;
        if (fill == LIB_PIECE_SIZE && j < blocks) {
            lib_result_add(L, result, window, fill);
            fill = 0;
        }
    }
    lib_result_add(L, result, window, fill);
}

}  // namespace

int lib_crypt(lua_State* L) {
    std::size_t length;
    const char* message = luaL_checklstring(L, 1, &length);
    // With no third argument, the seed is the clock's 4 bytes.
    char clock_seed[CIPHER_DEFAULT_SEED_SIZE];
    const char* seed = clock_seed;
    std::size_t seed_length = CIPHER_DEFAULT_SEED_SIZE;
    if (lua_type(L, 3) == LUA_TNONE) {
        const std::uint32_t now = std::uint32_t(std::uint64_t(std::time(nullptr)));
        for (int i = 0; i < CIPHER_DEFAULT_SEED_SIZE; ++i)
            clock_seed[i] = char((now >> (8 * i)) & 0xff);
    } else {
        seed = luaL_checklstring(L, 3, &seed_length);
        if (seed_length > CIPHER_CHUNK)
            return luaL_error(L, "seed too long (> %d)", CIPHER_CHUNK);
    }
    Md5Tail tail;
    cipher_prepare_key(L, &tail);
    const Md5Words feedback = cipher_seed_words(seed, seed_length);
    // The header, the seed length byte and the seed, then the body.
    char window[LIB_PIECE_SIZE + CIPHER_CHUNK];
    window[0] = char(seed_length);
    std::memcpy(window + 1, seed, seed_length);
    LibResult result;
    lib_result_init(&result);
    cipher_encode_stream(L, &result, window, 1 + seed_length, message, length, &tail, feedback);
    lib_result_push(L, &result);
    return 1;
}

int lib_decrypt(lua_State* L) {
    std::size_t length;
    const char* cipher = luaL_checklstring(L, 1, &length);
    // Read unsigned: a first byte of 0x80 or more is a bad header, not a
    // negative length.
    const std::size_t seed_length = length > 0 ? static_cast<unsigned char>(cipher[0]) : 0;
    if (length == 0 || seed_length > CIPHER_CHUNK || length < 1 + seed_length)
        return luaL_argerror(L, 1, "invalid cyphered string");
    const char* seed = cipher + 1;
    Md5Tail tail;
    cipher_prepare_key(L, &tail);
    const Md5Words feedback = cipher_seed_words(seed, seed_length);
    const std::size_t body_length = length - 1 - seed_length;
    LibResult result;
    lib_result_init(&result);
    cipher_decode_stream(L, &result, seed + seed_length, body_length, &tail, feedback);
    lib_result_push(L, &result);
    return 1;
}

}  // namespace vqmd5
