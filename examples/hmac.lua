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
local HELP = [[
Usage: hmac.lua [--key-file FILE] [--] [FILE...]
  or:  hmac.lua [--key-file FILE] --check TAG [--] [FILE]
Print the HMAC-MD5 (RFC 2104) of each FILE, in hex, computed with the vqmd5
module, or check one FILE's against TAG. With no FILE, or when FILE is -,
read standard input.

      --key-file FILE  read the key from FILE (FILE - is standard input, which
                         then cannot be a FILE to hash too, by any name; at
                         most 256 bytes; one trailing newline or CRLF is
                         dropped); without it, the key is the environment
                         variable VQMD5_KEY
      --check TAG      compare FILE's HMAC with TAG (32 hex digits), in
                         constant time: print FILE: OK and exit 0, or
                         FILE: FAILED and exit 1
      --help           display this help and exit
      --               end of options: every word after it is a FILE

The key is never taken from the command line, where other users can read it,
and never printed; an empty key is refused. A key read from a terminal
(--key-file - at a prompt) is typed without being shown and ends at Enter, or
at one Ctrl-D; Ctrl-C there stops the tool. Names are written as md5sum writes
them: one holding a backslash, newline or carriage return gets a leading
backslash and those characters escaped. Each file is held in memory while it
is hashed; a file too large for that is reported, the others are still
hashed, and the exit status is then 1.

With luaposix (Debian: lua-posix, for Lua 5.1 to 5.3 and LuaJIT), core dumps
are turned off before the key is read, and standard input is known under any
name; without it, a key is not read from a terminal, and only -, /dev/stdin,
/dev/fd/0 and /proc/self/fd/0 are known as standard input.
]]

-- Run as a script, not through require: this file is the one the
-- interpreter was given.
local source = debug.getinfo(1, "S").source
local as_script = arg and arg[0] and source == "@" .. arg[0]
if not as_script then return hmac end

-- The key handling the command line shares with md5crypt.lua, from
-- key_input.lua beside this file (the library above needs none of it).
local loaded, key_input = pcall(dofile, (source:match("^@(.*[/\\])") or "") .. "key_input.lua")
if not loaded then
  io.stderr:write(PROGRAM, ": cannot load key_input.lua, which belongs beside it: ", tostring(key_input), "\n")
  os.exit(1)
end
local MAX_KEY = key_input.MAX_KEY

-- luaposix where this Lua has it: the command line's guarantees need it.
local posix

local restore_terminal = key_input.restore_terminal

local function fail(message, status)
  restore_terminal()
  io.stderr:write(PROGRAM, ": ", message, "\n")
  os.exit(status or 1)
end

local function usage_error(message)
  key_input.usage_error(PROGRAM, message)
end

local function load_posix()
  return (key_input.load_posix())
end

local under = key_input.under

-- Signals end the tool as their default actions do, wherever it waits (the
-- Lua interpreter's own handler for SIGINT would wait for the read to
-- end); while a key is typed, the echo is put back first.
local ENDING = { "SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGPIPE", "SIGALRM", "SIGUSR1", "SIGUSR2" }

local function default_signals()
  if posix then posix.signal.signal(posix.signal.SIGINT, posix.signal.SIG_DFL) end
end

local function die_by(number)
  key_input.end_by_signal(posix.signal, number, restore_terminal)
end

-- The handlers for the ending signals, set just before the echo goes off;
-- one ignored from the start stays ignored.
local function catch_ending_signals()
  local signal = posix.signal
  for _, signal_name in ipairs(ENDING) do
    if signal.signal(signal[signal_name], die_by) == signal.SIG_IGN then
      signal.signal(signal[signal_name], signal.SIG_IGN)
    end
  end
end

-- A key typed on a terminal, not shown.
local function read_typed_key(fd, n, name)
  local key, failure = key_input.read_typed_key(posix, fd, n, name, catch_ending_signals)
  if not key then fail(failure) end
  return key
end

-- A name as one word of a shell command.
local function quoted(name)
  return "'" .. name:gsub("'", "'\\''") .. "'"
end

-- Whether a shell test on standard input or a file holds (without luaposix;
-- only a device is opened, which does not wait as a FIFO would).
local function shell_test(test)
  local result = os.execute(test)
  return result == 0 or result == true
end

-- Up to n bytes of a file (all of it without n), or nil and the reason;
-- memory running out is that file's failure, not the run's. A key from a
-- terminal is typed without being shown.
local function contents(name, n, is_key)
  local file, open_error = io.stdin, nil
  if name ~= "-" then
    file, open_error = io.open(name, "rb")
    if not file then return nil, under(name, open_error) end
  end
  local ok, data, read_error
  if is_key and posix and posix.unistd.isatty(posix.stdio.fileno(file)) then
    ok, data = true, read_typed_key(posix.stdio.fileno(file), n, name)
  elseif is_key and not posix
      and shell_test(name == "-" and "[ -t 0 ]" or "[ -c " .. quoted(name) .. " ] && [ -t 3 ] 3< " .. quoted(name)) then
    fail(name .. ": a key is not read from a terminal without luaposix, which would keep it from being shown")
  else
    ok, data, read_error = pcall(file.read, file, n or "*a")
  end
  if file ~= io.stdin then file:close() end
  if not ok then
    collectgarbage()
    return nil, name .. ": too large to hash in memory"
  end
  if not data and read_error then return nil, under(name, read_error) end
  return data or ""
end

-- Core dumps are turned off before a key is read: a dump would hold it.
local function no_core_dumps()
  local done, message = key_input.no_core_dumps(posix, PROGRAM)
  if not done then fail(message) end
end

local function read_key(key_file)
  local key
  no_core_dumps()
  if key_file then
    local data, failure = contents(key_file, MAX_KEY + 3, true)
    if not data then fail(failure) end
    key = key_input.from_file(data)
  else
    key = os.getenv("VQMD5_KEY") or fail(key_input.NO_KEY)
  end
  local refusal = key_input.refusal(key)
  if refusal then fail(refusal) end
  return key
end

-- Whether a name is the tool's standard input: -, or a name that leads to
-- descriptor 0 (/dev/stdin, /dev/fd/0, /proc/self/fd/0, and with luaposix
-- a link to one, or the same file as descriptor 0 is).
local STDIN_NAMES = { ["-"] = true, ["/dev/stdin"] = true, ["/dev/fd/0"] = true, ["/proc/self/fd/0"] = true }

local function same_file(a, b)
  return a and b and a.st_dev == b.st_dev and a.st_ino == b.st_ino
end

local function looked_up(name)
  return key_input.looked_up(posix, name)
end

local function reads_stdin(name)
  if STDIN_NAMES[name] then return true end
  if not posix then return false end
  local path = posix.stdlib.realpath(name)
  local own = "/proc/" .. posix.unistd.getpid() .. "/fd/0"
  return path == own or (path and path:match("^/proc/%d+/task/%d+/fd/0$") ~= nil)
end

-- The key and a FILE cannot both be read from one stream: the key would
-- take the start of the data, or a file reopened by name would start again.
local function refuse_shared_input(key_file, files)
  if not key_file then return end
  local key_stdin = reads_stdin(key_file)
  local key = posix and looked_up(key_file)
  for _, name in ipairs(files) do
    local stdin = reads_stdin(name)
    local shared = key_stdin and stdin
    if not shared and posix then
      local file = looked_up(name)
      if same_file(key, file) then
        if not (key_stdin or stdin or same_file(key, looked_up("-"))) then
          fail("--key-file " .. key_file .. " and FILE " .. name .. " are the same file", 2)
        end
        shared = true
      end
    end
    if shared then fail("--key-file - and FILE - both read standard input", 2) end
  end
end

-- A tag as 16 bytes, from 32 hex digits.
local function tag_bytes(tag)
  if #tag ~= 32 or tag:find("%X") then usage_error("invalid tag '" .. tag .. "': 32 hex digits") end
  return (tag:gsub("%x%x", function(pair) return string.char(tonumber(pair, 16)) end))
end

-- Equal in constant time: the exclusive OR is all zero bytes, and Lua's
-- strings of that length are compared as one interned value.
local ZERO_TAG = ("\0"):rep(16)
local function same_tag(a, b)
  return md5.exor(a, b) == ZERO_TAG
end

-- A name in the output, as md5sum writes it: with a backslash, newline or
-- carriage return in it, a leading backslash and those characters escaped,
-- so that each output line stays one line.
local ESCAPES = { ["\\"] = "\\\\", ["\n"] = "\\n", ["\r"] = "\\r" }
local function shown(name)
  if not name:find("[\\\n\r]") then return "", name end
  return "\\", (name:gsub("[\\\n\r]", ESCAPES))
end

local function parse(args)
  local options, files = {}, {}
  local i = 1
  while i <= #args do
    local word = args[i]
    if word == "--help" then
      io.stdout:write(HELP)
      os.exit(io.stdout:flush() and 0 or 1)
    elseif word == "--key-file" or word == "--check" then
      local value = args[i + 1] or usage_error("option '" .. word .. "' requires an argument")
      if word == "--key-file" then options.key_file = value else options.check = value end
      i = i + 1
    elseif word == "--" then
      for j = i + 1, #args do files[#files + 1] = args[j] end
      break
    elseif word:sub(1, 2) == "--" then
      usage_error("unrecognized option '" .. word .. "'")
    elseif word:sub(1, 1) == "-" and word ~= "-" then
      usage_error("invalid option -- '" .. word:sub(2, 2) .. "'")
    else
      files[#files + 1] = word
    end
    i = i + 1
  end
  if #files == 0 then files[1] = "-" end
  if options.check then
    options.expected = tag_bytes(options.check)
    if #files > 1 then usage_error("extra operand '" .. files[2] .. "': --check takes one FILE") end
  end
  return options, files
end

-- A line to standard output, or none to flush it. As md5sum does, a failed
-- write is "write error", with its cause where standard output was never
-- open (EBADF, 9).
local function write_out(line)
  local written, message, code
  if line then written, message, code = io.stdout:write(line) else written, message, code = io.stdout:flush() end
  if not written then fail(code == 9 and "write error: " .. message or "write error") end
end

local function main(...)
  local options, files = parse({ ... })
  posix = load_posix()
  default_signals()
  refuse_shared_input(options.key_file, files)
  local key = read_key(options.key_file)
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
      local mark, text = shown(name)
      local line
      if options.expected then
        local matched = same_tag(tag, options.expected)
        line = mark .. text .. (matched and ": OK\n" or ": FAILED\n")
        if not matched then status = 1 end
      else
        line = mark .. tag:gsub(".", function(c) return ("%02x"):format(c:byte()) end) .. "  " .. text .. "\n"
      end
      -- Every write is checked: output lost to a full disk or a closed pipe
      -- is an error, as it is for md5sum.
      write_out(line)
    else
      io.stderr:write(PROGRAM, ": ", failure, "\n")
      status = 1
    end
  end
  write_out()
  os.exit(status)
end

local ok, failure = pcall(main, ...)
if not ok then
  key_input.end_if_interrupted(failure, restore_terminal)
  fail(tostring(failure))
end
