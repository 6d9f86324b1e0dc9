-- The module's functions beside their references, measured in alternating
-- rounds with the median of the rounds taken, each time beside the minor
-- page faults per call. Run by scripts/bench.sh under each host; the memory
-- figures each run in a child process of their own.
--   lua_bench.lua                the tables
--   lua_bench.lua curves PREFIX  MB/s and faults by message size, printed and
--                                written to PREFIX.sum and PREFIX.cipher for
--                                the plots (columns: bytes, then MB/s and
--                                faults per call of each case in turn)
--   lua_bench.lua memory OP      peak memory of one operation, in KiB (internal)
--
-- Lua interns strings: a call whose result equals a string still in memory
-- (alive, or dead but not yet swept) gets that string back and allocates
-- nothing. So every measured call makes a result unlike any other: a counter
-- goes into the seed, the key or the input, and garbage is collected before
-- each sample, outside the timing, so that a sample's results are new again.
local md5 = require "vqmd5"

local MiB = 2 ^ 20
local ROUNDS = 21
-- The cipher's cases make at least 48 results a sample, so that the
-- collection before each sample weighs alike on each, and little.
local CALLS = 48

local function median(values)
  table.sort(values)
  return values[(#values + 1) / 2]
end

-- Minor page faults of this process so far (field 10 of /proc/self/stat,
-- counted after the command name, which may hold spaces), or nil.
local function minor_faults()
  local file = io.open("/proc/self/stat")
  if not file then return nil end
  local stat = file:read("*a")
  file:close()
  local fields = stat:match("%) (.*)")
  local i = 2
  for field in fields:gmatch("%S+") do
    i = i + 1
    if i == 10 then return tonumber(field) end
  end
end

-- The last result stays referenced, so that no compiler drops the work.
local kept = {}

-- Seconds and minor page faults per call of one sample of a case: either
-- f(list[i], b) for i = 1, calls, or f(n) for the case's next `calls`
-- numbers n, where f makes a result of its own for each n. Each sample
-- starts after a collection (outside the timing): it frees the results of
-- the sample before, which a listed case makes again, and it gives every
-- case the same state of the collector and the allocator to start from, not
-- the luck of where in the collector's cycle its turn falls. Called straight
-- from the timing loop, so that no wrapper adds to short calls.
local function time_calls(calls, case)
  local f, list, b = case.f, case.list, case.b
  collectgarbage()
  local faults = minor_faults()
  local start = os.clock()
  if list then
    for i = 1, calls do kept[1] = f(list[i], b) end
  else
    local first = case.next or 1
    for n = first, first + calls - 1 do kept[1] = f(n) end
    case.next = first + calls
  end
  local seconds = os.clock() - start
  faults = faults and (minor_faults() - faults) / calls
  kept[1] = nil
  return seconds / calls, faults
end

-- How many calls of a case take about 20 ms: at most #list for a listed
-- case, at most 4096 for the other kind.
local function calibrate(case)
  local most = case.list and #case.list or 4096
  local calls = 1
  while calls < most and time_calls(calls, case) * calls < 0.02 do
    calls = calls * 2
  end
  return math.min(calls, most)
end

-- Median seconds and page faults per call of each case {f =, list =, b =}
-- or {f =, calls =} (or {f =, least =}: calibrated, but at least `least`
-- calls a sample), measured round by round in turn.
local function race(cases)
  local calls, seconds, faults = {}, {}, {}
  for i, case in ipairs(cases) do
    calls[i] = case.calls or math.max(calibrate(case), case.least or 1)
    seconds[i], faults[i] = {}, {}
  end
  for _ = 1, ROUNDS do
    for i, case in ipairs(cases) do
      local s, f = time_calls(calls[i], case)
      seconds[i][#seconds[i] + 1], faults[i][#faults[i] + 1] = s, f or 0
    end
  end
  local result = {}
  for i in ipairs(cases) do result[i] = { s = median(seconds[i]), faults = median(faults[i]) } end
  return result
end

-- n strings of `size` bytes, each starting with its own number.
local function numbered(n, size, filler)
  local rest = (filler or "x"):rep(size - 10)
  local list = {}
  for i = 1, n do list[i] = ("%010d"):format(i) .. rest end
  return list
end

local function status_kib(field)
  for line in io.lines("/proc/self/status") do
    local value = line:match("^" .. field .. ":%s*(%d+)")
    if value then return tonumber(value) end
  end
end

-- 64 MiB that repeat nowhere within a 16 KiB window's reach: a 4099-byte
-- pattern doubled up, so that no two pieces of a result are equal strings.
local function varied_64_mib(offset)
  local pattern = {}
  for i = 1, 4099 do pattern[i] = string.char((i * 7 + offset + math.floor(i / 256)) % 256) end
  local s = table.concat(pattern)
  while #s < 64 * MiB do s = s .. s end
  return s:sub(1, 64 * MiB)
end

local function memory_of(operation)
  local input = varied_64_mib(0)
  local other = operation == "exor" and varied_64_mib(1) or nil
  if operation == "decrypt" then
    -- The ciphertext is made before the measurement starts; the plaintext
    -- is not kept.
    input = md5.crypt(input, "sixteen byte key", "seed")
  end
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
  else
    result = md5.exor(input, other)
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

-- md5.exor's cases: f(n) XORs the result before it with one of COUNT
-- strings that look random (ciphertexts) of #TEXT bytes, the one numbered by
-- the trailing zero bits of n, so that the results follow a Gray code over
-- the strings and none comes back within 2^COUNT - 1 calls.
local function gray_exor(text, count)
  local others = {}
  for i = 1, count do others[i] = md5.crypt(text, "other", ("%04d"):format(i)):sub(-#text) end
  local last = md5.crypt(text, "first", "0000"):sub(-#text)
  return function(n)
    assert(n < 2 ^ count, "md5.exor's results would come back")
    local zeros = 0
    while n % 2 == 0 do n, zeros = n / 2, zeros + 1 end
    last = md5.exor(last, others[zeros + 1])
    return last
  end
end

-- The sizes of the curves, 16 bytes (64 for the cipher) to 1 MiB by fours.
local function sizes(from)
  local list, size = {}, from
  while size <= MiB do
    list[#list + 1], size = size, size * 4
  end
  return list
end

local function size_name(bytes)
  if bytes >= MiB then return ("%d MiB"):format(bytes / MiB) end
  if bytes >= 1024 then return ("%d KiB"):format(bytes / 1024) end
  return ("%d B"):format(bytes)
end

-- MB/s and page faults per call of each case, by message size: printed as a
-- table, and written as columns to FILE.
local function curve(file_name, title, names, cases_of, from)
  local file = assert(io.open(file_name, "w"))
  local function put(text) assert(file:write(text)) end
  local header = { ("%-8s"):format("size") }
  for _, name in ipairs(names) do header[#header + 1] = ("%22s"):format(name .. " MB/s, faults") end
  print(("\n%s\n%s"):format(title, table.concat(header, " |")))
  put("# bytes")
  for _, name in ipairs(names) do put(("\t%s MB/s\tfaults"):format(name)) end
  put("\n")
  for _, size in ipairs(sizes(from)) do
    local t = race(cases_of(size))
    local cells = { ("%-8s"):format(size_name(size)) }
    put(("%d"):format(size))
    for i in ipairs(names) do
      local rate = size / t[i].s / 1e6
      cells[#cells + 1] = ("%14.1f, %6.2f"):format(rate, t[i].faults)
      put(("\t%.6g\t%.4g"):format(rate, t[i].faults))
    end
    put("\n")
    print(table.concat(cells, " |"))
    collectgarbage()
  end
  assert(file:close())
end

if arg[1] == "curves" then
  local prefix = assert(arg[2], "curves needs a file prefix")
  print(("%s: median of %d rounds; faults are minor page faults per call"):format(host, ROUNDS))
  -- md5.sum and luaossl's MD5, each call over an input of its own (16 MiB
  -- of inputs, from 16 to 16384 of them).
  curve(prefix .. ".sum", "md5.sum beside luaossl's MD5", { "md5.sum", "luaossl md5" }, function(size)
    local inputs = numbered(math.max(16, math.min(16384, 16 * MiB / size)), size)
    return { { f = md5.sum, list = inputs }, { f = luaossl_md5, list = inputs } }
  end, 16)
  -- The cipher beside a new string of the same size, each result new: a
  -- number in the seed, the key, the new string's prefix; md5.exor's along
  -- its Gray code (calibrate's 4096 calls at most, 21 rounds: fewer than
  -- 2^17 calls in all). At least 48 results a sample, as in the tables, so
  -- that each case leaves the collector as much garbage of the size.
  local key = "sixteen byte key"
  curve(prefix .. ".cipher", "the cipher beside a new string of the size",
    { "new string", "md5.exor", "md5.decrypt", "md5.crypt" }, function(size)
    local text = ("t"):rep(size)
    local rest = ("r"):rep(size - 10)
    local cipher = md5.crypt(text, key, "seed")
    local exor_next = gray_exor(text, 17)
    return {
      { f = function(n) return ("%010d"):format(n) .. rest end, least = CALLS },
      { f = exor_next, least = CALLS },
      { f = function(n) return md5.decrypt(cipher, ("key %012d"):format(n)) end, least = CALLS },
      { f = function(n) return md5.crypt(text, key, ("%016d"):format(n)) end, least = CALLS },
    }
  end, 64)
  return
end

-- A row: the figure, ours and the reference with the page faults per call
-- of each, and the ratio (above 1: ours is faster).
local rows = {}
local function row(name, ours, ours_faults, theirs, theirs_faults, reference, ratio)
  rows[#rows + 1] = ("| %-31s | %16s | %6.0f | %-39s | %6.0f | %6.2f |"):format(
    name, ours, ours_faults, reference .. ": " .. theirs, theirs_faults, ratio)
end

-- md5.sum, each call over an input of its own.
local t = race {
  { f = md5.sum, list = numbered(4096, 16) },
  { f = luaossl_md5, list = numbered(4096, 16) },
}
row("md5.sum, 16 bytes", ("%.2f M calls/s"):format(1e-6 / t[1].s), t[1].faults,
  ("%.2f M calls/s"):format(1e-6 / t[2].s), t[2].faults, "luaossl md5", t[2].s / t[1].s)
local sums = numbered(16, MiB)
t = race { { f = md5.sum, list = sums }, { f = luaossl_md5, list = sums } }
sums = nil
local sum_1mib = t[1].s
row("md5.sum, 1 MiB", ("%.0f MB/s"):format(MiB / t[1].s / 1e6), t[1].faults,
  ("%.0f MB/s"):format(MiB / t[2].s / 1e6), t[2].faults, "luaossl md5", t[2].s / t[1].s)

-- The 1 MiB results, side by side with the cheapest way Lua has of making
-- a new string of that size from pieces: a concatenation, here of a
-- numbered prefix and the rest. Each call's number goes into the prefix,
-- the seed or the key; md5.exor follows its Gray code over 11 strings (48
-- calls a sample, 21 rounds: under 2048 in all).
local long = ("l"):rep(MiB)
local key = "sixteen byte key"
local cipher = md5.crypt(long, key, "seed")
local rest = ("r"):rep(MiB - 10)
local exor_next = gray_exor(long, 11)
t = race {
  { f = function(n) return ("%010d"):format(n) .. rest end, calls = CALLS },
  { f = function(n) return md5.crypt(long, key, ("%016d"):format(n)) end, calls = CALLS },
  { f = function(n) return md5.decrypt(cipher, ("key %012d"):format(n)) end, calls = CALLS },
  { f = exor_next, calls = CALLS },
}
local floor, crypt, decrypt, exor = t[1], t[2], t[3], t[4]

-- The cipher's limit: one 64-byte compression per 16 bytes of text, at the
-- rate md5.sum compresses a 1 MiB string (floor((n + 8) / 64) + 1 blocks),
-- and a new 1 MiB string for the result.
local sum_blocks = math.floor((MiB + 8) / 64) + 1
local limit = sum_1mib / sum_blocks * (MiB / 16) + floor.s
local function mbs(seconds) return ("%.0f MB/s"):format(MiB / seconds / 1e6) end
row("md5.crypt, 1 MiB, 16-byte key", mbs(crypt.s), crypt.faults, mbs(limit), floor.faults,
  "limit (16 B/compression, new string)", limit / crypt.s)
row("md5.decrypt, 1 MiB, 16-byte key", mbs(decrypt.s), decrypt.faults, mbs(crypt.s), crypt.faults,
  "md5.crypt, 1 MiB", crypt.s / decrypt.s)
row("md5.exor, 1 MiB", mbs(exor.s), exor.faults, mbs(floor.s), floor.faults, "a new 1 MiB string", floor.s / exor.s)

-- Peak memory, each figure from a fresh process of the same host: the
-- resident high-water mark above the resident size before the call.
local interpreter = arg[-1]
local function child_memory(operation)
  local command = ("%q %q memory %s"):format(interpreter, arg[0], operation)
  local pipe = assert(io.popen(command))
  local kib = tonumber(pipe:read("*l"))
  pipe:close()
  return assert(kib, "no figure from " .. command)
end
local memory_rows = {}
for _, operation in ipairs { "crypt", "decrypt", "exor" } do
  local kib = child_memory(operation)
  memory_rows[#memory_rows + 1] = ("| md5.%-7s of 64 MiB | %8.0f MiB | %6.2f |"):format(
    operation, kib / 1024, kib / 1024 / 64)
end

print(("\n%s\n"):format(host))
print(("| %-31s | %16s | %6s | %-39s | %6s | %6s |"):format(
  "figure", "vqmd5", "faults", "reference", "faults", "ratio"))
print(("|%s|%s|%s|%s|%s|%s|"):format(("-"):rep(33), ("-"):rep(18), ("-"):rep(8), ("-"):rep(41),
  ("-"):rep(8), ("-"):rep(8)))
for _, line in ipairs(rows) do print(line) end
print(("\nMinor page faults per call, 1 MiB, against a new 1 MiB string: md5.crypt %.2f, "
  .. "md5.decrypt %.2f, md5.exor %.2f."):format(crypt.faults / math.max(floor.faults, 1),
  decrypt.faults / math.max(floor.faults, 1), exor.faults / math.max(floor.faults, 1)))

print("\n| peak memory, 64 MiB result | resident above before | times the result |")
print("|---|---|---|")
for _, line in ipairs(memory_rows) do print(line) end
