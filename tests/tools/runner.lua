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
-- error and its exit status.
function runner.run(dir, command, stdin)
  local err_name, in_name = os.tmpname(), os.tmpname()
  runner.write(in_name, stdin or "")
  local pipe = assert(io.popen(("cd %s && { %s; } <%s 2>%s; echo \"exit:$?\""):format(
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

return runner
