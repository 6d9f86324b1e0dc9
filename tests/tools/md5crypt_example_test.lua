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
local MISSING_POSIX = "md5crypt.lua: needs luaposix (Debian: apt-get install lua-posix), which this Lua cannot load\n"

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

-- The tool and the module where any user can read them, for the runs as
-- the unprivileged user nobody.
local function public_copy()
  local tools = runner.scratch_dir()
  run(tools, ("chmod 755 . && cp %s %s . && chmod 644 *"):format(quote(runner.CPATH:gsub("%?", "vqmd5")),
    quote(runner.EXAMPLES .. "/md5crypt.lua")))
  return tools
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
            local tools = public_copy()
            run(dir, "chmod 777 . && chmod 644 key plain cipher")
            out, err, status = run(dir, ("timeout 60 setpriv --reuid=65534 --regid=65534 --clear-groups env LUA_CPATH=%s %s %s %s"):format(
              quote(tools .. "/?.so;;"), quote(runner.HOST), quote(tools .. "/md5crypt.lua"),
              runner.shell_words { mode, "--key-file", "key", input, "out" }))
            runner.remove_dir(tools)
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
    local AT_CREATION = [[
      local fcntl, signal, unistd = require "posix.fcntl", require "posix.signal", require "posix.unistd"
      local open = fcntl.open
      fcntl.open = function(name, ...)
        local fd, message, code = open(name, ...)
        if name:find("md5crypt-", 1, true) then signal.kill(unistd.getpid(), signal.SIG%s) end
        return fd, message, code
      end]]
    for _, row in ipairs { { "INT", 2 }, { "TERM", 15 }, { "HUP", 1 }, { "QUIT", 3 }, { "XFSZ", 25 } } do
      local out, err = run(dir, ending(runner.example_after(AT_CREATION:format(row[1]), "md5crypt.lua",
        { "encrypt", "--key-file", "key", "plain", "sub/out" })))
      assert.are.same({ "signal " .. row[2] .. "\n", "" }, { out, err }, row[1] .. " at creation")
      assert.are.equal("", listing(dir .. "/sub"), row[1] .. " at creation")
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
      { { "decrypt", "--key-file", "key", "short", "out" }, "short: not a file encrypted by md5crypt.lua" },
      { { "decrypt", "--key-file", "key", "empty", "out" }, "empty: not a file encrypted by md5crypt.lua" },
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
    local hide = "package.preload['posix.fcntl'] = function() error('not installed') end"
    out, err, status = run(dir, runner.example_after(hide, "md5crypt.lua", { "encrypt", "--key-file", "key", "plain", "out" }))
    assert.are.same({ "", MISSING_POSIX, 1 }, { out, err, status })
    assert.are.equal("cipher\nkey\nplain\n", listing(dir))
  end)
end)
