-- examples/md5crypt.lua as a user runs it: files and pipes, keys from a file
-- or the environment, and output equal to md5.crypt of the whole text.
local runner = require "runner"
require "vqmd5"

local run, read, write, quote, listing = runner.run, runner.read, runner.write, runner.quote, runner.listing

-- The size of the pieces the tool reads and writes.
local PIECE = 1024 * 1024

local dir
before_each(function() dir = runner.scratch_dir() end)
after_each(function() runner.remove_dir(dir) end)

-- luaposix: in Debian 12, for Lua 5.1 to 5.3 and LuaJIT, not 5.4.
local POSIX = runner.has_posix()
-- The message names the Lua that cannot load it, and which Luas Debian builds it for.
local MISSING_POSIX = ("md5crypt.lua: needs luaposix, which %s here cannot load (Debian: apt-get install"
  .. " lua-posix, built for Lua 5.1 to 5.3 and LuaJIT, not 5.4)\n"):format((select(1, runner.run("/",
  runner.quote(runner.HOST) .. " -e 'io.write(rawget(_G, \"jit\") and jit.version or _VERSION)'"))))

if not POSIX then
  io.stderr:write("SKIPPED under ", runner.HOST_NAME, ": md5crypt.lua's file tests, which need luaposix\n")
  describe("examples/md5crypt.lua under " .. runner.HOST_NAME .. ", without luaposix", function()
    it("says in one line that it needs luaposix, and still gives its help", function()
      runner.write(dir .. "/key", "k\n")
      local out, err, status = run(dir, runner.example("md5crypt.lua", { "encrypt", "--key-file", "key", "-", "x" }))
      assert.are.same({ "", MISSING_POSIX, 1 }, { out, err, status })
      assert.are.equal("key\n", listing(dir))
      out, err, status = run(dir, runner.example("md5crypt.lua", { "--help" }))
      assert.are.equal(0, status, err)
      assert.is_truthy(out:find("^Usage: md5crypt%.lua encrypt|decrypt"))
    end)
  end)
  return
end

describe("examples/md5crypt.lua under " .. runner.HOST_NAME, function()
  local KEY = "correct horse battery staple"

  local function crypt(words, env)
    return run(dir, (env or "") .. runner.example("md5crypt.lua", words))
  end

  before_each(function()
    math.randomseed(5)
    write(dir .. "/plain.bin", runner.random_bytes(5000) .. "\0")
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

  it("needs key_input.lua beside it, says so in one line and writes nothing", function()
    run(dir, "cp " .. quote(runner.EXAMPLES .. "/md5crypt.lua") .. " alone.lua")
    local out, err, status = run(dir, ("LUA_CPATH=%s %s alone.lua encrypt --key-file key plain.bin secret"):format(
      quote(runner.CPATH .. ";;"), quote(runner.HOST)))
    assert.are.same({ "", 1 }, { out, status })
    assert.is_truthy(err:find("^md5crypt%.lua: cannot load key_input%.lua, which belongs beside it: [^\n]*\n$"), err)
    assert.are.equal("alone.lua\nkey\nplain.bin\n", listing(dir))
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

  -- What the tool can check: a seed length from 0 to 16 in the first byte,
  -- and that many bytes after it. A file that passes cannot be told from a
  -- ciphertext: it "decrypts" to other bytes.
  it("refuses a file that cannot be a ciphertext, saying what it checked, leaving nothing behind", function()
    local rows = {
      { "\200 not a ciphertext", "its first byte, 200, is above 16" },
      { "\17", "its first byte, 17, is above 16" },
      { "", "it is empty" },
      { "\16abc", "its first byte says a 16-byte seed follows, but only 3 bytes do" },
      { "\1", "its first byte says a 1-byte seed follows, but only 0 bytes do" },
    }
    for _, row in ipairs(rows) do
      write(dir .. "/bogus", row[1])
      local out, err, status = crypt { "decrypt", "--key-file", "key", "bogus", "back.bin" }
      assert.are.same({ "", "md5crypt.lua: bogus: not a ciphertext: " .. row[2] .. "\n", 1 }, { out, err, status })
      assert.are.equal("bogus\nkey\nplain.bin\n", listing(dir))
    end
    for _, text in ipairs { "\0binary", "\tindented text", "\nnotes after a blank line", "\16" .. ("n"):rep(20) } do
      write(dir .. "/bogus", text)
      local out, err, status = crypt { "decrypt", "--key-file", "key", "bogus", "back.bin" }
      assert.are.same({ "", "", 0 }, { out, err, status })
      local back = read(dir .. "/back.bin")
      assert.are.equal(#text - 1 - text:byte(), #back)
      assert.are_not.equal(text:sub(-#back), back)
      os.remove(dir .. "/back.bin")
    end
  end)

  -- What was wrong, and where to look, as md5sum.lua says it.
  it("says what was wrong with its command line, and to try --help", function()
    local rows = {
      { {}, "missing mode: give encrypt or decrypt" },
      { { "scramble", "plain.bin", "secret" }, "invalid mode 'scramble': give encrypt or decrypt first" },
      { { "--force", "encrypt", "plain.bin", "secret" }, "invalid mode '--force': give encrypt or decrypt first" },
      { { "encrypt", "--key", KEY, "plain.bin", "secret" }, "unrecognized option '--key'" },
      { { "encrypt" }, "missing IN and OUT" },
      { { "decrypt", "plain.bin" }, "missing OUT after 'plain.bin'" },
      { { "encrypt", "plain.bin", "secret", "more" }, "extra operand 'more'" },
      { { "encrypt", "plain.bin", "secret", "--key-file" }, "option '--key-file' requires an argument" },
    }
    for _, row in ipairs(rows) do
      local out, err, status = crypt(row[1], "VQMD5_KEY=k ")
      assert.are.same({ "", "md5crypt.lua: " .. row[2] .. "\nTry 'md5crypt.lua --help' for more information.\n", 2 },
        { out, err, status }, table.concat(row[1], " "))
      assert.are.equal("key\nplain.bin\n", listing(dir))
    end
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
    local noise = runner.random_bytes(4096)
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
    local plain = runner.random_bytes(1000):rep(math.floor(2 * PIECE / 1000) + 40)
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
      { { "decrypt", "--key-file", "key", "plain.bin", "adir/x" }, "plain.bin: not a ciphertext: its first byte, 17, is above 16" },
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

-- What is left at a path, without following a symbolic link: its type,
-- mode, size and, for a link, its target.
local function entry(path)
  local out = run(dir, "stat -c '%F %a %s %N' " .. quote(path) .. " 2>&1")
  return out
end

local ROOT = select(1, run("/", "id -u")) == "0\n"

-- A shell command that runs the tool's command with every signal at its
-- default (or the one named ignored, as nohup leaves it), writing its
-- process id to pid_file if given, and then prints how it ended, as its
-- parent sees it: "exit N" or "signal N" (which a shell shows alike, as a
-- status of N or 128 + N). No core file is written.
local function ending(command, pid_file, ignored)
  local report = 'system { $ARGV[0] } @ARGV; print(($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8), "\\n")'
  local start = "ulimit -c 0; " .. (pid_file and "echo $$ > " .. pid_file .. "; " or "")
  local signals = "--default-signal" .. (ignored and " --ignore-signal=" .. ignored or "")
  return "perl -e " .. quote(report) .. " sh -c " .. quote(start .. "exec env " .. signals .. " " .. command)
end

-- The tool (with key_input.lua, which it loads from beside it) and the
-- module where any user can read them, for the runs as the unprivileged
-- user nobody.
local function public_copy()
  local tools = runner.scratch_dir()
  run(tools, ("chmod 755 . && cp %s %s %s . && chmod 644 *"):format(quote(runner.CPATH:gsub("%?", "vqmd5")),
    quote(runner.EXAMPLES .. "/md5crypt.lua"), quote(runner.EXAMPLES .. "/key_input.lua")))
  return tools
end

-- The shell command that runs the tool with these words as the user nobody
-- (as root; as another user, as that user), from a copy any user can read,
-- and then removes the copy. A tool that waits on a FIFO fails its test
-- instead of hanging.
local function as_nobody(words)
  if not ROOT then return "timeout 60 env " .. runner.example("md5crypt.lua", words) end
  local tools = public_copy()
  return ("timeout 60 setpriv --reuid=65534 --regid=65534 --clear-groups env LUA_CPATH=%s %s %s %s; "
    .. "status=$?; rm -rf %s; (exit $status)"):format(quote(tools .. "/?.so;;"), quote(runner.HOST),
    quote(tools .. "/md5crypt.lua"), runner.shell_words(words), quote(tools))
end

describe("examples/md5crypt.lua under " .. runner.HOST_NAME .. ", around its output", function()
  local KEY = "k3y"
  local PLAIN = ("plain text\n"):rep(100)

  local function crypt(words, prefix)
    return run(dir, (prefix or "") .. runner.example("md5crypt.lua", words))
  end

  before_each(function()
    write(dir .. "/key", KEY .. "\n")
    write(dir .. "/plain", PLAIN)
    write(dir .. "/cipher", md5.crypt(PLAIN, KEY, "0123456789abcdef"))
  end)

  -- Each kind of entry that may already be at OUT.
  local socket = function()
    local sys_socket = require "posix.sys.socket"
    local fd = assert(sys_socket.socket(sys_socket.AF_UNIX, sys_socket.SOCK_STREAM, 0))
    assert(sys_socket.bind(fd, { family = sys_socket.AF_UNIX, path = dir .. "/out" }))
    require("posix.unistd").close(fd)
  end
  local KINDS = {
    { "a file", "printf precious > out" },
    { "a file of mode 000", "printf precious > out && chmod 000 out", as_nobody = true },
    { "a dangling symbolic link", "ln -s nowhere out" },
    { "a symbolic link loop", "ln -s out out" },
    { "a symbolic link to a file", "printf precious > target && ln -s target out" },
    { "a FIFO", "mkfifo out" },
    { "a socket", socket },
    { "a symbolic link to /dev/null", "ln -s /dev/null out" },
    { "a device node", "mknod out c 1 3", root = true },
    { "a directory", "mkdir out" },
  }

  local function make(kind)
    if type(kind[2]) == "function" then kind[2]() else assert.are.equal(0, select(3, run(dir, kind[2]))) end
  end

  it("leaves an existing entry of every kind alone without --force, whether or not it can read it", function()
    for _, kind in ipairs(KINDS) do
      for _, mode in ipairs { "encrypt", "decrypt" } do
        if not (kind.root and not ROOT) then
          run(dir, "rm -rf out target")
          make(kind)
          local before, names = entry("out"), listing(dir)
          local input = mode == "encrypt" and "plain" or "cipher"
          local out, err, status
          if kind.as_nobody and ROOT then
            run(dir, "chmod 777 . && chmod 644 key plain cipher")
            out, err, status = run(dir, as_nobody { mode, "--key-file", "key", input, "out" })
          else
            -- A tool that waits on the FIFO fails the row instead of hanging.
            out, err, status = crypt({ mode, "--key-file", "key", input, "out" }, "timeout 60 env ")
          end
          local what = kind[1] .. ", " .. mode
          assert.are.same({ "", "md5crypt.lua: out: exists; pass --force to replace it\n", 1 }, { out, err, status }, what)
          assert.are.equal(before, entry("out"), what)
          assert.are.equal(names, listing(dir), what)
          if kind[1]:find("file") then
            run(dir, "chmod 644 out target 2>/dev/null")
            assert.are.equal("precious", read(dir .. "/" .. (kind[1]:find("link") and "target" or "out")), what)
          end
        end
      end
    end
  end)

  -- With --force: replaced by the new file, written into (through a link),
  -- or refused. A block device of a number reserved for local use is
  -- never one the system has.
  local FORCED = {
    { "a file", "printf precious > out", replaced = true },
    { "a symbolic link to a file", "printf 'precious and longer' > target && ln -s target out", through = true },
    { "a dangling symbolic link", "ln -s nowhere out", replaced = true },
    { "a symbolic link loop", "ln -s out out", replaced = true },
    { "a socket", socket, replaced = true },
    { "a FIFO", "mkfifo out", reader = "timeout 20 cat out > got & " },
    { "a symbolic link to a FIFO", "mkfifo target && ln -s target out", reader = "timeout 20 cat target > got & " },
    { "a symbolic link to /dev/full", "ln -s /dev/full out", error = "out: No space left on device" },
    { "a symbolic link to /proc/self/fd/1", "ln -s /proc/self/fd/1 out", to_stdout = true },
    { "a symbolic link to /proc/self/fd/1, standard output a file", "ln -s /proc/self/fd/1 out",
      to_file = " > got" },
    { "a symbolic link to a directory", "mkdir target && ln -s target out", error = "out: Is a directory" },
    { "a symbolic link to a socket", function()
      socket()
      run(dir, "mv out target && ln -s target out")
    end, error = "out: No such device or address" },
    { "a device node", "mknod out c 1 7", root = true, error = "out: No space left on device" },
    { "a block device node", "mknod out b 240 0", root = true, error = "out: No such device or address" },
    { "a directory", "mkdir out", error = "out: Is a directory" },
  }

  it("with --force replaces a file or a socket, writes through a link and into a FIFO or device, refuses a directory", function()
    for _, kind in ipairs(FORCED) do
      if not (kind.root and not ROOT) then
        run(dir, "rm -rf out target got")
        make(kind)
        local before, before_target = entry("out"), entry("target")
        local command = (kind.reader or "") .. runner.example("md5crypt.lua",
          { "encrypt", "--force", "--key-file", "key", "plain", "out" }) .. (kind.to_file or "")
          .. (kind.reader and "; wait" or "")
        local out, err, status = run(dir, command)
        local what = kind[1]
        assert.are.equal(".", (listing(dir):gsub("[^\n]*\n", function(name)
          return name:find("md5crypt") and name or ""
        end)) .. ".", what)
        if kind.error then
          assert.are.same({ "md5crypt.lua: " .. kind.error .. "\n", 1 }, { err, status }, what)
          assert.are.equal(before, entry("out"), what)
          assert.are.equal(before_target, entry("target"), what)
        else
          assert.are.same({ "", 0 }, { err, status }, what)
          local result
          if kind.replaced then
            assert.are.equal("regular file 644", entry("out"):match("^(%D+ %d+)"), what)
            result = read(dir .. "/out")
          else
            -- The link (or FIFO) stays as it was; what it points to took the output.
            assert.are.equal(before, entry("out"), what)
            result = kind.to_stdout and out or read(dir .. (kind.through and "/target" or "/got"))
          end
          assert.are.equal(PLAIN, md5.decrypt(result, KEY), what)
        end
      end
    end
  end)

  it("writes through /dev/stdout into the file standard output is, and creates nothing in /dev", function()
    local _, err, status = run(dir, runner.example("md5crypt.lua",
      { "decrypt", "--force", "--key-file", "key", "cipher", "/dev/stdout" }) .. " > got")
    assert.are.same({ "", 0 }, { err, status })
    assert.are.equal(PLAIN, read(dir .. "/got"))
    assert.are.equal("symbolic link", (select(1, run(dir, "stat -c %F /dev/stdout"))):sub(1, -2))
    local name = "/dev/vqmd5-test-" .. select(1, run(dir, "echo $$")):sub(1, -2)
    for _, force in ipairs { {}, { "--force" } } do
      local words = { "encrypt", "--key-file", "key", "plain", name }
      if force[1] then table.insert(words, 2, force[1]) end
      local out
      out, err, status = run(dir, runner.example("md5crypt.lua", words))
      local left = select(1, run(dir, "ls -a /dev | grep vqmd5-test; rm -f " .. quote(name)))
      assert.are.same({ "", "md5crypt.lua: " .. name .. ": in /dev, where nothing is created or replaced\n", 1 },
        { out, err, status })
      assert.are.equal("", left)
    end
  end)

  it("refuses an output that is its input file, before reading it", function()
    run(dir, "ln plain hard && ln -s plain link")
    local rows = {
      { "- >> plain", { "encrypt", "--key-file", "key", "plain", "-" }, " >> plain", "plain" },
      { "- - < plain >> plain", { "encrypt", "--key-file", "key", "-", "-" }, " < plain >> plain", "standard input" },
      { "a hard link", { "encrypt", "--force", "--key-file", "key", "plain", "hard" }, "", "plain" },
      { "the file itself", { "encrypt", "--force", "--key-file", "key", "plain", "plain" }, "", "plain" },
      { "a symbolic link", { "decrypt", "--force", "--key-file", "key", "plain", "link" }, "", "plain" },
      { "/dev/stdout", { "decrypt", "--force", "--key-file", "key", "plain", "/dev/stdout" }, " >> plain", "plain" },
    }
    for _, row in ipairs(rows) do
      local out, err, status = run(dir, "timeout 60 env " .. runner.example("md5crypt.lua", row[2]) .. row[3])
      assert.are.same({ "", "md5crypt.lua: " .. row[4] .. ": input file is output file\n", 1 }, { out, err, status },
        row[1])
      assert.are.equal(PLAIN, read(dir .. "/plain"), row[1])
      assert.are.equal("cipher\nhard\nkey\nlink\nplain\n", listing(dir), row[1])
    end
  end)

  it("takes -- before its files, and names of any length the file system takes", function()
    run(dir, "mkdir sub && cp plain sub/-p")
    local longest = tonumber((select(1, run(dir, "getconf NAME_MAX ."))))
    local rows = {
      { { "encrypt", "--key-file", "key", "--", "sub/-p", "sub/-o" }, "sub/-o" },
      { { "encrypt", "--", "sub/-p", "sub/--force" }, "sub/--force", "VQMD5_KEY=k3y " },
      { { "encrypt", "--key-file", "key", "plain", "sub/" .. ("n"):rep(240) }, "sub/" .. ("n"):rep(240) },
      { { "encrypt", "--key-file", "key", "plain", "sub/" .. ("l"):rep(longest) }, "sub/" .. ("l"):rep(longest) },
    }
    for _, row in ipairs(rows) do
      local out, err, status = run(dir, (row[3] or "") .. runner.example("md5crypt.lua", row[1]))
      assert.are.same({ "", "", 0 }, { out, err, status }, row[2])
      assert.are.equal(PLAIN, md5.decrypt(read(dir .. "/" .. row[2]), KEY), row[2])
      os.remove(dir .. "/" .. row[2])
      assert.are.equal("-p\n", listing(dir .. "/sub"), row[2])
    end
    -- A name longer than that is refused as the file system refuses it.
    local name = ("x"):rep(longest + 1)
    local out, err, status = run(dir, runner.example("md5crypt.lua", { "encrypt", "--key-file", "key", "plain", name }))
    assert.are.same({ "", "md5crypt.lua: " .. name .. ": File name too long\n", 1 }, { out, err, status })
  end)

  it("creates an encrypted file with mode 0666 and a decrypted one with 0600, narrowed by the umask", function()
    for _, row in ipairs { { "022", "644", "600" }, { "002", "664", "600" }, { "077", "600", "600" },
                           { "027", "640", "600" }, { "266", "400", "400" } } do
      for i, mode in ipairs { "encrypt", "decrypt" } do
        local _, err, status = run(dir, "umask " .. row[1] .. "; " .. runner.example("md5crypt.lua",
          { mode, "--key-file", "key", mode == "encrypt" and "plain" or "cipher", "out" }))
        assert.are.equal(0, status, err)
        assert.are.equal(row[1 + i], (entry("out"):match("^%D+ (%d+)")), mode .. " under umask " .. row[1])
        os.remove(dir .. "/out")
      end
    end
  end)

  it("continues a write that the system took only in part", function()
    -- Each write takes at most 1000 bytes, as a pipe or a signal may leave it.
    local SHORT = [[
      local unistd = require "posix.unistd"
      local write = unistd.write
      unistd.write = function(fd, data) return write(fd, data:sub(1, 1000)) end]]
    local plain = ("0123456789abcdef"):rep(4000) .. "tail"
    write(dir .. "/plain", plain)
    local _, err, status = run(dir, runner.example_after(SHORT, "md5crypt.lua",
      { "encrypt", "--key-file", "key", "plain", "out" }))
    assert.are.equal(0, status, err)
    assert.are.equal(plain, md5.decrypt(read(dir .. "/out"), KEY))
  end)

  -- A terminal: script(1) gives the run one, and OUT is a link to it.
  it("with --force writes into a terminal", function()
    local inner = "ln -s \"$(tty)\" out && " .. runner.example("md5crypt.lua",
      { "encrypt", "--force", "--key-file", "key", "plain", "out" }) .. "; echo \" status $?\""
    local out = run(dir, "script -qec " .. quote(inner) .. " /dev/null < /dev/null")
    assert.is_truthy(out:find(" status 0\r?\n$"), out)
    -- 1 + 16 bytes of header and the text, with the terminal's line endings.
    assert.is_true(#out >= 17 + #PLAIN + #" status 0\n", out)
    local target = select(1, run(dir, "readlink out"))
    assert.is_truthy(target:find("^/dev/pts/%d+\n$"), target)
  end)

  -- A process without a controlling terminal (setsid) writing into a
  -- terminal that is no session's (a new pseudo-terminal): opening it must
  -- not make it the process's controlling terminal. The tool waits on a
  -- FIFO once the terminal is open, so that its terminal (field 7 of
  -- /proc/PID/stat) can be read.
  it("writes into a terminal without taking it as its controlling terminal", function()
    local stdlib, fcntl, unistd = require "posix.stdlib", require "posix.fcntl", require "posix.unistd"
    local master = assert(stdlib.openpt(fcntl.O_RDWR + fcntl.O_NOCTTY))
    assert(stdlib.grantpt(master) and stdlib.unlockpt(master))
    run(dir, "mkfifo in && ln -s " .. quote(assert(stdlib.ptsname(master))) .. " out")
    local script = table.concat({
      "setsid sh -c 'echo $$ > pid; exec env " .. runner.example("md5crypt.lua",
        { "encrypt", "--force", "--key-file", "key", "in", "out" }):gsub("'", "'\\''") .. "' &",
      "exec 3>in",
      "for i in $(seq 400); do [ -s pid ] && ls -l /proc/$(cat pid)/fd 2>/dev/null | grep -q /dev/pts/ && break; sleep 0.05; done",
      "echo \"terminal $(sed 's/.*) //' /proc/$(cat pid)/stat | cut -d' ' -f5)\"",
      "exec 3>&-; wait; echo \"status $?\"",
    }, "\n")
    local out, err = run(dir, script)
    assert.are.equal("terminal 0\nstatus 0\n", out, err)
    -- Linux never gives a terminal opened for writing only to the process
    -- as its controlling terminal, O_NOCTTY or not; other systems may, so
    -- the flag is looked at where the tool opens OUT.
    local LOOK = [[
      local fcntl = require "posix.fcntl"
      local open = fcntl.open
      fcntl.open = function(name, flags, ...)
        if name == "out" and math.floor(flags / fcntl.O_NOCTTY) % 2 == 0 then io.stderr:write("no O_NOCTTY\n") end
        return open(name, flags, ...)
      end]]
    local _, status
    _, err, status = run(dir, runner.example_after(LOOK, "md5crypt.lua",
      { "encrypt", "--force", "--key-file", "key", "plain", "out" }))
    unistd.close(master)
    assert.are.same({ "", 0 }, { err, status })
  end)

  -- An interrupted run, the temporary file beside an output in another
  -- folder: the tool waits on a FIFO that is held open and never written.
  -- It ends by the signal itself, as its parent sees.
  it("removes its temporary file when interrupted, and keeps a file being decrypted to its owner", function()
    local rows = {
      { "INT", 2, "decrypt", "600" }, { "TERM", 15, "decrypt", "600" }, { "HUP", 1, "decrypt", "600" },
      { "QUIT", 3, "decrypt", "600" }, { "INT", 2, "encrypt", "644" }, { "TERM", 15, "encrypt", "644" },
      { "USR1", 10, "encrypt", "644" }, { "ALRM", 14, "encrypt", "644" },
    }
    run(dir, "mkdir sub && mkfifo in")
    for _, row in ipairs(rows) do
      local script = table.concat({
        "umask 022",
        ending(runner.example("md5crypt.lua", { row[3], "--key-file", "key", "in", "sub/out" }), "pid") .. " &",
        "exec 3>in",
        "for i in $(seq 400); do set -- sub/.out.md5crypt-*; [ -e \"$1\" ] && [ -s pid ] && break; sleep 0.05; done",
        "stat -c %a \"$1\"; kill -" .. row[1] .. " $(cat pid); wait; rm pid",
      }, "\n")
      local out, err = run(dir, script)
      assert.are.equal(row[4] .. "\nsignal " .. row[2] .. "\n", out, row[1] .. " " .. row[3] .. ": " .. err)
      assert.are.equal("", listing(dir .. "/sub"), row[1])
      assert.are.equal("cipher\nin\nkey\nplain\nsub\n", listing(dir), row[1])
    end
    -- A file larger than the shell's limit (ulimit -f, in KiB): the write
    -- past it raises XFSZ.
    write(dir .. "/large", ("x"):rep(100000))
    local out, err = run(dir, "ulimit -f 8; " .. ending(runner.example("md5crypt.lua",
      { "encrypt", "--key-file", "key", "large", "sub/out" })))
    assert.are.same({ "signal 25\n", "" }, { out, err }, "XFSZ")
    assert.are.equal("", listing(dir .. "/sub"), "XFSZ")
    os.remove(dir .. "/large")
    -- A signal that comes the moment the temporary file is created, before
    -- the tool has gone on by one step: the handler already knows the file.
    -- Each signal whose default action ends a process and that a process
    -- can catch, numbered as bash numbers it.
    local AT_CREATION = [[
      local fcntl, signal, unistd = require "posix.fcntl", require "posix.signal", require "posix.unistd"
      local open = fcntl.open
      fcntl.open = function(name, ...)
        local fd, message, code = open(name, ...)
        if name:find("md5crypt-", 1, true) then signal.kill(unistd.getpid(), %d) end
        return fd, message, code
      end]]
    local TERMINATING = { "HUP", "INT", "QUIT", "ILL", "TRAP", "ABRT", "BUS", "FPE", "USR1", "SEGV", "USR2",
                          "PIPE", "ALRM", "TERM", "STKFLT", "XCPU", "XFSZ", "VTALRM", "PROF", "IO", "PWR", "SYS",
                          "RTMIN", "RTMIN+1", "RTMAX-1", "RTMAX" }
    local numbers = select(1, run(dir, "bash -c " .. quote("kill -l " .. table.concat(TERMINATING, " "))))
    local rows = {}
    for number in numbers:gmatch("%d+") do rows[#rows + 1] = { TERMINATING[#rows + 1], tonumber(number) } end
    assert.are.equal(#TERMINATING, #rows)
    for _, row in ipairs(rows) do
      local out, err = run(dir, ending(runner.example_after(AT_CREATION:format(row[2]), "md5crypt.lua",
        { "encrypt", "--key-file", "key", "plain", "sub/out" })))
      assert.are.same({ "signal " .. row[2] .. "\n", "" }, { out, err }, row[1] .. " at creation")
      assert.are.equal("", listing(dir .. "/sub"), row[1] .. " at creation")
    end
    -- A real fault (LuaJIT's FFI writing through a null pointer) still ends
    -- the run by its signal, not in returning to the faulting instruction
    -- for ever.
    if jit then
      local FAULT = "require('posix.unistd').write = function() require('ffi').cast('int *', 0)[0] = 1 end"
      local out, err = run(dir, ending("timeout -s KILL 60 env " .. runner.example_after(FAULT, "md5crypt.lua",
        { "encrypt", "--key-file", "key", "plain", "sub/out" })))
      assert.are.same({ "signal 11\n", "" }, { out, err }, "a fault")
      run(dir, "rm sub/.out.md5crypt-*")
    end
    -- A signal ignored from the start (nohup) stays ignored: the run completes.
    for _, name in ipairs { "HUP", "TERM", "QUIT" } do
      local script = table.concat({
        ending(runner.example("md5crypt.lua", { "encrypt", "--key-file", "key", "in", "sub/out" }), "pid", name) .. " &",
        "exec 3>in",
        "for i in $(seq 400); do set -- sub/.out.md5crypt-*; [ -e \"$1\" ] && [ -s pid ] && break; sleep 0.05; done",
        "kill -" .. name .. " $(cat pid); printf abc >&3; exec 3>&-; wait; rm pid",
      }, "\n")
      local out, err = run(dir, script)
      assert.are.equal("exit 0\n", out, name .. " ignored: " .. err)
      assert.are.equal("abc", md5.decrypt(read(dir .. "/sub/out"), KEY))
      assert.are.equal("out\n", listing(dir .. "/sub"))
      os.remove(dir .. "/sub/out")
    end
    -- Complete runs: a decrypted file stays its owner's.
    for _, row in ipairs { { "decrypt", "cipher", "600" }, { "encrypt", "plain", "644" } } do
      assert.are.equal(0, select(3, run(dir, "umask 022; " .. runner.example("md5crypt.lua",
        { row[1], "--key-file", "key", row[2], "sub/out" }))))
      assert.are.equal(row[3], (entry("sub/out"):match("^%D+ (%d+)")), row[1])
      assert.are.equal("out\n", listing(dir .. "/sub"))
      os.remove(dir .. "/sub/out")
    end
  end)

  it("leaves no temporary file after any error, and reads a key file only as far as a key goes", function()
    local BOOM = "package.preload.vqmd5 = function() return { crypt = function() error('boom') end } end"
    write(dir .. "/short", "\16abc")
    write(dir .. "/empty", "")
    write(dir .. "/long_key", ("k"):rep(257))
    write(dir .. "/crlf_key", KEY .. "\r\n")
    run(dir, "mkdir folder")
    local rows = {
      { { "decrypt", "--key-file", "key", "short", "out" }, "short: not a ciphertext: its first byte says a 16-byte seed follows, but only 3 bytes do" },
      { { "decrypt", "--key-file", "key", "empty", "out" }, "empty: not a ciphertext: it is empty" },
      { { "encrypt", "--key-file", "long_key", "plain", "out" }, "the key is longer than 256 bytes" },
      { { "encrypt", "--key-file", "/dev/zero", "plain", "out" }, "the key is longer than 256 bytes" },
      { { "encrypt", "--key-file", "key", "folder", "out" }, "folder: Is a directory" },
      { { "encrypt", "--key-file", "key", "plain", "out" }, "boom", BOOM },
    }
    for _, row in ipairs(rows) do
      local command = row[3] and runner.example_after(row[3], "md5crypt.lua", row[1])
        or runner.example("md5crypt.lua", row[1])
      local out, err, status = run(dir, command)
      local what = table.concat(row[1], " ")
      assert.are.equal(1, status, what)
      assert.are.equal("", out, what)
      assert.is_truthy(err:find("^md5crypt%.lua: [^\n]*" .. row[2]:gsub("%p", "%%%0") .. "\n$"), what .. ": " .. err)
      assert.are.equal("cipher\ncrlf_key\nempty\nfolder\nkey\nlong_key\nplain\nshort\n", listing(dir), what)
    end
    -- A key file ending in CRLF: the key without it.
    assert.are.equal(0, select(3, crypt { "decrypt", "--key-file", "crlf_key", "cipher", "out" }))
    assert.are.equal(PLAIN, read(dir .. "/out"))
    -- The longest key, with either line ending or none.
    local longest = ("\255"):rep(255) .. "k"
    for _, ending in ipairs { "", "\n", "\r\n" } do
      write(dir .. "/long_key", longest .. ending)
      local _, err, status = crypt { "encrypt", "--force", "--key-file", "long_key", "plain", "out" }
      assert.are.equal(0, status, err)
      assert.are.equal(PLAIN, md5.decrypt(read(dir .. "/out"), longest), #ending .. "-byte line ending")
    end
  end)

  it("never writes through a symbolic link planted at its temporary file's name", function()
    -- /dev/urandom replaced by bytes "a", "b", ... so that the name is known.
    local FAKE = [[
      local real_open, calls = io.open, 0
      io.open = function(name, mode)
        if name ~= "/dev/urandom" then return real_open(name, mode) end
        calls = calls + 1
        return { read = function(_, n) return string.char(96 + calls):rep(n) end, close = function() end }
      end]]
    run(dir, "printf victim > victim && ln -s victim .out.md5crypt-61616161 && ln -s nowhere .out.md5crypt-62626262")
    local _, err, status = run(dir, runner.example_after(FAKE, "md5crypt.lua",
      { "encrypt", "--key-file", "key", "plain", "out" }))
    assert.are.equal(0, status, err)
    assert.are.equal("victim", read(dir .. "/victim"))
    assert.are.equal("lrwxrwxrwx", select(1, run(dir, "stat -c %A .out.md5crypt-61616161")):sub(1, 10))
    assert.are.equal("nowhere", select(1, run(dir, "readlink .out.md5crypt-62626262")):sub(1, -2))
    assert.are.equal(PLAIN, md5.decrypt(read(dir .. "/out"), KEY))
    -- The third name was free; the seed is the fourth read.
    assert.are.equal(("d"):rep(16), read(dir .. "/out"):sub(2, 17))
  end)

  it("prints its help, and says in one line that it needs luaposix when that is missing", function()
    local out, err, status = crypt { "--help" }
    assert.are.equal(0, status, err)
    assert.is_truthy(out:find("^Usage: md5crypt%.lua encrypt|decrypt %[%-%-key%-file FILE%] %[%-%-force%] IN OUT\n"))
    assert.is_truthy(out:find("luaposix", 1, true))
    -- What it cannot check, and how --key-file - reads, as hmac.lua's help says too.
    assert.is_truthy(out:find("A file whose first byte is 0 to 16", 1, true), out)
    assert.is_truthy(out:find("FILE - is standard input", 1, true), out)
    assert.is_truthy(out:find("typed without being shown%s+and ends at Enter,%s+or%s+at one Ctrl%-D"), out)
    local hide = "package.preload['posix.fcntl'] = function() error('not installed') end"
    out, err, status = run(dir, runner.example_after(hide, "md5crypt.lua", { "encrypt", "--key-file", "key", "plain", "out" }))
    assert.are.same({ "", MISSING_POSIX, 1 }, { out, err, status })
    assert.are.equal("cipher\nkey\nplain\n", listing(dir))
  end)
end)

-- Lua run before the tool: the code given stands in for what happens to
-- the run just before its second write to OUT, once the first piece is out.
local AT_SECOND_WRITE = [[
  local unistd, signal = require "posix.unistd", require "posix.signal"
  local write, writes = unistd.write, 0
  unistd.write = function(fd, data)
    writes = writes + 1
    if writes == 2 then %s end
    return write(fd, data)
  end]]

local function kill_self(number)
  return AT_SECOND_WRITE:format(("signal.kill(unistd.getpid(), %d)"):format(number))
end

-- The second piece of IN cannot be read, as from a failing disk.
local READ_ERROR = ([[
  local methods = getmetatable(io.stdin).__index
  local read, pieces = methods.read, 0
  methods.read = function(file, n)
    if n == %d then
      pieces = pieces + 1
      if pieces == 2 then return nil, "Input/output error", 5 end
    end
    return read(file, n)
  end]]):format(PIECE)

describe("examples/md5crypt.lua under " .. runner.HOST_NAME .. ", with OUT a link to a file, its own descriptor or its key", function()
  local KEY = "k3y"
  local PLAIN = ("plain text\n"):rep(100)
  -- Both larger than one piece, so that a run cut short has written some.
  local OLD = ("the only copy of this file\n"):rep(48000)
  local BIG = ("0123456789abcdef"):rep(PIECE / 16) .. ("tail\n"):rep(1000)

  local function crypt(words, prefix)
    return run(dir, (prefix or "") .. runner.example("md5crypt.lua", words))
  end

  -- The target in a folder of its own, so that where the temporary file goes shows.
  local function reset()
    run(dir, "rm -rf store link chain && mkdir store")
    write(dir .. "/store/precious", OLD)
    assert.are.equal(0, select(3, run(dir, "chmod 644 store/precious && ln -s store/precious link")))
  end

  before_each(function()
    write(dir .. "/key", KEY .. "\n")
    write(dir .. "/big", BIG)
    write(dir .. "/cipher", md5.crypt(PLAIN, KEY, "0123456789abcdef"))
    write(dir .. "/notcipher", "\200 plain text")
    write(dir .. "/empty", "")
    run(dir, "mkdir adir")
    reset()
  end)

  local NAMES = "adir\nbig\ncipher\nempty\nkey\nlink\nnotcipher\nstore\n"

  -- Every way a run can fail or be refused: the file is as it was after each.
  local FAILURES = {
    { "a file size limit", { "encrypt", "big" }, "signal 25", prefix = "ulimit -f 1024; " },
    { "a full disk", { "encrypt", "big" }, "exit 1", "link: No space left on device",
      hook = AT_SECOND_WRITE:format('return nil, "No space left on device", 28') },
    { "a read error", { "encrypt", "big" }, "exit 1", "big: Input/output error", hook = READ_ERROR },
    { "SIGKILL", { "encrypt", "big" }, "signal 9", hook = kill_self(9), killed = true },
    { "Ctrl-C", { "encrypt", "big" }, "signal 2", hook = kill_self(2) },
    { "not a ciphertext", { "decrypt", "notcipher" }, "exit 1",
      "notcipher: not a ciphertext: its first byte, 200, is above 16" },
    { "an empty IN", { "decrypt", "empty" }, "exit 1", "empty: not a ciphertext: it is empty" },
    { "a directory as IN", { "encrypt", "adir" }, "exit 1", "adir: Is a directory" },
    { "the file replaced after it was looked at", { "encrypt", "big" }, "exit 1", "link: changed while it was opened",
      hook = "SWAP" },
  }

  it("leaves the file it points to wholly as it was after any failure, signal or refusal", function()
    -- A copy takes the file's place as the tool goes to its folder.
    local store = quote(dir .. "/store")
    local SWAP = ([[
      local unistd = require "posix.unistd"
      local chdir = unistd.chdir
      unistd.chdir = function(folder)
        os.execute(%q)
        return chdir(folder)
      end]]):format(("cp -p %s/precious %s/copy && mv %s/copy %s/precious"):format(store, store, store, store))
    for _, row in ipairs(FAILURES) do
      reset()
      local words = { row[2][1], "--force", "--key-file", "key", row[2][2], "link" }
      local hook = row.hook == "SWAP" and SWAP or row.hook
      local tool = hook and runner.example_after(hook, "md5crypt.lua", words)
        or runner.example("md5crypt.lua", words)
      local out, err = run(dir, (row.prefix or "") .. ending(tool))
      local what = row[1]
      assert.is_true(read(dir .. "/store/precious") == OLD, what .. ": the file was changed")
      assert.are.same({ row[3] .. "\n", row[4] and "md5crypt.lua: " .. row[4] .. "\n" or "" }, { out, err }, what)
      assert.are.equal("regular file 644 " .. #OLD, entry("store/precious"):match("^(%D+ %d+ %d+)"), what)
      assert.are.equal("symbolic link 777 14 'link' -> 'store/precious'\n", entry("link"), what)
      assert.are.equal(NAMES, listing(dir), what)
      -- Only a killed run leaves its temporary file, beside the file.
      local left = listing(dir .. "/store")
      if row.killed then
        local others, temporaries = left:gsub("%.precious%.md5crypt%-%x+\n", "")
        assert.are.same({ "precious\n", 1 }, { others, temporaries }, what .. ": " .. left)
      else
        assert.are.equal("precious\n", left, what)
      end
    end
  end)

  -- Complete runs: the link stays, and the file it points to (through any
  -- chain of links) is replaced by a new one, whose mode is that of a new file.
  local REPLACED = {
    { "encrypting", { "encrypt", "big", "link" }, BIG, "644" },
    { "through a chain of links", { "encrypt", "big", "chain" }, BIG, "644", setup = "ln -s link chain" },
    { "from the file itself, piped", { "encrypt", "-", "link" }, OLD, "644", prefix = "cat store/precious | " },
    { "decrypting a file only its owner reads", { "decrypt", "cipher", "link" }, PLAIN, "600",
      setup = "chmod 600 cipher" },
  }

  it("writes a new file beside the file a link points to, and renames it over that file", function()
    for _, row in ipairs(REPLACED) do
      reset()
      run(dir, "chmod 644 cipher")
      if row.setup then run(dir, row.setup) end
      local words = { row[2][1], "--force", "--key-file", "key", row[2][2], row[2][3] }
      local out, err, status = crypt(words, "umask 022; " .. (row.prefix or ""))
      local what = row[1]
      assert.are.same({ "", "", 0 }, { out, err, status }, what)
      local result = read(dir .. "/store/precious")
      assert.is_true((row[2][1] == "encrypt" and md5.decrypt(result, KEY) or result) == row[3], what)
      assert.are.equal("regular file " .. row[4], entry("store/precious"):match("^(%D+ %d+)"), what)
      assert.are.equal("symbolic link 777 14 'link' -> 'store/precious'\n", entry("link"), what)
      assert.are.equal("precious\n", listing(dir .. "/store"), what)
    end
  end)

  it("gives a decrypted file its owner alone, however OUT is replaced", function()
    write(dir .. "/existing", "readable by all")
    local rows = {
      { "a new file", "new" },
      { "--force on a file", "existing" },
      { "--force through a link", "link" },
    }
    for _, row in ipairs(rows) do
      run(dir, "chmod 644 existing store/precious")
      local _, err, status = crypt({ "decrypt", "--force", "--key-file", "key", "cipher", row[2] }, "umask 022; ")
      assert.are.equal(0, status, row[1] .. ": " .. err)
      local written = row[2] == "link" and "store/precious" or row[2]
      assert.are.equal("regular file 600", entry(written):match("^(%D+ %d+)"), row[1])
      assert.are.equal(PLAIN, read(dir .. "/" .. written), row[1])
    end
  end)

  -- The folder of the file a link points to must take the temporary file:
  -- here a folder its user cannot write in, the file itself writable.
  it("refuses, naming the folder, where the file a link points to cannot get a temporary file beside it", function()
    run(dir, "chmod 777 . && chmod 644 key big && chmod 666 store/precious && chmod 755 store")
    if not ROOT then run(dir, "chmod 555 store") end
    local folder = select(1, run(dir, "cd store && pwd -P")):sub(1, -2)
    local out, err, status = run(dir, as_nobody { "encrypt", "--force", "--key-file", "key", "big", "link" })
    assert.are.same({ "", "md5crypt.lua: link: cannot create a temporary file in " .. folder
      .. ": Permission denied\n", 1 }, { out, err, status })
    run(dir, "chmod 755 store")
    assert.is_true(read(dir .. "/store/precious") == OLD, "the file was changed")
    assert.are.equal("precious\n", listing(dir .. "/store"))
    assert.are.equal(NAMES, listing(dir))
  end)

  -- OUT naming one of the tool's own descriptors is written through it, as
  -- - is: nothing reopened or emptied, an append stays one.
  local DESCRIPTORS = {
    { "/dev/stdout appended to a log", "/dev/stdout", " >> log" },
    { "/dev/stdout without --force", "/dev/stdout", " >> log", force = false },
    { "/dev/fd/3 appended to a log", "/dev/fd/3", " 3>> log" },
    { "/proc/self/fd/1 appended to a log", "/proc/self/fd/1", " >> log" },
    { "/proc/thread-self/fd/1 appended to a log", "/proc/thread-self/fd/1", " >> log" },
    { "/dev/stderr appended to a log", "/dev/stderr", " 2>> log" },
    { "a link to /dev/stdout", "out", " >> log", setup = "ln -s /dev/stdout out" },
    { "a chain of links to /dev/fd/1", "out", " >> log", setup = "ln -s /dev/fd/1 fd1 && ln -s fd1 out" },
    { "/dev/stdout between two lines", "/dev/stdout", "; echo trailer; } > log", before = "{ echo header; ",
      expected = "header\n" .. PLAIN .. "trailer\n" },
  }

  it("writes to its own descriptors as to -, appending where they append", function()
    for _, row in ipairs(DESCRIPTORS) do
      run(dir, "rm -f out fd1")
      if row.setup then run(dir, row.setup) end
      write(dir .. "/log", "an earlier line\n")
      local words = { "decrypt", "--key-file", "key", "cipher", row[2] }
      if row.force ~= false then table.insert(words, 2, "--force") end
      local out, err, status = run(dir, (row.before or "") .. runner.example("md5crypt.lua", words) .. row[3])
      local what = row[1]
      assert.are.equal(row.expected or "an earlier line\n" .. PLAIN, read(dir .. "/log"), what)
      assert.are.same({ "", "", 0 }, { out, err, status }, what)
    end
    -- A descriptor that is not open is not one to write to.
    local out, err, status = run(dir, runner.example("md5crypt.lua",
      { "decrypt", "--force", "--key-file", "key", "cipher", "/dev/fd/7" }) .. " 7>&-")
    assert.are.same({ "", "md5crypt.lua: /dev/fd/7: Bad file descriptor\n", 1 }, { out, err, status })
  end)

  -- OUT that is the key file, however it is named, is refused before
  -- anything is read: the ciphertext would overwrite its own key.
  local KEY_AS_OUT = {
    { "the key file", "key", "" },
    { "a symbolic link to it", "keylink", "" },
    { "a hard link to it", "keyhard", "" },
    { "/dev/stdout appended to it", "/dev/stdout", " >> key" },
    { "- appended to it", "-", " >> key" },
    { "the key file, IN a FIFO that no one writes", "key", "", input = "fifo" },
  }

  it("refuses the key file as OUT, before reading anything", function()
    run(dir, "ln -s key keylink && ln key keyhard && mkfifo fifo")
    local names = listing(dir)
    for _, row in ipairs(KEY_AS_OUT) do
      write(dir .. "/key", KEY .. "\n")
      local out, err, status = run(dir, "timeout 60 env " .. runner.example("md5crypt.lua",
        { "encrypt", "--force", "--key-file", "key", row.input or "big", row[2] }) .. row[3])
      local what = row[1]
      assert.are.equal(KEY .. "\n", read(dir .. "/key"), what)
      assert.are.same({ "", "md5crypt.lua: key: key file is output file\n", 1 }, { out, err, status }, what)
      assert.are.equal(names, listing(dir), what)
    end
  end)

  -- OUT's folder is held, not named again: renamed during the run, it still
  -- gets the new file, or loses the temporary one; a message names OUT.
  it("holds OUT's folder through the run, and names OUT in its messages", function()
    local moved = dir .. "/moved"
    local move = ("os.rename(%q, %q)"):format(dir .. "/store", moved)
    local rows = {
      { "moved, then complete", move, "exit 0", "", moved = true },
      { "moved, then interrupted", move .. "; signal.kill(unistd.getpid(), 2)", "signal 2", "", moved = true },
      { "OUT made a folder", ("os.remove(%q); require('posix.sys.stat').mkdir(%q); io.open(%q, 'w'):close()")
        :format(dir .. "/store/out", dir .. "/store/out", dir .. "/store/out/x"), "exit 1",
        "md5crypt.lua: store/out: Is a directory\n" },
    }
    for _, row in ipairs(rows) do
      run(dir, "rm -rf moved")
      reset()
      write(dir .. "/store/out", "old")
      local tool = runner.example_after(AT_SECOND_WRITE:format(row[2]), "md5crypt.lua",
        { "encrypt", "--force", "--key-file", "key", "big", "store/out" })
      local out, err = run(dir, ending(tool))
      local what = row[1]
      assert.are.same({ row[3] .. "\n", row[4] }, { out, err }, what)
      local folder = row.moved and moved or dir .. "/store"
      local names = listing(folder)
      if row[3] == "exit 0" then
        assert.are.equal("out\nprecious\n", names, what)
        assert.is_true(md5.decrypt(read(folder .. "/out"), KEY) == BIG, what)
      elseif row.moved then
        assert.are.same({ "out\nprecious\n", "old" }, { names, read(folder .. "/out") }, what)
      else
        assert.are.same({ "out\nprecious\n", "x\n" }, { names, listing(folder .. "/out") }, what)
      end
    end
  end)

  it("reads the key from standard input for --key-file -, as hmac.lua does", function()
    local out, err, status = run(dir, "printf 'k3y\\n' | " .. runner.example("md5crypt.lua",
      { "encrypt", "--key-file", "-", "big", "out" }))
    assert.are.same({ "", "", 0 }, { out, err, status })
    assert.is_true(md5.decrypt(read(dir .. "/out"), KEY) == BIG)
    os.remove(dir .. "/out")
    -- Standard input cannot be both.
    out, err, status = run(dir, runner.example("md5crypt.lua", { "encrypt", "--key-file", "-", "-", "out" }),
      KEY .. "\n")
    assert.are.same({ "", "md5crypt.lua: --key-file - and IN - both read standard input\n", 2 }, { out, err, status })
    assert.are.equal(NAMES, listing(dir))
  end)
end)

describe("examples/md5crypt.lua under " .. runner.HOST_NAME .. ", with its key from standard input or a terminal", function()
  local KEY = "k3y"
  local PLAIN = ("plain text\n"):rep(100)
  local STDIN_TWICE = "md5crypt.lua: --key-file - and IN - both read standard input\n"

  before_each(function()
    write(dir .. "/key", KEY .. "\n")
    write(dir .. "/plain", PLAIN)
    write(dir .. "/both", KEY .. "\n" .. PLAIN)
    run(dir, "mkdir sub && ln -s /dev/stdin stdin_link")
  end)

  local NAMES = "both\nkey\nplain\nstdin_link\nsub\n"

  -- Standard input under another name is still standard input: the key
  -- would take the data, or a file reopened by name would start again.
  local SHARED = {
    { "/dev/stdin, a pipe", { "--key-file", "-", "/dev/stdin" }, "cat both | " },
    { "/dev/stdin, a file", { "--key-file", "-", "/dev/stdin" }, "", " < both" },
    { "/dev/fd/0", { "--key-file", "-", "/dev/fd/0" }, "cat both | " },
    { "/proc/self/fd/0, a file", { "--key-file", "-", "/proc/self/fd/0" }, "", " < both" },
    { "a link to /dev/stdin", { "--key-file", "-", "stdin_link" }, "cat both | " },
    { "the file standard input is", { "--key-file", "-", "both" }, "", " < both" },
    { "/dev/fd/3, a copy of standard input", { "--key-file", "-", "/dev/fd/3" }, "cat both | ", " 3<&0" },
    { "--key-file /dev/stdin, IN -", { "--key-file", "/dev/stdin", "-" }, "", " < both" },
    { "--key-file /dev/fd/0, IN -", { "--key-file", "/dev/fd/0", "-" }, "cat both | " },
    { "--key-file /proc/self/fd/0, IN -", { "--key-file", "/proc/self/fd/0", "-" }, "cat both | " },
    { "--key-file a link to /dev/stdin, IN -", { "--key-file", "stdin_link", "-" }, "", " < both" },
    { "--key-file the file standard input is, IN -", { "--key-file", "both", "-" }, "", " < both" },
    { "- -", { "--key-file", "-", "-" }, "", " < both" },
  }

  it("refuses --key-file - with IN standard input under any name, and the other way round", function()
    for _, row in ipairs(SHARED) do
      for _, mode in ipairs { "encrypt", "decrypt" } do
        local words = { mode, row[2][1], row[2][2], row[2][3], "sub/out" }
        local what = row[1] .. ", " .. mode
        local out, err, status = run(dir, row[3] .. "timeout 60 env " .. runner.example("md5crypt.lua", words)
          .. (row[4] or ""))
        assert.are.same({ "", STDIN_TWICE, 2 }, { out, err, status }, what)
        assert.are.same({ NAMES, "" }, { listing(dir), listing(dir .. "/sub") }, what)
      end
    end
    -- One file as the key and IN, by two names.
    run(dir, "ln both both_again")
    local out, err, status = run(dir, runner.example("md5crypt.lua",
      { "encrypt", "--key-file", "both", "both_again", "sub/out" }))
    assert.are.same({ "", "md5crypt.lua: --key-file both and IN both_again are the same file\n", 2 },
      { out, err, status })
    assert.are.equal("", listing(dir .. "/sub"))
  end)

  -- A key typed at a prompt: not shown, ended by Enter or one Ctrl-D;
  -- Ctrl-C, or another signal, ends the run by it, the echo put back.
  local TYPED = {
    { "Enter", KEY .. "\n", "exit 0" },
    { "one Ctrl-D", KEY .. "\4", "exit 0" },
    { "Ctrl-C", KEY .. "\3", "signal 2" },
    { "Ctrl-\\", KEY .. "\28", "signal 3" },
    { "Ctrl-D alone", "\4", "exit 1", "md5crypt.lua: the key is empty" },
  }

  it("reads a key typed on a terminal without showing it, and puts the echo back on every way out", function()
    for _, row in ipairs(TYPED) do
      run(dir, "rm -f sub/out")
      local shown, status, restored = runner.on_terminal(dir, runner.example("md5crypt.lua",
        { "encrypt", "--key-file", "-", "plain", "sub/out" }), row[2])
      local what = row[1]
      assert.are.equal(row[3] .. "\n", status, what .. ": " .. shown)
      assert.is_nil(shown:find(KEY, 1, true), what .. ": the key was shown: " .. shown)
      assert.is_true(restored, what .. ": the echo stays off")
      if row[3] == "exit 0" then
        assert.are.equal(PLAIN, md5.decrypt(read(dir .. "/sub/out"), KEY), what)
      else
        assert.are.equal("", listing(dir .. "/sub"), what)
        if row[4] then assert.is_truthy(shown:find(row[4], 1, true), what .. ": " .. shown) end
      end
    end
  end)

  -- The tool waits on a FIFO: to open it (no writer yet) or to read it (a
  -- writer that writes nothing). A signal ends it there by that signal.
  -- A tool still there some 20 s after the signal fails the row; the FIFO
  -- then gets a writer and loses it, which lets it go on instead of hanging.
  local WAITING = {
    { "opening a FIFO key", { "--key-file", "fifo", "plain" }, "wait_for_partner" },
    { "reading a FIFO key", { "--key-file", "fifo", "plain" }, "pipe_read", writer = true },
    { "opening a FIFO IN", { "--key-file", "key", "fifo" }, "wait_for_partner" },
  }

  it("ends by a signal while it waits to open or read its key or IN, leaving nothing behind", function()
    run(dir, "mkfifo fifo")
    for _, row in ipairs(WAITING) do
      for _, signal in ipairs { { "INT", 2 }, { "TERM", 15 }, { "HUP", 1 } } do
        local words = { "encrypt", row[2][1], row[2][2], row[2][3], "sub/out" }
        local script = table.concat({
          "rm -f pid",
          ending(runner.example("md5crypt.lua", words), "pid") .. " &",
          row.writer and "exec 3>fifo" or ":",
          "for i in $(seq 400); do [ -s pid ] && grep -q " .. row[3] .. " /proc/$(cat pid)/wchan && break; sleep 0.05; done",
          "kill -" .. signal[1] .. " $(cat pid)",
          "for i in $(seq 400); do kill -0 $(cat pid) 2>/dev/null || break; sleep 0.05; done",
        "kill -0 $(cat pid) 2>/dev/null && echo 'still waiting after the signal'",
        "exec 4<>fifo; exec 3>&- 4>&-; wait",
        }, "\n")
        local out, err = run(dir, script)
        local what = row[1] .. ", " .. signal[1]
        assert.are.same({ "signal " .. signal[2] .. "\n", "" }, { out, err }, what)
        assert.are.equal("", listing(dir .. "/sub"), what)
      end
    end
  end)

  -- SIGINT as luaposix loads, before the tool's handlers are set: the Lua
  -- interpreter's own handler has it then.
  it("ends by SIGINT that comes before its handlers are set", function()
    local EARLY = [[
      local searchers = package.loaders or package.searchers
      table.insert(searchers, 1, function(name)
        if name == "posix.fcntl" then
          searchers[1] = function() end
          require("posix.signal").kill(require("posix.unistd").getpid(), 2)
        end
      end)]]
    local out, err = run(dir, ending(runner.example_after(EARLY, "md5crypt.lua",
      { "encrypt", "--key-file", "key", "plain", "sub/out" })))
    assert.are.same({ "signal 2\n", "" }, { out, err })
    assert.are.equal("", listing(dir .. "/sub"))
  end)

  -- The limit as the tool has it while it waits to open a FIFO key,
  -- started with core dumps allowed as far as the shell may allow them.
  it("turns core dumps off before it reads a key", function()
    run(dir, "mkfifo fifo")
    local script = table.concat({
      "ulimit -c unlimited 2>/dev/null || ulimit -c \"$(ulimit -H -c)\"; echo \"allowed $(ulimit -c)\"",
      "sh -c " .. quote("echo $$ > pid; exec env " .. runner.example("md5crypt.lua",
        { "encrypt", "--key-file", "fifo", "plain", "sub/out" })) .. " &",
      "for i in $(seq 400); do [ -s pid ] && grep -q wait_for_partner /proc/$(cat pid)/wchan && break; sleep 0.05; done",
      "grep 'Max core file size' /proc/$(cat pid)/limits",
      "exec 3<>fifo; printf 'k3y\\n' >&3; exec 3>&-; wait",
    }, "\n")
    local out, err = run(dir, script)
    local allowed, soft, hard = out:match("^allowed (%w+)\nMax core file size +(%w+) +(%w+)")
    assert.is_truthy(allowed, out .. err)
    if allowed == "0" then io.stderr:write("the shell allows no core dumps; the limit seen is that one\n") end
    assert.are.same({ "0", "0" }, { soft, hard }, out .. err)
    assert.are.equal(PLAIN, md5.decrypt(read(dir .. "/sub/out"), KEY))
  end)
end)

describe("examples/md5crypt.lua under " .. runner.HOST_NAME .. ", where a file cannot be removed or is the input", function()
  local KEY = "k3y"
  local PLAIN = ("plain text\n"):rep(100)

  before_each(function()
    write(dir .. "/key", KEY .. "\n")
    write(dir .. "/plain", PLAIN)
    write(dir .. "/cipher", md5.crypt(PLAIN, KEY, "0123456789abcdef"))
  end)

  -- The temporary file's name, random, as a pattern.
  local function left(path)
    return path:gsub("%p", "%%%0") .. "%.md5crypt%-%x%x%x%x%x%x%x%x"
  end

  -- A folder that takes new names but lets none go (chattr +a), as root.
  it("names the file it leaves in an append-only folder, and exits 1", function()
    if not ROOT then
      io.stderr:write("SKIPPED: the append-only folder's rows, which need root for chattr +a\n")
      return
    end
    run(dir, "mkdir ap && printf old > ap/old && ln -s ap/old link")
    local _, chattr_err, chattr_status = run(dir, "chattr +a ap")
    if chattr_status ~= 0 then
      io.stderr:write("SKIPPED: the append-only folder's rows: chattr +a: ", chattr_err)
      return
    end
    local folder = select(1, run(dir, "cd ap && pwd -P")):sub(1, -2)
    local rows = {
      { "a new file", { "decrypt", "--key-file", "key", "cipher", "ap/new" },
        "^md5crypt%.lua: ap/new: written, but " .. left("ap/.new") .. " is left behind, as it could not be removed: "
          .. "Operation not permitted\n$", written = "ap/new" },
      { "--force on a file", { "decrypt", "--force", "--key-file", "key", "cipher", "ap/old" },
        "^md5crypt%.lua: ap/old: Operation not permitted\nmd5crypt%.lua: " .. left("ap/.old")
          .. " is left behind, as it could not be removed: Operation not permitted\n$" },
      { "--force through a link", { "decrypt", "--force", "--key-file", "key", "cipher", "link" },
        "^md5crypt%.lua: link: Operation not permitted\nmd5crypt%.lua: " .. left(folder .. "/.old")
          .. " is left behind, as it could not be removed: Operation not permitted\n$" },
    }
    for _, row in ipairs(rows) do
      local out, err, status = run(dir, runner.example("md5crypt.lua", row[2]))
      local what = row[1]
      assert.are.same({ "", 1 }, { out, status }, what .. ": " .. err)
      assert.is_truthy(err:find(row[3]), what .. ": " .. err)
      assert.are.equal("old", read(dir .. "/ap/old"), what)
      if row.written then assert.are.equal(PLAIN, read(dir .. "/" .. row.written), what) end
    end
    run(dir, "chattr -a ap")
  end)

  -- The last step fails (a file system that breaks on it), and the
  -- temporary file cannot be removed either.
  local HOOKS = {
    link = [[require("posix.unistd").link = function() return nil, "Input/output error", 5 end]],
    remove = [[
      local remove = os.remove
      os.remove = function(name)
        if name:find("md5crypt-", 1, true) then return nil, name .. ": Operation not permitted", 1 end
        return remove(name)
      end]],
  }

  it("says so when the file cannot take its name, and names a temporary file it cannot remove", function()
    local rows = {
      { "a failing link", HOOKS.link, "^md5crypt%.lua: out: Input/output error\n$", "big\ncipher\nkey\nplain\n" },
      { "a failing link, the temporary file kept", HOOKS.link .. "\n" .. HOOKS.remove,
        "^md5crypt%.lua: out: Input/output error\nmd5crypt%.lua: " .. left(".out")
          .. " is left behind, as it could not be removed: Operation not permitted\n$" },
      { "a signal, the temporary file kept", HOOKS.remove .. "\n" .. AT_SECOND_WRITE:format(
        "signal.kill(unistd.getpid(), 15)"), "^md5crypt%.lua: " .. left(".out")
          .. " is left behind, as it could not be removed: Operation not permitted\n$", status = "signal 15",
        input = "big" },
    }
    write(dir .. "/big", ("0123456789abcdef"):rep(PIECE / 8))
    for _, row in ipairs(rows) do
      run(dir, "rm -f .out.md5crypt-*")
      local out, err = run(dir, ending(runner.example_after(row[2], "md5crypt.lua",
        { "encrypt", "--key-file", "key", row.input or "plain", "out" })))
      local what = row[1]
      assert.are.equal((row.status or "exit 1") .. "\n", out, what .. ": " .. err)
      assert.is_truthy(err:find(row[3]), what .. ": " .. err)
      assert.is_nil(read(dir .. "/out"), what)
      if row[4] then assert.are.equal(row[4], listing(dir), what) end
    end
  end)

  -- IN or the key as OUT, by a name or as the same device under another
  -- node, is refused first: before anything is written, --force or not.
  it("refuses IN or the key as OUT, and the same device by two names, before any --force", function()
    run(dir, "ln plain hard")
    local rows = {
      { "IN as OUT", { "encrypt", "--key-file", "key", "plain", "plain" }, "plain: input file is output file" },
      { "a hard link to IN", { "encrypt", "--key-file", "key", "plain", "hard" }, "plain: input file is output file" },
      { "the key as OUT", { "encrypt", "--key-file", "key", "plain", "key" }, "key: key file is output file" },
    }
    if ROOT then
      run(dir, "mknod block b 240 0 && mknod block_again b 240 0")
      for _, force in ipairs { false, true } do
        local words = { "encrypt", "--key-file", "key", "block", "block_again" }
        if force then table.insert(words, 2, "--force") end
        rows[#rows + 1] = { "one block device, two nodes" .. (force and ", --force" or ""), words,
          "block: input file is output file" }
      end
    else
      io.stderr:write("SKIPPED: the block device rows, which need root for mknod\n")
    end
    local names = listing(dir)
    for _, row in ipairs(rows) do
      local out, err, status = run(dir, runner.example("md5crypt.lua", row[2]))
      assert.are.same({ "", "md5crypt.lua: " .. row[3] .. "\n", 1 }, { out, err, status }, row[1])
      assert.are.same({ PLAIN, KEY .. "\n", names }, { read(dir .. "/plain"), read(dir .. "/key"), listing(dir) },
        row[1])
    end
  end)

  -- A loop device over a file, as IN and OUT: the file stays as it was.
  it("refuses a block device as both IN and OUT", function()
    if not ROOT then
      io.stderr:write("SKIPPED: the loop device row, which needs root\n")
      return
    end
    write(dir .. "/disk", ("disk contents\n"):rep(10000))
    local device, loop_err, loop_status = run(dir, "losetup -f --show disk")
    if loop_status ~= 0 then
      io.stderr:write("SKIPPED: the loop device row: losetup: ", loop_err)
      return
    end
    device = device:sub(1, -2)
    local out, err, status = run(dir, runner.example("md5crypt.lua",
      { "encrypt", "--force", "--key-file", "key", device, device }))
    run(dir, "losetup -d " .. quote(device))
    assert.are.same({ "", "md5crypt.lua: " .. device .. ": input file is output file\n", 1 }, { out, err, status })
    assert.is_true(read(dir .. "/disk") == ("disk contents\n"):rep(10000), "the device was written")
  end)
end)
