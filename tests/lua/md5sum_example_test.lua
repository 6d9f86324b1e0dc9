-- examples/md5sum.lua against coreutils' md5sum: the same standard output,
-- standard error (with the program's name put back) and exit status, in the
-- same folder, for each row of a table of command lines.
local runner = require "runner"
local support = require "support"

local run, write = runner.run, runner.write
local unpack = unpack or table.unpack

-- Both in one locale, so that names and system messages come out alike.
local ENV = "LC_ALL=C.UTF-8 "

local function ours(dir, args, stdin)
  local out, err, status = run(dir, ENV .. runner.example("md5sum.lua", args), stdin)
  return out, (err:gsub("md5sum%.lua", "md5sum")), status
end

local function theirs(dir, args, stdin)
  return run(dir, ENV .. "md5sum " .. runner.shell_words(args), stdin)
end

local NAMES = { "a", "empty", "binary", "a b", "it's", "back\\slash", "new\nline", "cr\rname",
                "mix\\ed\nboth", "-dash", "\195\188n\195\175code", "x$y" }

local function make_files(dir)
  math.randomseed(11)
  write(dir .. "/a", "abc")
  write(dir .. "/empty", "")
  write(dir .. "/binary", support.random_bytes(3000) .. "\0\0\0")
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
      local words = runner.shell_words(row.args)
      local out, err, status = ours(dir, row.args, row.stdin)
      local their_out, their_err, their_status = theirs(dir, row.args, row.stdin)
      assert.are.equal(their_out, out, "standard output of " .. words)
      assert.are.equal(their_err, err, "standard error of " .. words)
      assert.are.equal(their_status, status, "exit status of " .. words)
    end
  end)

  it("reports a failed write to standard output", function()
    for _, args in ipairs { { "a" }, { "-c", "good" } } do
      local out, err, status = ours(dir, args, nil)
      local redirected = ENV .. runner.example("md5sum.lua", args) .. " >/dev/full"
      local _, our_err, our_status = run(dir, redirected)
      local _, their_err, their_status = run(dir, ENV .. "md5sum " .. runner.shell_words(args) .. " >/dev/full")
      assert.are.equal(0, status, err .. out)
      assert.are.equal(their_err, (our_err:gsub("md5sum%.lua", "md5sum")))
      assert.are.equal(their_status, our_status)
    end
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
