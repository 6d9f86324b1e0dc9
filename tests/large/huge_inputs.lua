-- md5.sum, md5.exor and the cipher over a string just past 2^31 bytes, the
-- length a signed 32-bit count cannot hold. The digest is compared with
-- OpenSSL's over the same bytes. Needs about 10 GiB of memory.
--   lua5.1 huge_inputs.lua
local md5 = require "vqmd5"

local function hex(s)
  return (s:gsub(".", function(c) return ("%02x"):format(c:byte()) end))
end

local function openssl_md5(write_bytes)
  local out = os.tmpname()
  local pipe = assert(io.popen("openssl dgst -md5 -r > " .. out, "w"))
  write_bytes(pipe)
  assert(pipe:close())
  local file = assert(io.open(out, "rb"))
  local digest = file:read("*a"):match("^(%x+)")
  file:close()
  os.remove(out)
  return digest
end

local function step(name, f)
  local start = os.time()
  f()
  collectgarbage()
  print(("ok   %-48s %3d s"):format(name, os.time() - start))
end

local pattern = {}
for i = 1, 4099 do pattern[i] = string.char((i * 7 + math.floor(i / 256)) % 256) end
pattern = table.concat(pattern)
-- 2^19 copies, made by doubling: far cheaper than string.rep's buffer.
local copies = 2 ^ 19
local message = pattern
while #message < copies * #pattern do message = message .. message end
local length = #message
assert(length == copies * #pattern and length > 2 ^ 31)
collectgarbage()

step("md5.sum of " .. length .. " bytes matches openssl", function()
  local expected = openssl_md5(function(pipe)
    for _ = 1, copies do pipe:write(pattern) end
  end)
  assert(hex(md5.sum(message)) == expected)
end)

step("md5.exor of the message with itself gives zeros", function()
  local zeros = md5.exor(message, message)
  assert(#zeros == length)
  local block = ("\0"):rep(1024 * 1024)
  local expected = openssl_md5(function(pipe)
    local left = length
    while left > 0 do
      pipe:write(left >= #block and block or block:sub(1, left))
      left = left - #block
    end
  end)
  assert(hex(md5.sum(zeros)) == expected, "not all zeros")
  assert(md5.exor(zeros, message) == message, "zeros xor x is not x")
end)

step("md5.crypt then md5.decrypt round-trip", function()
  local cipher = md5.crypt(message, "a key", "a seed")
  assert(#cipher == 1 + 6 + length)
  assert(cipher:sub(1, 7) == "\6a seed")
  collectgarbage()
  assert(md5.decrypt(cipher, "a key") == message)
end)
