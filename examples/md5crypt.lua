-- Encrypts or decrypts a file with md5.crypt and md5.decrypt, in pieces, so
-- that files of any size pass in constant memory. See --help.
--
-- The output is exactly what md5.crypt of the whole file gives. The cipher
-- feeds each 16 bytes of ciphertext back into the next keystream block, so
-- after a piece of 16·j bytes the state is the last 16 ciphertext bytes: a
-- 16-byte seed. md5.crypt(piece, key, last16) continues the stream (its
-- header dropped), and md5.decrypt("\16" .. last16 .. piece, key) likewise.
--
-- Lua's io library cannot create a file exclusively, give it a mode, tell a
-- FIFO from a file without opening it, or catch a signal: luaposix does those.
local md5 = require "vqmd5"

local PROGRAM = "md5crypt.lua"
local USAGE = "usage: " .. PROGRAM .. " encrypt|decrypt [--key-file FILE] [--force] IN OUT"
local HELP = [[
Usage: md5crypt.lua encrypt|decrypt [--key-file FILE] [--force] IN OUT
Encrypt or decrypt IN into OUT with the vqmd5 module's MD5 stream cipher.
IN or OUT may be - for standard input or output.

      --key-file FILE  read the key from FILE (at most 256 bytes; one trailing
                         newline or CRLF is dropped); without it, the key is
                         the environment variable VQMD5_KEY
      --force          replace an existing OUT (see below)
      --help           display this help and exit
      --               end of options: IN and OUT follow

The key is never taken from the command line, where other users can read it,
and never printed. Each encryption takes a fresh random 16-byte seed from
/dev/urandom. A wrong key is not detected: decrypting with it gives other bytes.

A new OUT is written to a temporary file beside it, .OUT.md5crypt-XXXXXXXX
(OUT's name shortened in it where the whole would be too long), created
exclusively (never through a symbolic link), that takes OUT's name once it is
complete; an error or a signal (INT, TERM, HUP, QUIT, XFSZ) removes it. A
decrypted file is created with mode 0600: only its owner can read it. An
existing OUT of any kind is left alone unless --force is given. With --force a
regular file or a socket is replaced the same way; a symbolic link to
something (a file, a FIFO, a device such as a terminal or /dev/null,
/dev/stdout) is written through as 'cat > OUT' would, so the link stays and a
file it points to is rewritten in place; a FIFO or a device is written into; a
dangling symbolic link is replaced; a directory is refused. Nothing in /dev
(outside /dev/shm) is created or replaced. When OUT, or standard output, is
the file IN, nothing is read or written.

Needs luaposix (Debian: lua-posix).
]]
local MAX_KEY = 256
local CHUNK = 16
-- A multiple of 16 bytes: every piece but the last ends on a chunk boundary.
local PIECE = 65536 * CHUNK

-- The temporary output file while it is being written: every way out removes it.
local pending_temporary

local function remove_pending()
  if pending_temporary then
    os.remove(pending_temporary)
    pending_temporary = nil
  end
end

-- While signals are held (as the handlers are set, and from just before the
-- temporary file is created until its name is recorded), a signal that
-- comes is only noted, and acted on when the hold ends: the handler then
-- knows the file.
local holding, held = false, {}
local die_by

local function on_signal(number)
  if holding then
    held[#held + 1] = number
  else
    die_by(number)
  end
end

local function release()
  holding = false
  if held[1] then die_by(held[1]) end
end

local function fail(message, status)
  remove_pending()
  io.stderr:write(PROGRAM, ": ", message, "\n")
  os.exit(status or 1)
end

local function parse(args)
  for _, word in ipairs(args) do
    if word == "--" then break end
    if word == "--help" then
      io.stdout:write(HELP)
      os.exit(io.stdout:flush() and 0 or 1)
    end
  end
  local options = { mode = args[1] }
  if options.mode ~= "encrypt" and options.mode ~= "decrypt" then fail(USAGE, 2) end
  local files = {}
  local i = 2
  while i <= #args do
    local word = args[i]
    if word == "--" then
      for j = i + 1, #args do files[#files + 1] = args[j] end
      break
    elseif word == "--key-file" then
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

local function load_posix()
  local ok, posix = pcall(function()
    return {
      fcntl = require "posix.fcntl", unistd = require "posix.unistd", stat = require "posix.sys.stat",
      signal = require "posix.signal", errno = require "posix.errno", stdio = require "posix.stdio",
      stdlib = require "posix.stdlib",
    }
  end)
  if not ok then fail("needs luaposix (Debian: apt-get install lua-posix), which this Lua cannot load") end
  return posix
end

local posix

-- The error text of an io call, under the name the user gave instead of the
-- one Lua or luaposix put in front (a temporary file's, say).
local function under(name, message, own_name)
  message = tostring(message)
  own_name = own_name or name
  if message:sub(1, #own_name + 2) == own_name .. ": " then message = message:sub(#own_name + 3) end
  return name .. ": " .. message
end

local function random_bytes(n)
  local source = io.open("/dev/urandom", "rb") or fail("cannot open /dev/urandom")
  local bytes = source:read(n)
  source:close()
  if not bytes or #bytes ~= n then fail("cannot read /dev/urandom") end
  return bytes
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

-- A key file is read only as far as a key can go: 256 bytes and a CRLF, and
-- one byte more to tell that it is too long (so /dev/zero is not read for ever).
local function read_key(options)
  local key
  if options.key_file then
    local file, open_error = io.open(options.key_file, "rb")
    if not file then fail(under(options.key_file, open_error)) end
    key = read_up_to(file, MAX_KEY + 3, options.key_file):gsub("\r?\n$", "", 1)
    file:close()
  else
    key = os.getenv("VQMD5_KEY") or fail("no key: give --key-file FILE or set VQMD5_KEY")
  end
  if key == "" then fail("the key is empty") end
  if #key > MAX_KEY then fail("the key is longer than " .. MAX_KEY .. " bytes") end
  return key
end

local function open_input(name)
  if name == "-" then return io.stdin end
  local file, open_error = io.open(name, "rb")
  if not file then fail(under(name, open_error)) end
  return file
end

-- Whether the folder that holds OUT is /dev or below it, where a file
-- created or renamed would stand in for what the system puts there
-- (/dev/shm, the shared memory that programs make files in, aside).
local function in_dev(name)
  local folder = name:match("^(.*)/[^/]*$")
  if folder == "" then folder = "/" end
  local path = posix.stdlib.realpath(folder or ".")
  if not path or (path .. "/"):sub(1, 9) == "/dev/shm/" then return false end
  return path == "/dev" or path:sub(1, 5) == "/dev/"
end

-- What to do with OUT: "stdout", "new" (nothing there yet), "replace" (a
-- temporary file renamed over it) or "into" (write into what OUT is or
-- points to, as cat does), with what OUT points to.
local function output_plan(options)
  local name = options.output
  if name == "-" then return "stdout" end
  local stat, errno = posix.stat, posix.errno
  local entry, message, code = stat.lstat(name)
  if not entry then
    if code ~= errno.ENOENT then fail(under(name, message)) end
    if in_dev(name) then fail(name .. ": in /dev, where nothing is created or replaced") end
    return "new"
  end
  if not options.force then fail(name .. ": exists; pass --force to replace it") end
  local target = stat.stat(name)
  local mode = (target or entry).st_mode
  if stat.S_ISDIR(mode) ~= 0 then fail(name .. ": Is a directory") end
  -- A link is followed, never replaced: what it points to is the output.
  if stat.S_ISFIFO(mode) ~= 0 or stat.S_ISCHR(mode) ~= 0 or stat.S_ISBLK(mode) ~= 0
    or (target and stat.S_ISLNK(entry.st_mode) ~= 0) then
    return "into", target
  end
  if in_dev(name) then fail(name .. ": in /dev, where nothing is created or replaced") end
  return "replace"
end

-- What an open descriptor refers to, where /dev/fd shows it (Linux).
local function opened(fd)
  return posix.stat.stat("/dev/fd/" .. fd)
end

-- Refuses, before anything is read, an output that is the input file
-- itself: the tool would read what it writes, without end.
local function refuse_same_file(input, options, plan, target)
  local stat = posix.stat
  local read_from = opened(posix.stdio.fileno(input.file))
  if not read_from or stat.S_ISREG(read_from.st_mode) == 0 then return end
  local written_to
  if plan == "stdout" then
    written_to = opened(posix.stdio.fileno(io.stdout))
  elseif plan == "into" then
    written_to = target
  elseif plan == "replace" then
    written_to = stat.lstat(options.output)
  end
  if written_to and written_to.st_dev == read_from.st_dev and written_to.st_ino == read_from.st_ino then
    fail(input.name .. ": input file is output file")
  end
end

-- A signal removes the temporary file, then ends the process by the signal
-- itself, so that its parent sees which. The disposition each had before
-- tells one ignored from the start (nohup, a shell's background job): that
-- one stays ignored, and one that came meanwhile is dropped.
local function catch_signals()
  local signal = posix.signal
  local ignored = {}
  holding = true
  for _, number in ipairs { signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGXFSZ } do
    if signal.signal(number, on_signal) == signal.SIG_IGN then
      signal.signal(number, signal.SIG_IGN)
      ignored[number] = true
    end
  end
  local kept = {}
  for _, number in ipairs(held) do
    if not ignored[number] then kept[#kept + 1] = number end
  end
  held = kept
  release()
end

-- Inside luaposix's handler every signal is blocked: the raised one is
-- delivered, by its default action, as the handler returns.
function die_by(number)
  local signal = posix.signal
  remove_pending()
  signal.signal(number, signal.SIG_DFL)
  signal.raise(number)
end

-- The output: a descriptor, the user's name for it, and how it is finished.
local function open_output(options, plan, target)
  local fcntl, unistd, errno = posix.fcntl, posix.unistd, posix.errno
  local name = options.output
  if plan == "stdout" then return { file = io.stdout, name = "standard output" } end
  if plan == "into" then
    local fd, message = fcntl.open(name, fcntl.O_WRONLY + fcntl.O_NOCTTY)
    if not fd then fail(under(name, message)) end
    -- Where /dev/fd shows what was opened, make sure it is still what was
    -- looked at, not something put in its place meanwhile; only then is a
    -- regular file emptied, through that view of the same open file.
    local now = opened(fd)
    if now and (now.st_dev ~= target.st_dev or now.st_ino ~= target.st_ino) then
      fail(name .. ": changed while it was opened")
    end
    if posix.stat.S_ISREG(target.st_mode) ~= 0 then
      local emptied, empty_message = fcntl.open(now and "/dev/fd/" .. fd or name,
        fcntl.O_WRONLY + fcntl.O_TRUNC + fcntl.O_NOCTTY)
      if not emptied then fail(under(name, empty_message)) end
      unistd.close(fd)
      fd = emptied
    end
    return { fd = fd, name = name, plan = plan }
  end
  local folder, base = name:match("^(.*/)([^/]*)$")
  if not folder then folder, base = "", name end
  -- The temporary name adds 19 bytes to OUT's; where the whole would pass
  -- the folder's limit, it keeps only the start of OUT's name.
  local longest = unistd.pathconf(folder == "" and "." or folder, unistd._PC_NAME_MAX) or 255
  if longest > 0 and #base + 19 > longest then base = base:sub(1, math.max(longest - 19, 0)) end
  -- Only the owner may read a file being decrypted; the umask narrows either mode.
  local mode = options.mode == "decrypt" and tonumber("600", 8) or tonumber("666", 8)
  for _ = 1, 16 do
    local temporary = folder .. "." .. base .. ".md5crypt-" .. random_bytes(4):gsub(".", function(c)
      return ("%02x"):format(c:byte())
    end)
    -- O_EXCL also refuses a symbolic link at the name, dangling or not.
    holding = true
    local fd, message, code = fcntl.open(temporary, fcntl.O_WRONLY + fcntl.O_CREAT + fcntl.O_EXCL, mode)
    if fd then pending_temporary = temporary end
    release()
    if fd then return { fd = fd, name = name, temporary = temporary, plan = plan } end
    if code ~= errno.EEXIST then fail(under(name, message, temporary)) end
  end
  fail(name .. ": cannot create a temporary file beside it")
end

local function write_output(output, data)
  if output.file then
    local written, write_error = output.file:write(data)
    if not written then fail(under(output.name, write_error)) end
    return
  end
  local unistd, errno = posix.unistd, posix.errno
  local at = 1
  while at <= #data do
    local count, message, code = unistd.write(output.fd, at == 1 and data or data:sub(at))
    if not count then
      if code ~= errno.EINTR then fail(under(output.name, message)) end
    else
      at = at + count
    end
  end
end

-- Completes the output: a new OUT takes its name by a hard link, which fails
-- if something appeared there meanwhile (on a file system without hard
-- links, by a rename after one more look); a replaced one by a rename.
local function close_output(output)
  if output.file then
    local flushed, flush_error = output.file:flush()
    if not flushed then fail(under(output.name, flush_error)) end
    return
  end
  local unistd, errno = posix.unistd, posix.errno
  local name = output.name
  if output.temporary then
    local synced, sync_message, sync_code = unistd.fsync(output.fd)
    if not synced and sync_code ~= errno.EINVAL then fail(under(name, sync_message)) end
  end
  local closed, close_message = unistd.close(output.fd)
  if not closed then fail(under(name, close_message)) end
  if output.plan == "new" then
    local linked, message, code = unistd.link(output.temporary, name)
    if linked then
      remove_pending()
      return
    end
    if code == errno.EEXIST then fail(name .. ": exists; pass --force to replace it") end
    if code ~= errno.EPERM and code ~= errno.EOPNOTSUPP and code ~= errno.EMLINK and code ~= errno.ENOTSUP then
      fail(under(name, message))
    end
    if posix.stat.lstat(name) then fail(name .. ": exists; pass --force to replace it") end
  end
  if output.plan ~= "into" then
    local renamed, message = os.rename(output.temporary, name)
    if not renamed then fail(under(name, message)) end
    pending_temporary = nil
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

local function main(...)
  local options = parse({ ... })
  posix = load_posix()
  local key = read_key(options)
  local plan, target = output_plan(options)
  local input = { file = open_input(options.input), name = options.input == "-" and "standard input" or options.input }
  refuse_same_file(input, options, plan, target)
  catch_signals()
  local output = open_output(options, plan, target)
  if options.mode == "encrypt" then
    encrypt(input, output, key)
  else
    decrypt(input, output, key)
  end
  if input.file ~= io.stdin then input.file:close() end
  close_output(output)
end

-- Any error, memory running out among them, removes the temporary file too.
local ok, failure = pcall(main, ...)
if not ok then fail(tostring(failure)) end
