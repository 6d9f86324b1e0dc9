-- The example tools, run as a user runs them: the same Lua host as this suite,
-- in a scratch folder, with the built module on LUA_CPATH.
local support = require "support"
require "vqmd5"

local HOST = assert(os.getenv("VQMD5_LUA_HOST"), "VQMD5_LUA_HOST names the Lua interpreter")
local CPATH = assert(os.getenv("VQMD5_MODULE_CPATH"), "VQMD5_MODULE_CPATH finds the module")
local EXAMPLES = assert(os.getenv("VQMD5_EXAMPLES"), "VQMD5_EXAMPLES is the examples folder")

local function quote(s)
  return "'" .. s:gsub("'", "'\\''") .. "'"
end

local function shell_words(words)
  local quoted = {}
  for i, word in ipairs(words) do quoted[i] = quote(word) end
  return table.concat(quoted, " ")
end

local function read(name)
  local file = io.open(name, "rb")
  if not file then return nil end
  local data = file:read("*a")
  file:close()
  return data
end

local function write(name, data)
  local file = assert(io.open(name, "wb"))
  file:write(data)
  file:close()
end

-- Runs a shell command in `dir`; returns its standard output, its standard
-- error and its exit status.
local function run(dir, command, stdin)
  local err_name, in_name = os.tmpname(), os.tmpname()
  write(in_name, stdin or "")
  local pipe = assert(io.popen(("cd %s && { %s; } <%s 2>%s; echo \"exit:$?\""):format(
    quote(dir), command, quote(in_name), quote(err_name))))
  local out = pipe:read("*a")
  pipe:close()
  local err = read(err_name)
  os.remove(err_name)
  os.remove(in_name)
  local body, status = out:match("^(.*)exit:(%d+)\n$")
  return body, err, tonumber(status)
end

local function example(name, words)
  return ("LUA_CPATH=%s %s %s %s"):format(quote(CPATH .. ";;"), quote(HOST),
    quote(EXAMPLES .. "/" .. name), shell_words(words))
end

local function scratch_dir()
  local pipe = assert(io.popen("mktemp -d"))
  local dir = pipe:read("*l")
  pipe:close()
  return dir
end

local function listing(dir)
  return (run(dir, "ls -A"))
end

local dir
before_each(function() dir = scratch_dir() end)
after_each(function() run("/", "rm -rf " .. quote(dir)) end)

describe("examples/md5sum.lua", function()
  local NAMES = { "empty", "binary", "text.txt", "a b", "back\\slash", "new\nline", "cr\rname",
                  "-dash", "\195\188n\195\175code" }

  local function make_files()
    math.randomseed(11)
    write(dir .. "/empty", "")
    write(dir .. "/binary", support.random_bytes(3000) .. "\0\0\0")
    write(dir .. "/text.txt", "line one\nline two\r\n")
    for i = 4, #NAMES do write(dir .. "/" .. NAMES[i], NAMES[i]) end
  end

  it("prints byte for byte what md5sum prints", function()
    make_files()
    local words = { "--" }
    for i, name in ipairs(NAMES) do words[i + 1] = name end
    local ours, _, status = run(dir, example("md5sum.lua", words))
    local theirs = run(dir, "md5sum " .. shell_words(words))
    assert.are.equal(0, status)
    assert.are.equal(theirs, ours)
  end)

  it("reads standard input with no file and for -", function()
    local data = "from standard input\0\255"
    local theirs = run(dir, "md5sum", data)
    assert.are.equal(theirs, (run(dir, example("md5sum.lua", {}), data)))
    assert.are.equal(theirs, (run(dir, example("md5sum.lua", { "-" }), data)))
  end)

  it("reports a missing file and a folder, prints the others, and exits non-zero", function()
    make_files()
    run(dir, "mkdir folder")
    local words = { "text.txt", "missing", "folder", "binary" }
    local ours, err, status = run(dir, example("md5sum.lua", words))
    local theirs, _, their_status = run(dir, "md5sum " .. shell_words(words))
    assert.are.equal(theirs, ours)
    assert.are.equal(1, their_status)
    assert.are.equal(1, status)
    assert.are.equal("md5sum.lua: missing: No such file or directory\n" ..
                     "md5sum.lua: folder: Is a directory\n", err)
  end)
end)

describe("examples/md5crypt.lua", function()
  local KEY = "correct horse battery staple"

  local function crypt(words, env)
    return run(dir, (env or "") .. example("md5crypt.lua", words))
  end

  before_each(function()
    math.randomseed(5)
    write(dir .. "/plain.bin", support.random_bytes(5000) .. "\0")
    write(dir .. "/key", KEY .. "\n")
  end)

  it("round-trips a binary file with a key file, under a fresh seed each time", function()
    local _, err, status = crypt { "encrypt", "--key-file", "key", "plain.bin", "secret" }
    assert.are.equal(0, status, err)
    local secret = read(dir .. "/secret")
    assert.are.equal(1 + 16 + 5001, #secret)
    assert.are.equal(16, secret:byte(1))
    assert.are.equal(read(dir .. "/plain.bin"), md5.decrypt(secret, KEY))

    assert.are.equal(0, select(3, crypt { "decrypt", "--key-file", "key", "secret", "back.bin" }))
    assert.are.equal(read(dir .. "/plain.bin"), read(dir .. "/back.bin"))

    assert.are.equal(0, select(3, crypt { "encrypt", "--key-file", "key", "plain.bin", "again" }))
    assert.are_not.equal(secret:sub(2, 17), read(dir .. "/again"):sub(2, 17))
  end)

  it("takes the key from VQMD5_KEY and never prints it", function()
    local env = "VQMD5_KEY=" .. quote(KEY) .. " "
    local out, err, status = crypt({ "encrypt", "plain.bin", "secret" }, env)
    assert.are.equal(0, status)
    local out2, err2, status2 = crypt({ "decrypt", "secret", "back.bin" }, env)
    assert.are.equal(0, status2)
    assert.are.equal(read(dir .. "/plain.bin"), read(dir .. "/back.bin"))
    for _, text in ipairs { out, err, out2, err2 } do
      assert.is_nil(text:find(KEY, 1, true))
    end
  end)

  it("gives other bytes of the same length with a wrong key", function()
    crypt { "encrypt", "--key-file", "key", "plain.bin", "secret" }
    write(dir .. "/wrong", "another key\n")
    local _, _, status = crypt { "decrypt", "--key-file", "wrong", "secret", "back.bin" }
    assert.are.equal(0, status)
    assert.are.equal(5001, #read(dir .. "/back.bin"))
    assert.are_not.equal(read(dir .. "/plain.bin"), read(dir .. "/back.bin"))
  end)

  it("fails on a missing input and leaves no output", function()
    local _, err, status = crypt { "encrypt", "--key-file", "key", "missing", "secret" }
    assert.are.equal(1, status)
    assert.are.equal("md5crypt.lua: missing: No such file or directory\n", err)
    assert.are.equal("key\nplain.bin\n", listing(dir))
  end)

  it("keeps an existing output unless --force is given", function()
    write(dir .. "/secret", "precious")
    local _, err, status = crypt { "encrypt", "--key-file", "key", "plain.bin", "secret" }
    assert.are.equal(1, status)
    assert.are.equal("md5crypt.lua: secret: exists; pass --force to replace it\n", err)
    assert.are.equal("precious", read(dir .. "/secret"))
    assert.are.equal(0, select(3, crypt { "encrypt", "--force", "--key-file", "key", "plain.bin", "secret" }))
    assert.are.equal(read(dir .. "/plain.bin"), md5.decrypt(read(dir .. "/secret"), KEY))
  end)

  it("refuses a file it did not encrypt, leaving nothing behind", function()
    write(dir .. "/bogus", "\200 not a ciphertext")
    local _, err, status = crypt { "decrypt", "--key-file", "key", "bogus", "back.bin" }
    assert.are.equal(1, status)
    assert.are.equal("md5crypt.lua: bogus: not a file encrypted by md5crypt.lua\n", err)
    assert.are.equal("bogus\nkey\nplain.bin\n", listing(dir))
  end)

  it("refuses to run without a key, with an empty key, and with a key on the command line", function()
    local rows = {
      { { "encrypt", "plain.bin", "secret" }, 1, "md5crypt.lua: no key: give --key-file FILE or set VQMD5_KEY\n" },
      { { "encrypt", "--key", KEY, "plain.bin", "secret" }, 2, nil },
      { { "scramble", "plain.bin", "secret" }, 2, nil },
    }
    for _, row in ipairs(rows) do
      local _, err, status = crypt(row[1], "env -u VQMD5_KEY ")
      assert.are.equal(row[2], status)
      if row[3] then assert.are.equal(row[3], err) end
    end
    write(dir .. "/empty", "\n")
    local _, err, status = crypt { "encrypt", "--key-file", "empty", "plain.bin", "secret" }
    assert.are.equal(1, status)
    assert.are.equal("md5crypt.lua: the key is empty\n", err)
    assert.is_nil(read(dir .. "/secret"))
  end)
end)
