-- Encrypts or decrypts a file with md5.crypt and md5.decrypt.
--   lua5.1 examples/md5crypt.lua encrypt|decrypt [--key-file FILE] [--force] IN OUT
--
-- The key comes from FILE (one trailing newline is dropped, so that a file
-- written by echo works), or else from the environment variable VQMD5_KEY:
-- never from the command line, where other users of the machine can read it.
-- It is never printed. Each encryption takes a fresh random 16-byte seed from
-- /dev/urandom. An existing OUT is replaced only with --force, and OUT is
-- written to a temporary file beside it that is renamed into place, so a
-- failure leaves no half-written output.
local md5 = require "vqmd5"

local PROGRAM = "md5crypt.lua"
local USAGE = "usage: " .. PROGRAM .. " encrypt|decrypt [--key-file FILE] [--force] IN OUT"
local MAX_KEY = 256

local function fail(message, status)
  io.stderr:write(PROGRAM, ": ", message, "\n")
  os.exit(status or 1)
end

local function parse(args)
  local options = { mode = args[1] }
  if options.mode ~= "encrypt" and options.mode ~= "decrypt" then fail(USAGE, 2) end
  local files = {}
  local i = 2
  while i <= #args do
    local word = args[i]
    if word == "--key-file" then
      options.key_file = args[i + 1] or fail(USAGE, 2)
      i = i + 1
    elseif word == "--force" then
      options.force = true
    elseif word:sub(1, 2) == "--" then
      fail(USAGE, 2)
    else
      files[#files + 1] = word
    end
    i = i + 1
  end
  if #files ~= 2 then fail(USAGE, 2) end
  options.input, options.output = files[1], files[2]
  return options
end

local function read_file(name)
  local file, open_error = io.open(name, "rb")
  if not file then fail(open_error) end
  local data, read_error = file:read("*a")
  file:close()
  if not data then fail(name .. ": " .. tostring(read_error)) end
  return data
end

local function random_bytes(n)
  local source = io.open("/dev/urandom", "rb") or fail("cannot open /dev/urandom")
  local bytes = source:read(n)
  source:close()
  if not bytes or #bytes ~= n then fail("cannot read /dev/urandom") end
  return bytes
end

local function read_key(options)
  local key
  if options.key_file then
    key = read_file(options.key_file):gsub("\r?\n$", "", 1)
  else
    key = os.getenv("VQMD5_KEY") or fail("no key: give --key-file FILE or set VQMD5_KEY")
  end
  if key == "" then fail("the key is empty") end
  if #key > MAX_KEY then fail("the key is longer than " .. MAX_KEY .. " bytes") end
  return key
end

local function exists(name)
  local file = io.open(name, "rb")
  if file then file:close() end
  return file ~= nil
end

-- Writes through a temporary file with an unguessable name in OUT's folder,
-- then renames it over OUT; on any failure the temporary file is removed.
local function write_into_place(name, data)
  local temporary = name .. ".tmp-" .. random_bytes(8):gsub(".", function(c)
    return ("%02x"):format(c:byte())
  end)
  if exists(temporary) then fail(temporary .. ": exists") end
  local file, open_error = io.open(temporary, "wb")
  if not file then fail(open_error) end
  local written, write_error = file:write(data)
  local closed, close_error = file:close()
  local renamed, rename_error
  if written and closed then renamed, rename_error = os.rename(temporary, name) end
  if not renamed then
    os.remove(temporary)
    fail(tostring(write_error or close_error or rename_error))
  end
end

local options = parse({ ... })
local key = read_key(options)
if exists(options.output) and not options.force then
  fail(options.output .. ": exists; pass --force to replace it")
end
local data = read_file(options.input)
local result
if options.mode == "encrypt" then
  result = md5.crypt(data, key, random_bytes(16))
else
  local ok, plain = pcall(md5.decrypt, data, key)
  if not ok then fail(options.input .. ": not a file encrypted by " .. PROGRAM) end
  result = plain
end
write_into_place(options.output, result)
