// Every function under an allocator that fails its n-th allocation, for each
// n until the call gets through: the call returns the right result or raises
// Lua's memory error, nothing leaks, and the state works afterwards.
#include "lua_host.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Counts the bytes in use and fails the allocation at which `countdown`
// reaches zero. Shrinking never fails: Lua relies on that.
struct Budget {
    long countdown = -1;
    bool failed = false;
    long long in_use = 0;
};

void* budget_alloc(void* ud, void* ptr, size_t old_size, size_t new_size) {
    auto* budget = static_cast<Budget*>(ud);
    const long long old_bytes = ptr ? static_cast<long long>(old_size) : 0;
    if (new_size == 0) {
        budget->in_use -= old_bytes;
        std::free(ptr);
        return nullptr;
    }
    const bool grows = !ptr || new_size > old_size;
    if (grows && budget->countdown >= 0 && budget->countdown-- == 0) {
        budget->failed = true;
        return nullptr;
    }
    void* block = std::realloc(ptr, new_size);
    if (block)
        budget->in_use += static_cast<long long>(new_size) - old_bytes;
    return block;
}

struct Case {
    const char* name;
    const char* function;
    // A chunk returning the arguments, and the error the call raises (none
    // for a call that succeeds). An argument error names the function as '?'.
    const char* arguments;
    const char* expected_error;
};

// A call from C has no call-site name. Lua 5.1 names the function '?'; from
// 5.2 on Lua searches package.loaded for it and meets 'md5.<name>' or
// 'vqmd5.<name>' first depending on the state's string hash seed, so two
// states can name it differently. Messages are compared with the name as '?'.
std::string without_function_name(const std::string& message) {
    const std::string lead = "bad argument #";
    if (message.compare(0, lead.size(), lead) != 0)
        return message;
    const auto open = message.find(" to '");
    if (open == std::string::npos)
        return message;
    const auto close = message.find("' (", open + 5);
    if (close == std::string::npos)
        return message;
    return message.substr(0, open + 5) + "?" + message.substr(close);
}

std::string hex_digest_of_top(lua_State* L) {
    // md5.sum of the result, as hex, through the module itself in a state
    // that no longer fails.
    lua_getglobal(L, "md5");
    lua_getfield(L, -1, "sum");
    lua_pushvalue(L, -3);
    lua_call(L, 1, 1);
    size_t n;
    const auto* bytes = reinterpret_cast<const unsigned char*>(lua_tolstring(L, -1, &n));
    std::string hex;
    for (size_t i = 0; i < n; ++i) {
        hex += "0123456789abcdef"[bytes[i] >> 4];
        hex += "0123456789abcdef"[bytes[i] & 15];
    }
    lua_pop(L, 2);
    return hex;
}

// The outcome of one call with the n-th allocation failing (n < 0: none).
struct Outcome {
    bool reached = false;  // the failing allocation was reached
    int status = 0;
    std::string value;  // digest or error message
    long long leaked = 0;
    std::string after;  // "" when the state still works
};

Outcome call_with_failure(const Case& c, long n) {
    Budget budget;
    lua_State* L = host_newstate(budget_alloc, &budget);
    host_open(L);
    Outcome outcome;
    outcome.after = host_run(L, "require 'vqmd5'");
    if (!outcome.after.empty()) {
        lua_close(L);
        return outcome;
    }
    lua_getglobal(L, "md5");
    lua_getfield(L, -1, c.function);
    lua_remove(L, -2);
    const int base = lua_gettop(L);
    luaL_loadstring(L, c.arguments);
    lua_call(L, 0, LUA_MULTRET);
    const int nargs = lua_gettop(L) - base;

    budget.countdown = n;
    outcome.status = lua_pcall(L, nargs, 1, 0);
    budget.countdown = -1;
    outcome.reached = budget.failed;
    if (outcome.status == 0) {
        outcome.value = hex_digest_of_top(L);
    } else {
        const char* message = lua_tostring(L, -1);
        outcome.value = without_function_name(message ? message : "");
    }
    lua_settop(L, 0);
    outcome.after = host_run(L, R"(
        assert(md5.sum("abc") == "\144\1\80\152\60\210\79\176\214\150\63\125\40\225\127\114")
        assert(md5.decrypt(md5.crypt(("x"):rep(40000), "k", "s"), "k") == ("x"):rep(40000))
        collectgarbage()
    )");
    lua_close(L);
    outcome.leaked = budget.in_use;
    return outcome;
}

// 100000 bytes with no two equal pieces: the numbers 1 to 20000.
#define VARIED_100000 "local t = {} for i = 1, 20000 do t[i] = ('%05d'):format(i) end local a = table.concat(t)"

const Case CASES[] = {
    {"sum of 16 bytes", "sum", "return ('s'):rep(16)", nullptr},
    {"sum of 100000 bytes", "sum", "return ('s'):rep(100000)", nullptr},
    {"exor of 100000 bytes", "exor", "return ('a'):rep(100000), ('b'):rep(100000)", nullptr},
    // Results of several pieces that all differ, so that each is a string of
    // its own and every one of them can meet the failure.
    {"exor of varied bytes", "exor", VARIED_100000 " return a, a:reverse()", nullptr},
    {"exor of unequal lengths", "exor", "return 'abc', 'abcd'",
     "bad argument #2 to '?' (lengths must be equal)"},
    {"crypt of 50000 bytes", "crypt", "return ('c'):rep(50000), 'key', 'seed'", nullptr},
    {"crypt with a long seed", "crypt", "return 'c', 'key', ('s'):rep(17)",
     "seed too long (> 16)"},
    {"crypt with a long key", "crypt", "return 'c', ('k'):rep(257), 'seed'",
     "key too long (> 256)"},
    {"decrypt of 50000 bytes", "decrypt", "return '\\4seed' .. ('d'):rep(50000), 'key'", nullptr},
    {"decrypt of varied bytes", "decrypt", VARIED_100000 " return md5.crypt(a, 'key', 'seed'), 'key'", nullptr},
    {"decrypt of a bad header", "decrypt", "return '\\17abc', 'key'",
     "bad argument #1 to '?' (invalid cyphered string)"},
};

TEST(AllocationFailure, EveryFailurePointGivesTheResultOrAMemoryError) {
    for (const Case& c : CASES) {
        const Outcome clean = call_with_failure(c, -1);
        ASSERT_EQ(clean.after, "") << c.name;
        if (c.expected_error) {
            ASSERT_NE(clean.status, 0) << c.name;
            ASSERT_EQ(clean.value, c.expected_error) << c.name;
        } else {
            ASSERT_EQ(clean.status, 0) << c.name << ": " << clean.value;
        }
        long points = 0;
        for (long n = 0;; ++n) {
            const Outcome o = call_with_failure(c, n);
            EXPECT_EQ(o.leaked, 0) << c.name << ", allocation " << n;
            EXPECT_EQ(o.after, "") << c.name << ", allocation " << n;
            if (!o.reached) {
                // The call made fewer than n + 1 allocations: it got through.
                EXPECT_EQ(o.status, clean.status) << c.name;
                EXPECT_EQ(o.value, clean.value) << c.name;
                break;
            }
            ++points;
            // Either what the call gives without failures, or the memory error.
            if (o.status != LUA_ERRMEM) {
                EXPECT_EQ(o.status, clean.status) << c.name << ", allocation " << n;
                EXPECT_EQ(o.value, clean.value) << c.name << ", allocation " << n;
            }
        }
        std::printf("%-26s %ld failure points\n", c.name, points);
    }
}

}  // namespace
