-- Prints or checks MD5 digests as coreutils' md5sum does, with the module's
-- md5.sum. Files are read whole into memory (the module hashes one string in
-- one call), in binary mode; with no file, or for "-", standard input.
--   lua5.1 examples/md5sum.lua [OPTION]... [FILE]...
-- See --help for the options.
local md5 = require "vqmd5"

local PROGRAM = "md5sum.lua"

local HELP = [[
Usage: md5sum.lua [OPTION]... [FILE]...
Print or check MD5 (128-bit) checksums, computed with the vqmd5 module.

With no FILE, or when FILE is -, read standard input.

  -b, --binary         read in binary mode (marks the name with '*')
  -c, --check          read MD5 sums from the FILEs and check them
      --tag            create a BSD-style checksum
  -t, --text           read in text mode (default; on this system the same bytes)
  -z, --zero           end each output line with NUL, not newline,
                         and disable file name escaping

The following five options are useful only when verifying checksums:
      --ignore-missing  don't fail or report status for missing files
      --quiet          don't print OK for each successfully verified file
      --status         don't output anything, status code shows success
      --strict         exit non-zero for improperly formatted checksum lines
  -w, --warn           warn about improperly formatted checksum lines

      --help     display this help and exit
      --version  output version information and exit

Each file is held in memory while it is hashed; a file too large for that is
reported and skipped.
]]

local VERSION = "md5sum.lua (vqmd5) 1.0.0\n"

-- Long options in the order their ambiguity messages list them; the value
-- says whether the option has a short form.
local LONG_OPTIONS = {
  { "binary", "b" }, { "check", "c" }, { "ignore-missing" }, { "quiet" }, { "status" },
  { "strict" }, { "tag" }, { "text", "t" }, { "warn", "w" }, { "zero", "z" },
  { "help" }, { "version" },
}
local SHORT_OPTIONS = { b = "binary", c = "check", t = "text", w = "warn", z = "zero" }

-- Standard output, remembering the first failure to write.
local write_failure
local function emit(...)
  local written, message = io.stdout:write(...)
  if not written and not write_failure then write_failure = message end
end

local function complain(message)
  io.stderr:write(PROGRAM, ": ", message, "\n")
end

-- Exits with status 0 when ok, else 1; a failed write to standard output
-- makes it 1 too.
local function finish(ok)
  local flushed, flush_failure = io.stdout:flush()
  if not flushed and not write_failure then write_failure = flush_failure end
  if write_failure then
    complain("write error")
    ok = false
  end
  os.exit(ok and 0 or 1)
end

local function usage_error(message)
  complain(message)
  io.stderr:write("Try '", PROGRAM, " --help' for more information.\n")
  os.exit(1)
end

-- A file name in an error message, quoted as a POSIX shell would need it:
-- as it is when nothing in it is special, else in single quotes (double
-- quotes when it holds a single quote and nothing else they would change),
-- with control bytes and bytes that are not UTF-8 written as $'\n' or $'\ooo'.
local SHELL_SPECIAL = "[ !\"$&'()*:;<=>?%[\\^`|]"
local LETTER_ESCAPES = { [7] = "a", [8] = "b", [9] = "t", [10] = "n", [11] = "v", [12] = "f", [13] = "r" }

-- The bytes of name, each marked printable or not; multibyte UTF-8 is kept.
local function characters(name)
  local out, i = {}, 1
  while i <= #name do
    local b = name:byte(i)
    local length = b < 0x80 and 1 or b >= 0xc2 and b <= 0xdf and 2 or b >= 0xe0 and b <= 0xef and 3
      or b >= 0xf0 and b <= 0xf4 and 4 or 0
    local valid = length > 0 and i + length - 1 <= #name
    for j = i + 1, i + length - 1 do
      local c = name:byte(j)
      if not c or c < 0x80 or c > 0xbf then valid = false end
    end
    if length == 1 then
      out[#out + 1] = { name:sub(i, i), b >= 32 and b ~= 127 }
      i = i + 1
    elseif valid then
      out[#out + 1] = { name:sub(i, i + length - 1), true }
      i = i + length
    else
      out[#out + 1] = { name:sub(i, i), false }
      i = i + 1
    end
  end
  return out
end

local function quoted(name)
  if name == "" then return "''" end
  local chars = characters(name)
  local control = false
  for _, c in ipairs(chars) do
    if not c[2] then control = true end
  end
  local special = control or name:find(SHELL_SPECIAL) or name:find("^[#~]") or name == "{" or name == "}"
  if not special then return name end
  if not control and name:find("'") and not name:find("[$`\\\"!]") then
    return '"' .. name .. '"'
  end
  local out, in_escape = { "'" }, false
  for _, c in ipairs(chars) do
    if not c[2] then
      if not in_escape then out[#out + 1] = "'$'" end
      in_escape = true
      local b = c[1]:byte()
      out[#out + 1] = LETTER_ESCAPES[b] and "\\" .. LETTER_ESCAPES[b] or ("\\%03o"):format(b)
    else
      if in_escape then out[#out + 1] = "''" end
      in_escape = false
      out[#out + 1] = c[1] == "'" and "'\\''" or c[1]
    end
  end
  out[#out + 1] = "'"
  return table.concat(out)
end

-- A name in the program's output: names holding a backslash, newline or
-- carriage return get a leading backslash and those characters escaped, so
-- that every output line stays one line (not with -z, whose lines end in NUL).
local ESCAPES = { ["\\"] = "\\\\", ["\n"] = "\\n", ["\r"] = "\\r" }
local function escaped(name, pattern)
  if not name:find(pattern) then return "", name end
  return "\\", (name:gsub("[\\\n\r]", ESCAPES))
end

-- GNU-style options: long ones by any unambiguous prefix, short ones
-- bundled, options and file names in any order, "--" ending the options.
local function parse(args)
  local options, files = {}, {}
  local function apply(name)
    if name == "help" then
      emit(HELP)
      finish(true)
    elseif name == "version" then
      emit(VERSION)
      finish(true)
    elseif name == "binary" then
      options.binary = true
    elseif name == "text" then
      options.binary = false
    elseif name == "tag" then
      options.tag, options.binary = true, true
    elseif name == "status" then
      options.status, options.warn, options.quiet = true, false, false
    elseif name == "warn" then
      options.status, options.warn, options.quiet = false, true, false
    elseif name == "quiet" then
      options.status, options.warn, options.quiet = false, false, true
    else
      options[name:gsub("-", "_")] = true
    end
  end
  local i = 1
  while i <= #args do
    local word = args[i]
    if word == "--" then
      for j = i + 1, #args do files[#files + 1] = args[j] end
      break
    elseif word:sub(1, 2) == "--" then
      local name, argument = word:match("^%-%-([^=]*)=(.*)$")
      name = name or word:sub(3)
      local matches, exact = {}, nil
      for _, option in ipairs(LONG_OPTIONS) do
        if option[1] == name then exact = option[1] end
        if option[1]:sub(1, #name) == name then matches[#matches + 1] = option[1] end
      end
      if not exact and #matches > 1 then
        local possibilities = {}
        for k, match in ipairs(matches) do possibilities[k] = "'--" .. match .. "'" end
        usage_error(("option '%s' is ambiguous; possibilities: %s"):format(
          word:match("^[^=]*"), table.concat(possibilities, " ")))
      end
      local option = exact or matches[1]
      if not option then usage_error(("unrecognized option '%s'"):format(word)) end
      if argument then usage_error(("option '--%s' doesn't allow an argument"):format(option)) end
      apply(option)
    elseif word:sub(1, 1) == "-" and #word > 1 then
      for k = 2, #word do
        local letter = word:sub(k, k)
        local option = SHORT_OPTIONS[letter]
        if not option then usage_error(("invalid option -- '%s'"):format(letter)) end
        apply(option)
      end
    else
      files[#files + 1] = word
    end
    i = i + 1
  end
  if #files == 0 then files[1] = "-" end
  return options, files
end

-- Which option combinations make no sense, checked in md5sum's order.
local function check_combinations(o)
  local meaningful_only = "the --%s option is meaningful only when verifying checksums"
  if o.tag and o.binary == false then usage_error("--tag does not support --text mode") end
  if o.zero and o.check then usage_error("the --zero option is not supported when verifying checksums") end
  if o.tag and o.check then usage_error("the --tag option is meaningless when verifying checksums") end
  if o.binary ~= nil and o.check then
    usage_error("the --binary and --text options are meaningless when verifying checksums")
  end
  for _, name in ipairs { "ignore-missing", "status", "warn", "quiet", "strict" } do
    if o[name:gsub("-", "_")] and not o.check then usage_error(meaningful_only:format(name)) end
  end
end

-- The error text of an io call, without the file name Lua puts in front.
local function reason(message, name)
  message = tostring(message)
  if message:sub(1, #name + 2) == name .. ": " then return message:sub(#name + 3) end
  return message
end

-- The whole contents of a file ("-": standard input), or nil, the reason,
-- whether the file was missing and whether it opened but could not be read.
-- Memory running out is one file's failure, not the run's.
local function contents(name)
  local file, open_error, code
  if name == "-" then
    file = io.stdin
  else
    file, open_error, code = io.open(name, "rb")
    if not file then return nil, reason(open_error, name), code == 2 end
  end
  local ok, data, read_error = pcall(file.read, file, "*a")
  if file ~= io.stdin then file:close() end
  if not ok then
    collectgarbage()
    return nil, "too large to hash in memory"
  end
  if not data then return nil, reason(read_error, name), false, true end
  return data
end

local function hex(s)
  return (s:gsub(".", function(c) return ("%02x"):format(c:byte()) end))
end

local function hash_files(options, files)
  local ok = true
  local ending = options.zero and "\0" or "\n"
  for _, name in ipairs(files) do
    local data, failure = contents(name)
    if data then
      local digest = hex(md5.sum(data))
      data = nil
      local mark, shown = "", name
      if not options.zero then mark, shown = escaped(name, "[\\\n\r]") end
      if options.tag then
        emit(mark, "MD5 (", shown, ") = ", digest, ending)
      else
        emit(mark, digest, " ", options.binary and "*" or " ", shown, ending)
      end
    else
      complain(quoted(name) .. ": " .. failure)
      ok = false
    end
  end
  return ok
end

-- A name as read from a checksum line marked with a leading backslash:
-- \\, \n and \r stand for their characters; any other escape is malformed.
local UNESCAPES = { ["\\"] = "\\", n = "\n", r = "\r" }
local function unescape(text)
  local bad = false
  local name = text:gsub("\\(.?)", function(c)
    local plain = UNESCAPES[c]
    if not plain then bad = true end
    return plain or ""
  end)
  if bad then return nil end
  return name
end

-- One line of a checksum file: the hex digest and the file name, or nil.
-- GNU form: 32 hex digits, a space, a space or '*', the name. BSD form:
-- "MD5 (name) = digest". A leading backslash marks an escaped name.
local function parse_line(line)
  line = line:gsub("^[ \t]+", "")
  local is_escaped = line:sub(1, 1) == "\\"
  if is_escaped then line = line:sub(2) end
  local digest, name
  local after_tag = line:match("^MD5 ?%((.*)$")
  if after_tag then
    local close = after_tag:match("^.*()%)")
    if not close then return nil end
    name = after_tag:sub(1, close - 1)
    digest = after_tag:sub(close + 1):match("^[ \t]*=[ \t]*(.*)$")
  else
    digest, name = line:match("^(" .. ("%x"):rep(32) .. ") [ *](.+)$")
  end
  if not digest or #digest ~= 32 or digest:find("%X") or not name or name == "" then return nil end
  if is_escaped then
    name = unescape(name)
    if not name then return nil end
  end
  return digest:lower(), name
end

local function plural(count, one, many)
  return ("%d %s"):format(count, count == 1 and one or many)
end

local function check_file(options, list_name)
  local shown_list = list_name == "-" and "standard input" or list_name
  local text, failure, _, unreadable_list = contents(list_name)
  if not text then
    complain(quoted(list_name) .. ": " .. (unreadable_list and "read error" or failure))
    return false
  end
  local well_formed, malformed, unreadable, mismatched, verified = 0, 0, 0, 0, 0
  local number = 0
  for raw_line in (text:sub(-1) == "\n" and text or text .. "\n"):gmatch("([^\n]*)\n") do
    number = number + 1
    -- A new local: from Lua 5.5 on, a loop's own variables are constants.
    local line = raw_line:gsub("\r$", "")
    if line:find("^#") or line == "" then
      -- comments and empty lines are skipped
    else
      local expected, name = parse_line(line)
      if not expected then
        malformed = malformed + 1
        if options.warn then
          complain(("%s: %d: improperly formatted MD5 checksum line"):format(quoted(shown_list), number))
        end
      else
        well_formed = well_formed + 1
        local mark, shown = escaped(name, "\n")
        local data, read_failure, missing = contents(name)
        if not data then
          if not (options.ignore_missing and missing) then
            unreadable = unreadable + 1
            complain(quoted(name) .. ": " .. read_failure)
            if not options.status then emit(mark, shown, ": FAILED open or read\n") end
          end
        else
          verified = verified + 1
          local matches = hex(md5.sum(data)) == expected
          data = nil
          if not matches then mismatched = mismatched + 1 end
          if not options.status and (not matches or not options.quiet) then
            emit(mark, shown, matches and ": OK\n" or ": FAILED\n")
          end
        end
      end
    end
  end
  if well_formed == 0 then
    complain(quoted(shown_list) .. ": no properly formatted checksum lines found")
    return false
  end
  if not options.status then
    if malformed > 0 then
      complain("WARNING: " .. plural(malformed, "line is", "lines are") .. " improperly formatted")
    end
    if unreadable > 0 then
      complain("WARNING: " .. plural(unreadable, "listed file", "listed files") .. " could not be read")
    end
    if mismatched > 0 then
      complain("WARNING: " .. plural(mismatched, "computed checksum", "computed checksums") .. " did NOT match")
    end
  end
  if options.ignore_missing and verified == 0 then
    complain(quoted(shown_list) .. ": no file was verified")
    return false
  end
  return unreadable == 0 and mismatched == 0 and not (options.strict and malformed > 0)
end

local options, files = parse({ ... })
check_combinations(options)
local ok = true
for _, name in ipairs(options.check and files or {}) do
  ok = check_file(options, name) and ok
end
if not options.check then ok = hash_files(options, files) end

finish(ok)
