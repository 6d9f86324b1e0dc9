// 32 Lua states, each on its own thread, run the same mixed work at once and
// reach the result that one state reaches alone.
#include "lua_host.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// sum, exor, crypt and decrypt (with explicit seeds) over many lengths, folded
// into one digest as hex.
const char* const MIXED_WORK = R"(
    local md5 = require "vqmd5"
    local acc = ""
    for n = 0, 4000, 3 do
        local text = ("%d:"):format(n):rep(n):sub(1, n)
        local key = ("k"):rep(n % 257)
        local seed = ("s"):rep(n % 17)
        local cipher = md5.crypt(text, key, seed)
        assert(md5.decrypt(cipher, key) == text)
        local mask = md5.sum(text):rep(math.floor(n / 16) + 1):sub(1, n)
        acc = md5.sum(acc .. md5.sum(text) .. cipher .. md5.exor(text, mask))
    end
    result = acc:gsub(".", function(c) return ("%02x"):format(c:byte()) end)
)";

std::string run_mixed_work() {
    lua_State* L = luaL_newstate();
    host_open(L);
    std::string outcome = host_run(L, MIXED_WORK);
    if (outcome.empty()) {
        lua_getglobal(L, "result");
        outcome = lua_tostring(L, -1);
    }
    lua_close(L);
    return outcome;
}

TEST(Threads, ThirtyTwoStatesAgreeWithOneAlone) {
    const std::string alone = run_mixed_work();
    ASSERT_EQ(alone.size(), 32u) << alone;

    constexpr std::size_t THREADS = 32;
    std::vector<std::string> results(THREADS);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < THREADS; ++i)
        threads.emplace_back([&results, i] { results[i] = run_mixed_work(); });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < THREADS; ++i)
        EXPECT_EQ(results[i], alone) << "thread " << i;
}

}  // namespace
