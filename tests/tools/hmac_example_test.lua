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
    assert.is_truthy(out:find("typed without being shown%s+and ends at Enter,%s+or%s+at one Ctrl%-D"), out)
    assert.is_truthy(out:find("--check TAG", 1, true), out)
    -- What was wrong, and where to look, as md5sum.lua says it.
    local rows = {
      { { "--nonsense" }, "unrecognized option '--nonsense'" },
      { { "-x" }, "invalid option -- 'x'" },
      { { "--key-file" }, "option '--key-file' requires an argument" },
      { { "--check" }, "option '--check' requires an argument" },
      { { "--check", "abc" }, "invalid tag 'abc': 32 hex digits" },
      { { "--check", ("0"):rep(31) .. "g" }, "invalid tag '" .. ("0"):rep(31) .. "g': 32 hex digits" },
      { { "--check", ("0"):rep(32), "a", "b" }, "extra operand 'b': --check takes one FILE" },
    }
    for _, row in ipairs(rows) do
      local usage_out, usage_err, usage_status = runner.run(dir, "VQMD5_KEY=k " .. runner.example("hmac.lua", row[1]))
      assert.are.same({ "", "hmac.lua: " .. row[2] .. "\nTry 'hmac.lua --help' for more information.\n", 2 },
        { usage_out, usage_err, usage_status }, table.concat(row[1], " "))
    end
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

  it("as a command, needs key_input.lua beside it and says so in one line", function()
    runner.run(dir, "cp " .. runner.quote(runner.EXAMPLES .. "/hmac.lua") .. " alone.lua")
    local out, err, status = runner.run(dir, ("VQMD5_KEY=k LUA_CPATH=%s %s alone.lua"):format(
      runner.quote(runner.CPATH .. ";;"), runner.quote(runner.HOST)), "m")
    assert.are.same({ "", 1 }, { out, status })
    assert.is_truthy(err:find("^hmac%.lua: cannot load key_input%.lua, which belongs beside it: [^\n]*\n$"), err)
  end)

  it("says write error and exits 1 when its output is lost, as md5sum does", function()
    runner.write(dir .. "/key", "k\n")
    runner.write(dir .. "/text", "some text\n")
    -- Names that make each output line 64 bytes long.
    local many = {}
    for i = 1, 65 do
      many[i] = ("%03d"):format(i) .. ("n"):rep(64 - 32 - 2 - 1 - 3)
      runner.write(dir .. "/" .. many[i], "")
    end
    for _, files in ipairs { { "text" }, many } do
      for _, redirect in ipairs { " >/dev/full", " >&-" } do
        local _, their_err, their_status = runner.run(dir, "md5sum " .. runner.shell_words(files) .. redirect)
        local _, err, status = runner.run(dir, runner.example("hmac.lua", { "--key-file", "key", unpack(files) })
          .. redirect)
        assert.are.same({ their_err:gsub("^md5sum", "hmac.lua"), their_status }, { err, status },
          #files .. " files" .. redirect)
      end
    end
  end)
end)

describe("examples/hmac.lua's key and --check", function()
  local dir
  before_each(function()
    dir = runner.scratch_dir()
    runner.write(dir .. "/key", "Jefe\n")
    runner.write(dir .. "/message", "what do ya want for nothing?")
    runner.write(dir .. "/both", "Jefe\nwhat do ya want for nothing?")
    runner.run(dir, "ln -s /dev/stdin stdin_link")
  end)
  after_each(function() runner.remove_dir(dir) end)

  local TAG = "750c783e6ab0b503eaa86e310a5db738"
  local POSIX = runner.has_posix()
  local HIDE_POSIX = "package.preload['posix.unistd'] = function() error('not installed') end"

  it("checks a tag in constant time: OK and 0, or FAILED and 1", function()
    local rows = {
      { { "--check", TAG, "message" }, { "message: OK\n", "", 0 } },
      { { "--check", TAG:upper(), "message" }, { "message: OK\n", "", 0 } },
      { { "--check", TAG }, { "-: OK\n", "", 0 }, "what do ya want for nothing?" },
      { { "--check", TAG:sub(1, 31) .. "9", "message" }, { "message: FAILED\n", "", 1 } },
      { { "--check", "0" .. TAG:sub(2), "message" }, { "message: FAILED\n", "", 1 } },
      { { "--check", TAG, "key" }, { "key: FAILED\n", "", 1 } },
      { { "--check", TAG, "missing" }, { "", "hmac.lua: missing: No such file or directory\n", 1 } },
    }
    for _, row in ipairs(rows) do
      local out, err, status = runner.run(dir, "VQMD5_KEY=Jefe " .. runner.example("hmac.lua", row[1]), row[3])
      assert.are.same(row[2], { out, err, status }, table.concat(row[1], " "))
    end
  end)

  -- Standard input under another name is still standard input.
  local SHARED = {
    { "/dev/stdin, a pipe", { "--key-file", "-", "/dev/stdin" }, "cat both | " },
    { "/dev/fd/0, a file", { "--key-file", "-", "/dev/fd/0" }, "", " < both" },
    { "/proc/self/fd/0", { "--key-file", "-", "/proc/self/fd/0" }, "cat both | " },
    { "a link to /dev/stdin", { "--key-file", "-", "stdin_link" }, "cat both | ", posix = true },
    { "the file standard input is", { "--key-file", "-", "both" }, "", " < both", posix = true },
    { "--key-file /dev/stdin, FILE -", { "--key-file", "/dev/stdin", "-" }, "", " < both" },
    { "--key-file /dev/stdin, no FILE", { "--key-file", "/dev/stdin" }, "cat both | " },
    { "--key-file a link to /dev/stdin", { "--key-file", "stdin_link", "message", "-" }, "", " < both",
      posix = true },
  }

  it("refuses --key-file - with a FILE that is standard input under any name, and the other way round", function()
    for _, row in ipairs(SHARED) do
      for _, hidden in ipairs { false, true } do
        if not (hidden and row.posix) and (POSIX or not row.posix) then
          local command = hidden and runner.example_after(HIDE_POSIX, "hmac.lua", row[2])
            or runner.example("hmac.lua", row[2])
          local out, err, status = runner.run(dir, row[3] .. command .. (row[4] or ""))
          assert.are.same({ "", "hmac.lua: --key-file - and FILE - both read standard input\n", 2 },
            { out, err, status }, row[1] .. (hidden and ", without luaposix" or ""))
        end
      end
    end
  end)

  it("reads a key typed on a terminal without showing it, and puts the echo back on every way out", function()
    if not POSIX then
      io.stderr:write("SKIPPED under ", runner.HOST_NAME, ": the terminal rows, which need luaposix\n")
      return
    end
    local rows = {
      { "Enter", "Jefe\n", "exit 0", TAG .. "  message" },
      { "one Ctrl-D", "Jefe\4", "exit 0", TAG .. "  message" },
      { "Ctrl-C", "Jefe\3", "signal 2" },
      { "Ctrl-D alone", "\4", "exit 1", "hmac.lua: the key is empty" },
    }
    for _, row in ipairs(rows) do
      local shown, status, restored = runner.on_terminal(dir, runner.example("hmac.lua",
        { "--key-file", "-", "message" }), row[2])
      local what = row[1]
      assert.are.equal(row[3] .. "\n", status, what .. ": " .. shown)
      assert.is_nil(shown:find("Jefe", 1, true), what .. ": the key was shown: " .. shown)
      assert.is_true(restored, what .. ": the echo stays off")
      if row[4] then assert.is_truthy(shown:find(row[4], 1, true), what .. ": " .. shown) end
    end
    -- Without luaposix the key is not read from a terminal at all.
    local shown, status = runner.on_terminal(dir, runner.example_after(HIDE_POSIX, "hmac.lua",
      { "--key-file", "-", "message" }), "Jefe\n")
    assert.are.equal("exit 1\n", status, shown)
    assert.is_truthy(shown:find("hmac.lua: -: a key is not read from a terminal without luaposix", 1, true), shown)
  end)

  it("says that core dumps stay allowed where it has no luaposix to turn them off", function()
    local command = "ulimit -c unlimited 2>/dev/null || ulimit -c \"$(ulimit -H -c)\"; echo \"allowed $(ulimit -c)\"; "
      .. runner.example_after(HIDE_POSIX, "hmac.lua", { "--key-file", "key", "message" })
    local out, err, status = runner.run(dir, command)
    local allowed = out:match("^allowed (%w+)\n")
    local warning = allowed ~= "0" and "hmac.lua: core dumps stay allowed (ulimit -c): turning them off needs luaposix\n"
      or ""
    assert.are.same({ "allowed " .. allowed .. "\n" .. TAG .. "  message\n", warning, 0 }, { out, err, status })
  end)

  -- Waiting to open a FIFO key, or to read it: a signal ends the tool there.
  it("ends by a signal while it waits to open or read its key, and turns core dumps off first", function()
    if not POSIX then
      io.stderr:write("SKIPPED under ", runner.HOST_NAME, ": the signal rows, which need luaposix\n")
      return
    end
    runner.run(dir, "mkfifo fifo")
    local report = 'system { $ARGV[0] } @ARGV; print(($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8), "\\n")'
    local rows = {
      { "opening a FIFO key", "wait_for_partner" },
      { "reading a FIFO key", "pipe_read", writer = true },
    }
    for _, row in ipairs(rows) do
      local script = table.concat({
        "rm -f pid; ulimit -c unlimited 2>/dev/null || ulimit -c \"$(ulimit -H -c)\"",
        "perl -e " .. runner.quote(report) .. " sh -c " .. runner.quote("echo $$ > pid; exec env --default-signal "
          .. runner.example("hmac.lua", { "--key-file", "fifo", "message" })) .. " &",
        row.writer and "exec 3>fifo" or ":",
        "for i in $(seq 400); do [ -s pid ] && grep -q " .. row[2] .. " /proc/$(cat pid)/wchan && break; sleep 0.05; done",
        row.writer and "grep 'Max core file size' /proc/$(cat pid)/limits" or ":",
        "kill -INT $(cat pid)",
        "for i in $(seq 400); do kill -0 $(cat pid) 2>/dev/null || break; sleep 0.05; done",
        "kill -0 $(cat pid) 2>/dev/null && echo 'still waiting after the signal'",
        "exec 4<>fifo; exec 3>&- 4>&-; wait",
      }, "\n")
      local out, err = runner.run(dir, script)
      if row.writer then
        assert.is_truthy(out:find("^Max core file size +0 +0 "), out .. err)
        out = out:gsub("^[^\n]*\n", "")
      end
      assert.are.same({ "signal 2\n", "" }, { out, err }, row[1])
    end
  end)
end)
