-- Runs the example tools as a user runs them: the same Lua host as the suite,
-- in a scratch folder, with the built module on LUA_CPATH.
local runner = {}

runner.HOST = assert(os.getenv("VQMD5_LUA_HOST"), "VQMD5_LUA_HOST names the Lua interpreter")
runner.CPATH = assert(os.getenv("VQMD5_MODULE_CPATH"), "VQMD5_MODULE_CPATH finds the module")
runner.EXAMPLES = assert(os.getenv("VQMD5_EXAMPLES"), "VQMD5_EXAMPLES is the examples folder")

function runner.quote(s)
  return "'" .. s:gsub("'", "'\\''") .. "'"
end

function runner.shell_words(words)
  local quoted = {}
  for i, word in ipairs(words) do quoted[i] = runner.quote(word) end
  return table.concat(quoted, " ")
end

function runner.read(name)
  local file = io.open(name, "rb")
  if not file then return nil end
  local data = file:read("*a")
  file:close()
  return data
end

function runner.write(name, data)
  local file = assert(io.open(name, "wb"))
  file:write(data)
  file:close()
end

-- Runs a shell command in `dir`; returns its standard output, its standard
-- error and its exit status. Core dumps are off, as on most systems, unless
-- the command allows them.
function runner.run(dir, command, stdin)
  local err_name, in_name = os.tmpname(), os.tmpname()
  runner.write(in_name, stdin or "")
  local pipe = assert(io.popen(("ulimit -S -c 0; cd %s && { %s; } <%s 2>%s; echo \"exit:$?\""):format(
    runner.quote(dir), command, runner.quote(in_name), runner.quote(err_name))))
  local out = pipe:read("*a")
  pipe:close()
  local err = runner.read(err_name)
  os.remove(err_name)
  os.remove(in_name)
  local body, status = out:match("^(.*)exit:(%d+)\n$")
  return body, err, tonumber(status)
end

-- The shell command that runs examples/<name> with these arguments.
function runner.example(name, words)
  return ("LUA_CPATH=%s %s %s %s"):format(runner.quote(runner.CPATH .. ";;"), runner.quote(runner.HOST),
    runner.quote(runner.EXAMPLES .. "/" .. name), runner.shell_words(words or {}))
end

-- The same, with Lua code run before the tool (to stand in for a piece of
-- its surroundings).
function runner.example_after(code, name, words)
  return ("LUA_CPATH=%s %s -e %s %s %s"):format(runner.quote(runner.CPATH .. ";;"), runner.quote(runner.HOST),
    runner.quote(code), runner.quote(runner.EXAMPLES .. "/" .. name), runner.shell_words(words or {}))
end

-- The interpreter's name, for messages that say where a test ran.
runner.HOST_NAME = runner.HOST:match("[^/]*$")

-- Whether the interpreter running the tools loads luaposix.
function runner.has_posix()
  local _, _, status = runner.run("/", runner.quote(runner.HOST) .. " -e 'require \"posix.fcntl\"' 2>/dev/null")
  return status == 0
end

function runner.scratch_dir()
  local pipe = assert(io.popen("mktemp -d"))
  local dir = pipe:read("*l")
  pipe:close()
  return dir
end

function runner.remove_dir(dir)
  runner.run("/", "rm -rf " .. runner.quote(dir))
end

function runner.listing(dir)
  return (runner.run(dir, "ls -A"))
end

function runner.hex(s)
  return (s:gsub(".", function(c) return ("%02x"):format(c:byte()) end))
end

-- n bytes from math.random, so that a seed gives the same bytes each run.
function runner.random_bytes(n)
  local out = {}
  for i = 1, n do out[i] = string.char(math.random(0, 255)) end
  return table.concat(out)
end

-- coreutils' md5sum of a string, in hex: a reference independent of the module.
function runner.md5sum_hex(data)
  local out = runner.run("/", "md5sum", data)
  return (out:match("^(%x+)"))
end

-- The shell command that runs a command with every signal at its default,
-- writes its process id to pid_file and, once it ends, how it ended as its
-- parent sees it ("exit N" or "signal N") to status_file. No core file is
-- written.
function runner.reporting(command, pid_file, status_file)
  local report = 'system { $ARGV[0] } @ARGV; open(my $f, ">", $ENV{STATUS_FILE}) or die; '
    .. 'print $f (($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8), "\\n")'
  return ("env STATUS_FILE=%s perl -e %s sh -c %s"):format(runner.quote(status_file), runner.quote(report),
    runner.quote("ulimit -c 0; echo $$ > " .. runner.quote(pid_file) .. "; exec env --default-signal " .. command))
end

-- Runs a shell command on a terminal of its own (a new pseudo-terminal, its
-- controlling terminal, its process group in the foreground), as a user
-- at a prompt runs it: once the terminal's echo is off (or after some 10 s
-- without), `typed` is typed on it. Returns what the terminal showed, how
-- the command ended ("exit N" or "signal N"), and whether the echo is on
-- again. A command still running after a minute is killed.
function runner.on_terminal(dir, command, typed)
  local stdlib, fcntl, unistd = require "posix.stdlib", require "posix.fcntl", require "posix.unistd"
  local termio, poll, time = require "posix.termio", require "posix.poll", require "posix.time"
  local master = assert(stdlib.openpt(fcntl.O_RDWR + fcntl.O_NOCTTY))
  assert(stdlib.grantpt(master) and stdlib.unlockpt(master))
  local terminal = assert(stdlib.ptsname(master))
  local pid_file, status_file = os.tmpname(), os.tmpname()
  os.remove(status_file)
  local function echo_on() return math.floor(termio.tcgetattr(master).lflag / termio.ECHO) % 2 == 1 end
  local function pause() time.nanosleep { tv_sec = 0, tv_nsec = 50000000 } end
  assert(os.execute(("cd %s && setsid -c %s < %s > %s 2>&1 &"):format(runner.quote(dir),
    runner.reporting(command, pid_file, status_file), terminal, terminal)))
  local shown = {}
  local function drain(wait)
    while poll.rpoll(master, wait) == 1 do
      local data = unistd.read(master, 4096)
      if not data or data == "" then return false end
      shown[#shown + 1] = data
    end
    return true
  end
  for _ = 1, 200 do
    drain(0)
    if runner.read(pid_file) ~= "" and not echo_on() then break end
    pause()
  end
  if typed then unistd.write(master, typed) end
  for _ = 1, 600 do
    if not drain(100) or runner.read(status_file) then break end
  end
  drain(0)
  local status = runner.read(status_file)
  if not status then
    local pid = runner.read(pid_file)
    if pid and pid ~= "" then os.execute("kill -KILL " .. pid:match("%d+")) end
    status = "still running after a minute\n"
  end
  local restored = echo_on()
  unistd.close(master)
  os.remove(pid_file)
  os.remove(status_file)
  return table.concat(shown), status, restored
end

return runner
