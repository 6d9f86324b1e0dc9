// md5.crypt and md5.decrypt: a stream cipher whose keystream is MD5 over a
// 16-byte feedback area followed by the key. The feedback area starts as the
// seed and then holds the latest ciphertext chunk. The ciphertext is the seed
// length byte, the seed, then a body as long as the plaintext.
#include "library.hpp"

#include "../md5/md5_engine.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

constexpr int CIPHER_CHUNK = 16;
constexpr int CIPHER_MAX_KEY = 256;
constexpr int CIPHER_DEFAULT_SEED_SIZE = 4;

// Buffer blocks are filled in whole chunks, so that the chunking of the text,
// which the keystream depends on, never follows the buffer's block size.
constexpr std::size_t CIPHER_BLOCK_ROOM = LUAL_BUFFERSIZE - LUAL_BUFFERSIZE % CIPHER_CHUNK;
static_assert(CIPHER_BLOCK_ROOM >= CIPHER_CHUNK, "Lua buffer smaller than one chunk");

struct KeyBlock {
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

// XORs `in` with the keystream and pushes the result. Both directions feed
// the ciphertext back: the output when encoding, the input when decoding.
void cipher_run_stream(lua_State* L, const char* in, std::size_t length, KeyBlock* block,
                       int hashed_length, CipherDirection direction) {
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    while (length > 0) {
        char* out = luaL_prepbuffer(&buffer);
        const std::size_t room = length < CIPHER_BLOCK_ROOM ? length : CIPHER_BLOCK_ROOM;
        for (std::size_t done = 0; done < room; done += CIPHER_CHUNK) {
            char keystream[CIPHER_CHUNK];
            md5_compute(block->bytes, std::size_t(hashed_length), keystream);
            const std::size_t n = room - done < CIPHER_CHUNK ? room - done : CIPHER_CHUNK;
            for (std::size_t i = 0; i < n; ++i)
                out[done + i] = char(keystream[i] ^ in[done + i]);
            const char* cipher = direction == CIPHER_ENCODE ? out + done : in + done;
            std::memcpy(block->bytes, cipher, n);
        }
        luaL_addsize(&buffer, room);
        in += room;
        length -= room;
    }
    luaL_pushresult(&buffer);
}

void cipher_encode_stream(lua_State* L, const char* text, std::size_t length, KeyBlock* block,
                          int hashed_length) {
    cipher_run_stream(L, text, length, block, hashed_length, CIPHER_ENCODE);
}

void cipher_decode_stream(lua_State* L, const char* body, std::size_t length, KeyBlock* block,
                          int hashed_length) {
    cipher_run_stream(L, body, length, block, hashed_length, CIPHER_DECODE);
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
    char header[1 + CIPHER_CHUNK];
    header[0] = char(seed_length);
    std::memcpy(header + 1, seed, seed_length);
    lua_pushlstring(L, header, 1 + seed_length);
    KeyBlock block;
    const int hashed_length = cipher_init_key_block(L, seed, seed_length, &block);
    cipher_encode_stream(L, message, length, &block, hashed_length);
    lua_concat(L, 2);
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
    cipher_decode_stream(L, seed + seed_length, length - 1 - seed_length, &block, hashed_length);
    return 1;
}
