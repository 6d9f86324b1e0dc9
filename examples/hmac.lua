-- HMAC-MD5 (RFC 2104) from md5.sum and md5.exor: the way to authenticate a
-- message with this module, whose cipher has no integrity check of its own.
--
-- As a library, with examples/ on package.path:
--   local hmac = require "hmac"
--   local tag = hmac.md5(key, message)     -- 16 raw bytes
-- From the command line, the hex HMAC of each file (standard input with no
-- file, or for "-"), with the key read as md5crypt.lua reads it: from
-- --key-file FILE (one trailing newline dropped) or from VQMD5_KEY, never
-- from the command line:
--   lua5.1 examples/hmac.lua [--key-file FILE] [FILE...]
local md5 = require "vqmd5"

local hmac = {}

local BLOCK = 64  -- MD5's block size, in bytes
local INNER_PAD = ("\54"):rep(BLOCK)  -- 0x36
local OUTER_PAD = ("\92"):rep(BLOCK)  -- 0x5c

-- HMAC(K, m) = MD5((K' xor opad) .. MD5((K' xor ipad) .. m)), where K' is the
-- key zero-filled to one block, or its digest first if it is longer.
function hmac.md5(key, message)
  if #key > BLOCK then key = md5.sum(key) end
  key = key .. ("\0"):rep(BLOCK - #key)
  return md5.sum(md5.exor(key, OUTER_PAD) .. md5.sum(md5.exor(key, INNER_PAD) .. message))
end

local PROGRAM = "hmac.lua"

local function fail(message, status)
  io.stderr:write(PROGRAM, ": ", message, "\n")
  os.exit(status or 1)
end

local function contents(name)
  if name == "-" then return io.stdin:read("*a") end
  local file, open_error = io.open(name, "rb")
  if not file then return nil, open_error end
  local data, read_error = file:read("*a")
  file:close()
  if not data then return nil, name .. ": " .. tostring(read_error) end
  return data
end

local function main(...)
  local args, files, key_file = { ... }, {}, nil
  local i = 1
  while i <= #args do
    if args[i] == "--key-file" then
      key_file = args[i + 1] or fail("usage: " .. PROGRAM .. " [--key-file FILE] [FILE...]", 2)
      i = i + 1
    elseif args[i] == "--" then
      for j = i + 1, #args do files[#files + 1] = args[j] end
      break
    elseif args[i]:sub(1, 1) == "-" and args[i] ~= "-" then
      fail("usage: " .. PROGRAM .. " [--key-file FILE] [FILE...]", 2)
    else
      files[#files + 1] = args[i]
    end
    i = i + 1
  end
  if #files == 0 then files[1] = "-" end
  local key
  if key_file then
    local data, failure = contents(key_file)
    if not data then fail(failure) end
    key = data:gsub("\r?\n$", "", 1)
  else
    key = os.getenv("VQMD5_KEY") or fail("no key: give --key-file FILE or set VQMD5_KEY")
  end
  local status = 0
  for _, name in ipairs(files) do
    local data, failure = contents(name)
    if data then
      local tag = hmac.md5(key, data):gsub(".", function(c) return ("%02x"):format(c:byte()) end)
      -- Every write is checked: output lost to a full disk or a closed pipe
      -- is an error, as it is for md5sum.
      if not io.stdout:write(tag .. "  " .. name .. "\n") then fail("write error") end
    else
      io.stderr:write(PROGRAM, ": ", failure, "\n")
      status = 1
    end
  end
  if not io.stdout:flush() then fail("write error") end
  os.exit(status)
end

-- Run as a script, not through require: this file is the one the
-- interpreter was given.
local source = debug.getinfo(1, "S").source
if arg and arg[0] and source == "@" .. arg[0] then
  main(...)
end

return hmac
