-- examples/hmac.lua: HMAC-MD5 against RFC 2202's test cases and against
-- OpenSSL, as a library and from the command line.
local runner = require "runner"

package.path = runner.EXAMPLES .. "/?.lua;" .. package.path
local hmac = require "hmac"

local hex = runner.hex
local unpack = unpack or table.unpack

-- RFC 2202, section 2: key, data, HMAC-MD5.
local RFC_2202 = {
  { ("\11"):rep(16), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d" },
  { "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738" },
  { ("\170"):rep(16), ("\221"):rep(50), "56be34521d144c88dbb8c733f0e8b3f6" },
  { "\1\2\3\4\5\6\7\8\9\10\11\12\13\14\15\16\17\18\19\20\21\22\23\24\25", ("\205"):rep(50),
    "697eaf0aca3a3aea3a75164746ffaa79" },
  { ("\12"):rep(16), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c" },
  { ("\170"):rep(80), "Test Using Larger Than Block-Size Key - Hash Key First",
    "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd" },
  { ("\170"):rep(80), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
    "6f630fad67cda0ee1fb1f562db3aa53e" },
}

describe("examples/hmac.lua", function()
  local dir
  before_each(function() dir = runner.scratch_dir() end)
  after_each(function() runner.remove_dir(dir) end)

  it("gives RFC 2202's HMAC-MD5 test results", function()
    for i, case in ipairs(RFC_2202) do
      local tag = hmac.md5(case[1], case[2])
      assert.are.equal(16, #tag)
      assert.are.equal(case[3], hex(tag), "test case " .. i)
    end
  end)

  it("agrees with OpenSSL for keys of 0 to 200 bytes and messages around the block size", function()
    math.randomseed(29)
    local lengths = { 0, 1, 55, 64, 65, 200, 1000 }
    local messages = {}
    for i, length in ipairs(lengths) do
      messages[i] = runner.random_bytes(length)
      runner.write(dir .. "/m" .. i, messages[i])
    end
    local keys, script = {}, {}
    for length = 0, 200 do
      keys[length] = runner.random_bytes(length)
      local key_option = length == 0 and "-hmac ''" or "-mac HMAC -macopt hexkey:" .. hex(keys[length])
      local files = {}
      for i = 1, #lengths do files[i] = "m" .. i end
      script[#script + 1] = "openssl dgst -md5 " .. key_option .. " " .. table.concat(files, " ")
    end
    local out, err, status = runner.run(dir, table.concat(script, " && "))
    assert.are.equal(0, status, err)
    local expected = {}
    for tag in out:gmatch("HMAC%-MD5%(m%d+%)= (%x+)\n") do expected[#expected + 1] = tag end
    assert.are.equal(201 * #lengths, #expected)
    local n = 0
    for length = 0, 200 do
      for i = 1, #lengths do
        n = n + 1
        assert.are.equal(expected[n], hex(hmac.md5(keys[length], messages[i])),
          length .. "-byte key, " .. lengths[i] .. "-byte message")
      end
    end
  end)

  it("prints the HMAC of each file from the command line, with the key from a file", function()
    runner.write(dir .. "/key", "Jefe\n")
    runner.write(dir .. "/message", "what do ya want for nothing?")
    local out, err, status = runner.run(dir, runner.example("hmac.lua", { "--key-file", "key", "message", "-" }),
      "Hi There")
    assert.are.equal(0, status, err)
    assert.are.equal("750c783e6ab0b503eaa86e310a5db738  message\n" ..
                     hex(hmac.md5("Jefe", "Hi There")) .. "  -\n", out)
    local _, missing_err, missing_status = runner.run(dir,
      runner.example("hmac.lua", { "--key-file", "key", "missing" }))
    assert.are.equal(1, missing_status)
    assert.are.equal("hmac.lua: missing: No such file or directory\n", missing_err)
  end)

  it("takes -- before a name starting with -, and the key from VQMD5_KEY", function()
    runner.write(dir .. "/-dash", "what do ya want for nothing?")
    runner.write(dir .. "/key", "Jefe\n")
    local rows = {
      { { "--key-file", "key", "--", "-dash" }, "", "750c783e6ab0b503eaa86e310a5db738  -dash\n", 0 },
      { { "--", "-dash" }, "VQMD5_KEY=Jefe ", "750c783e6ab0b503eaa86e310a5db738  -dash\n", 0 },
      { { "-dash" }, "VQMD5_KEY=Jefe ", "", 2 },
      { {}, "env -u VQMD5_KEY ", "", 1 },
    }
    for _, row in ipairs(rows) do
      local out, _, status = runner.run(dir, row[2] .. runner.example("hmac.lua", row[1]))
      assert.are.same({ row[3], row[4] }, { out, status }, table.concat(row[1], " "))
    end
  end)

  it("reads a key file only as far as a key goes, drops one line ending, and refuses an empty key", function()
    runner.write(dir .. "/message", "what do ya want for nothing?")
    -- OpenSSL's HMAC of the message under a key, as hmac.lua prints it.
    local function line(key)
      local out = runner.run(dir, "openssl dgst -md5 -mac HMAC -macopt hexkey:" .. hex(key) .. " -r < message")
      return out:match("^%x+") .. "  message\n"
    end
    local longest = ("\255"):rep(255) .. "k"
    local rows = {
      { "Jefe\r\n", line("Jefe") },
      { "Jefe\n", line("Jefe") },
      { "Jefe", line("Jefe") },
      { "Jefe\n\n", line("Jefe\n") },
      { "Jefe\r", line("Jefe\r") },
      { longest .. "\r\n", line(longest) },
      { longest .. "\n", line(longest) },
      { longest .. "k", nil, "the key is longer than 256 bytes" },
      { "\n", nil, "the key is empty" },
      { "", nil, "the key is empty" },
      { "/dev/zero", nil, "the key is longer than 256 bytes" },
      { "VQMD5_KEY= ", nil, "the key is empty" },
    }
    for i, row in ipairs(rows) do
      local words = { "--key-file", "key", "message" }
      local prefix = ""
      if row[1] == "/dev/zero" then
        -- A tool that read on would stop at this limit instead of filling memory.
        words[2], prefix = row[1], "ulimit -v 1000000; "
      elseif row[1]:find("^VQMD5_KEY") then
        prefix, words = row[1], { "message" }
      else
        runner.write(dir .. "/key", row[1])
      end
      local out, err, status = runner.run(dir, prefix .. runner.example("hmac.lua", words))
      if row[2] then
        assert.are.same({ row[2], "", 0 }, { out, err, status }, "row " .. i)
      else
        assert.are.same({ "", "hmac.lua: " .. row[3] .. "\n", 1 }, { out, err, status }, "row " .. i)
      end
    end
  end)

  -- As md5crypt.lua reads it; standard input cannot also be a FILE.
  it("reads the key from standard input for --key-file -", function()
    runner.write(dir .. "/message", "what do ya want for nothing?")
    local refused = "hmac.lua: --key-file - and FILE - both read standard input\n"
    local rows = {
      { { "--key-file", "-", "message" }, { "750c783e6ab0b503eaa86e310a5db738  message\n", "", 0 } },
      { { "--key-file", "-" }, { "", refused, 2 } },
      { { "--key-file", "-", "message", "-" }, { "", refused, 2 } },
      { { "--key-file", "-", "--", "-" }, { "", refused, 2 } },
    }
    for _, row in ipairs(rows) do
      local out, err, status = runner.run(dir, runner.example("hmac.lua", row[1]), "Jefe\n")
      assert.are.same(row[2], { out, err, status }, table.concat(row[1], " "))
    end
  end)

  it("writes names as md5sum does, one output line each", function()
    runner.write(dir .. "/key", "k\n")
    local names = { "plain", "nl\nname", "back\\slash", "cr\rname", "tab\tname", "*star", " space" }
    for _, name in ipairs(names) do runner.write(dir .. "/" .. name, "abc") end
    local words = { "--key-file", "key", "--" }
    for i, name in ipairs(names) do words[3 + i] = name end
    local out, err, status = runner.run(dir, runner.example("hmac.lua", words))
    assert.are.same({ "", 0 }, { err, status })
    local theirs = runner.run(dir, "md5sum -- " .. runner.shell_words(names))
    local tag = hex(hmac.md5("k", "abc"))
    -- md5sum's lines with its digest in place of the tag.
    assert.are.equal((theirs:gsub("%x+  ", tag .. "  ")), out)
  end)

  it("reports a file too large to hold in memory and goes on with the next", function()
    runner.write(dir .. "/small", "abc")
    local command = "ulimit -v 1000000; head -c 1100M /dev/zero | VQMD5_KEY=k "
      .. runner.example("hmac.lua", { "small", "-", "small" })
    local out, err, status = runner.run(dir, command)
    local line = hex(hmac.md5("k", "abc")) .. "  small\n"
    assert.are.same({ line .. line, "hmac.lua: -: too large to hash in memory\n", 1 }, { out, err, status })
  end)

  it("prints its help", function()
    local out, err, status = runner.run(dir, runner.example("hmac.lua", { "--help" }))
    assert.are.same({ "", 0 }, { err, status })
    assert.is_truthy(out:find("^Usage: hmac%.lua %[%-%-key%-file FILE%] %[%-%-%] %[FILE%.%.%.%]\n"), out)
    assert.is_truthy(out:find("FILE - is standard input", 1, true), out)
    local _, usage_err, usage_status = runner.run(dir, runner.example("hmac.lua", { "--nonsense" }))
    assert.are.same({ "hmac.lua: usage: hmac.lua [--key-file FILE] [--] [FILE...]\n", 2 }, { usage_err, usage_status })
  end)

  it("computes nothing when required, whatever the requiring script is called", function()
    runner.run(dir, "mkdir lib && cp " .. runner.quote(runner.EXAMPLES .. "/hmac.lua") .. " lib/hmac.lua")
    local rows = {
      { "my_hmac.lua", ("package.path = %q .. '/?.lua;' .. package.path; local h = require 'hmac'"):format(
        runner.EXAMPLES) },
      { "other_hmac.lua", "package.path = './?.lua;' .. package.path; local h = require 'lib.hmac'" },
    }
    for _, row in ipairs(rows) do
      runner.write(dir .. "/" .. row[1], row[2] .. "\nio.write(#h.md5('k', 'm'), '\\n')\n")
      local out, err, status = runner.run(dir, ("env -u VQMD5_KEY LUA_CPATH=%s %s %s"):format(
        runner.quote(runner.CPATH .. ";;"), runner.quote(runner.HOST), row[1]), "standard input")
      assert.are.same({ "16\n", "", 0 }, { out, err, status }, row[1])
    end
  end)

  it("says write error and exits 1 when its output is lost, as md5sum does", function()
    runner.write(dir .. "/key", "k\n")
    -- Names that make each output line 64 bytes long.
    local many = {}
    for i = 1, 65 do
      many[i] = ("%03d"):format(i) .. ("n"):rep(64 - 32 - 2 - 1 - 3)
      runner.write(dir .. "/" .. many[i], "")
    end
    for _, files in ipairs { { "key" }, many } do
      local _, their_err, their_status = runner.run(dir, "md5sum " .. runner.shell_words(files) .. " >/dev/full")
      assert.are.same({ "md5sum: write error\n", 1 }, { their_err, their_status })
      local _, err, status = runner.run(dir, runner.example("hmac.lua", { "--key-file", "key", unpack(files) })
        .. " >/dev/full")
      assert.are.same({ "hmac.lua: write error\n", 1 }, { err, status }, #files .. " files")
    end
  end)
end)
