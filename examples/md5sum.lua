-- Prints the MD5 digest of each file as coreutils' md5sum does: the hex
-- digest, two spaces and the name. With no file, or for "-", it reads
-- standard input. Files are read in binary mode.
--   lua5.1 examples/md5sum.lua [--] [FILE...]
local md5 = require "vqmd5"

local function hex(s)
  return (s:gsub(".", function(c) return ("%02x"):format(c:byte()) end))
end

-- md5sum marks a name that holds a backslash, newline or carriage return with
-- a leading backslash, and escapes those characters in it.
local ESCAPES = { ["\\"] = "\\\\", ["\n"] = "\\n", ["\r"] = "\\r" }
local function shown(name)
  if not name:find("[\\\n\r]") then return "", name end
  return "\\", (name:gsub("[\\\n\r]", ESCAPES))
end

local function contents(name)
  if name == "-" then return io.stdin:read("*a") end
  local file, open_error = io.open(name, "rb")
  if not file then return nil, open_error end
  local data, read_error = file:read("*a")
  file:close()
  if not data then return nil, name .. ": " .. tostring(read_error) end
  return data
end

local names = { ... }
if names[1] == "--" then table.remove(names, 1) end
if #names == 0 then names[1] = "-" end

local status = 0
for _, name in ipairs(names) do
  local data, failure = contents(name)
  if data then
    local mark, text = shown(name)
    io.write(mark, hex(md5.sum(data)), "  ", text, "\n")
  else
    io.stderr:write("md5sum.lua: ", failure, "\n")
    status = 1
  end
end
io.stdout:flush()
os.exit(status)
