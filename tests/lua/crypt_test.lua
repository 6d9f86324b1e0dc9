require "vqmd5"
local support = require "support"
local error_of = support.error_of
local unpack = unpack or table.unpack

-- The cipher in closed form: with F(0) the seed zero-filled to 16 bytes,
-- keystream(j) = MD5(F(j) .. key), C(j) = P(j) xor keystream(j), F(j+1) = C(j).
local function reference_crypt(message, key, seed)
  local feedback = seed .. ("\0"):rep(16 - #seed)
  local body = {}
  for at = 1, #message, 16 do
    local chunk = support.xor(md5.sum(feedback .. key), message:sub(at, at + 15))
    body[#body + 1] = chunk
    feedback = chunk .. feedback:sub(#chunk + 1)
  end
  return string.char(#seed) .. seed .. table.concat(body)
end

local function text(n)
  return (("The quick brown fox jumps over the lazy dog. "):rep(math.ceil(n / 45) + 1)):sub(1, n)
end

local LENGTHS = { 0, 1, 15, 16, 17, 33 }

describe("md5.crypt and md5.decrypt", function()
  -- Decryption hashes its keystream blocks side by side, in groups of 8 or
  -- 16 and batches of 64; encryption hashes them one after the other. Each
  -- key length (one to five blocks of hashing), seed length and text length
  -- around those groups must give the text back.
  it("decrypt side by side what crypt encrypts one block at a time", function()
    math.randomseed(31)
    local plain = support.random_bytes(16 * 130 + 1)
    local lengths = {}
    for _, blocks in ipairs { 1, 2, 8, 9, 16, 17, 64, 65, 129 } do
      for _, delta in ipairs { -17, -16, -1, 0, 1, 15 } do
        local n = 16 * blocks + delta
        if n >= 0 then lengths[#lengths + 1] = n end
      end
    end
    local function check(key_length, seed_length)
      local key = support.random_bytes(key_length)
      local seed = support.random_bytes(seed_length)
      for _, n in ipairs(lengths) do
        local message = plain:sub(1, n)
        assert.are.equal(message, md5.decrypt(md5.crypt(message, key, seed), key),
          ("%d-byte key, %d-byte seed, %d bytes"):format(key_length, seed_length, n))
      end
    end
    for key_length = 0, 256 do check(key_length, key_length % 17) end
    for seed_length = 0, 16 do
      for _, key_length in ipairs { 0, 16, 40, 256 } do check(key_length, seed_length) end
    end
  end)

  it("follow the closed form and round-trip for seeds of 0 to 16 and keys of 0 to 256 bytes", function()
    for _, key_length in ipairs { 0, 1, 16, 39, 40, 100, 255, 256 } do
      local key = ("k"):rep(key_length - 1) .. (key_length > 0 and "\0" or "")
      for seed_length = 0, 16 do
        local seed = ("\255s"):rep(8):sub(1, seed_length)
        for _, n in ipairs(LENGTHS) do
          local message = text(n)
          local cipher = md5.crypt(message, key, seed)
          assert.are.equal(reference_crypt(message, key, seed), cipher)
          assert.are.equal(message, md5.decrypt(cipher, key))
        end
      end
    end
  end)

  it("handles texts spanning many buffer blocks", function()
    math.randomseed(3)
    for _, n in ipairs { 8191, 8192, 8193, 16379, 16380, 16384, 16385, 50001 } do
      local message = support.random_bytes(n)
      local cipher = md5.crypt(message, "a sixteen b key.", "seed")
      assert.are.equal(1 + 4 + n, #cipher)
      assert.are.equal(reference_crypt(message, "a sixteen b key.", "seed"), cipher)
      assert.are.equal(message, md5.decrypt(cipher, "a sixteen b key."))
    end
  end)

  it("returns only the header for an empty message", function()
    assert.are.equal("\3abc", md5.crypt("", "key", "abc"))
    assert.are.equal("", md5.decrypt("\3abc", "key"))
    assert.are.equal("", md5.decrypt("\0", "key"))
  end)

  it("gives the same result on every call with an explicit seed", function()
    assert.are.equal(md5.crypt("message", "key", "seed"), md5.crypt("message", "key", "seed"))
  end)

  it("uses the clock as a 4-byte seed when none is given", function()
    local before = os.time()
    local cipher = md5.crypt("hello world", "key")
    local after = os.time()
    assert.are.equal(5 + 11, #cipher)
    assert.are.equal(4, cipher:byte(1))
    local b1, b2, b3, b4 = cipher:byte(2, 5)
    local clock = b1 + b2 * 256 + b3 * 65536 + b4 * 16777216
    assert.is_true(clock >= before % 2^32 and clock <= after % 2^32, "seed " .. clock)
    assert.are.equal("hello world", md5.decrypt(cipher, "key"))
  end)

  it("keeps bodies equal over the common 16-byte chunks of two messages", function()
    local a = md5.crypt(("x"):rep(32) .. "tail one", "key", "seed")
    local b = md5.crypt(("x"):rep(32) .. "other tail", "key", "seed")
    assert.are.equal(a:sub(1, 5 + 32), b:sub(1, 5 + 32))
    assert.are_not.equal(a:sub(6 + 32, 6 + 32), b:sub(6 + 32, 6 + 32))
  end)

  it("gives other bytes of the same length for a wrong key", function()
    local message = text(40)
    local plain = md5.decrypt(md5.crypt(message, "right", "seed"), "wrong")
    assert.are.equal(#message, #plain)
    assert.are_not.equal(message, plain)
  end)

  it("accepts numbers for text, key and seed", function()
    assert.are.equal(md5.crypt("123", "45", "6"), md5.crypt(123, 45, 6))
  end)

  it("accepts a 16-byte seed and a 256-byte key, and refuses one byte more", function()
    local seed16, key256 = ("s"):rep(16), ("k"):rep(256)
    assert.are.equal("abc", md5.decrypt(md5.crypt("abc", key256, seed16), key256))
    assert.are.equal("seed too long (> 16)", error_of(function() md5.crypt("abc", "key", ("s"):rep(17)) end))
    assert.are.equal("key too long (> 256)", error_of(function() md5.crypt("abc", ("k"):rep(257), "seed") end))
    assert.are.equal("key too long (> 256)", error_of(function() md5.crypt("abc", ("k"):rep(257)) end))
    assert.are.equal("key too long (> 256)", error_of(function() md5.decrypt("\0abc", ("k"):rep(257)) end))
  end)

  it("raises the standard argument errors for wrong types", function()
    local rows = {
      { "crypt", { {}, "key" }, "bad argument #1 to 'crypt' (string expected, got table)" },
      { "crypt", { "m", {}, "seed" }, "bad argument #2 to 'crypt' (string expected, got table)" },
      { "crypt", { "m", "key", {} }, "bad argument #3 to 'crypt' (string expected, got table)" },
      { "crypt", { "m", "key", nil, n = 3 }, "bad argument #3 to 'crypt' (string expected, got nil)" },
      { "crypt", { "m", n = 1 }, "bad argument #2 to 'crypt' (string expected, got no value)" },
      { "crypt", { n = 0 }, "bad argument #1 to 'crypt' (string expected, got no value)" },
      { "decrypt", { false, "key" }, "bad argument #1 to 'decrypt' (string expected, got boolean)" },
      { "decrypt", { "\0", n = 1 }, "bad argument #2 to 'decrypt' (string expected, got no value)" },
    }
    -- Called by name, so that the messages can name the function.
    local calls = {
      crypt = function(...) md5.crypt(...) end,
      decrypt = function(...) md5.decrypt(...) end,
    }
    for _, row in ipairs(rows) do
      local args = row[2]
      assert.are.equal(row[3], error_of(function() calls[row[1]](unpack(args, 1, args.n or #args)) end))
    end
  end)

  it("checks in order: text, seed type and length, then key", function()
    assert.are.equal("bad argument #1 to 'crypt' (string expected, got nil)",
      error_of(function() md5.crypt(nil, ("k"):rep(300), ("s"):rep(17)) end))
    assert.are.equal("bad argument #3 to 'crypt' (string expected, got table)",
      error_of(function() md5.crypt("m", {}, {}) end))
    assert.are.equal("seed too long (> 16)", error_of(function() md5.crypt("m", {}, ("s"):rep(17)) end))
    assert.are.equal("seed too long (> 16)", error_of(function() md5.crypt("m", ("k"):rep(300), ("s"):rep(17)) end))
  end)

  it("refuses malformed ciphertexts before looking at the key", function()
    local invalid = "bad argument #1 to 'decrypt' (invalid cyphered string)"
    for _, cipher in ipairs { "", "\17", "\17" .. ("x"):rep(40), "\128" .. ("x"):rep(200), "\255",
                              "\5abc", "\16" .. ("x"):rep(15) } do
      assert.are.equal(invalid, error_of(function() md5.decrypt(cipher, "key") end))
      assert.are.equal(invalid, error_of(function() md5.decrypt(cipher, ("k"):rep(300)) end))
    end
    assert.are.equal("", md5.decrypt("\16" .. ("x"):rep(16), "key"))
  end)
end)
