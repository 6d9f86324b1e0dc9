-- Helpers shared by the Lua-level suites: hex text, byte-wise XOR written in
-- plain Lua (Lua 5.1 has no bit operators), random bytes, and coreutils'
-- md5sum as an independent reference.
local support = {}

function support.hex(s)
  return (s:gsub(".", function(c) return ("%02x"):format(c:byte()) end))
end

local xor_table = {}
for a = 0, 255 do
  local row = {}
  for b = 0, 255 do
    local r, bit, x, y = 0, 1, a, b
    while x > 0 or y > 0 do
      if x % 2 ~= y % 2 then r = r + bit end
      x, y, bit = math.floor(x / 2), math.floor(y / 2), bit * 2
    end
    row[b] = r
  end
  xor_table[a] = row
end

-- XOR of b with the first #b bytes of a.
function support.xor(a, b)
  local out = {}
  for i = 1, #b do
    out[i] = string.char(xor_table[a:byte(i)][b:byte(i)])
  end
  return table.concat(out)
end

function support.random_bytes(n)
  local out = {}
  for i = 1, n do out[i] = string.char(math.random(0, 255)) end
  return table.concat(out)
end

function support.md5sum_hex(data)
  local name = os.tmpname()
  local file = assert(io.open(name, "wb"))
  file:write(data)
  file:close()
  local pipe = assert(io.popen("md5sum < '" .. name .. "'"))
  local line = pipe:read("*l")
  pipe:close()
  os.remove(name)
  return (line:match("^(%x+)"))
end

-- The message a call raises, without the caller's position that Lua puts
-- in front of it.
function support.error_of(f)
  local ok, message = pcall(f)
  assert(not ok, "expected an error")
  return (message:gsub("^[^:]*:%d+: ", ""))
end

return support
