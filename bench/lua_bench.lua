-- The module's functions beside their references, measured in alternating
-- rounds with the median of the rounds taken. Run by scripts/bench.sh under
-- each host; the memory figures each run in a child process of their own.
--   lua_bench.lua            the speed table
--   lua_bench.lua memory OP  peak memory of one operation, in KiB (internal)
local md5 = require "vqmd5"

local unpack = unpack or table.unpack
local MiB = 2 ^ 20
local ROUNDS = 21

local function median(values)
  table.sort(values)
  return values[(#values + 1) / 2]
end

-- Seconds per call of f(a, b, c), called straight from the timing loop so
-- that no wrapper adds to short calls.
local function time_calls(calls, f, a, b, c)
  local start = os.clock()
  for _ = 1, calls do f(a, b, c) end
  return (os.clock() - start) / calls
end

-- How many calls take about 20 ms, at most max_calls.
local function calibrate(case, max_calls)
  local calls = 1
  while calls < max_calls and time_calls(calls, unpack(case)) * calls < 0.02 do
    calls = calls * 2
  end
  return math.min(calls, max_calls)
end

-- Median seconds per call of each case {f, a, b, c}, measured round by round
-- in turn. With max_calls, garbage is collected before each sample, outside
-- the timing, and a sample makes at most max_calls calls.
local function race(cases, max_calls)
  local calls, samples = {}, {}
  for i, case in ipairs(cases) do
    calls[i], samples[i] = calibrate(case, max_calls or math.huge), {}
  end
  for _ = 1, ROUNDS do
    for i, case in ipairs(cases) do
      if max_calls then collectgarbage() end
      samples[i][#samples[i] + 1] = time_calls(calls[i], unpack(case))
    end
  end
  local result = {}
  for i in ipairs(cases) do result[i] = median(samples[i]) end
  return result
end

local function status_kib(field)
  for line in io.lines("/proc/self/status") do
    local value = line:match("^" .. field .. ":%s*(%d+)")
    if value then return tonumber(value) end
  end
end

local function memory_of(operation)
  local input = operation ~= "rep" and ("m"):rep(64 * MiB) or nil
  if operation == "decrypt" then
    -- The ciphertext is made before the measurement starts.
    input = md5.crypt(input, "sixteen byte key", "seed")
  end
  local other = operation == "exor" and ("n"):rep(64 * MiB) or nil
  collectgarbage()
  collectgarbage()
  local before = status_kib("VmRSS")
  local reset = assert(io.open("/proc/self/clear_refs", "w"))
  reset:write("5")
  reset:close()
  local result
  if operation == "crypt" then
    result = md5.crypt(input, "sixteen byte key", "seed")
  elseif operation == "decrypt" then
    result = md5.decrypt(input, "sixteen byte key")
  elseif operation == "exor" then
    result = md5.exor(input, other)
  else
    result = ("r"):rep(64 * MiB)
  end
  assert(#result >= 64 * MiB)
  print(status_kib("VmHWM") - before)
end

if arg[1] == "memory" then
  memory_of(arg[2])
  return
end

local host = jit and jit.version or _VERSION
local digest = require "openssl.digest"
local function luaossl_md5(s) return digest.new("md5"):final(s) end

local short = ("s"):rep(16)
local long = ("l"):rep(MiB)
local other = ("o"):rep(MiB)
local half1, half2 = long:sub(1, MiB / 2), long:sub(MiB / 2 + 1)
local key = "sixteen byte key"

local rows = {}
local function row(name, ours, theirs, reference, unit, ratio)
  rows[#rows + 1] = ("| %-34s | %17s | %17s | %-28s | %6.2f |"):format(
    name, ours .. unit, theirs .. unit, reference, ratio)
end

local t = race { { md5.sum, short }, { luaossl_md5, short } }
row("md5.sum, 16 bytes", ("%.0f"):format(1 / t[1]), ("%.0f"):format(1 / t[2]),
  "luaossl md5", " calls/s", t[2] / t[1])

local cipher = md5.crypt(long, key, "seed")
t = race { { md5.sum, long }, { luaossl_md5, long }, { md5.crypt, long, key, "seed" }, { md5.decrypt, cipher, key } }
local sum_mib, ossl_mib = 1 / t[1] * MiB / 1e6, 1 / t[2] * MiB / 1e6
row("md5.sum, 1 MiB", ("%.0f"):format(sum_mib), ("%.0f"):format(ossl_mib), "luaossl md5", " MB/s", t[2] / t[1])

-- The cipher's limit: one 64-byte compression per 16 bytes of text, at the
-- rate md5.sum compresses a 1 MiB string (floor((n + 8) / 64) + 1 blocks).
local sum_blocks = math.floor((MiB + 8) / 64) + 1
local limit_seconds = t[1] / sum_blocks * (MiB / 16)
row("md5.crypt, 1 MiB, 16-byte key", ("%.0f"):format(MiB / t[3] / 1e6),
  ("%.0f"):format(MiB / limit_seconds / 1e6), "limit: a compression/16 B", " MB/s", limit_seconds / t[3])
row("md5.decrypt, 1 MiB, 16-byte key", ("%.0f"):format(MiB / t[4] / 1e6),
  ("%.0f"):format(MiB / t[3] / 1e6), "md5.crypt, 1 MiB", " MB/s", t[3] / t[4])

-- Each call makes a string unlike the ones before, on both sides: Lua interns
-- strings, and an equal string not yet swept would be revived instead of
-- made. So a sample (after a collection) makes at most VARIANTS calls.
-- Results are kept in one slot, so that no compiler drops the work.
local VARIANTS = 128
local firsts, longs = {}, {}
for i = 1, VARIANTS do
  firsts[i] = string.char(i) .. half1:sub(2)
  longs[i] = string.char(i) .. long:sub(2)
end
local kept, turn = {}, 0
local function exor_next(b)
  turn = turn % VARIANTS + 1
  kept[1] = md5.exor(longs[turn], b)
end
local function concat_next(second)
  turn = turn % VARIANTS + 1
  kept[1] = firsts[turn] .. second
end
t = race({ { exor_next, other }, { concat_next, half2 } }, VARIANTS)
row("md5.exor, 1 MiB", ("%.0f"):format(MiB / t[1] / 1e6), ("%.0f"):format(MiB / t[2] / 1e6),
  "floor: concat of two halves", " MB/s", t[2] / t[1])

-- Peak memory, each figure from a fresh process of the same host.
local interpreter = arg[-1]
local function child_memory(operation)
  local command = ("%q %q memory %s"):format(interpreter, arg[0], operation)
  local pipe = assert(io.popen(command))
  local kib = tonumber(pipe:read("*l"))
  pipe:close()
  return assert(kib, "no figure from " .. command)
end
local rep_kib = child_memory("rep")
for _, operation in ipairs { "crypt", "decrypt", "exor" } do
  local kib = child_memory(operation)
  row(("peak memory, md5.%s of 64 MiB"):format(operation), ("%.0f"):format(kib / 1024),
    ("%.0f"):format(rep_kib / 1024), "string.rep of 64 MiB", " MiB", rep_kib / kib)
end

print(("\n%s\n"):format(host))
print(("| %-34s | %17s | %17s | %-28s | %6s |"):format("figure", "vqmd5", "reference", "reference is", "ratio"))
print(("|%s|%s|%s|%s|%s|"):format(("-"):rep(36), ("-"):rep(19), ("-"):rep(19), ("-"):rep(30), ("-"):rep(8)))
for _, line in ipairs(rows) do print(line) end
