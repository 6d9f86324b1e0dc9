require "vqmd5"
local support = require "support"

describe("md5.exor", function()
  it("combines bytes with exclusive or", function()
    assert.are.equal("\255\0\255\0", md5.exor("\0\255\15\1", "\255\255\240\1"))
  end)

  it("returns the empty string for two empty strings", function()
    assert.are.equal("", md5.exor("", ""))
  end)

  it("gives zeros for a string with itself and undoes itself", function()
    local x, y = "any bytes\0\200", "other one\1\2"
    assert.are.equal(("\0"):rep(#x), md5.exor(x, x))
    assert.are.equal(y, md5.exor(x, md5.exor(x, y)))
  end)

  it("returns every byte of strings spanning many buffer blocks", function()
    math.randomseed(7)
    for _, n in ipairs { 8191, 8192, 8193, 16383, 16384, 16385, 100003 } do
      local a, b = support.random_bytes(n), support.random_bytes(n)
      local result = md5.exor(a, b)
      assert.are.equal(n, #result)
      assert.are.equal(support.xor(a, b), result, n .. " bytes")
    end
  end)

  it("converts number arguments", function()
    assert.are.equal(md5.exor("12", "ab"), md5.exor(12, "ab"))
  end)

  it("raises an argument error on #2 for unequal lengths, whichever is longer", function()
    for _, pair in ipairs { { "abc", "abcd" }, { "abcd", "abc" }, { "", "a" }, { "abc", "" } } do
      assert.are.equal("bad argument #2 to 'exor' (lengths must be equal)",
        support.error_of(function() md5.exor(pair[1], pair[2]) end), #pair[1] .. " and " .. #pair[2])
    end
  end)

  it("checks argument types in order, before the lengths", function()
    assert.are.equal("bad argument #1 to 'exor' (string expected, got table)",
      support.error_of(function() md5.exor({}, "abcd") end))
    assert.are.equal("bad argument #2 to 'exor' (string expected, got boolean)",
      support.error_of(function() md5.exor("abc", false) end))
    assert.are.equal("bad argument #2 to 'exor' (string expected, got no value)",
      support.error_of(function() md5.exor("abc") end))
  end)
end)
