-- What md5crypt.lua and hmac.lua share in taking a key: its limits and the
-- messages about it, a key typed on a terminal without being shown, core
-- dumps turned off before it is read, and an end by a signal that first
-- puts back what the run changed. Each tool loads this file with dofile
-- from its own folder, so it must stay beside them; luaposix is the tool's,
-- passed in where it is needed.
local key_input = {}

-- At most 256 bytes, and one trailing newline or CRLF, which is dropped.
key_input.MAX_KEY = 256
key_input.NO_KEY = "no key: give --key-file FILE or set VQMD5_KEY"

-- A key file's contents as a key: one trailing newline or CRLF dropped.
function key_input.from_file(data)
  return (data:gsub("\r?\n$", "", 1))
end

-- Why a key cannot serve, or nil where it can.
function key_input.refusal(key)
  if key == "" then return "the key is empty" end
  if #key > key_input.MAX_KEY then return "the key is longer than " .. key_input.MAX_KEY .. " bytes" end
  return nil
end

-- The error text of a call without the name Lua or luaposix put in front
-- (a temporary file's, say).
function key_input.bare(message, own_name)
  message = tostring(message)
  if own_name and message:sub(1, #own_name + 2) == own_name .. ": " then message = message:sub(#own_name + 3) end
  return message
end

-- The error text of a call under the name the user gave.
function key_input.under(name, message, own_name)
  return name .. ": " .. key_input.bare(message, own_name or name)
end

-- A usage error, said as md5sum.lua says one: what was wrong, and where to look.
function key_input.usage_error(program, message)
  io.stderr:write(program, ": ", message, "\n", "Try '", program, " --help' for more information.\n")
  os.exit(2)
end

-- The terminal whose echo is off while a key is typed, and how it was.
local pending_terminal

function key_input.restore_terminal()
  local terminal = pending_terminal
  if terminal then
    terminal.termio.tcsetattr(terminal.fd, terminal.termio.TCSANOW, terminal.attributes)
    pending_terminal = nil
  end
end

-- A key typed on a terminal: not shown (the Enter that ends it is), read
-- in one read, which the terminal ends at Enter or at one Ctrl-D. The
-- tool's before() and after(), where given, run just before the echo goes
-- off and just after, for its signal handlers: from then on they find the
-- terminal to put back. The key, or nil and what failed, under name.
function key_input.read_typed_key(posix, fd, n, name, before, after)
  local termio, unistd = posix.termio, posix.unistd
  local attributes, message = termio.tcgetattr(fd)
  if not attributes then return nil, key_input.under(name, message) end
  local quiet = {}
  for field, value in pairs(attributes) do quiet[field] = value end
  local function has(flag) return math.floor(quiet.lflag / flag) % 2 == 1 end
  if has(termio.ECHO) then quiet.lflag = quiet.lflag - termio.ECHO end
  if not has(termio.ECHONL) then quiet.lflag = quiet.lflag + termio.ECHONL end
  if before then before() end
  pending_terminal = { termio = termio, fd = fd, attributes = attributes }
  local set, set_message = termio.tcsetattr(fd, termio.TCSAFLUSH, quiet)
  if not set then pending_terminal = nil end
  if after then after() end
  if not set then return nil, key_input.under(name, set_message) end
  local key
  repeat
    local read_error, code
    key, read_error, code = unistd.read(fd, n)
    if not key and code ~= posix.errno.EINTR then return nil, key_input.under(name, read_error) end
  until key
  key_input.restore_terminal()
  return key
end

-- Core dumps are turned off before a key is read: a dump would hold it.
-- Without luaposix, where they are allowed, the tool says so. True, or nil
-- and why they could not be turned off.
function key_input.no_core_dumps(posix, program)
  if posix then
    local resource = posix.resource
    local done, message = resource.setrlimit(resource.RLIMIT_CORE, { rlim_cur = 0, rlim_max = 0 })
    if not done then return nil, "cannot turn core dumps off: " .. tostring(message) end
    return true
  end
  local limits = io.open("/proc/self/limits")
  local soft = limits and (limits:read("*a") or ""):match("Max core file size +(%w+)")
  if limits then limits:close() end
  if soft ~= "0" then
    io.stderr:write(program, ": core dumps stay allowed (ulimit -c): turning them off needs luaposix\n")
  end
  return true
end

-- Ends the process by a signal, so that its parent sees which, after
-- clean_up() has put back what the run changed.
function key_input.end_by_signal(signal, number, clean_up)
  clean_up()
  signal.signal(number, signal.SIG_DFL)
  signal.raise(number)
end

-- Before a tool's handlers are set, the Lua interpreter's own handler
-- turns SIGINT into this error: the run then ends by SIGINT all the same.
function key_input.end_if_interrupted(failure, clean_up)
  if not tostring(failure):find("interrupted!$") then return end
  local loaded, signal = pcall(require, "posix.signal")
  if loaded then key_input.end_by_signal(signal, signal.SIGINT, clean_up) end
end

-- The luaposix modules the tools use, as one table (with more: field =
-- module name, where a tool needs others too), or nil and why they could
-- not all be loaded.
function key_input.load_posix(more)
  local ok, loaded = pcall(function()
    local posix = {
      unistd = require "posix.unistd", stat = require "posix.sys.stat", signal = require "posix.signal",
      errno = require "posix.errno", stdlib = require "posix.stdlib", termio = require "posix.termio",
      resource = require "posix.sys.resource", stdio = require "posix.stdio",
    }
    for field, name in pairs(more or {}) do posix[field] = require(name) end
    return posix
  end)
  if not ok then return nil, loaded end
  return loaded
end

-- What a name leads to, links followed, without opening it (a FIFO would
-- wait); - is the tool's standard input, as /dev/fd shows it (Linux).
function key_input.looked_up(posix, name)
  return posix.stat.stat(name == "-" and "/dev/fd/0" or name)
end

return key_input
