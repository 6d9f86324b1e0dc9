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

-- The key handling this tool shares with hmac.lua, from key_input.lua beside it.
local folder = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
local loaded, key_input = pcall(dofile, folder .. "key_input.lua")
if not loaded then
  io.stderr:write(PROGRAM, ": cannot load key_input.lua, which belongs beside it: ", tostring(key_input), "\n")
  os.exit(1)
end

local USAGE = "usage: " .. PROGRAM .. " encrypt|decrypt [--key-file FILE] [--force] IN OUT"
local HELP = [[
Usage: md5crypt.lua encrypt|decrypt [--key-file FILE] [--force] IN OUT
Encrypt or decrypt IN into OUT with the vqmd5 module's MD5 stream cipher.
IN or OUT may be - for standard input or output.

      --key-file FILE  read the key from FILE (FILE - is standard input, which
                         then cannot be IN too, by any name; at most 256
                         bytes; one trailing newline or CRLF is dropped);
                         without it, the key is the environment variable
                         VQMD5_KEY
      --force          replace an existing OUT (see below)
      --help           display this help and exit
      --               end of options: IN and OUT follow

The key is never taken from the command line, where other users can read it,
and never printed. A key read from a terminal (--key-file - at a prompt) is
typed without being shown and ends at Enter, or at one Ctrl-D; Ctrl-C there
stops the tool. Core dumps are turned off before the key is read. Each encryption takes a fresh random 16-byte seed from
/dev/urandom. A wrong key is not detected: decrypting with it gives other
bytes. A file whose first byte is 0 to 16 (a NUL, a tab, a newline: an MP4
file, notes that begin with a blank line) cannot be told from a ciphertext
either: decrypting it gives other bytes, and status 0. Other files are
refused, saying why.

A file is written first to a temporary file, .NAME.md5crypt-XXXXXXXX,
created exclusively beside the file it is to become (NAME shortened where the
whole would be too long), which takes that file's name once it is complete:
until then an existing file stays as it was. An error, or any signal that
ends a process and can be caught, removes it, and the tool then ends by that
signal. A decrypted file is created with mode 0600, however OUT is made: only
its owner can read it; an encrypted one with mode 0666; the umask narrows
either.

An existing OUT of any kind is left alone unless --force is given. With
--force a file or a socket is replaced; a symbolic link to a file (or a
chain of them) stays, and the file at its end is replaced, beside itself:
where its folder cannot take the temporary file, the tool refuses; a FIFO or
a device (a terminal, /dev/null), or a link to one, is written into; a
dangling symbolic link is replaced; a directory is refused. Nothing in /dev
(outside /dev/shm) is created or replaced. OUT that names one of the tool's
own descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a
link to one) is written through it as - is, --force or not: an append stays
an append. When OUT, or standard output, is IN or the key file (or the
same device), nothing is read or written, --force or not. A temporary file
that cannot be removed (an append-only folder) is named, and the status is
then 1.

Needs luaposix (Debian: lua-posix, for Lua 5.1 to 5.3 and LuaJIT).
]]
local MAX_KEY = key_input.MAX_KEY
local CHUNK = 16
-- A multiple of 16 bytes: every piece but the last ends on a chunk boundary.
local PIECE = 65536 * CHUNK

-- The temporary output file while it is being written: its name in the
-- folder that holds it (the working directory by then), and its path as
-- the user would name it. Every way out removes it, or says it could not.
local pending_temporary

local posix

local restore_terminal = key_input.restore_terminal

-- Removes the temporary file; where it cannot, says which file is left and why.
local function remove_pending()
  local temporary = pending_temporary
  if not temporary then return nil end
  pending_temporary = nil
  local removed, message = os.remove(temporary.name)
  if removed then return nil end
  message = tostring(message)
  if message:sub(1, #temporary.name + 2) == temporary.name .. ": " then message = message:sub(#temporary.name + 3) end
  return temporary.path .. " is left behind, as it could not be removed: " .. message
end

-- Puts back what the run changed for its time only: the terminal's echo
-- and the temporary file. What could not be undone is said on standard
-- error; the result tells whether anything was.
local function clean_up()
  restore_terminal()
  local left = remove_pending()
  if left then io.stderr:write(PROGRAM, ": ", left, "\n") end
  return left == nil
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
  restore_terminal()
  io.stderr:write(PROGRAM, ": ", message, "\n")
  clean_up()
  os.exit(status or 1)
end

local function usage_error(message)
  key_input.usage_error(PROGRAM, message)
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
  if not options.mode then usage_error("missing mode: give encrypt or decrypt") end
  if options.mode ~= "encrypt" and options.mode ~= "decrypt" then
    usage_error("invalid mode '" .. options.mode .. "': give encrypt or decrypt first")
  end
  local files = {}
  local i = 2
  while i <= #args do
    local word = args[i]
    if word == "--" then
      for j = i + 1, #args do files[#files + 1] = args[j] end
      break
    elseif word == "--key-file" then
      options.key_file = args[i + 1] or usage_error("option '--key-file' requires an argument")
      i = i + 1
    elseif word == "--force" then
      options.force = true
    elseif word:sub(1, 2) == "--" then
      usage_error("unrecognized option '" .. word .. "'")
    else
      files[#files + 1] = word
    end
    i = i + 1
  end
  if #files == 0 then usage_error("missing IN and OUT") end
  if #files == 1 then usage_error("missing OUT after '" .. files[1] .. "'") end
  if #files > 2 then usage_error("extra operand '" .. files[3] .. "'") end
  options.input, options.output = files[1], files[2]
  return options
end

local STDIN_TWICE = "--key-file - and IN - both read standard input"

local function end_if_interrupted(failure)
  key_input.end_if_interrupted(failure, clean_up)
end

local function load_posix()
  local loaded, failure = key_input.load_posix { fcntl = "posix.fcntl" }
  if not loaded then
    end_if_interrupted(failure)
    fail("needs luaposix, which " .. (rawget(_G, "jit") and jit.version or _VERSION) .. " here cannot load"
      .. " (Debian: apt-get install lua-posix, built for Lua 5.1 to 5.3 and LuaJIT, not 5.4)")
  end
  return loaded
end

local bare, under = key_input.bare, key_input.under

-- A path's folder and last name, the folder as a path to it.
local function split(path)
  local folder, base = path:match("^(.*)/([^/]*)$")
  if not folder then return ".", path end
  return folder == "" and "/" or folder, base
end

local function random_bytes(n)
  local source = io.open("/dev/urandom", "rb") or fail("cannot open /dev/urandom")
  local bytes = source:read(n)
  source:close()
  if not bytes or #bytes ~= n then fail("cannot read /dev/urandom") end
  return bytes
end

-- Up to n bytes; fewer only at the end of the input. A read or an open
-- cut short by a signal is tried again: a signal the tool ends on has ended
-- it by then.
local function read_up_to(file, n, name)
  local parts, have = {}, 0
  while have < n do
    local part, read_error, code = file:read(n - have)
    if not part then
      if code ~= posix.errno.EINTR then
        if read_error then fail(under(name, read_error)) end
        break
      end
    else
      parts[#parts + 1] = part
      have = have + #part
    end
  end
  return table.concat(parts)
end

local function open_input(name)
  if name == "-" then return { file = io.stdin, name = "standard input" } end
  while true do
    local file, open_error, code = io.open(name, "rb")
    if file then return { file = file, name = name } end
    if code ~= posix.errno.EINTR then fail(under(name, open_error)) end
  end
end

-- The key's file, open (standard input for -), or nil for VQMD5_KEY.
local function open_key(options)
  if not options.key_file then
    if not os.getenv("VQMD5_KEY") then fail(key_input.NO_KEY) end
    return nil
  end
  return open_input(options.key_file)
end

-- A key typed on a terminal, not shown. Signals are held as the echo goes
-- off: Ctrl-C then raises SIGINT, whose handler puts the echo back.
local function read_typed_key(fd, n, name)
  local key, failure = key_input.read_typed_key(posix, fd, n, name, function() holding = true end, release)
  if not key then fail(failure) end
  return key
end

-- A key file is read only as far as a key can go: 256 bytes and a CRLF, and
-- one byte more to tell that it is too long (so /dev/zero is not read for ever).
local function read_key(key_file)
  local key
  if key_file then
    local fd = posix.stdio.fileno(key_file.file)
    if posix.unistd.isatty(fd) then
      key = read_typed_key(fd, MAX_KEY + 3, key_file.name)
    else
      key = read_up_to(key_file.file, MAX_KEY + 3, key_file.name)
    end
    key = key_input.from_file(key)
    if key_file.file ~= io.stdin then key_file.file:close() end
  else
    key = os.getenv("VQMD5_KEY")
  end
  local refusal = key_input.refusal(key)
  if refusal then fail(refusal) end
  return key
end

-- Core dumps are turned off before a key is read: a dump would hold it.
local function no_core_dumps()
  local done, message = key_input.no_core_dumps(posix, PROGRAM)
  if not done then fail(message) end
end

-- Whether a folder is /dev or below it, where a file created or renamed
-- would stand in for what the system puts there (/dev/shm, the shared
-- memory that programs make files in, aside).
local function in_dev(folder)
  local path = posix.stdlib.realpath(folder)
  if not path or (path .. "/"):sub(1, 9) == "/dev/shm/" then return false end
  return path == "/dev" or path:sub(1, 5) == "/dev/"
end

-- What an open descriptor refers to, where /dev/fd shows it (Linux).
local function opened(fd)
  return posix.stat.stat("/dev/fd/" .. fd)
end

-- The descriptor of this process that OUT names, if it names one: itself or
-- a link along the chain of its links is a number in /proc/PID/fd (what
-- /dev/fd, /dev/stdout and /proc/self/fd lead to) or in a thread's folder
-- there, for this process's PID. Opened again by its name, such a
-- descriptor would be a new one: from the start of the file, and emptied.
local function own_descriptor(name)
  local stat, unistd = posix.stat, posix.unistd
  local own = "/proc/" .. unistd.getpid() .. "/"
  for _ = 1, 40 do
    local folder, base = split(name)
    local real = base:match("^%d+$") and posix.stdlib.realpath(folder)
    if real and (real == own .. "fd"
        or (real:sub(1, #own + 5) == own .. "task/" and real:match("^/proc/%d+/task/%d+/fd$"))) then
      return tonumber(base)
    end
    local entry = stat.lstat(name)
    if not entry or stat.S_ISLNK(entry.st_mode) == 0 then return nil end
    local target = unistd.readlink(name)
    if not target then return nil end
    name = target:sub(1, 1) == "/" and target or folder .. "/" .. target
  end
  return nil
end

-- Whether two stats are one file: the same inode, or for block devices
-- the same device, under whatever node.
local function same_file(a, b)
  if not a or not b then return false end
  local stat = posix.stat
  if stat.S_ISBLK(a.st_mode) ~= 0 and stat.S_ISBLK(b.st_mode) ~= 0 then return a.st_rdev == b.st_rdev end
  return a.st_dev == b.st_dev and a.st_ino == b.st_ino
end

local function looked_up(name)
  return key_input.looked_up(posix, name)
end

-- The key and IN cannot both be read from one stream: the key would take
-- the start of the data, or a file reopened by name would start again at
-- its first byte. So standard input under any name (/dev/stdin, /dev/fd/0,
-- /proc/self/fd/0, a link to one), or any one file as both, is refused.
local function refuse_shared_input(options)
  local key_name, input_name = options.key_file, options.input
  if not key_name then return end
  local function reads_stdin(name) return name == "-" or own_descriptor(name) == 0 end
  local key_stdin, input_stdin = reads_stdin(key_name), reads_stdin(input_name)
  if key_stdin and input_stdin then fail(STDIN_TWICE, 2) end
  local key, input = looked_up(key_name), looked_up(input_name)
  if not same_file(key, input) then return end
  if key_stdin or input_stdin or same_file(key, opened(0)) then fail(STDIN_TWICE, 2) end
  fail("--key-file " .. key_name .. " and IN " .. input_name .. " are the same file", 2)
end

-- Refuses an output that is the file read (IN or the key), or the same
-- block device: the tool would read what it writes, or write over its key.
-- A FIFO, a terminal or another character device can be both.
local function refuse_same_file(name, read_from, written_to, what)
  if not read_from then return end
  local stat = posix.stat
  if stat.S_ISREG(read_from.st_mode) == 0 and stat.S_ISBLK(read_from.st_mode) == 0 then return end
  if same_file(read_from, written_to) then fail(name .. ": " .. what .. " is output file") end
end

-- The same, before anything is opened: by the names, links followed.
local function refuse_same_names(options, written_to)
  if options.key_file then
    refuse_same_file(options.key_file == "-" and "standard input" or options.key_file,
      looked_up(options.key_file), written_to, "key file")
  end
  refuse_same_file(options.input == "-" and "standard input" or options.input, looked_up(options.input),
    written_to, "input file")
end

-- What to do with OUT, as a table: its kind, "stdout" or "descriptor" (one
-- of the tool's own, written as it is), "new" (nothing there yet),
-- "replace" (a temporary file renamed over the file in folder/base) or
-- "into" (written into a FIFO or device, as cat does); and written_to,
-- what an existing OUT is, to tell IN or the key from it. A name that is
-- IN or the key is refused first, --force or not.
local function output_plan(options)
  local name = options.output
  if name == "-" then
    local plan = { kind = "stdout", written_to = opened(1) }
    refuse_same_names(options, plan.written_to)
    return plan
  end
  local stat, errno = posix.stat, posix.errno
  local fd = own_descriptor(name)
  if fd then
    local plan = { kind = fd == 1 and "stdout" or "descriptor", fd = fd, written_to = opened(fd) }
    refuse_same_names(options, plan.written_to)
    return plan
  end
  local folder, base = split(name)
  local entry, message, code = stat.lstat(name)
  if not entry then
    if code ~= errno.ENOENT then fail(under(name, message)) end
    if in_dev(folder) then fail(name .. ": in /dev, where nothing is created or replaced") end
    return { kind = "new", folder = folder, base = base }
  end
  local target = stat.stat(name)
  refuse_same_names(options, target)
  if not options.force then fail(name .. ": exists; pass --force to replace it") end
  local mode = (target or entry).st_mode
  if stat.S_ISDIR(mode) ~= 0 then fail(name .. ": Is a directory") end
  local link = stat.S_ISLNK(entry.st_mode) ~= 0
  if stat.S_ISFIFO(mode) ~= 0 or stat.S_ISCHR(mode) ~= 0 or stat.S_ISBLK(mode) ~= 0
    or (target and link and stat.S_ISREG(mode) == 0) then
    return { kind = "into", target = target, written_to = target }
  end
  local plan = { kind = "replace", folder = folder, base = base, target = entry, written_to = entry }
  if target and link then
    -- The link stays; the file at the end of its chain is replaced, in its own folder.
    local path, path_message = posix.stdlib.realpath(name)
    if not path then fail(under(name, path_message, "realpath")) end
    plan.folder, plan.base = split(path)
    plan.target, plan.written_to, plan.through_link = target, target, true
  end
  if in_dev(plan.folder) then fail(name .. ": in /dev, where nothing is created or replaced") end
  return plan
end

-- The signals whose default action ends a process. luaposix names most;
-- where its numbers are Linux's generic ones (x86, ARM, RISC-V, PowerPC,
-- s390), STKFLT, PROF, IO and PWR are added by number, and the real-time
-- signals: those from 32 to 64 that sigaction takes (glibc keeps two).
local function ending_signals()
  local signal = posix.signal
  local numbers = {}
  for _, name in ipairs { "SIGHUP", "SIGINT", "SIGQUIT", "SIGILL", "SIGTRAP", "SIGABRT", "SIGBUS", "SIGFPE",
                          "SIGUSR1", "SIGSEGV", "SIGUSR2", "SIGPIPE", "SIGALRM", "SIGTERM", "SIGXCPU", "SIGXFSZ",
                          "SIGVTALRM", "SIGSYS" } do
    numbers[#numbers + 1] = signal[name]
  end
  if signal.SIGUSR1 == 10 and signal.SIGCHLD == 17 and signal.SIGSYS == 31 then
    for _, number in ipairs { 16, 27, 29, 30 } do numbers[#numbers + 1] = number end
    for number = 32, 64 do numbers[#numbers + 1] = number end
  end
  return numbers
end

-- A signal removes the temporary file, then ends the process by the signal
-- itself, so that its parent sees which. The disposition each had before
-- tells one ignored from the start (nohup, a shell's background job): that
-- one stays ignored, and one that came meanwhile is dropped. luaposix runs
-- the handler between two steps of Lua, so a fault's handler returns to the
-- faulting instruction: for ILL, BUS, FPE and SEGV the handler is reset as
-- it is called, and a real fault meets the default action the second time.
local function catch_signals()
  local signal = posix.signal
  local faults = { [signal.SIGILL] = true, [signal.SIGBUS] = true, [signal.SIGFPE] = true, [signal.SIGSEGV] = true }
  local ignored = {}
  holding = true
  for _, number in ipairs(ending_signals()) do
    if signal.signal(number, on_signal, faults[number] and signal.SA_RESETHAND or 0) == signal.SIG_IGN then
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
  key_input.end_by_signal(posix.signal, number, clean_up)
end

-- The folder of the file to be made is held as the working directory from
-- here on (IN and the key are open already): renamed or moved during the
-- run, it still gets the file, or loses the temporary one. A file reached
-- through a link must still be the one looked at.
local function hold_folder(plan, name)
  local held_folder, message = posix.unistd.chdir(plan.folder)
  if not held_folder then return message end
  if plan.through_link then
    local now = posix.stat.lstat(plan.base)
    if not now or now.st_dev ~= plan.target.st_dev or now.st_ino ~= plan.target.st_ino then
      fail(name .. ": changed while it was opened")
    end
  end
end

-- The output: a descriptor, the user's name for it, and how it is finished.
local function open_output(options, plan)
  local fcntl, unistd, errno = posix.fcntl, posix.unistd, posix.errno
  local name = options.output
  if plan.kind == "stdout" then return { file = io.stdout, name = name == "-" and "standard output" or name } end
  if plan.kind == "descriptor" then return { fd = plan.fd, name = name, borrowed = true } end
  if plan.kind == "into" then
    local fd, message = fcntl.open(name, fcntl.O_WRONLY + fcntl.O_NOCTTY)
    if not fd then fail(under(name, message)) end
    -- Where /dev/fd shows what was opened, make sure it is still what was
    -- looked at, not a file put in its place meanwhile.
    local now = opened(fd)
    if now and (now.st_dev ~= plan.target.st_dev or now.st_ino ~= plan.target.st_ino) then
      fail(name .. ": changed while it was opened")
    end
    return { fd = fd, name = name }
  end
  -- A temporary file that cannot be made beside a file reached through a
  -- link is refused: writing the file in place would lose it to any failure.
  local function cannot_create(message, own_name)
    if plan.through_link then
      fail(name .. ": cannot create a temporary file in " .. plan.folder .. ": " .. bare(message, own_name))
    end
    fail(under(name, message, own_name))
  end
  local hold_message = hold_folder(plan, name)
  if hold_message then cannot_create(hold_message, plan.folder) end
  local base = plan.base
  -- The temporary name adds 19 bytes to the file's; where the whole would
  -- pass the folder's limit, it keeps only the start of the file's name.
  local longest = unistd.pathconf(".", unistd._PC_NAME_MAX) or 255
  if longest > 0 and #base + 19 > longest then base = base:sub(1, math.max(longest - 19, 0)) end
  -- Only the owner may read a file being decrypted; the umask narrows either mode.
  local mode = options.mode == "decrypt" and tonumber("600", 8) or tonumber("666", 8)
  for _ = 1, 16 do
    local temporary = "." .. base .. ".md5crypt-" .. random_bytes(4):gsub(".", function(c)
      return ("%02x"):format(c:byte())
    end)
    -- O_EXCL also refuses a symbolic link at the name, dangling or not.
    holding = true
    local fd, message, code = fcntl.open(temporary, fcntl.O_WRONLY + fcntl.O_CREAT + fcntl.O_EXCL, mode)
    if fd then
      pending_temporary = { name = temporary, path = plan.folder == "." and temporary or plan.folder:gsub("/?$", "/") .. temporary }
    end
    release()
    if fd then return { fd = fd, name = name, temporary = temporary, kind = plan.kind, base = plan.base } end
    if code ~= errno.EEXIST then cannot_create(message, temporary) end
  end
  fail(name .. ": cannot create a temporary file " .. (plan.through_link and "in " .. plan.folder or "beside it"))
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
-- links, by a rename after one more look); a replaced one by a rename. A
-- descriptor of the tool's own stays open, as standard output does.
local function close_output(output)
  if output.file then
    local flushed, flush_error = output.file:flush()
    if not flushed then fail(under(output.name, flush_error)) end
    return
  end
  if output.borrowed then return end
  local unistd, errno = posix.unistd, posix.errno
  local name, temporary = output.name, output.temporary
  if temporary then
    local synced, sync_message, sync_code = unistd.fsync(output.fd)
    if not synced and sync_code ~= errno.EINVAL then fail(under(name, sync_message)) end
  end
  local closed, close_message = unistd.close(output.fd)
  if not closed then fail(under(name, close_message)) end
  if not temporary then return end
  if output.kind == "new" then
    local linked, message, code = unistd.link(temporary, output.base)
    if linked then
      local left = remove_pending()
      -- The file is complete under its name; a second name for it stays.
      if left then fail(name .. ": written, but " .. left) end
      return
    end
    if code == errno.EEXIST then fail(name .. ": exists; pass --force to replace it") end
    if code ~= errno.EPERM and code ~= errno.EOPNOTSUPP and code ~= errno.EMLINK and code ~= errno.ENOTSUP then
      fail(under(name, message, temporary))
    end
    if posix.stat.lstat(output.base) then fail(name .. ": exists; pass --force to replace it") end
  end
  local renamed, message = os.rename(temporary, output.base)
  if not renamed then fail(under(name, message, temporary)) end
  pending_temporary = nil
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

-- A ciphertext starts with its seed's length, 0 to 16, and the seed: all
-- that can be checked. Any other file is refused, saying which failed.
local function decrypt(input, output, key)
  local function refuse(why) fail(input.name .. ": not a ciphertext: " .. why) end
  local length_byte = read_up_to(input.file, 1, input.name)
  if length_byte == "" then refuse("it is empty") end
  local seed_length = length_byte:byte()
  if seed_length > CHUNK then refuse(("its first byte, %d, is above %d"):format(seed_length, CHUNK)) end
  local seed = read_up_to(input.file, seed_length, input.name)
  if #seed < seed_length then
    refuse(("its first byte says a %d-byte seed follows, but only %d bytes do"):format(seed_length, #seed))
  end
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

-- Once opened, IN and the key are looked at again, by their descriptors.
local function refuse_same_opened(source, plan, what)
  refuse_same_file(source.name, opened(posix.stdio.fileno(source.file)), plan.written_to, what)
end

-- The signal handlers come first, so that a signal ends the run wherever
-- it waits (opening or reading a FIFO, a key being typed).
local function main(...)
  local options = parse({ ... })
  posix = load_posix()
  catch_signals()
  no_core_dumps()
  refuse_shared_input(options)
  local plan = output_plan(options)
  local key_file = open_key(options)
  if key_file then refuse_same_opened(key_file, plan, "key file") end
  local key = read_key(key_file)
  local input = open_input(options.input)
  refuse_same_opened(input, plan, "input file")
  local output = open_output(options, plan)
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
if not ok then
  end_if_interrupted(failure)
  fail(tostring(failure))
end
