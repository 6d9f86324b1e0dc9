-- A short tour of the module: hash a file, combine strings with exor, and
-- encrypt and decrypt a message.
--   lua5.1 examples/demo.lua FILE
local md5 = require "vqmd5"

local function hex(s)
  return (s:gsub(".", function(c) return ("%02x"):format(c:byte()) end))
end

local name = assert(arg[1], "usage: lua5.1 examples/demo.lua FILE")
local file = assert(io.open(name, "rb"))
local content = file:read("*a")
file:close()
print(("md5.sum      %s  %s (%d bytes)"):format(hex(md5.sum(content)), name, #content))

local a, b = "vqmd5 demo", "0123456789"
print(("md5.exor     %s xor %s = %s"):format(a, b, hex(md5.exor(a, b))))

-- A random seed per message, so two messages never share a keystream.
local random = assert(io.open("/dev/urandom", "rb"))
local seed = random:read(16)
random:close()
local key = "a key the demo makes up"
local message = "Meet me at the usual place at 10."
local cipher = md5.crypt(message, key, seed)
print(("md5.crypt    %d bytes of text -> %d bytes (1 + 16 seed + body)"):format(#message, #cipher))
local plain = md5.decrypt(cipher, key)
print(("md5.decrypt  %q"):format(plain))
assert(plain == message, "round trip failed")
print("round trip   ok")
