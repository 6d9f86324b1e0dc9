// An application that embeds Lua and loads the module the way a host does,
// through `require`.
#include "lua_host.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class EmbeddedLua : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        host_open(L);
    }
    void TearDown() override { lua_close(L); }

    std::string run(const std::string& chunk) { return host_run(L, chunk); }

    lua_State* L = nullptr;
};

TEST_F(EmbeddedLua, RequireRegistersExactlyTheFourFunctions) {
    EXPECT_EQ(run(R"(
        local m = require "vqmd5"
        local names = {}
        for name, value in pairs(m) do
            assert(type(value) == "function", name .. " is not a function")
            names[#names + 1] = name
        end
        table.sort(names)
        assert(table.concat(names, " ") == "crypt decrypt exor sum", table.concat(names, " "))
    )"), "");
}

TEST_F(EmbeddedLua, TableIsTheGlobalAndTheLoadedModule) {
    EXPECT_EQ(run(R"(
        local m = require "vqmd5"
        assert(m == md5, "not the global md5")
        assert(m == package.loaded.md5, "not package.loaded.md5")
        assert(m == package.loaded.vqmd5, "not package.loaded.vqmd5")
    )"), "");
}

TEST_F(EmbeddedLua, LoadingTwiceKeepsOneTable) {
    EXPECT_EQ(run(R"(
        local first = require "vqmd5"
        package.loaded.vqmd5 = nil
        local second = require "vqmd5"
        assert(first == second, "a second table")
        local count = 0
        for _, name in ipairs { "sum", "exor", "crypt", "decrypt" } do
            assert(type(second[name]) == "function", name)
        end
        for _ in pairs(second) do count = count + 1 end
        assert(count == 4, count .. " fields")
    )"), "");
}

TEST_F(EmbeddedLua, FunctionsWorkThroughTheHost) {
    EXPECT_EQ(run(R"(
        require "vqmd5"
        local hex = md5.sum("abc"):gsub(".", function(c) return ("%02x"):format(c:byte()) end)
        assert(hex == "900150983cd24fb0d6963f7d28e17f72", hex)
        assert(md5.decrypt(md5.crypt("text", "key", "seed"), "key") == "text")
    )"), "");
}

TEST_F(EmbeddedLua, GlobalThatIsNotATableMakesLoadingFail) {
    ASSERT_EQ(run("md5 = 42"), "");
    const std::string message = run("require 'vqmd5'");
    EXPECT_NE(message.find("name conflict for module 'md5'"), std::string::npos) << message;
    // The state is still usable after the error.
    EXPECT_EQ(run("assert(md5 == 42)"), "");
}

#if LUA_VERSION_NUM >= 505
void* plain_alloc(void*, void* ptr, size_t, size_t new_size) {
    if (new_size == 0) {
        std::free(ptr);
        return nullptr;
    }
    return std::realloc(ptr, new_size);
}

// The name an argument error gives a function called with no call-site name,
// in a state made with this seed.
std::string name_without_call_site(unsigned seed) {
    lua_State* L = lua_newstate(plain_alloc, nullptr, seed);
    host_open(L);
    std::string name = host_run(L, R"(
        require "vqmd5"
        local _, message = pcall(md5.exor, "a", "bc")
        error(message:match("^bad argument #2 to '([^']*)' %(lengths must be equal%)$") or message, 0)
    )");
    lua_close(L);
    return name;
}

// Lua 5.5's lua_newstate takes the seed of the string hashes, which decides
// the order in which Lua searches the loaded modules for a function's name:
// 'md5.exor' or 'vqmd5.exor', the same for the same seed.
TEST(SeededState, OneSeedNamesTheFunctionOneWay) {
    for (unsigned seed = 0; seed < 32; ++seed) {
        const std::string name = name_without_call_site(seed);
        EXPECT_TRUE(name == "md5.exor" || name == "vqmd5.exor") << "seed " << seed << ": " << name;
        EXPECT_EQ(name_without_call_site(seed), name) << "seed " << seed;
    }
}
#endif

}  // namespace
