-- examples/md5sum.lua against coreutils' md5sum: the same standard output,
-- standard error (with the program's name put back) and exit status, in the
-- same folder, for each row of a table of command lines.
local runner = require "runner"

local run, write = runner.run, runner.write
local unpack = unpack or table.unpack

-- Both in one locale, so that names and system messages come out alike.
local ENV = "LC_ALL=C.UTF-8 "

-- redirect: the shell's redirection of standard input, if not the text stdin.
local function ours(dir, args, stdin, env, redirect)
  local out, err, status = run(dir, (env or ENV) .. runner.example("md5sum.lua", args) .. (redirect or ""), stdin)
  return out, (err:gsub("md5sum%.lua", "md5sum")), status
end

local function theirs(dir, args, stdin, env, redirect)
  return run(dir, (env or ENV) .. "md5sum " .. runner.shell_words(args) .. (redirect or ""), stdin)
end

local NAMES = { "a", "empty", "binary", "a b", "it's", "back\\slash", "new\nline", "cr\rname",
                "mix\\ed\nboth", "-dash", "\195\188n\195\175code", "x$y" }

-- Names, all missing, that md5sum quotes in its messages: bytes that are not
-- UTF-8 or not printable, and single quotes beside shell specials.
local QUOTED_NAMES = {
  "\192\128", "\224\128\128", "\193\191", "\237\160\128", "\237\191\191", "\244\144\128\128",
  "\248\136\128\128\128", "\252\132\128\128\128\128", "\194\128", "\194\159", "\226\128\168", "\226\128\169",
  "\239\191\190", "\239\191\191", "\239\183\144", "\205\184", "\226\130", "x\226\130", "\226\130x", "\255", "\128",
  "\195\188", "\195\188'", "\226\130\172 '", "\127", "\1", "a\tb", "a\nb", "tab\t'", "a\vb", "a\ab", "a\bb", "a\fb", "a\rb", "\27[m",
  "a*b'c", "a?b'c", "a[b'c", "a#b'c", "a~b'c", "a{b'c", "a}b'c", "#a'b", "~a'b", "{", "}", "#", "~", "a#", "a~",
  "it's", "a b'c", "a@b'c", "a\\b'c", "a$b'c", "a!b'c", "a\"b'c", "a`b'c", "a|b'c", "a;b'c", "a&b'c",
  "'", "''", "a'\1", "\1'", "'\1", "'\1'", "\1'\1", "'[\"'\205\184", "a=b", "a^b", "%+,-./:@]_", "a:b", "a:b'c", ":",
}

local function make_files(dir)
  math.randomseed(11)
  write(dir .. "/a", "abc")
  write(dir .. "/empty", "")
  write(dir .. "/binary", runner.random_bytes(3000) .. "\0\0\0")
  for i = 4, #NAMES do write(dir .. "/" .. NAMES[i], NAMES[i]) end
  run(dir, "mkdir folder")
  -- Lists of sums, as md5sum writes them, in both forms.
  for list, options in pairs { good = "", tagged = "--tag", starred = "-b" } do
    local _, err, status = run(dir, ("md5sum %s -- %s > %s"):format(options, runner.shell_words(NAMES), list))
    assert(status == 0, err)
  end
  write(dir .. "/mixed", table.concat({
    "900150983cd24fb0d6963f7d28e17f72  a",
    "d16fb36f0911f878998c136191af705e  binary",   -- wrong sum
    "900150983cd24fb0d6963f7d28e17f72  missing",  -- no such file
    "900150983cd24fb0d6963f7d28e17f72  folder",   -- not readable
    "not a checksum line",
    "# a comment",
    "",
    "900150983CD24FB0D6963F7D28E17F72  a",        -- upper case
    "900150983cd24fb0d6963f7d28e17f72 a",         -- one space only
    "900150983cd24fb0d6963f7d28e17f7  a",         -- 31 digits
    "900150983cd24fb0d6963f7d28e17f720  a",       -- 33 digits
    "MD5 (a) = 900150983cd24fb0d6963f7d28e17f72",
    "MD5(a)= 900150983cd24fb0d6963f7d28e17f72",
    "SHA1 (a) = 900150983cd24fb0d6963f7d28e17f72",
    "MD5 (a) = 900150983cd24fb0d6963f7d28e17f7",
    "  900150983cd24fb0d6963f7d28e17f72  a",      -- leading blanks
    "\\900150983cd24fb0d6963f7d28e17f72  a\\x",   -- unknown escape
    "\\900150983cd24fb0d6963f7d28e17f72  a\\",    -- escape cut short
    "900150983cd24fb0d6963f7d28e17f72  ",         -- no name
    "900150983cd24fb0d6963f7d28e17f72  a\r",      -- CRLF
    "900150983cd24fb0d6963f7d28e17f72  it's gone",
  }, "\n") .. "\n")
  write(dir .. "/one_malformed", "900150983cd24fb0d6963f7d28e17f72  a\nnot a line\n")
  write(dir .. "/only_malformed", "not a line\nnor this\n")
  write(dir .. "/only_missing", "900150983cd24fb0d6963f7d28e17f72  missing\n")
  write(dir .. "/no_newline", "900150983cd24fb0d6963f7d28e17f72  a")
  -- The md5 -r form, blanks, NULs, comments and names with ')'.
  local A, EMPTY = "900150983cd24fb0d6963f7d28e17f72", "d41d8cd98f00b204e9800998ecf8427e"
  local lists = {
    reversed = A .. " a\n" .. EMPTY .. " empty\n" .. EMPTY .. "  empty\n" .. EMPTY .. " *empty\n",
    reversed_space = A .. " a\n" .. EMPTY .. "  \n",
    gnu_then_reversed = A .. "  a\n" .. EMPTY .. " empty\n",
    tab_after = A .. "\ta\n",
    tab_space_after = A .. "\t a\n" .. A .. "\t*a\n",
    nul = A .. "  a\0junk\n" .. "MD5 (a) = " .. A .. "\0junk\n" .. "\\" .. A .. "  a\0b\n" .. A:sub(1, 31) .. "\0  a\n"
      .. A .. "  \0a\n",
    blanks_and_comments = "\t" .. A .. "  a\n#" .. A .. "  a\n #" .. A .. "  a\n \t" .. A .. " *a\n#\n",
    dash = A .. "  -\n",
    dash_and_a = A .. "  -\n" .. A .. "  a\n",
    mismatch_and_missing = EMPTY .. "  a\n" .. A .. "  missing\n",
    only_mismatch = EMPTY .. "  a\n",
    paren = "MD5 (a)b) = " .. A .. "\nMD5 (a)b)  =  " .. A .. "\nMD5 (a)b) = " .. A .. ")\n",
    escaped_paren = "\\MD5 (a)\\\\b) = " .. A .. "\n",
  }
  for name, text in pairs(lists) do write(dir .. "/" .. name, text) end
  local quoted_list = {}
  for i, name in ipairs(QUOTED_NAMES) do quoted_list[i] = A .. "  " .. name:gsub("\n", "") .. "\n" end
  write(dir .. "/quoted_list", table.concat(quoted_list))
  write(dir .. "/a)b", "abc")
  write(dir .. "/a)\\b", "abc")
end



-- The options, then "--" and every name.
local function with_names(...)
  local args = { ... }
  args[#args + 1] = "--"
  for _, name in ipairs(NAMES) do args[#args + 1] = name end
  return args
end

local ROWS = {
  -- hashing
  { args = { "--", unpack(NAMES) } },
  { args = with_names("-b") },
  { args = { "-t", "a" } },
  { args = { "--binary", "--text", "a" } },
  { args = with_names("--tag") },
  { args = with_names("-z") },
  { args = with_names("--tag", "-z") },
  { args = { "-bz", "a", "binary" } },
  { args = { "--tag", "-t", "a" } },
  { args = { "-t", "--tag", "a" } },
  { args = { "a", "missing", "folder", "binary" } },
  { args = { "no such", "it's gone", "x$y z", "#hash", "~tilde", "new\nmissing", "tab\there", "" } },
  { args = {}, stdin = "from standard input\0\255" },
  { args = { "-", "a" }, stdin = "from standard input" },
  { args = { "-dash" } },
  { args = { "a", "--", "-dash", "--tag" } },
  { args = { "a", "--tag" } },
  -- option errors
  { args = { "-x", "a" } },
  { args = { "--bogus", "a" } },
  { args = { "--s", "a" } },
  { args = { "--t", "a" } },
  { args = { "--check=yes", "good" } },
  { args = { "--tag=1", "a" } },
  { args = { "--quiet", "a" } },
  { args = { "--status", "a" } },
  { args = { "--warn", "a" } },
  { args = { "-w", "a" } },
  { args = { "--strict", "a" } },
  { args = { "--ignore-missing", "a" } },
  { args = { "-c", "-z", "good" } },
  { args = { "-c", "--tag", "good" } },
  { args = { "-c", "-b", "good" } },
  { args = { "-c", "-t", "good" } },
  { args = { "--text", "--check", "good" } },
  { args = { "-c", "-t", "--tag", "-z", "good" } },
  { args = { "-a", "--bogus" } },
  -- checking
  { args = { "-c", "good" } },
  { args = { "--check", "tagged", "starred" } },
  { args = { "-c", "mixed" } },
  { args = { "-c", "--warn", "mixed" } },
  { args = { "-cw", "mixed", "one_malformed" } },
  { args = { "-c", "--quiet", "mixed" } },
  { args = { "-c", "--quiet", "good" } },
  { args = { "-c", "--status", "mixed" } },
  { args = { "-c", "--status", "good" } },
  { args = { "-c", "--status", "--warn", "one_malformed" } },
  { args = { "-c", "--warn", "--status", "one_malformed" } },
  { args = { "-c", "--warn", "--quiet", "mixed" } },
  { args = { "-c", "one_malformed" } },
  { args = { "-c", "--strict", "one_malformed" } },
  { args = { "-c", "--status", "--strict", "one_malformed" } },
  { args = { "-c", "only_malformed" } },
  { args = { "-c", "--status", "only_malformed" } },
  { args = { "-c", "--ignore-missing", "only_missing" } },
  { args = { "-c", "--ignore-missing", "mixed" } },
  { args = { "-c", "--ignore-missing", "good", "only_missing" } },
  { args = { "-c", "no_newline" } },
  { args = { "-c", "missing", "good" } },
  { args = { "-c", "folder" } },
  { args = { "-c" }, stdin = "900150983cd24fb0d6963f7d28e17f72  a\n" },
  { args = { "-c", "-" }, stdin = "garbage\n" },
  { args = { "-c", "--warn", "-" }, stdin = "garbage\n" },
  { args = { "good", "-c" } },
  { args = { "--che", "good", "--qui" } },
  -- the md5 -r form, decided once for the whole run
  { args = { "-c", "reversed" } },
  { args = { "-c", "--strict", "reversed_space" } },
  { args = { "-c", "gnu_then_reversed" } },
  { args = { "-c", "reversed", "good" } },
  { args = { "-c", "good", "reversed" } },
  { args = { "-c", "--warn", "gnu_then_reversed", "reversed" } },
  -- a tab after the digest, blanks before it, NULs, comments, ')' in names
  { args = { "-c", "tab_after" } },
  { args = { "-c", "tab_space_after" } },
  { args = { "-c", "--warn", "nul" } },
  { args = { "-c", "--warn", "blanks_and_comments" } },
  { args = { "-c", "--warn", "paren", "escaped_paren" } },
  -- "-" in a list that is itself standard input, and in one that is not
  { args = { "-c" }, stdin = "900150983cd24fb0d6963f7d28e17f72  -\n" },
  { args = { "-c", "-" }, stdin = "900150983cd24fb0d6963f7d28e17f72  -\n900150983cd24fb0d6963f7d28e17f72  a\n" },
  { args = { "-c", "dash" }, stdin = "abc" },
  { args = { "-c", "dash_and_a", "-" }, stdin = "900150983cd24fb0d6963f7d28e17f72  a\n" },
  -- standard input that cannot be read: a folder, or closed
  { args = { "-c", "-" }, redirect = " < folder" },
  { args = { "-c" }, redirect = " < folder" },
  { args = { "-c", "--status", "-" }, redirect = " < folder" },
  { args = { "-c", "good", "-" }, redirect = " < folder" },
  { args = { "-c", "-" }, redirect = " <&-" },
  { args = { "-" }, redirect = " <&-" },
  { args = { "a", "-", "binary" }, redirect = " <&-" },
  { args = { "-" }, redirect = " < folder" },
  -- --ignore-missing when nothing matched
  { args = { "-c", "--ignore-missing", "mismatch_and_missing" } },
  { args = { "-c", "--ignore-missing", "--status", "mismatch_and_missing" } },
  { args = { "-c", "--ignore-missing", "--status", "only_missing" } },
  { args = { "-c", "--ignore-missing", "--quiet", "only_mismatch", "good" } },
  { args = { "-c", "--status", "only_missing", "only_mismatch" } },
  -- names quoted in messages, in a UTF-8 locale and in the C locale
  { args = QUOTED_NAMES },
  { args = QUOTED_NAMES, env = "LC_ALL=C " },
  { args = QUOTED_NAMES, env = "env -u LC_ALL LANG=C.UTF-8 " },
  { args = { "-c", "quoted_list" } },
  { args = { "-c", "quoted_list" }, env = "LC_ALL=C " },
}

describe("examples/md5sum.lua", function()
  local dir
  setup(function()
    dir = runner.scratch_dir()
    make_files(dir)
  end)
  teardown(function() runner.remove_dir(dir) end)

  it("prints, writes to standard error and exits as coreutils' md5sum does", function()
    for _, row in ipairs(ROWS) do
      local words = runner.shell_words(row.args) .. (row.redirect or "")
      local out, err, status = ours(dir, row.args, row.stdin, row.env, row.redirect)
      local their_out, their_err, their_status = theirs(dir, row.args, row.stdin, row.env, row.redirect)
      assert.are.equal(their_out, out, "standard output of " .. words)
      assert.are.equal(their_err, err, "standard error of " .. words)
      assert.are.equal(their_status, status, "exit status of " .. words)
    end
  end)

  -- A full disk, and standard output closed (md5sum then names the cause).
  it("reports a failed write to standard output", function()
    local many = {}
    for i = 1, 200 do many[i] = "a" end
    for _, args in ipairs { { "a" }, { "-c", "good" }, many, { "--tag", "a" } } do
      local out, err, status = ours(dir, args, nil)
      assert.are.equal(0, status, err .. out)
      for _, redirect in ipairs { " >/dev/full", " >&-" } do
        local what = (args[2] or args[1]) .. redirect
        local _, our_err, our_status = run(dir, ENV .. runner.example("md5sum.lua", args) .. redirect)
        local _, their_err, their_status = run(dir, ENV .. "md5sum " .. runner.shell_words(args) .. redirect)
        assert.are.equal(their_err, (our_err:gsub("md5sum%.lua", "md5sum")), what)
        assert.are.equal(their_status, our_status, what)
      end
    end
  end)

  -- Lists made from the pieces of checksum lines, in a fixed pseudo-random
  -- order, with option sets: each run as md5sum runs it.
  it("agrees with md5sum on 200 lists put together from pieces of lines", function()
    math.randomseed(16)
    local A, E = "900150983cd24fb0d6963f7d28e17f72", "d41d8cd98f00b204e9800998ecf8427e"
    local names = { "a", "empty", " a", "*a", "x y", "-", "missing", "folder", "a)b", "a\\b", "it's", "\\", "a\tb" }
    local pieces = { A, E, A:upper(), A:sub(1, 31), A .. "0", "MD5", "MD5 (", ") = ", "(", ")", "=", " ", "  ", " *",
                     "\t", "\\", "#", "\0", "\r", "\n", "x" }
    local function pick(t) return t[math.random(#t)] end
    local function line()
      local kind = math.random(10)
      if kind <= 3 then
        return (math.random(4) == 1 and "\\" or "") .. pick { A, E } .. pick { "  ", " *", " ", "\t", "\t " } .. pick(names)
      elseif kind <= 5 then
        return (math.random(4) == 1 and "\\" or "") .. "MD5" .. pick { " (", "(" } .. pick(names)
          .. pick { ") = ", ")= ", ")=", ") =  " } .. pick { A, E }
      end
      local parts = {}
      for k = 1, math.random(1, 6) do parts[k] = pick(pieces) end
      if math.random(2) == 1 then table.insert(parts, math.random(#parts + 1), pick(names)) end
      return table.concat(parts)
    end
    write(dir .. "/x y", "x")
    write(dir .. "/ a", "abc")
    write(dir .. "/*a", "abc")
    write(dir .. "/a\\b", "abc")
    for case = 1, 200 do
      local lines = {}
      for k = 1, math.random(0, 5) do lines[k] = line() end
      local first = table.concat(lines, "\n") .. (math.random(3) == 1 and "" or "\n")
      lines = {}
      for k = 1, math.random(0, 3) do lines[k] = line() end
      write(dir .. "/list1", first)
      write(dir .. "/list2", table.concat(lines, "\n") .. "\n")
      local args = { "-c" }
      for _, option in ipairs { "--quiet", "--status", "--warn", "--strict", "--ignore-missing" } do
        if math.random(4) == 1 then args[#args + 1] = option end
      end
      for _, list in ipairs(pick { { "list1" }, { "list1", "list2" }, { "-" }, { "list2", "-" } }) do
        args[#args + 1] = list
      end
      local what = ("case %d: %s on %q and %q"):format(case, table.concat(args, " "), first, lines[1] or "")
      local out, err, status = ours(dir, args, first)
      local their_out, their_err, their_status = theirs(dir, args, first)
      assert.are.same({ their_out, their_err, their_status }, { out, err, status }, what)
    end
    run(dir, "rm -f list1 list2 'x y' ' a' '*a' 'a\\b'")
  end)

  -- Every 61st code point, and each side of every boundary of the tool's
  -- data of characters that are not printable: each a missing file's name.
  it("quotes every kind of character as md5sum does in a UTF-8 locale", function()
    local function utf8(code)
      if code < 0x80 then return string.char(code) end
      if code < 0x800 then return string.char(0xc0 + math.floor(code / 64), 0x80 + code % 64) end
      if code < 0x10000 then
        return string.char(0xe0 + math.floor(code / 4096), 0x80 + math.floor(code / 64) % 64, 0x80 + code % 64)
      end
      return string.char(0xf0 + math.floor(code / 262144), 0x80 + math.floor(code / 4096) % 64,
        0x80 + math.floor(code / 64) % 64, 0x80 + code % 64)
    end
    local codes = {}
    for code = 0x80, 0x10ffff, 61 do codes[#codes + 1] = code end
    local data = dofile(runner.EXAMPLES .. "/md5sum_printable.lua")
    for first_hex, last_hex in data.not_printable:gmatch("(%x+)%-?(%x*)") do
      local first = tonumber(first_hex, 16)
      local last = tonumber(last_hex ~= "" and last_hex or first_hex, 16)
      for _, code in ipairs { first - 1, first, last, last + 1 } do codes[#codes + 1] = code end
    end
    assert.is_true(#codes > 20000)
    local names = {}
    for _, code in ipairs(codes) do
      if code >= 0x80 and (code < 0xd800 or code > 0xdfff) then names[#names + 1] = "x" .. utf8(code) end
    end
    write(dir .. "/names", table.concat(names, "\0") .. "\0")
    local _, err, status = run(dir, ENV .. "xargs -0 -n 2000 env " .. runner.example("md5sum.lua", { "--" }) .. " < names")
    local _, their_err, their_status = run(dir, ENV .. "xargs -0 -n 2000 md5sum -- < names")
    assert.are.equal(their_status, status)
    assert.are.equal(their_err, (err:gsub("md5sum%.lua", "md5sum")))
  end)

  -- Memory in proportion to the name: a 10 MB name in a list fails to open,
  -- and the next line is still checked, under a 500 MB address-space limit.
  it("checks a list that names a 10 MB file in bounded memory", function()
    local name = ("n"):rep(10 * 1000 * 1000)
    write(dir .. "/long_list", "900150983cd24fb0d6963f7d28e17f72  " .. name .. "\n900150983cd24fb0d6963f7d28e17f72  a\n")
    local limit = "ulimit -v 500000; "
    local out, err, status = run(dir, limit .. ENV .. runner.example("md5sum.lua", { "-c", "long_list" }))
    local their_out, their_err, their_status = run(dir, limit .. ENV .. "md5sum -c long_list")
    assert.are.equal(their_status, status)
    assert.are.equal(name .. ": FAILED open or read\na: OK\n", out)
    assert.are.equal(their_out, out)
    assert.are.equal(their_err, (err:gsub("md5sum%.lua", "md5sum")))
    os.remove(dir .. "/long_list")
  end)

  it("needs its data of printable characters in a UTF-8 locale only, and says so in one line", function()
    run(dir, "cp " .. runner.quote(runner.EXAMPLES .. "/md5sum.lua") .. " alone.lua")
    local alone = ("LUA_CPATH=%s %s alone.lua a"):format(runner.quote(runner.CPATH .. ";;"), runner.quote(runner.HOST))
    local out, err, status = run(dir, "LC_ALL=C " .. alone)
    assert.are.same({ "900150983cd24fb0d6963f7d28e17f72  a\n", "", 0 }, { out, err, status })
    out, err, status = run(dir, ENV .. alone)
    assert.are.same({ "", 1 }, { out, status })
    assert.is_truthy(err:find("^md5sum%.lua: cannot load md5sum_printable%.lua, which belongs beside it: [^\n]*\n$"), err)
    os.remove(dir .. "/alone.lua")
  end)

  it("has its own help and version texts", function()
    local help, _, help_status = run(dir, runner.example("md5sum.lua", { "--help", "-x" }))
    assert.are.equal(0, help_status)
    assert.is_truthy(help:find("^Usage: md5sum%.lua %[OPTION%]%.%.%. %[FILE%]%.%.%.\n"))
    local version, _, version_status = run(dir, runner.example("md5sum.lua", { "--vers" }))
    assert.are.equal(0, version_status)
    assert.is_truthy(version:find("^md5sum%.lua %(vqmd5%) %d+%.%d+%.%d+\n$"))
  end)
end)

-- LuaJIT cannot hold a string of 1 GiB or more: the file is reported and the
-- run goes on with the next.
if jit then
  describe("examples/md5sum.lua under LuaJIT", function()
    it("reports a file too large to hold in memory and goes on", function()
      local dir = runner.scratch_dir()
      write(dir .. "/small", "abc")
      local command = "head -c 1100M /dev/zero | " .. runner.example("md5sum.lua", { "small", "-", "small" })
      local out, err, status = run(dir, command)
      runner.remove_dir(dir)
      assert.are.equal(1, status)
      assert.are.equal("900150983cd24fb0d6963f7d28e17f72  small\n900150983cd24fb0d6963f7d28e17f72  small\n", out)
      assert.are.equal("md5sum.lua: -: too large to hash in memory\n", err)
    end)
  end)
end
