-- HMAC-MD5 (RFC 2104) from md5.sum and md5.exor: the way to authenticate a
-- message with this module, whose cipher has no integrity check of its own.
--
-- As a library, with examples/ on package.path:
--   local hmac = require "hmac"
--   local tag = hmac.md5(key, message)     -- 16 raw bytes; any key, "" too
-- From the command line, the hex HMAC of each file (standard input with no
-- file, or for "-"); see --help:
--   lua5.1 examples/hmac.lua [--key-file FILE] [--] [FILE...]
-- The command line takes its key from --key-file FILE (standard input for
-- -, as md5crypt.lua reads it), read no further than a key can go (256
-- bytes and a line ending: one trailing newline or CRLF is dropped), or from
-- the environment variable VQMD5_KEY, never from the command line itself;
-- an empty key there is refused, as a key file left empty or a variable set
-- to nothing is a mistake, not a key.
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
local USAGE = "usage: " .. PROGRAM .. " [--key-file FILE] [--] [FILE...]"
local HELP = [[
Usage: hmac.lua [--key-file FILE] [--] [FILE...]
Print the HMAC-MD5 (RFC 2104) of each FILE, in hex, computed with the vqmd5
module. With no FILE, or when FILE is -, read standard input.

      --key-file FILE  read the key from FILE (FILE - is standard input, which
                         then cannot be a FILE to hash too; at most 256 bytes;
                         one trailing newline or CRLF is dropped); without it,
                         the key is the environment variable VQMD5_KEY
      --help           display this help and exit
      --               end of options: every word after it is a FILE

The key is never taken from the command line, where other users can read it,
and never printed; an empty key is refused. Names are written as md5sum writes
them: one holding a backslash, newline or carriage return gets a leading
backslash and those characters escaped. Each file is held in memory while it
is hashed; a file too large for that is reported, the others are still
hashed, and the exit status is then 1.
]]
local MAX_KEY = 256

local function fail(message, status)
  io.stderr:write(PROGRAM, ": ", message, "\n")
  os.exit(status or 1)
end

-- The error text of an io call under the user's name for the file.
local function under(name, message)
  message = tostring(message)
  if message:sub(1, #name + 2) == name .. ": " then message = message:sub(#name + 3) end
  return name .. ": " .. message
end

-- Up to n bytes of a file (all of it without n), or nil and the reason;
-- memory running out is that file's failure, not the run's.
local function contents(name, n)
  local file, open_error = io.stdin, nil
  if name ~= "-" then
    file, open_error = io.open(name, "rb")
    if not file then return nil, under(name, open_error) end
  end
  local ok, data, read_error = pcall(file.read, file, n or "*a")
  if file ~= io.stdin then file:close() end
  if not ok then
    collectgarbage()
    return nil, name .. ": too large to hash in memory"
  end
  if not data and read_error then return nil, under(name, read_error) end
  return data or ""
end

local function read_key(key_file)
  local key
  if key_file then
    local data, failure = contents(key_file, MAX_KEY + 3)
    if not data then fail(failure) end
    key = data:gsub("\r?\n$", "", 1)
  else
    key = os.getenv("VQMD5_KEY") or fail("no key: give --key-file FILE or set VQMD5_KEY")
  end
  if key == "" then fail("the key is empty") end
  if #key > MAX_KEY then fail("the key is longer than " .. MAX_KEY .. " bytes") end
  return key
end

-- A name in the output, as md5sum writes it: with a backslash, newline or
-- carriage return in it, a leading backslash and those characters escaped,
-- so that each output line stays one line.
local ESCAPES = { ["\\"] = "\\\\", ["\n"] = "\\n", ["\r"] = "\\r" }
local function shown(name)
  if not name:find("[\\\n\r]") then return "", name end
  return "\\", (name:gsub("[\\\n\r]", ESCAPES))
end

local function main(...)
  local args, files, key_file = { ... }, {}, nil
  local i = 1
  while i <= #args do
    if args[i] == "--help" then
      io.stdout:write(HELP)
      os.exit(io.stdout:flush() and 0 or 1)
    elseif args[i] == "--key-file" then
      key_file = args[i + 1] or fail(USAGE, 2)
      i = i + 1
    elseif args[i] == "--" then
      for j = i + 1, #args do files[#files + 1] = args[j] end
      break
    elseif args[i]:sub(1, 1) == "-" and args[i] ~= "-" then
      fail(USAGE, 2)
    else
      files[#files + 1] = args[i]
    end
    i = i + 1
  end
  if #files == 0 then files[1] = "-" end
  for _, name in ipairs(files) do
    if key_file == "-" and name == "-" then fail("--key-file - and FILE - both read standard input", 2) end
  end
  local key = read_key(key_file)
  local status = 0
  for _, name in ipairs(files) do
    local data, failure = contents(name)
    local ok, tag = false, nil
    if data then
      ok, tag = pcall(hmac.md5, key, data)
      data = nil
      if not ok then
        collectgarbage()
        failure = name .. ": too large to hash in memory"
      end
    end
    if ok then
      tag = tag:gsub(".", function(c) return ("%02x"):format(c:byte()) end)
      local mark, text = shown(name)
      -- Every write is checked: output lost to a full disk or a closed pipe
      -- is an error, as it is for md5sum.
      if not io.stdout:write(mark .. tag .. "  " .. text .. "\n") then fail("write error") end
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
