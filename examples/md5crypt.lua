-- Encrypts or decrypts a file with md5.crypt and md5.decrypt, in pieces, so
-- that files of any size pass in constant memory.
--   lua5.1 examples/md5crypt.lua encrypt|decrypt [--key-file FILE] [--force] IN OUT
-- IN or OUT may be "-" for standard input or output.
--
-- The key comes from FILE (one trailing newline is dropped, so that a file
-- written by echo works), or else from the environment variable VQMD5_KEY:
-- never from the command line, where other users of the machine can read it.
-- It is never printed. Each encryption takes a fresh random 16-byte seed from
-- /dev/urandom. An existing OUT is replaced only with --force, and OUT is
-- written to a temporary file beside it, .OUT.md5crypt-XXXXXXXX, that is
-- renamed into place, so a failure leaves no half-written output.
--
-- The output is exactly what md5.crypt of the whole file gives. The cipher
-- feeds each 16 bytes of ciphertext back into the next keystream block, so
-- after a piece of 16·j bytes the state is the last 16 ciphertext bytes: a
-- 16-byte seed. md5.crypt(piece, key, last16) continues the stream (its
-- header dropped), and md5.decrypt("\16" .. last16 .. piece, key) likewise.
local md5 = require "vqmd5"

local PROGRAM = "md5crypt.lua"
local USAGE = "usage: " .. PROGRAM .. " encrypt|decrypt [--key-file FILE] [--force] IN OUT"
local MAX_KEY = 256
local CHUNK = 16
-- A multiple of 16 bytes: every piece but the last ends on a chunk boundary.
local PIECE = 65536 * CHUNK

-- The temporary output file while it is being written: any failure removes it.
local pending_temporary

local function fail(message, status)
  if pending_temporary then os.remove(pending_temporary) end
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

-- The error text of an io call, under the name the user gave instead of the
-- one Lua put in front (a temporary file's, say).
local function under(name, message, own_name)
  message = tostring(message)
  own_name = own_name or name
  if message:sub(1, #own_name + 2) == own_name .. ": " then message = message:sub(#own_name + 3) end
  return name .. ": " .. message
end

local function read_whole(name)
  local file, open_error = io.open(name, "rb")
  if not file then fail(under(name, open_error)) end
  local data, read_error = file:read("*a")
  file:close()
  if not data then fail(under(name, read_error)) end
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
    key = read_whole(options.key_file):gsub("\r?\n$", "", 1)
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

local function open_input(name)
  if name == "-" then return io.stdin end
  local file, open_error = io.open(name, "rb")
  if not file then fail(under(name, open_error)) end
  return file
end

-- Up to n bytes; fewer only at the end of the input.
local function read_up_to(file, n, name)
  local parts, have = {}, 0
  while have < n do
    local part, read_error = file:read(n - have)
    if not part then
      if read_error then fail(under(name, read_error)) end
      break
    end
    parts[#parts + 1] = part
    have = have + #part
  end
  return table.concat(parts)
end

-- Where the result goes: standard output, or a temporary file beside OUT,
-- named so that it says what it is, that replaces OUT once it is complete.
local function open_output(name)
  if name == "-" then return { file = io.stdout, name = name } end
  local folder, base = name:match("^(.*/)([^/]*)$")
  if not folder then folder, base = "", name end
  local temporary = folder .. "." .. base .. ".md5crypt-" .. random_bytes(4):gsub(".", function(c)
    return ("%02x"):format(c:byte())
  end)
  if exists(temporary) then fail(temporary .. ": exists") end
  local file, open_error = io.open(temporary, "wb")
  if not file then fail(under(name, open_error, temporary)) end
  pending_temporary = temporary
  return { file = file, name = name, temporary = temporary }
end

local function write_output(output, data)
  local written, write_error = output.file:write(data)
  if not written then fail(under(output.name, write_error, output.temporary)) end
end

local function close_output(output)
  local closed, close_error
  if output.temporary then
    closed, close_error = output.file:close()
    if closed then closed, close_error = os.rename(output.temporary, output.name) end
    if not closed then fail(under(output.name, close_error, output.temporary)) end
    pending_temporary = nil
  else
    closed, close_error = output.file:flush()
    if not closed then fail(under("standard output", close_error)) end
  end
end

local function encrypt(input, output, key)
  local piece = read_up_to(input.file, PIECE, input.name)
  -- The first piece carries the header: the length byte 16 and the seed.
  local cipher = md5.crypt(piece, key, random_bytes(CHUNK))
  write_output(output, cipher)
  while #piece == PIECE do
    local feedback = cipher:sub(-CHUNK)
    piece = read_up_to(input.file, PIECE, input.name)
    if piece == "" then break end
    cipher = md5.crypt(piece, key, feedback):sub(2 + CHUNK)
    write_output(output, cipher)
  end
end

local function decrypt(input, output, key)
  local not_ours = input.name .. ": not a file encrypted by " .. PROGRAM
  local length_byte = read_up_to(input.file, 1, input.name)
  local seed_length = length_byte:byte()
  if not seed_length or seed_length > CHUNK then fail(not_ours) end
  local seed = read_up_to(input.file, seed_length, input.name)
  if #seed < seed_length then fail(not_ours) end
  local header = length_byte .. seed
  local piece = read_up_to(input.file, PIECE, input.name)
  write_output(output, md5.decrypt(header .. piece, key))
  while #piece == PIECE do
    local feedback = piece:sub(-CHUNK)
    piece = read_up_to(input.file, PIECE, input.name)
    if piece == "" then break end
    write_output(output, md5.decrypt(string.char(CHUNK) .. feedback .. piece, key))
  end
end

local options = parse({ ... })
local key = read_key(options)
if options.output ~= "-" and exists(options.output) and not options.force then
  fail(options.output .. ": exists; pass --force to replace it")
end
local input = { file = open_input(options.input), name = options.input == "-" and "standard input" or options.input }
local output = open_output(options.output)
if options.mode == "encrypt" then
  encrypt(input, output, key)
else
  decrypt(input, output, key)
end
if input.file ~= io.stdin then input.file:close() end
close_output(output)
