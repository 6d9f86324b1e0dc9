-- The module's behaviour in plain Lua assertions, for hosts where busted is
-- not at hand: cross-built targets under an emulator or Wine. Needs only the
-- module on package.cpath; prints one line per failure and a count.
--   lua conformance.lua
local loaded = require "vqmd5"

local checks, failures = 0, 0
local function check(ok, what)
  checks = checks + 1
  if not ok then
    failures = failures + 1
    print("FAIL " .. what)
  end
end

local function hex(s)
  return (s:gsub(".", function(c) return ("%02x"):format(c:byte()) end))
end

-- The error a call raises, without the caller's position.
local function error_of(f)
  local ok, message = pcall(f)
  if ok then return "(no error)" end
  return (tostring(message):gsub("^[^:]*:%d+: ", ""))
end

-- Byte-wise XOR in plain Lua (Lua 5.1 has no bit operators).
local function xor_byte(a, b)
  local r, bit = 0, 1
  while a > 0 or b > 0 do
    if a % 2 ~= b % 2 then r = r + bit end
    a, b, bit = math.floor(a / 2), math.floor(b / 2), bit * 2
  end
  return r
end
local function xor(a, b)
  local out = {}
  for i = 1, #b do out[i] = string.char(xor_byte(a:byte(i), b:byte(i))) end
  return table.concat(out)
end

local function pattern(n)
  local out = {}
  for i = 1, n do out[i] = string.char((i * 31 + 7) % 256) end
  return table.concat(out)
end

-- Registration.
check(loaded == md5 and package.loaded.md5 == md5, "require returns the global md5, also package.loaded.md5")
local names = {}
for name, value in pairs(md5) do names[#names + 1] = name .. ":" .. type(value) end
table.sort(names)
check(table.concat(names, " ") == "crypt:function decrypt:function exor:function sum:function",
  "the table holds exactly the four functions")

-- md5.sum: RFC 1321's suite, block boundaries and zero bytes (digests from
-- coreutils md5sum).
local DIGESTS = {
  { "", "d41d8cd98f00b204e9800998ecf8427e" },
  { "a", "0cc175b9c0f1b6a831c399e269772661" },
  { "abc", "900150983cd24fb0d6963f7d28e17f72" },
  { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
  { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
  { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
  { ("1234567890"):rep(8), "57edf4a22be3c955ac49da2e2107b67a" },
  { ("a"):rep(55), "ef1772b6dff9a122358552954ad0df65" },
  { ("a"):rep(56), "3b0c8ac703f828b04c6c197006d17218" },
  { ("a"):rep(63), "b06521f39153d618550606be297466d5" },
  { ("a"):rep(64), "014842d480b571495a4a0363793f7367" },
  { ("a"):rep(65), "c743a45e0d2e6a95cb859adae0248435" },
  { ("a"):rep(119), "8a7bd0732ed6a28ce75f6dabc90e1613" },
  { ("a"):rep(120), "5f61c0ccad4cac44c75ff505e1f1e537" },
  { "a\0b", "70350f6027bce3713f6b76473084309b" },
  { ("\0"):rep(1000), "ede3d3b685b4e137ba4cb2521329a75e" },
}
for _, row in ipairs(DIGESTS) do
  check(hex(md5.sum(row[1])) == row[2], ("md5.sum of %d bytes"):format(#row[1]))
end
check(md5.sum(42) == md5.sum("42"), "md5.sum converts a number")

-- md5.exor.
check(md5.exor("\0\255\15\1", "\255\255\240\1") == "\255\0\255\0", "md5.exor of known bytes")
check(md5.exor("", "") == "", "md5.exor of empty strings")
local long_a, long_b = pattern(20000), pattern(20001):sub(2)
check(md5.exor(long_a, long_b) == xor(long_a, long_b), "md5.exor of 20000 bytes")
check(md5.exor(long_a, md5.exor(long_a, long_b)) == long_b, "md5.exor undoes itself")

-- md5.crypt and md5.decrypt against the closed form: keystream(j) = MD5 of
-- the feedback area (the seed zero-filled, then the last ciphertext chunk)
-- followed by the key.
local function reference_crypt(message, key, seed)
  local feedback = seed .. ("\0"):rep(16 - #seed)
  local body = {}
  for at = 1, #message, 16 do
    local chunk = xor(md5.sum(feedback .. key), message:sub(at, at + 15))
    body[#body + 1] = chunk
    feedback = chunk .. feedback:sub(#chunk + 1)
  end
  return string.char(#seed) .. seed .. table.concat(body)
end
for _, key_length in ipairs { 0, 1, 16, 40, 256 } do
  local key = pattern(key_length)
  for seed_length = 0, 16 do
    local seed = ("\255s"):rep(8):sub(1, seed_length)
    for _, n in ipairs { 0, 1, 15, 16, 17, 33, 100 } do
      local text = pattern(n + 3):sub(4)
      local cipher = md5.crypt(text, key, seed)
      check(cipher == reference_crypt(text, key, seed),
        ("md5.crypt, key %d, seed %d, text %d bytes"):format(key_length, seed_length, n))
      check(md5.decrypt(cipher, key) == text,
        ("md5.decrypt, key %d, seed %d, text %d bytes"):format(key_length, seed_length, n))
    end
  end
end
local clocked = md5.crypt("hello world", "key")
check(#clocked == 16 and clocked:byte(1) == 4 and md5.decrypt(clocked, "key") == "hello world",
  "the clock seed: four bytes in the header")

-- Errors, with their exact texts.
local ERRORS = {
  { function() md5.sum({}) end, "bad argument #1 to 'sum' (string expected, got table)" },
  { function() md5.exor("abc", "abcd") end, "bad argument #2 to 'exor' (lengths must be equal)" },
  { function() md5.exor({}, "abcd") end, "bad argument #1 to 'exor' (string expected, got table)" },
  { function() md5.crypt("m") end, "bad argument #2 to 'crypt' (string expected, got no value)" },
  { function() md5.crypt("m", "k", nil) end, "bad argument #3 to 'crypt' (string expected, got nil)" },
  { function() md5.crypt("m", "k", ("s"):rep(17)) end, "seed too long (> 16)" },
  { function() md5.crypt("m", ("k"):rep(257), "s") end, "key too long (> 256)" },
  { function() md5.decrypt("\0", ("k"):rep(257)) end, "key too long (> 256)" },
  { function() md5.decrypt("", "k") end, "bad argument #1 to 'decrypt' (invalid cyphered string)" },
  { function() md5.decrypt("\17abc", "k") end, "bad argument #1 to 'decrypt' (invalid cyphered string)" },
  { function() md5.decrypt("\128abc", "k") end, "bad argument #1 to 'decrypt' (invalid cyphered string)" },
  { function() md5.decrypt("\5abc", "k") end, "bad argument #1 to 'decrypt' (invalid cyphered string)" },
}
for _, row in ipairs(ERRORS) do
  local message = error_of(row[1])
  check(message == row[2], row[2] .. ", got: " .. message)
end

print(("conformance: %d passed, %d failed"):format(checks - failures, failures))
os.exit(failures == 0 and 0 or 1)
