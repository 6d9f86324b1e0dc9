-- Helpers shared by the example tools' suites: hex text, random bytes, and
-- coreutils' md5sum as an independent reference.
local support = {}

function support.hex(s)
  return (s:gsub(".", function(c) return ("%02x"):format(c:byte()) end))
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

return support
