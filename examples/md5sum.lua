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

-- Standard output, remembering the first failure to write: its text and errno.
local write_failure, write_code
local function emit(...)
  local written, message, code = io.stdout:write(table.concat({ ... }))
  if not written and not write_failure then write_failure, write_code = message, code end
end

local function complain(message)
  io.stderr:write(PROGRAM .. ": " .. message .. "\n")
end

-- Whether standard input was read, and so is closed at the end, as md5sum
-- closes it; that fails when it was never open (EBADF, 9 on every system
-- Lua's io library reports errno from).
local read_stdin = false
local EBADF = 9

-- Exits with status 0 when ok, else 1; a failed write to standard output
-- makes it 1 too.
local function finish(ok)
  if read_stdin then
    local position, seek_failure, code = io.stdin:seek("cur")
    if not position and code == EBADF then
      complain("standard input: " .. seek_failure)
      ok = false
    end
  end
  local flushed, flush_failure, flush_code = io.stdout:flush()
  if not flushed and not write_failure then write_failure, write_code = flush_failure, flush_code end
  if write_failure then
    -- md5sum names the cause only when standard output was never open: its
    -- last close then fails too, and keeps errno.
    complain(write_code == EBADF and "write error: " .. write_failure or "write error")
    ok = false
  end
  os.exit(ok and 0 or 1)
end

local function usage_error(message)
  complain(message)
  io.stderr:write("Try '", PROGRAM, " --help' for more information.\n")
  os.exit(1)
end

-- A file name in an error message, quoted as md5sum quotes it (gnulib's
-- shell-escape style): as it is when nothing in it is special to a shell;
-- in double quotes when it holds a single quote and nothing else that needs
-- care; else in single quotes, a single quote written '\'', and characters
-- that are not printable written as $'\n' or $'\ooo', byte by byte. Which
-- characters are printable depends on the locale, as md5sum's do: in a UTF-8
-- locale, the valid UTF-8 sequences of printable characters; otherwise
-- printable ASCII only.
local UTF8_LOCALE = (os.setlocale("", "ctype") or ""):lower():find("utf%-?8") ~= nil
os.setlocale("C", "ctype")

-- The characters above U+007F that glibc does not count as printable, from
-- md5sum_printable.lua beside this file (generated from glibc's tables by
-- scripts/printable.sh), as first, last, first, last, ... Only a UTF-8
-- locale needs them.
local NOT_PRINTABLE = {}
if UTF8_LOCALE then
  local folder = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
  local loaded, data = pcall(dofile, folder .. "md5sum_printable.lua")
  if not loaded then
    io.stderr:write(PROGRAM, ": cannot load md5sum_printable.lua, which belongs beside it: ", tostring(data), "\n")
    os.exit(1)
  end
  for first, last in data.not_printable:gmatch("(%x+)%-?(%x*)") do
    NOT_PRINTABLE[#NOT_PRINTABLE + 1] = tonumber(first, 16)
    NOT_PRINTABLE[#NOT_PRINTABLE + 1] = tonumber(last ~= "" and last or first, 16)
  end
end

local function printable_code_point(code)
  local low, high = 1, #NOT_PRINTABLE / 2
  while low <= high do
    local middle = math.floor((low + high) / 2)
    if code < NOT_PRINTABLE[2 * middle - 1] then
      high = middle - 1
    elseif code > NOT_PRINTABLE[2 * middle] then
      low = middle + 1
    else
      return false
    end
  end
  return code <= 0x10ffff
end

-- The length of the valid UTF-8 sequence at position i of s (0 if none),
-- and whether it is a printable character.
local function utf8_at(s, i)
  local b = s:byte(i)
  local length, code, least
  if b >= 0xc2 and b <= 0xdf then
    length, code, least = 2, b - 0xc0, 0x80
  elseif b >= 0xe0 and b <= 0xef then
    length, code, least = 3, b - 0xe0, 0x800
  elseif b >= 0xf0 and b <= 0xf7 then
    length, code, least = 4, b - 0xf0, 0x10000
  else
    return 0
  end
  for j = i + 1, i + length - 1 do
    local c = s:byte(j)
    if not c or c < 0x80 or c > 0xbf then return 0 end
    code = code * 64 + c - 0x80
  end
  if code < least or (code >= 0xd800 and code <= 0xdfff) then return 0 end
  return length, printable_code_point(code)
end

-- Bytes that never need quoting; the others are looked at one by one.
local NOT_PLAIN = "()([^%w%%+,%-./@%]_]+)()"
local SHELL_SPECIAL = {}
for c in (" !\"$&'()*;<=>?[\\^`|"):gmatch(".") do SHELL_SPECIAL[c] = true end
local LETTER_ESCAPES = { ["\a"] = "a", ["\b"] = "b", ["\f"] = "f", ["\n"] = "n", ["\r"] = "r", ["\t"] = "t",
                         ["\v"] = "v" }

-- Pieces of a string being built, joined every so often so that the table
-- stays small: the memory stays in proportion to the string.
local function new_builder()
  local chunks, pieces = {}, {}
  return function(piece)
    if piece then
      pieces[#pieces + 1] = piece
      if #pieces >= 4096 then
        chunks[#chunks + 1] = table.concat(pieces)
        pieces = {}
      end
    else
      chunks[#chunks + 1] = table.concat(pieces)
      return table.concat(chunks)
    end
  end
end

-- One walk over the name, in single-quote style: whether it needs quotes at
-- all, whether every character reads the same in double quotes, whether it
-- ends inside $'...', and, when add is given, the quoted text. As in gnulib,
-- a pass that starts with `pending` set (see below) omits the first $'.
local function walk(name, add, pending)
  local needs_quotes, compatible_all = false, true
  if add then add("'") end
  local position = 1
  for first, run, after in name:gmatch(NOT_PLAIN) do
    if add and first > position then
      if pending then add("''") end
      pending = false
      add(name:sub(position, first - 1))
    elseif first > position then
      pending = false
    end
    position = after
    local i = 1
    while i <= #run do
      local c = run:sub(i, i)
      local at = first + i - 1
      local b = c:byte()
      local escape, length, printable = nil, 1, true
      if LETTER_ESCAPES[c] then
        escape = "\\" .. LETTER_ESCAPES[c]
      elseif b < 32 or b == 127 then
        escape = ("\\%03o"):format(b)
      elseif b >= 128 then
        if UTF8_LOCALE then length, printable = utf8_at(name, at) else printable = false end
        if length == 0 then length, printable = 1, false end
        if not printable then
          escape = run:sub(i, i + length - 1):gsub(".", function(byte) return ("\\%03o"):format(byte:byte()) end)
        end
      end
      if escape then
        needs_quotes, compatible_all = true, false
        if add then
          if not pending then add("'$'") end
          add(escape)
        end
        pending = true
      else
        local edge = ((c == "#" or c == "~") and at == 1) or ((c == "{" or c == "}") and #name == 1)
        -- A colon too, since the message puts one after the name.
        if SHELL_SPECIAL[c] or edge or c == ":" then needs_quotes = true end
        -- Characters that read the same inside double quotes.
        if not (length > 1 or c == "@" or c == " " or c == "'" or c == ":" or edge) then compatible_all = false end
        if c == "'" then
          if add then add("'\\'") end
          pending = false
        end
        if add then
          if pending then add("''") end
          add(run:sub(i, i + length - 1))
        end
        pending = false
      end
      i = i + length
    end
  end
  if position <= #name then
    if add then
      if pending then add("''") end
      add(name:sub(position))
    end
    pending = false
  end
  if add then add("'") end
  return needs_quotes, compatible_all, pending
end

local function quoted(name)
  if name == "" then return "''" end
  -- Anchored patterns: one match that runs along the name is faster than a
  -- search that starts a match at every byte.
  if name:find("^[%w%%+,%-./@%]_#~{}]*$") and not name:find("^[#~]") and name ~= "{" and name ~= "}" then
    return name
  end
  -- Printable ASCII alone (most names): no escapes, so one pass of the C
  -- library's string functions does it.
  if name:find("^[^%c\128-\255]*$") then
    local edge = name:find("^[#~]") or name == "{" or name == "}"
    if not edge and not name:find("[ !\"$&'()*;<=>?%[\\^`|:]") then return name end
    local rest = edge and name:sub(2) or name
    if name:find("'", 1, true) and not rest:find("[^%w%%+,%-./:@%]_ ']") then return '"' .. name .. '"' end
    return "'" .. name:gsub("'", "'\\''") .. "'"
  end
  local add = new_builder()
  local needs_quotes, compatible_all, ends_pending = walk(name, add, false)
  if not needs_quotes then return name end
  local has_quote = name:find("'", 1, true) ~= nil
  if has_quote and compatible_all then return '"' .. name .. '"' end
  -- With a single quote, gnulib writes the text in a second pass that keeps
  -- the first pass's state at its end: md5sum's output shows that.
  if has_quote and ends_pending then
    add = new_builder()
    walk(name, add, true)
  end
  return add()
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
    read_stdin = true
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
-- \\, \n and \r stand for their characters; any other escape, and a NUL,
-- is malformed.
local UNESCAPES = { ["\\"] = "\\", n = "\n", r = "\r" }
local function unescape(text)
  if text:find("\0", 1, true) then return nil end
  local bad = false
  local name = text:gsub("\\(.?)", function(c)
    local plain = UNESCAPES[c]
    if not plain then bad = true end
    return plain or ""
  end)
  if bad then return nil end
  return name
end

-- The text up to its first NUL, as C reads a string.
local function c_string(text)
  local nul = text:find("\0", 1, true)
  return nul and text:sub(1, nul - 1) or text
end

-- 32 hex digits at position i of s, then the end of the line or a NUL.
local function digest_at(s, i)
  local digest = s:sub(i, i + 31)
  if #digest ~= 32 or digest:find("%X") then return nil end
  local after = s:byte(i + 32)
  if after and after ~= 0 then return nil end
  return digest:lower()
end

-- Which of the two forms with the name after the digest this run reads:
-- nil until a line tells. md5sum decides once for the whole run: after
-- "HEX  NAME" lines, "HEX NAME" (md5 -r) is malformed; after an md5 -r
-- line, everything after the one space is the name.
local reversed_form

-- One line of a checksum file: the hex digest and the file name, or nil.
-- GNU form: 32 hex digits, a blank, a space or '*', the name; md5 -r form:
-- the digest, one blank, the name; BSD form: "MD5 (name) = digest". A
-- leading backslash marks an escaped name. A blank is a space or a tab.
local function parse_line(s)
  local i = s:find("[^ \t]") or #s + 1
  local is_escaped = s:sub(i, i) == "\\"
  if is_escaped then i = i + 1 end
  if s:sub(i, i + 2) == "MD5" then
    i = i + 3
    if s:sub(i, i) == " " then i = i + 1 end
    if s:sub(i, i) ~= "(" then return nil end
    local rest = s:sub(i + 1)
    -- The name ends at the last ')' of the line.
    local close = rest:match("^.*()%)")
    if not close then return nil end
    local name = rest:sub(1, close - 1)
    if is_escaped then name = unescape(name) else name = c_string(name) end
    if not name then return nil end
    local j = rest:find("[^ \t]", close + 1) or #rest + 1
    if rest:sub(j, j) ~= "=" then return nil end
    j = rest:find("[^ \t]", j + 1) or #rest + 1
    local digest = digest_at(rest, j)
    if not digest then return nil end
    return digest, name
  end
  if #s - i + 1 < 34 + (s:sub(i, i) == "\\" and 1 or 0) then return nil end
  local digest = s:sub(i, i + 31)
  i = i + 32
  local blank = s:sub(i, i)
  if blank ~= " " and blank ~= "\t" then return nil end
  i = i + 1
  if digest:find("%X") then return nil end
  local mark = s:sub(i, i)
  if i == #s or (mark ~= " " and mark ~= "*") then
    if reversed_form == false then return nil end
    reversed_form = true
  elseif reversed_form ~= true then
    reversed_form = false
    i = i + 1
  end
  local name = s:sub(i)
  if is_escaped then name = unescape(name) else name = c_string(name) end
  if not name then return nil end
  return digest:lower(), name
end

local function plural(count, one, many)
  return ("%d %s"):format(count, count == 1 and one or many)
end

local function check_file(options, list_name)
  local shown_list = list_name == "-" and "standard input" or list_name
  local text, failure, _, unreadable_list = contents(list_name)
  if not text then
    complain(quoted(shown_list) .. ": " .. (unreadable_list and "read error" or failure))
    return false
  end
  local well_formed, malformed, unreadable, mismatched, matched = 0, 0, 0, 0, 0
  local number = 0
  -- Line by line with a plain find (memchr), the last line with or without
  -- its newline; one carriage return before the newline is dropped.
  local start = 1
  while start <= #text do
    local newline = text:find("\n", start, true) or #text + 1
    local line = text:sub(start, newline - 1)
    start = newline + 1
    number = number + 1
    if line:byte(-1) == 13 then line = line:sub(1, -2) end
    if line:byte(1) == 35 or line == "" then
      -- comments and empty lines are skipped
    else
      local expected, name = parse_line(line)
      -- "-" would be the list itself when the list is standard input.
      if expected and list_name == "-" and name == "-" then expected = nil end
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
          local matches = hex(md5.sum(data)) == expected
          data = nil
          if matches then matched = matched + 1 else mismatched = mismatched + 1 end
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
    if options.ignore_missing and matched == 0 then
      complain(quoted(shown_list) .. ": no file was verified")
    end
  end
  return matched > 0 and unreadable == 0 and mismatched == 0 and not (options.strict and malformed > 0)
end

local options, files = parse({ ... })
check_combinations(options)
-- One write for each line, so that the lines of processes sharing a pipe
-- do not mix.
io.stdout:setvbuf("no")
local ok = true
for _, name in ipairs(options.check and files or {}) do
  ok = check_file(options, name) and ok
end
if not options.check then ok = hash_files(options, files) end

finish(ok)
