-- examples/md5crypt.lua as a user runs it: files and pipes, keys from a file
-- or the environment, and output equal to md5.crypt of the whole text.
local runner = require "runner"
local support = require "support"
require "vqmd5"

local run, read, write, quote, listing = runner.run, runner.read, runner.write, runner.quote, runner.listing

-- The size of the pieces the tool reads and writes.
local PIECE = 1024 * 1024

local dir
before_each(function() dir = runner.scratch_dir() end)
after_each(function() runner.remove_dir(dir) end)

describe("examples/md5crypt.lua", function()
  local KEY = "correct horse battery staple"

  local function crypt(words, env)
    return run(dir, (env or "") .. runner.example("md5crypt.lua", words))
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

  it("streams: its output is md5.crypt of the whole text, for lengths around its pieces", function()
    math.randomseed(17)
    local noise = support.random_bytes(4096)
    for _, length in ipairs { 0, 1, 15, 16, 17, PIECE - 1, PIECE, PIECE + 1, PIECE + 16, PIECE + 17,
                              2 * PIECE, 3 * PIECE + 5 } do
      local plain = noise:rep(math.ceil(length / #noise) + 1):sub(1 + length % 7, length + length % 7)
      write(dir .. "/plain", plain)
      local _, err, status = crypt { "encrypt", "--key-file", "key", "plain", "secret" }
      assert.are.equal(0, status, err)
      local secret = read(dir .. "/secret")
      assert.are.equal(16, secret:byte(1), length)
      assert.are.equal(md5.crypt(plain, KEY, secret:sub(2, 17)), secret, length .. " bytes")
      _, err, status = crypt { "decrypt", "--key-file", "key", "--force", "secret", "back" }
      assert.are.equal(0, status, err)
      assert.are.equal(plain, read(dir .. "/back"), length .. " bytes")
      os.remove(dir .. "/secret")
    end
  end)

  it("decrypts what md5.crypt made, with any seed length, across pieces", function()
    math.randomseed(23)
    local plain = support.random_bytes(1000):rep(math.floor(2 * PIECE / 1000) + 40)
    for _, seed in ipairs { "", "seed", ("s"):rep(15), ("\255"):rep(16) } do
      write(dir .. "/secret", md5.crypt(plain, KEY, seed))
      local _, err, status = crypt { "decrypt", "--key-file", "key", "--force", "secret", "back" }
      assert.are.equal(0, status, err)
      assert.are.equal(plain, read(dir .. "/back"), #seed .. "-byte seed")
    end
    write(dir .. "/secret", md5.crypt(plain:sub(1, 100), KEY))
    assert.are.equal(0, select(3, crypt { "decrypt", "--key-file", "key", "--force", "secret", "back" }))
    assert.are.equal(plain:sub(1, 100), read(dir .. "/back"))
  end)

  it("reads standard input and writes standard output for -", function()
    local plain = read(dir .. "/plain.bin")
    local secret, err, status = crypt { "encrypt", "--key-file", "key", "-", "-" }
    assert.are.equal(0, status, err)
    local command = "cat plain.bin | " .. runner.example("md5crypt.lua", { "encrypt", "--key-file", "key", "-", "-" })
      .. " | " .. runner.example("md5crypt.lua", { "decrypt", "--key-file", "key", "-", "-" })
    local back
    back, err, status = run(dir, command)
    assert.are.equal(0, status, err)
    assert.are.equal(plain, back)
    -- Nothing on standard input: the empty text, header only.
    assert.are.equal(17, #secret)
    assert.are.equal("", md5.decrypt(secret, KEY))
    assert.are.equal("key\nplain.bin\n", listing(dir))
  end)

  it("names the user's paths in its messages and leaves no temporary file", function()
    local rows = {
      { { "encrypt", "--key-file", "key", "plain.bin", "nodir/x.enc" }, "nodir/x.enc: No such file or directory" },
      { { "encrypt", "--key-file", "key", "--force", "plain.bin", "adir" }, "adir: Is a directory" },
      { { "decrypt", "--key-file", "key", "plain.bin", "adir/x" }, "plain.bin: not a file encrypted by md5crypt.lua" },
      { { "decrypt", "--key-file", "nokey", "plain.bin", "x" }, "nokey: No such file or directory" },
    }
    run(dir, "mkdir adir")
    write(dir .. "/plain.bin", "\17 is not a seed length")
    for _, row in ipairs(rows) do
      local _, err, status = crypt(row[1])
      assert.are.equal(1, status)
      assert.are.equal("md5crypt.lua: " .. row[2] .. "\n", err)
      assert.are.equal("adir\nkey\nplain.bin\n", listing(dir))
      assert.are.equal("", listing(dir .. "/adir"))
    end
  end)
end)
