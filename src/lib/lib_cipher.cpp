// md5.crypt and md5.decrypt: a stream cipher whose keystream is MD5 over a
// 16-byte feedback area followed by the key. The feedback area starts as the
// seed and then holds the latest ciphertext chunk. The ciphertext is the seed
// length byte, the seed, then a body as long as the plaintext.
#include "library.hpp"

#include "../md5/md5_engine.hpp"
#include "lib_bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace vqmd5 {
namespace {

constexpr int CIPHER_CHUNK = 16;
constexpr int CIPHER_MAX_KEY = 256;
constexpr int CIPHER_DEFAULT_SEED_SIZE = 4;

// Aligned so that the 16-byte feedback area never straddles a cache line.
struct alignas(CIPHER_CHUNK) KeyBlock {
    char bytes[CIPHER_CHUNK + CIPHER_MAX_KEY];
};

// With no third argument, pushes the clock as a 4-byte seed, which becomes
// argument 3. A missing key is reported first: pushing the seed would
// otherwise move it into the key's place.
void cipher_default_seed(lua_State* L) {
    if (lua_type(L, 3) != LUA_TNONE)
        return;
    if (lua_type(L, 2) == LUA_TNONE)
        luaL_checklstring(L, 2, nullptr);
    const std::uint32_t now = std::uint32_t(std::uint64_t(std::time(nullptr)));
    char seed[CIPHER_DEFAULT_SEED_SIZE];
    for (int i = 0; i < CIPHER_DEFAULT_SEED_SIZE; ++i)
        seed[i] = char((now >> (8 * i)) & 0xff);
    lua_pushlstring(L, seed, CIPHER_DEFAULT_SEED_SIZE);
}

// Reads the key (argument 2) and lays out the block: the seed zero-filled to
// 16 bytes, then the key. Returns how many bytes of it are hashed.
int cipher_init_key_block(lua_State* L, const char* seed, std::size_t seed_length, KeyBlock* block) {
    std::size_t key_length;
    const char* key = luaL_checklstring(L, 2, &key_length);
    if (key_length > CIPHER_MAX_KEY)
        luaL_error(L, "key too long (> %d)", CIPHER_MAX_KEY);
    std::memset(block->bytes, 0, CIPHER_CHUNK);
    std::memcpy(block->bytes, seed, seed_length);
    std::memcpy(block->bytes + CIPHER_CHUNK, key, key_length);
    return CIPHER_CHUNK + int(key_length);
}

enum CipherDirection { CIPHER_ENCODE, CIPHER_DECODE };

// One chunk of 16 bytes, the hot path: each chunk waits on the one before, so
// the keystream is read in the two 8-byte words the engine stores it in (a
// wider load would wait for the stores to reach the cache), and the
// ciphertext is stored from registers both to the output and to the feedback
// area.
inline void cipher_whole_chunk(const char* in, char* out, KeyBlock* block, int hashed_length,
                               CipherDirection direction) {
    char keystream[CIPHER_CHUNK];
    md5_compute(block->bytes, std::size_t(hashed_length), keystream);
    std::uint64_t key[2], text[2], result[2];
    std::memcpy(key, keystream, CIPHER_CHUNK);
    std::memcpy(text, in, CIPHER_CHUNK);
    result[0] = key[0] ^ text[0];
    result[1] = key[1] ^ text[1];
    std::memcpy(out, result, CIPHER_CHUNK);
    std::memcpy(block->bytes, direction == CIPHER_ENCODE ? result : text, CIPHER_CHUNK);
}

// The last chunk, shorter than 16 bytes: the rest of the feedback area keeps
// its bytes, and no keystream is drawn after it.
void cipher_short_chunk(const char* in, std::size_t n, char* out, KeyBlock* block,
                        int hashed_length, CipherDirection direction) {
    char keystream[CIPHER_CHUNK];
    md5_compute(block->bytes, std::size_t(hashed_length), keystream);
    lib_xor_bytes(out, keystream, in, n);
    std::memcpy(block->bytes, direction == CIPHER_ENCODE ? out : in, n);
}

// out = in XOR the keystream, 16 bytes per digest of the block's first
// `hashed_length` bytes. Both directions feed the ciphertext back: the output
// when encoding, the input when decoding.
void cipher_run_stream(const char* in, std::size_t length, char* out, KeyBlock* block,
                       int hashed_length, CipherDirection direction) {
    const std::size_t whole = length - length % CIPHER_CHUNK;
    for (std::size_t done = 0; done < whole; done += CIPHER_CHUNK)
        cipher_whole_chunk(in + done, out + done, block, hashed_length, direction);
    if (whole < length)
        cipher_short_chunk(in + whole, length - whole, out + whole, block, hashed_length, direction);
}

void cipher_encode_stream(const char* text, std::size_t length, char* out, KeyBlock* block,
                          int hashed_length) {
    cipher_run_stream(text, length, out, block, hashed_length, CIPHER_ENCODE);
}

void cipher_decode_stream(const char* body, std::size_t length, char* out, KeyBlock* block,
                          int hashed_length) {
    cipher_run_stream(body, length, out, block, hashed_length, CIPHER_DECODE);
}

}  // namespace

int lib_crypt(lua_State* L) {
    std::size_t length;
    const char* message = luaL_checklstring(L, 1, &length);
    cipher_default_seed(L);
    std::size_t seed_length;
    const char* seed = luaL_checklstring(L, 3, &seed_length);
    if (seed_length > CIPHER_CHUNK)
        return luaL_error(L, "seed too long (> %d)", CIPHER_CHUNK);
    KeyBlock block;
    const int hashed_length = cipher_init_key_block(L, seed, seed_length, &block);
    // The header, the seed length byte and the seed, then the body.
    const std::size_t header_length = 1 + seed_length;
    char* out = lib_result_space(L, header_length + length);
    out[0] = char(seed_length);
    std::memcpy(out + 1, seed, seed_length);
    cipher_encode_stream(message, length, out + header_length, &block, hashed_length);
    lua_pushlstring(L, out, header_length + length);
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
    KeyBlock block;
    const int hashed_length = cipher_init_key_block(L, seed, seed_length, &block);
    const std::size_t body_length = length - 1 - seed_length;
    char* out = lib_result_space(L, body_length);
    cipher_decode_stream(seed + seed_length, body_length, out, &block, hashed_length);
    lua_pushlstring(L, out, body_length);
    return 1;
}

}  // namespace vqmd5
