require "vqmd5"
local support = require "support"
local hex = support.hex
local unpack = unpack or table.unpack

describe("md5.sum", function()
  it("gives the RFC 1321 test suite digests", function()
    local rows = {
      { "", "d41d8cd98f00b204e9800998ecf8427e" },
      { "a", "0cc175b9c0f1b6a831c399e269772661" },
      { "abc", "900150983cd24fb0d6963f7d28e17f72" },
      { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
      { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
      { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
        "d174ab98d277d9f5a5611c2c9f419d9f" },
      { ("1234567890"):rep(8), "57edf4a22be3c955ac49da2e2107b67a" },
    }
    for _, row in ipairs(rows) do
      assert.are.equal(row[2], hex(md5.sum(row[1])))
    end
  end)

  it("returns 16 raw bytes", function()
    assert.are.equal("\144\1\80\152\60\210\79\176\214\150\63\125\40\225\127\114", md5.sum("abc"))
    for _, n in ipairs { 0, 1, 64, 1000 } do
      assert.are.equal(16, #md5.sum(("x"):rep(n)))
    end
  end)

  it("hashes zero bytes as data", function()
    assert.are.equal("70350f6027bce3713f6b76473084309b", hex(md5.sum("a\0b")))
    assert.are.equal("ede3d3b685b4e137ba4cb2521329a75e", hex(md5.sum(("\0"):rep(1000))))
  end)

  it("agrees with coreutils md5sum on random bytes of many lengths", function()
    math.randomseed(42)
    for _, n in ipairs { 0, 1, 55, 56, 63, 64, 65, 127, 128, 1000, 8191, 8192, 8193, 100000 } do
      local data = support.random_bytes(n)
      assert.are.equal(support.md5sum_hex(data), hex(md5.sum(data)), n .. " bytes")
    end
  end)

  it("converts a number argument to its string", function()
    assert.are.equal(md5.sum("42"), md5.sum(42))
  end)

  it("ignores extra arguments", function()
    assert.are.equal(md5.sum("abc"), md5.sum("abc", "more", {}))
  end)

  it("raises the standard argument error for other types", function()
    local rows = {
      { { nil }, "no value", 0 },
      { { nil }, "nil", 1 },
      { { true }, "boolean", 1 },
      { { {} }, "table", 1 },
    }
    for _, row in ipairs(rows) do
      local message = support.error_of(function() md5.sum(unpack(row[1], 1, row[3])) end)
      assert.are.equal("bad argument #1 to 'sum' (string expected, got " .. row[2] .. ")", message)
    end
  end)
end)
