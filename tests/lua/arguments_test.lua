-- Every function with each Lua type at each position: strings and numbers
-- work, every other type raises Lua's standard argument error for that
-- position, and extra arguments are ignored.
require "vqmd5"
local support = require "support"
local unpack = unpack or table.unpack

-- Called by name so that the messages can name the function.
local CALLS = {
  sum = function(...) md5.sum(...) end,
  exor = function(...) md5.exor(...) end,
  crypt = function(...) md5.crypt(...) end,
  decrypt = function(...) md5.decrypt(...) end,
}

-- A valid argument list for each, sixteen bytes where lengths must agree.
local VALID = {
  sum = { "0123456789abcdef" },
  exor = { "0123456789abcdef", "fedcba9876543210" },
  crypt = { "0123456789abcdef", "key", "seed" },
  decrypt = { "\0" .. "0123456789abcdef", "key" },
}

local OTHER_TYPES = {
  { "nil", nil },
  { "boolean", true },
  { "table", {} },
  { "function", print },
  { "thread", coroutine.create(function() end) },
  { "userdata", io.stdout },
}

-- Lua 5.3 and later name a userdata by its metatable's __name.
local function type_pattern(name)
  if name == "userdata" then return "[%w%*]+" end
  return name
end

describe("every function", function()
  it("raises the standard argument error for each other type at each position", function()
    for name, valid in pairs(VALID) do
      for position = 1, #valid do
        for _, other in ipairs(OTHER_TYPES) do
          local args = { unpack(valid) }
          args[position] = other[2]
          local message = support.error_of(function() CALLS[name](unpack(args, 1, #valid)) end)
          local expected = ("^bad argument #%d to '%s' %%(string expected, got %s%%)$"):format(
            position, name, type_pattern(other[1]))
          assert.is_truthy(message:find(expected), message)
        end
      end
    end
  end)

  it("accepts a number at each position", function()
    assert.are.equal(md5.sum("16"), md5.sum(16))
    assert.are.equal(md5.exor("12", "34"), md5.exor(12, 34))
    assert.are.equal(md5.crypt("1", "2", "3"), md5.crypt(1, 2, 3))
    assert.are.equal(md5.decrypt("\0" .. "12", "3"), md5.decrypt("\0" .. "12", 3))
    -- A number's text starts with a digit or a sign, never a valid header byte.
    assert.are.equal("bad argument #1 to 'decrypt' (invalid cyphered string)",
      support.error_of(function() md5.decrypt(1, "key") end))
  end)

  it("raises the standard error with no arguments", function()
    for name in pairs(VALID) do
      assert.are.equal(("bad argument #1 to '%s' (string expected, got no value)"):format(name),
        support.error_of(function() CALLS[name]() end))
    end
  end)

  it("ignores extra arguments", function()
    for name, valid in pairs(VALID) do
      local args = { unpack(valid) }
      for i = 1, 5 do args[#valid + i] = {} end
      local ok_extra, with_extra = pcall(md5[name], unpack(args, 1, #valid + 5))
      local ok, plain = pcall(md5[name], unpack(valid))
      assert.is_true(ok and ok_extra, name)
      assert.are.equal(plain, with_extra)
    end
  end)
end)
