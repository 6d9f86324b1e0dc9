-- The module's behaviour as one table of cases: each row calls a function
-- with its arguments and names the result it must return or the exact error
-- it must raise, in every Lua version or in the ones it names. Digests are
-- RFC 1321's and md5sum's, written as hex; ciphertexts are the cipher's
-- closed form below, itself anchored to OpenSSL-computed constants. Plain
-- Lua, one file, the module found on package.cpath:
--   lua conformance.lua
-- Prints a line for each failing row, then "N passed, N failed"; exits
-- non-zero when a row fails.
local loaded = require "vqmd5"
local M = loaded
local unpack = unpack or table.unpack
local load = loadstring or load
local globals = _G

-- The running Lua, as the rows' version lists name it: 5.1 to 5.5, or jit.
local LUA = rawget(_G, "jit") and "jit" or _VERSION:match("%d+%.%d+")

local function hex(s)
  return (s:gsub(".", function(c) return ("%02x"):format(c:byte()) end))
end
local function unhex(h)
  return (h:gsub("%x%x", function(x) return string.char(tonumber(x, 16)) end))
end

-- Byte-wise XOR in plain Lua (Lua 5.1 has no bit operators), of b with the
-- first #b bytes of a. A table gives the character for each pair of bytes,
-- 256 a + b, made from the XOR of each pair of 4-bit halves: the rows run
-- under emulators and valgrind too, where a bit loop per byte cost seconds.
local XOR_CHAR = {}
do
  local xor4 = {}
  for x = 0, 15 do
    for y = 0, 15 do
      local r, bit, a, b = 0, 1, x, y
      while a > 0 or b > 0 do
        if a % 2 ~= b % 2 then r = r + bit end
        a, b, bit = (a - a % 2) / 2, (b - b % 2) / 2, bit * 2
      end
      xor4[16 * x + y] = r
    end
  end
  for a = 0, 255 do
    local a_low = a % 16
    for b = 0, 255 do
      local b_low = b % 16
      XOR_CHAR[256 * a + b] = string.char(16 * xor4[(a - a_low) + (b - b_low) / 16] + xor4[16 * a_low + b_low])
    end
  end
end
local function xor(a, b)
  local out, n = {}, 0
  for at = 1, #b, 4096 do
    local x, y = { a:byte(at, at + 4095) }, { b:byte(at, at + 4095) }
    for i = 1, #y do
      n = n + 1
      out[n] = XOR_CHAR[256 * x[i] + y[i]]
    end
  end
  return table.concat(out)
end

-- n bytes that do not repeat within 64 KiB, the same in every Lua version
-- (md5sum's digests of them stand below).
local CHAR = {}
for i = 0, 255 do CHAR[i] = string.char(i) end
local function bytes(n, start)
  local out, x = {}, start
  for i = 1, n do
    x = (x * 75 + 74) % 65537
    out[i] = CHAR[x % 256]
  end
  return table.concat(out)
end

-- The cipher in closed form: with F(0) the seed zero-filled to 16 bytes,
-- keystream(j) = MD5(F(j) .. key), out(j) = in(j) xor keystream(j), and
-- F(j + 1) is ciphertext chunk j (a last, shorter chunk overwrites only
-- the front of F).
local function cipher_reference(body, key, seed, decrypting)
  local feedback = seed .. ("\0"):rep(16 - #seed)
  local out = {}
  for at = 1, #body, 16 do
    local input = body:sub(at, at + 15)
    out[#out + 1] = xor(M.sum(feedback .. key), input)
    local chunk = decrypting and input or out[#out]
    feedback = chunk .. feedback:sub(#chunk + 1)
  end
  return table.concat(out)
end
local function reference_crypt(text, key, seed)
  return string.char(#seed) .. seed .. cipher_reference(text, key, seed, false)
end
local function reference_decrypt(cipher, key)
  local n = cipher:byte(1)
  return cipher_reference(cipher:sub(n + 2), key, cipher:sub(2, n + 1), true)
end

-- The four functions called by name, and not as a tail call, so that
-- argument errors name them; every result they return is passed on.
local function pack(...) return { n = select("#", ...), ... } end
local CALLS = {
  sum = function(...) local r = pack(M.sum(...)) return unpack(r, 1, r.n) end,
  exor = function(...) local r = pack(M.exor(...)) return unpack(r, 1, r.n) end,
  crypt = function(...) local r = pack(M.crypt(...)) return unpack(r, 1, r.n) end,
  decrypt = function(...) local r = pack(M.decrypt(...)) return unpack(r, 1, r.n) end,
}

local ROWS = {}
-- A row: its name, the function (a name in CALLS, or a function for what
-- takes more than one call), the arguments, what it must give, and the Lua
-- versions it holds for ("5.1 jit", say; all of them when left out).
local function add(name, call, args, expected, versions)
  local on
  if versions then
    on = {}
    for v in versions:gmatch("%S+") do on[v] = true end
  end
  ROWS[#ROWS + 1] = { name = name, call = call, args = args, expected = expected, on = on }
end
local returns, args = pack, pack
-- The error text, or a list of the texts it may be.
local function raises(...) return { errors = { ... } } end

---------------------------------------------------------------- the module
-- require gives the table md5, also the global md5 and package.loaded.md5.
add("require returns the global md5, recorded as loaded md5 and vqmd5", function()
  return loaded == globals.md5, package.loaded.md5 == loaded, package.loaded.vqmd5 == loaded
end, args(), returns(true, true, true))
add("the table holds exactly the four functions", function()
  local names = {}
  for name, value in pairs(loaded) do names[#names + 1] = name .. ":" .. type(value) end
  table.sort(names)
  return table.concat(names, " ")
end, args(), returns("crypt:function decrypt:function exor:function sum:function"))

-- Loads the module again (through `loader`, require itself by default) with
-- package.loaded.md5 and the global md5 set as given, and puts everything
-- back after.
local function require_with(loaded_md5, global_md5, loader)
  local saved_loaded, saved_global = package.loaded.md5, globals.md5
  package.loaded.md5, package.loaded.vqmd5, globals.md5 = loaded_md5, nil, global_md5
  local ok, result = pcall(loader or require, "vqmd5")
  local loaded_after, global_after = package.loaded.md5, globals.md5
  package.loaded.md5, package.loaded.vqmd5, globals.md5 = saved_loaded, saved_loaded, saved_global
  return ok, result, loaded_after, global_after
end
add("require with neither a loaded nor a global md5 makes the table, sets the global and records it", function()
  local ok, result, loaded_after, global_after = require_with(nil, nil)
  return ok, result ~= loaded, result == loaded_after, result == global_after, hex(result.sum("abc"))
end, args(), returns(true, true, true, true, "900150983cd24fb0d6963f7d28e17f72"))
add("require fills and returns a table already loaded as md5, and sets no global", function()
  local mine = { mine = true }
  local ok, result, loaded_after, global_after = require_with(mine, nil)
  return ok, result == mine, loaded_after == mine, global_after, mine.mine, hex(mine.sum("abc"))
end, args(), returns(true, true, true, nil, true, "900150983cd24fb0d6963f7d28e17f72"))
add("require fills and returns a global md5 not yet loaded, and records it as loaded", function()
  local mine = { mine = true }
  local ok, result, loaded_after, global_after = require_with(nil, mine)
  return ok, result == mine, loaded_after == mine, global_after == mine, mine.mine, hex(mine.sum("abc"))
end, args(), returns(true, true, true, true, true, "900150983cd24fb0d6963f7d28e17f72"))

-- Loads the module again under a global table that refuses undeclared
-- names, as sandboxes and Lua's etc/strict.lua make it: reading one raises,
-- and so does assigning one from Lua code (C code may, as strict.lua lets
-- it), and the names assigned through it are noted. Puts the table, its
-- metatable and the module back after.
local getinfo = debug.getinfo
local function require_strict()
  local saved_meta, saved_loaded, saved_global = getmetatable(globals), package.loaded.md5, rawget(globals, "md5")
  package.loaded.md5, package.loaded.vqmd5 = nil, nil
  rawset(globals, "md5", nil)
  local assigned = {}
  setmetatable(globals, {
    __index = function(_, name) error("variable '" .. tostring(name) .. "' is not declared", 2) end,
    __newindex = function(t, name, value)
      if getinfo(2, "S").what ~= "C" then error("assign to undeclared variable '" .. tostring(name) .. "'", 2) end
      assigned[#assigned + 1] = tostring(name)
      rawset(t, name, value)
    end,
  })
  local refuses = not pcall(load("return undeclared_name")) and not pcall(load("undeclared_name = 1"))
  local ok, result = pcall(require, "vqmd5")
  setmetatable(globals, saved_meta)
  local loaded_after, global_after = package.loaded.md5, rawget(globals, "md5")
  package.loaded.md5, package.loaded.vqmd5 = saved_loaded, saved_loaded
  rawset(globals, "md5", saved_global)
  return refuses, ok, result, loaded_after, global_after, table.concat(assigned, " ")
end
add("require under a global table that refuses undeclared names sets the global through it and records it", function()
  local refuses, ok, result, loaded_after, global_after, assigned = require_strict()
  if not ok then error(result, 0) end
  return refuses, result ~= loaded, result == loaded_after, result == global_after, assigned, hex(result.sum("abc"))
end, args(), returns(true, true, true, true, "md5", "900150983cd24fb0d6963f7d28e17f72"))

-- Lua 5.5's global declarations: a chunk names md5 among its globals to
-- reach the table; the module sets the global all the same. (Loaded as
-- text, so that older versions still read this file.)
local function compile(source)
  local chunk, message = load(source, "=chunk")
  return chunk, message and (message:gsub("^chunk:%d+: ", ""))
end
add("a chunk declaring its globals without md5 cannot name it", function()
  return (select(2, compile("global require\nrequire 'vqmd5'\nreturn md5.sum('abc')")))
end, args(), returns("variable 'md5' not declared"), "5.5")
add("a chunk declaring md5 among its globals reaches the table", function()
  return assert(compile("global<const> require, md5\nlocal t = require 'vqmd5'\nreturn t == md5, md5.sum('abc')"))()
end, args(), returns(true, unhex "900150983cd24fb0d6963f7d28e17f72"), "5.5")
add("a chunk with global declarations still gets the global md5 set", function()
  local ok, result, _, global_after = require_with(nil, nil,
    assert(compile("global<const> require\nreturn require 'vqmd5'")))
  return ok, result == global_after, hex(global_after.sum("abc"))
end, args(), returns(true, true, "900150983cd24fb0d6963f7d28e17f72"), "5.5")

---------------------------------------------------------------- md5.sum
-- RFC 1321's suite, the padding's boundaries and zero bytes (md5sum's).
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
  { "16", "c74d97b01eae257e44aa9d5bade97baf" },
}
for _, d in ipairs(DIGESTS) do
  add(("sum of %q"):format(#d[1] > 20 and ("%d bytes"):format(#d[1]) or d[1]), "sum", args(d[1]),
    returns(unhex(d[2])))
end
-- bytes(n, 42) of lengths around blocks and pieces, against md5sum.
local DIGESTS_OF_BYTES = {
  { 0, "d41d8cd98f00b204e9800998ecf8427e" },
  { 1, "4716b07ce684754b6cb0223c8af429b1" },
  { 55, "f4df6374f9780e6f0a9af624586fa5c0" },
  { 56, "ca2fde72d7d112ceaa66e58e89dfd2ff" },
  { 63, "581df36091fd0afb5c8599c786b2023c" },
  { 64, "1a4a9fe4b6b856cc9a3e6e3fee9f5ae3" },
  { 65, "6e8a3a00bc393b4718e60255beea510d" },
  { 127, "ce193201ad86cbb61e0ac4d55efaab98" },
  { 128, "ae1d50946a13b640fd1352451f6d6657" },
  { 1000, "2d40be31ec1b15bd843ecbc4d3e1f68f" },
  { 8191, "7bf476215b25aa7ef76a27e0511ec58a" },
  { 8192, "5cad7516f8b4d72002a947178fa8aeba" },
  { 8193, "3ef20cd24c23e127ea02630ae269b4a6" },
  { 100000, "be688427cff1b46c750890e8d9d22da5" },
}
for _, d in ipairs(DIGESTS_OF_BYTES) do
  add(("sum of %d varied bytes"):format(d[1]), "sum", args(bytes(d[1], 42)), returns(unhex(d[2])))
end
add("sum returns 16 raw bytes", "sum", args("abc"),
  returns("\144\1\80\152\60\210\79\176\214\150\63\125\40\225\127\114"))
add("sum converts a number to its text", "sum", args(16), returns(unhex "c74d97b01eae257e44aa9d5bade97baf"))
add("sum converts another number to its text", "sum", args(42), returns(unhex "a1d0c6e83f027327d8461063f4ac58a6"))

---------------------------------------------------------------- md5.exor
add("exor combines bytes", "exor", args("\0\255\15\1", "\255\255\240\1"), returns("\255\0\255\0"))
add("exor of two empty strings", "exor", args("", ""), returns(""))
add("exor of a string with itself gives zeros", "exor", args("any bytes\0\200", "any bytes\0\200"),
  returns(("\0"):rep(11)))
add("exor undoes itself", function(x, y) return M.exor(x, M.exor(x, y)) end,
  args("any bytes\0\200", "other one\1\2"), returns("other one\1\2"))
for _, n in ipairs { 8191, 8192, 8193, 16383, 16384, 16385, 20000, 100003 } do
  local a, b = bytes(n, 7), bytes(n, 8)
  add(("exor of %d bytes, across pieces"):format(n), "exor", args(a, b), returns(xor(a, b)))
end
add("exor converts numbers to their text", "exor", args(12, "ab"), returns(xor("12", "ab")))
for _, pair in ipairs { { "abc", "abcd" }, { "abcd", "abc" }, { "", "a" }, { "abc", "" } } do
  add(("exor of %d and %d bytes"):format(#pair[1], #pair[2]), "exor", args(pair[1], pair[2]),
    raises "bad argument #2 to 'exor' (lengths must be equal)")
end
add("exor checks the first type before the lengths", "exor", args({}, "abcd"),
  raises "bad argument #1 to 'exor' (string expected, got table)")
add("exor checks the second type before the lengths", "exor", args("abc", false),
  raises "bad argument #2 to 'exor' (string expected, got boolean)")
add("exor with one argument", "exor", args("abc"), raises "bad argument #2 to 'exor' (string expected, got no value)")

---------------------------------------------------------------- md5.crypt, md5.decrypt
-- The closed form, anchored: these ciphertexts were computed with OpenSSL's MD5.
local ALL_BYTES = {}
for i = 0, 255 do ALL_BYTES[#ALL_BYTES + 1] = string.char(i) end
ALL_BYTES = table.concat(ALL_BYTES)
local ANCHORS = {
  { "0123456789abcdef", "key", "seed", "04736565649fd47be815ffb30ecda1efe5ba013f72" },
  { ("0123456789"):rep(4), ("k"):rep(40), ("s"):rep(16), "10737373737373737373737373737373736822b4d315911ff4"
    .. "1d86da687977540b88ad910062b702ec76f635c6b13d35bd73a69535521f9bc0" },
  { "The quick brown fox jumps over the lazy dog", ALL_BYTES, "", "0074c7a15fa81d70af8f41a894055a1d0cf9d6d9"
    .. "4c010356cdabcd7075d0155d5be69f7b7e06b53d86bbdd26" },
}
for _, a in ipairs(ANCHORS) do
  local what = ("%d bytes, key %d, seed %d (OpenSSL)"):format(#a[1], #a[2], #a[3])
  add("crypt of " .. what, "crypt", args(a[1], a[2], a[3]), returns(unhex(a[4])))
  add("decrypt of " .. what, "decrypt", args(unhex(a[4]), a[2]), returns(a[1]))
  add("the closed form of " .. what, reference_crypt, args(a[1], a[2], a[3]), returns(unhex(a[4])))
end

local function seed_of(n) return ("\255s"):rep(8):sub(1, n) end
local function key_of(n) return n == 0 and "" or bytes(n - 1, n) .. "\0" end
-- Every seed length, and keys that take one to five blocks of hashing on
-- either side of each boundary.
for _, key_length in ipairs { 0, 1, 16, 39, 40, 100, 103, 104, 168, 232, 255, 256 } do
  local key = key_of(key_length)
  for seed_length = 0, 16 do
    local seed = seed_of(seed_length)
    for _, n in ipairs { 0, 1, 15, 16, 17, 33, 100 } do
      local text = bytes(n, 5)
      local cipher = reference_crypt(text, key, seed)
      local what = ("key %d, seed %d, %d bytes"):format(key_length, seed_length, n)
      add("crypt, closed form, " .. what, "crypt", args(text, key, seed), returns(cipher))
      add("decrypt, closed form, " .. what, "decrypt", args(cipher, key), returns(text))
    end
  end
end
-- Texts spanning the pieces a result is made of.
for _, n in ipairs { 8191, 8192, 8193, 16379, 16380, 16384, 16385, 50001 } do
  local text, key = bytes(n, 3), "a sixteen b key."
  local cipher = reference_crypt(text, key, "seed")
  add(("crypt of %d bytes, across pieces"):format(n), "crypt", args(text, key, "seed"), returns(cipher))
  add(("decrypt of %d bytes, across pieces"):format(n), "decrypt", args(cipher, key), returns(text))
end

-- Decryption hashes every keystream block after the first side by side: in
-- batches of a window's worth (1024 blocks), each in whole groups of the
-- path's lanes x chains (12 and 24 messages for the portable and AVX2 paths,
-- 96 for AVX-512) and a rest in fewer chains. Round trips of texts of n
-- chunks (whole, or with a last chunk of 7 bytes) for n - 1 on either side of
-- the smaller paths' counts, with keys of one to five blocks of hashing; the
-- engine tests take every count up to three groups of each path.
local function round_trip(text, key, seed) return M.decrypt(M.crypt(text, key, seed), key) end
local LANE_LENGTHS = {}
for _, blocks in ipairs { 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 24, 25, 26, 48, 49, 64, 65, 66, 129 } do
  LANE_LENGTHS[#LANE_LENGTHS + 1] = 16 * blocks
  LANE_LENGTHS[#LANE_LENGTHS + 1] = 16 * (blocks - 1) + 7
end
local lane_text = bytes(16 * 129, 9)
for _, pair in ipairs { { 0, 0 }, { 39, 16 }, { 40, 5 }, { 256, 16 } } do
  local key, seed = key_of(pair[1]), seed_of(pair[2])
  for _, n in ipairs(LANE_LENGTHS) do
    add(("round trip of %d bytes, key %d, seed %d"):format(n, pair[1], pair[2]), round_trip,
      args(lane_text:sub(1, n), key, seed), returns(lane_text:sub(1, n)))
  end
end
for _, key_length in ipairs { 0, 39, 40, 103, 104, 167, 168, 231, 232, 256 } do
  for _, n in ipairs { 16 * 13, 16 * 25 + 7, 16 * 65 } do
    add(("round trip of %d bytes, key %d, seed %d"):format(n, key_length, key_length % 17), round_trip,
      args(lane_text:sub(1, n), key_of(key_length), seed_of(key_length % 17)), returns(lane_text:sub(1, n)))
  end
end

add("crypt of an empty text is the header alone", "crypt", args("", "key", "abc"), returns("\3abc"))
add("decrypt of a header alone", "decrypt", args("\3abc", "key"), returns(""))
add("decrypt of an empty seed and body", "decrypt", args("\0", "key"), returns(""))
add("decrypt of a 16-byte seed and no body", "decrypt", args("\16" .. ("x"):rep(16), "key"), returns(""))
add("crypt gives the same result on every call with a seed", function()
  return M.crypt("message", "key", "seed") == M.crypt("message", "key", "seed")
end, args(), returns(true))
add("crypt without a seed uses the clock, four bytes in the header", function()
  local before = os.time()
  local cipher = M.crypt("hello world", "key")
  local after = os.time()
  local b1, b2, b3, b4 = cipher:byte(2, 5)
  local clock = b1 + b2 * 256 + b3 * 65536 + b4 * 16777216
  return #cipher, cipher:byte(1), clock >= before % 2^32 and clock <= after % 2^32, M.decrypt(cipher, "key")
end, args(), returns(16, 4, true, "hello world"))
add("crypt bodies agree over the common chunks of two texts, then differ", function()
  local a = M.crypt(("x"):rep(32) .. "tail one", "key", "seed")
  local b = M.crypt(("x"):rep(32) .. "other tail", "key", "seed")
  return a:sub(1, 5 + 32) == b:sub(1, 5 + 32), a:sub(6 + 32, 6 + 32) ~= b:sub(6 + 32, 6 + 32)
end, args(), returns(true, true))
add("decrypt with a wrong key gives other bytes of the same length", function()
  local text = bytes(40, 11)
  local plain = M.decrypt(M.crypt(text, "right", "seed"), "wrong")
  return #plain, plain ~= text
end, args(), returns(40, true))
add("crypt converts numbers to their text", "crypt", args(123, 45, 6), returns(reference_crypt("123", "45", "6")))
add("crypt takes a 16-byte seed and a 256-byte key", round_trip, args("abc", ("k"):rep(256), ("s"):rep(16)),
  returns("abc"))
add("crypt refuses a 17-byte seed", "crypt", args("abc", "key", ("s"):rep(17)), raises "seed too long (> 16)")
add("crypt refuses a 257-byte key", "crypt", args("abc", ("k"):rep(257), "seed"), raises "key too long (> 256)")
add("crypt refuses a 257-byte key with the clock seed", "crypt", args("abc", ("k"):rep(257)),
  raises "key too long (> 256)")
add("decrypt refuses a 257-byte key", "decrypt", args("\0abc", ("k"):rep(257)), raises "key too long (> 256)")
add("decrypt refuses a 257-byte key without a body", "decrypt", args("\0", ("k"):rep(257)),
  raises "key too long (> 256)")
add("crypt with a table as text and the clock seed", "crypt", args({}, "key"),
  raises "bad argument #1 to 'crypt' (string expected, got table)")
add("crypt with only a text", "crypt", args("m"), raises "bad argument #2 to 'crypt' (string expected, got no value)")
-- With no seed, the missing key is reported as the key, not as the seed.
add("crypt with only a number", "crypt", args(42), raises "bad argument #2 to 'crypt' (string expected, got no value)")
add("crypt with a nil key and no seed", "crypt", args("m", nil),
  raises "bad argument #2 to 'crypt' (string expected, got nil)")
add("crypt with a nil seed", "crypt", args("m", "k", nil), raises "bad argument #3 to 'crypt' (string expected, got nil)")
add("decrypt with only a ciphertext", "decrypt", args("\0"),
  raises "bad argument #2 to 'decrypt' (string expected, got no value)")
-- The order of the checks: text, seed type and length, then key.
add("crypt checks the text first", "crypt", args(nil, ("k"):rep(300), ("s"):rep(17)),
  raises "bad argument #1 to 'crypt' (string expected, got nil)")
add("crypt checks the seed's type before the key's", "crypt", args("m", {}, {}),
  raises "bad argument #3 to 'crypt' (string expected, got table)")
add("crypt checks the seed's length before the key's type", "crypt", args("m", {}, ("s"):rep(17)),
  raises "seed too long (> 16)")
add("crypt checks the seed's length before the key's length", "crypt", args("m", ("k"):rep(300), ("s"):rep(17)),
  raises "seed too long (> 16)")
-- Malformed ciphertexts are refused before the key is looked at.
for _, cipher in ipairs { "", "\17", "\17abc", "\17" .. ("x"):rep(40), "\128abc", "\128" .. ("x"):rep(200),
                          "\255", "\5abc", "\16" .. ("x"):rep(15) } do
  for _, key in ipairs { "key", ("k"):rep(300) } do
    add(("decrypt refuses %d bytes headed %d, key %d"):format(#cipher, cipher:byte(1) or -1, #key), "decrypt",
      args(cipher, key), raises "bad argument #1 to 'decrypt' (invalid cyphered string)")
  end
  -- Even with a key that is no string, or none at all.
  add(("decrypt refuses %d bytes headed %d, key a table"):format(#cipher, cipher:byte(1) or -1), "decrypt",
    args(cipher, {}), raises "bad argument #1 to 'decrypt' (invalid cyphered string)")
  add(("decrypt refuses %d bytes headed %d, no key"):format(#cipher, cipher:byte(1) or -1), "decrypt",
    args(cipher), raises "bad argument #1 to 'decrypt' (invalid cyphered string)")
end
-- A number's text starts with a digit or a sign, never a valid header byte.
add("decrypt of a number", "decrypt", args(1, "key"), raises "bad argument #1 to 'decrypt' (invalid cyphered string)")

---------------------------------------------------------------- every function's arguments
-- A valid argument list for each, sixteen bytes where lengths must agree,
-- and its result.
local VALID = {
  sum = { args("0123456789abcdef"), unhex "4032af8d61035123906e58e067140cc5" },
  exor = { args("0123456789abcdef", "fedcba9876543210"), xor("0123456789abcdef", "fedcba9876543210") },
  crypt = { args("0123456789abcdef", "key", "seed"), reference_crypt("0123456789abcdef", "key", "seed") },
  decrypt = { args("\0" .. "0123456789abcdef", "key"), reference_decrypt("\0" .. "0123456789abcdef", "key") },
}
local OTHER_TYPES = {
  { "nil", nil },
  { "boolean", true },
  { "table", {} },
  { "function", print },
  { "thread", coroutine.create(function() end) },
}
for _, name in ipairs { "sum", "exor", "crypt", "decrypt" } do
  local valid, result = VALID[name][1], VALID[name][2]
  for position = 1, valid.n do
    local function with(value)
      local a = { unpack(valid, 1, valid.n) }
      a.n, a[position] = valid.n, value
      return a
    end
    for _, other in ipairs(OTHER_TYPES) do
      add(("%s with a %s as argument %d"):format(name, other[1], position), name, with(other[2]),
        raises(("bad argument #%d to '%s' (string expected, got %s)"):format(position, name, other[1])))
    end
    -- A full userdata: Lua 5.3 and later name it by its metatable's __name.
    add(("%s with a userdata as argument %d"):format(name, position), name, with(io.stdout),
      raises(("bad argument #%d to '%s' (string expected, got userdata)"):format(position, name)), "5.1 jit 5.2")
    add(("%s with a file as argument %d"):format(name, position), name, with(io.stdout),
      raises(("bad argument #%d to '%s' (string expected, got FILE*)"):format(position, name)), "5.3 5.4 5.5")
  end
  add(name .. " with no arguments", name, args(),
    raises(("bad argument #1 to '%s' (string expected, got no value)"):format(name)))
  local extra = { unpack(valid, 1, valid.n) }
  for i = 1, 5 do extra[valid.n + i] = {} end
  extra.n = valid.n + 5
  add(name .. " with valid arguments", name, valid, returns(result))
  add(name .. " ignores extra arguments", name, extra, returns(result))
end
add("sum ignores extra arguments of any type", "sum", args("abc", "more", {}),
  returns(unhex "900150983cd24fb0d6963f7d28e17f72"))
add("exor takes numbers at both positions", "exor", args(12, 34), returns(xor("12", "34")))
add("crypt takes numbers at each position", "crypt", args(1, 2, 3), returns(reference_crypt("1", "2", "3")))
add("decrypt takes a number as key", "decrypt", args("\0" .. "12", 3), returns(reference_decrypt("\0" .. "12", "3")))

---------------------------------------------------------------- what differs between Lua versions
-- A callable table's function is named by the table's name; Lua 5.5 counts
-- the table as an extra argument.
local callable = setmetatable({}, { __call = loaded.sum })
local function call_callable(...) callable(...) end
add("a callable table is named in its argument errors", call_callable, args("abc"),
  raises "bad argument #1 to 'callable' (string expected, got table)", "5.1 jit 5.2 5.3 5.4")
add("a callable table is named in its argument errors", call_callable, args("abc"),
  raises "bad extra argument #1 to 'callable' (string expected, got table)", "5.5")
-- Called with no name at the call site (here by pcall): '?' in Lua 5.1, else
-- the name the loaded modules give it.
add("a function called from C is named '?'", loaded.exor, args("a", "bc"),
  raises "bad argument #2 to '?' (lengths must be equal)", "5.1 jit")
add("a function called from C is named as the loaded modules hold it", loaded.exor, args("a", "bc"),
  raises("bad argument #2 to 'md5.exor' (lengths must be equal)",
    "bad argument #2 to 'vqmd5.exor' (lengths must be equal)"), "5.2 5.3 5.4 5.5")

---------------------------------------------------------------- the runner
local function show(value)
  if type(value) ~= "string" then return tostring(value) end
  local shown = value:find("[^\32-\126]") and "hex " .. hex(value:sub(1, 32)) or ("%q"):format(value:sub(1, 64))
  if #value > (shown:sub(1, 3) == "hex" and 32 or 64) then shown = shown .. "..." end
  return shown .. (" (%d bytes)"):format(#value)
end

-- ok, then the results (or the error) from index 1, holes and all.
local function pack_call(ok, ...) return ok, { n = select("#", ...), ... } end

local function outcome_of(row)
  local ok, got = pack_call(pcall(CALLS[row.call] or row.call, unpack(row.args, 1, row.args.n)))
  local expected = row.expected
  if expected.errors then
    if ok then return "returned " .. show(got[1]) .. ", expected the error " .. show(expected.errors[1]) end
    -- Without the position of the call, which Lua puts in front.
    local message = tostring(got[1]):gsub("^.-:%d+: ", "", 1)
    for _, text in ipairs(expected.errors) do
      if message == text then return nil end
    end
    return "raised " .. show(message) .. ", expected " .. show(expected.errors[1])
  end
  if not ok then return "raised " .. show(got[1]) end
  if got.n ~= expected.n then return ("%d results, expected %d"):format(got.n, expected.n) end
  for i = 1, expected.n do
    if got[i] ~= expected[i] then
      return ("result %d is %s, expected %s"):format(i, show(got[i]), show(expected[i]))
    end
  end
  return nil
end

local passed, failed = 0, 0
for _, row in ipairs(ROWS) do
  if not row.on or row.on[LUA] then
    local failure = outcome_of(row)
    if failure then
      failed = failed + 1
      print("FAIL " .. row.name .. ": " .. failure)
    else
      passed = passed + 1
    end
  end
end
print(("%d passed, %d failed"):format(passed, failed))
os.exit(failed == 0 and passed > 0 and 0 or 1)
