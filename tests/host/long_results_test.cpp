// Results much larger than the functions' working storage: each is made as
// one new block, the result itself, and results past one group of pieces
// come out whole and in order.
#include "lua_host.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Counts the blocks of at least `large` bytes that Lua asks for anew (not
// a resize of one it already holds).
struct Census {
    bool counting = false;
    size_t large = 0;
    int new_large_blocks = 0;
};

void* census_alloc(void* ud, void* ptr, size_t old_size, size_t new_size) {
    (void)old_size;
    auto* census = static_cast<Census*>(ud);
    if (new_size == 0) {
        std::free(ptr);
        return nullptr;
    }
    if (census->counting && !ptr && new_size >= census->large)
        ++census->new_large_blocks;
    return std::realloc(ptr, new_size);
}

// Bytes that repeat nowhere within a few hundred MiB: a 64-bit generator.
std::string varied_bytes(size_t n, unsigned long long seed) {
    std::string bytes(n, '\0');
    unsigned long long x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        bytes[i] = char(x >> 56);
    }
    return bytes;
}

class LongResults : public ::testing::Test {
protected:
    void SetUp() override {
        L = host_newstate(census_alloc, &census);
        ASSERT_NE(L, nullptr);
        host_open(L);
        ASSERT_EQ(host_run(L, "require 'vqmd5'"), "");
    }
    void TearDown() override { lua_close(L); }

    void set_global(const char* name, const std::string& bytes) {
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, name);
    }

    Census census;
    lua_State* L = nullptr;
};

TEST_F(LongResults, EachCallMakesOneNewBlockOfTheResultsSize) {
    const size_t n = size_t(1) << 20;
    census.large = n;
    set_global("a", varied_bytes(n, 1));
    set_global("b", varied_bytes(n, 2));
    set_global("d", varied_bytes(n, 5));
    // One call of each first, so that Lua's own concatenation buffer is
    // there already, as it is in a running program; then calls whose
    // results are new strings.
    ASSERT_EQ(host_run(L, R"(
        md5.exor(a, b)
        c = md5.crypt(a, "key", "s1")
        md5.decrypt(c, "key")
    )"), "");
    const char* calls[] = {
        "r = md5.exor(a, d)",
        "r = md5.crypt(a, 'key', 's2')",
        "r = md5.decrypt(c, 'another key')",
    };
    for (const char* call : calls) {
        census.new_large_blocks = 0;
        census.counting = true;
        const std::string error = host_run(L, call);
        census.counting = false;
        ASSERT_EQ(error, "") << call;
        EXPECT_EQ(census.new_large_blocks, 1) << call;
    }
}

TEST_F(LongResults, ResultsPastOneGroupOfPiecesComeOutWhole) {
    // 96 MiB is one group of pieces; 3 bytes more make a second group, and
    // the header of the ciphertext shifts every piece.
    const size_t n = (size_t(96) << 20) + 3;
    const std::string a = varied_bytes(n, 3), b = varied_bytes(n, 4);
    set_global("a", a);
    set_global("b", b);
    lua_getglobal(L, "md5");
    lua_getfield(L, -1, "exor");
    lua_getglobal(L, "a");
    lua_getglobal(L, "b");
    lua_call(L, 2, 1);
    size_t length = 0;
    const char* result = lua_tolstring(L, -1, &length);
    ASSERT_EQ(length, n);
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i)
        wrong += result[i] != char(a[i] ^ b[i]);
    EXPECT_EQ(wrong, 0u);
    lua_pop(L, 2);

    // The ciphertext in closed form at the chunks around each end of the
    // first group (whose output is 96 MiB from the header's start), and the
    // round trip through the other direction.
    EXPECT_EQ(host_run(L, R"(
        local key = "a sixteen b key."
        local cipher = md5.crypt(a, key, "seed")
        assert(#cipher == 5 + #a)
        local body = cipher:sub(6)
        local xor = md5.exor
        local function check(j)
            local feedback = j == 0 and "seed" .. ("\0"):rep(12) or body:sub(16 * j - 15, 16 * j)
            local chunk = body:sub(16 * j + 1, 16 * j + 16)
            local expected = xor(md5.sum(feedback .. key):sub(1, #chunk), a:sub(16 * j + 1, 16 * j + #chunk))
            assert(chunk == expected, "chunk " .. j)
        end
        local group = 6 * 2 ^ 20
        for _, j in ipairs { 0, 1, 1023, 1024, group - 2, group - 1, group } do check(j) end
        assert(md5.decrypt(cipher, key) == a, "decrypt does not give the message back")
    )"), "");
}

}  // namespace
