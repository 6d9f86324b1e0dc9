// libFuzzer: the Lua functions in an embedded state, on any bytes. The first
// byte picks what is checked:
//   0: md5.decrypt(any, key) returns m - 1 - s bytes, or raises "invalid
//      cyphered string" or the key error, as the header and key length say;
//   1: md5.decrypt(md5.crypt(x, k, s), k) == x, for k up to 256 and s up to
//      16 bytes, and the ciphertext carries s;
//   2: md5.exor(a, b) is the byte-wise XOR, undoes itself, and refuses
//      unequal lengths.
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int luaopen_vqmd5(lua_State* L);

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

lua_State* fuzz_state() {
    static lua_State* L = [] {
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        lua_pushcfunction(state, luaopen_vqmd5);
        lua_call(state, 0, 0);
        return state;
    }();
    return L;
}

// Calls md5.<name> with the given strings; true with the result on top, or
// false with the error message on top.
bool call(lua_State* L, const char* name, std::initializer_list<std::string> args) {
    lua_getglobal(L, "md5");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    for (const std::string& arg : args)
        lua_pushlstring(L, arg.data(), arg.size());
    return lua_pcall(L, static_cast<int>(args.size()), 1, 0) == 0;
}

std::string top_string(lua_State* L) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    return s ? std::string(s, n) : std::string();
}

bool top_mentions(lua_State* L, const char* text) {
    return top_string(L).find(text) != std::string::npos;
}

// Takes up to n bytes from the front of the input.
std::string take(const std::uint8_t*& data, std::size_t& size, std::size_t n) {
    n = n < size ? n : size;
    std::string piece(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return piece;
}

void check_decrypt(lua_State* L, const std::uint8_t* data, std::size_t size) {
    const std::size_t key_length = size > 0 ? std::size_t(data[0]) * 2 : 0;
    take(data, size, 1);
    const std::string key = take(data, size, key_length);
    const std::string cipher = take(data, size, size);
    const std::size_t m = cipher.size();
    const std::size_t s = m > 0 ? static_cast<unsigned char>(cipher[0]) : 0;
    const bool ok = call(L, "decrypt", {cipher, key});
    if (m == 0 || s > 16 || m < 1 + s) {
        if (ok || !top_mentions(L, "invalid cyphered string"))
            fail("a malformed ciphertext is refused");
    } else if (key.size() > 256) {
        if (ok || !top_mentions(L, "key too long (> 256)"))
            fail("a long key is refused");
    } else if (!ok || top_string(L).size() != m - 1 - s) {
        fail("decrypt returns as many bytes as the body");
    }
}

void check_round_trip(lua_State* L, const std::uint8_t* data, std::size_t size) {
    const std::size_t key_length = size > 0 ? data[0] % 257u : 0;
    const std::size_t seed_length = size > 1 ? data[1] % 17u : 0;
    take(data, size, 2);
    const std::string key = take(data, size, key_length);
    const std::string seed = take(data, size, seed_length);
    const std::string text = take(data, size, size);
    if (!call(L, "crypt", {text, key, seed}))
        fail("crypt accepts keys up to 256 and seeds up to 16 bytes");
    const std::string cipher = top_string(L);
    lua_pop(L, 1);
    if (cipher.size() != 1 + seed.size() + text.size() ||
        static_cast<unsigned char>(cipher[0]) != seed.size() || cipher.compare(1, seed.size(), seed) != 0)
        fail("the ciphertext is the seed length, the seed and a body as long as the text");
    if (!call(L, "decrypt", {cipher, key}) || top_string(L) != text)
        fail("decrypt undoes crypt");
}

void check_exor(lua_State* L, const std::uint8_t* data, std::size_t size) {
    take(data, size, 1);
    const std::string a = take(data, size, size / 2);
    const std::string b = take(data, size, a.size());
    const std::string extra = take(data, size, size);
    if (!call(L, "exor", {a, b}))
        fail("exor accepts equal lengths");
    const std::string x = top_string(L);
    lua_pop(L, 1);
    if (x.size() != a.size())
        fail("exor keeps the length");
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != char(a[i] ^ b[i]))
            fail("exor is the byte-wise exclusive or");
    if (!call(L, "exor", {a, x}) || top_string(L) != b)
        fail("exor undoes itself");
    lua_pop(L, 1);
    if (!extra.empty() && (call(L, "exor", {a, b + extra}) || !top_mentions(L, "lengths must be equal")))
        fail("exor refuses unequal lengths");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    lua_State* L = fuzz_state();
    switch (data[0] % 3) {
    case 0: check_decrypt(L, data + 1, size - 1); break;
    case 1: check_round_trip(L, data + 1, size - 1); break;
    default: check_exor(L, data + 1, size - 1); break;
    }
    lua_settop(L, 0);
    return 0;
}
