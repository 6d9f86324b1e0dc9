-- Runs the example tools' *_test.lua suites where busted cannot be loaded (a Lua built from
-- its sources, with none of busted's C modules): the part of busted's
-- interface that the suites use, with busted's order of running.
--   lua suite.lua FILE...
-- Each file runs in an environment of its own that reads through to the
-- globals, as under busted. describe, it, setup, teardown, before_each and
-- after_each nest as in busted; assert is Lua's assert, with are.equal,
-- are.same, are_not.equal, is_nil, is_true and is_truthy.
local load, setfenv = load, rawget(_G, "setfenv")

local function show(value)
  if type(value) == "string" then return ("%q"):format(value) end
  if type(value) == "table" then
    local parts = {}
    for i = 1, #value do parts[i] = show(value[i]) end
    return "{ " .. table.concat(parts, ", ") .. " }"
  end
  return tostring(value)
end

local function same(a, b)
  if a == b then return true end
  if type(a) ~= "table" or type(b) ~= "table" then return false end
  for k, v in pairs(a) do
    if not same(v, b[k]) then return false end
  end
  for k in pairs(b) do
    if a[k] == nil then return false end
  end
  return true
end

local function fail(message, extra, level)
  if extra ~= nil then message = tostring(extra) .. "\n" .. message end
  error(message, level + 1)
end

local checks = {
  equal = function(expected, actual, message)
    if expected ~= actual then
      fail(("expected %s, got %s"):format(show(expected), show(actual)), message, 2)
    end
  end,
  same = function(expected, actual, message)
    if not same(expected, actual) then
      fail(("expected the same contents as %s, got %s"):format(show(expected), show(actual)), message, 2)
    end
  end,
  not_equal = function(unexpected, actual, message)
    if unexpected == actual then fail(("expected anything but %s"):format(show(actual)), message, 2) end
  end,
  is_nil = function(actual, message)
    if actual ~= nil then fail(("expected nil, got %s"):format(show(actual)), message, 2) end
  end,
  is_true = function(actual, message)
    if actual ~= true then fail(("expected true, got %s"):format(show(actual)), message, 2) end
  end,
  is_truthy = function(actual, message)
    if not actual then fail(("expected a true value, got %s"):format(show(actual)), message, 2) end
  end,
}
local luassert = setmetatable({
  are = { equal = checks.equal, same = checks.same },
  are_not = { equal = checks.not_equal },
  is_nil = checks.is_nil,
  is_true = checks.is_true,
  is_truthy = checks.is_truthy,
}, { __call = function(_, ...) return assert(...) end })

-- The tree of one file: blocks with their hooks, and the tests in order.
local function new_block(name, parent)
  return { name = name, parent = parent, items = {}, setup = {}, teardown = {},
           before_each = {}, after_each = {} }
end

local passed, failures = 0, {}

local function full_name(block, name)
  local names = { name }
  while block and block.name do
    table.insert(names, 1, block.name)
    block = block.parent
  end
  return table.concat(names, " ")
end

local function call(f, where)
  local ok, message = xpcall(f, function(m) return debug.traceback(tostring(m), 2) end)
  if not ok then failures[#failures + 1] = where .. "\n" .. message end
  return ok
end

local function run_each(block, hook, where)
  local chain = {}
  while block do
    table.insert(chain, 1, block)
    block = block.parent
  end
  if hook == "after_each" then
    for i = 1, math.floor(#chain / 2) do chain[i], chain[#chain + 1 - i] = chain[#chain + 1 - i], chain[i] end
  end
  for _, b in ipairs(chain) do
    for _, f in ipairs(b[hook]) do
      if not call(f, where .. " (" .. hook .. ")") then return false end
    end
  end
  return true
end

local function run_block(block)
  for _, f in ipairs(block.setup) do
    if not call(f, full_name(block, "(setup)")) then return end
  end
  for _, item in ipairs(block.items) do
    if item.items then
      run_block(item)
    else
      local where = full_name(block, item.name)
      local before = #failures
      if run_each(block, "before_each", where) then
        call(item.body, where)
        run_each(block, "after_each", where)
      end
      if #failures == before then passed = passed + 1 end
    end
  end
  for _, f in ipairs(block.teardown) do call(f, full_name(block, "(teardown)")) end
end

local function run_file(name)
  local root = new_block(nil, nil)
  local current = root
  local env = setmetatable({}, { __index = _G })
  local function hook(kind)
    return function(f) table.insert(current[kind], f) end
  end
  env.describe = function(block_name, body)
    local block = new_block(block_name, current)
    table.insert(current.items, block)
    current = block
    body()
    current = block.parent
  end
  env.it = function(test_name, body) table.insert(current.items, { name = test_name, body = body }) end
  env.setup, env.teardown = hook("setup"), hook("teardown")
  env.before_each, env.after_each = hook("before_each"), hook("after_each")
  env.assert = luassert

  local file = assert(io.open(name, "rb"))
  local source = file:read("*a")
  file:close()
  local chunk, message
  if setfenv then
    chunk, message = loadstring(source, "@" .. name)
    if chunk then setfenv(chunk, env) end
  else
    chunk, message = load(source, "@" .. name, "t", env)
  end
  if not chunk or not call(chunk, name) then
    if not chunk then failures[#failures + 1] = name .. "\n" .. message end
    return
  end
  run_block(root)
end

for _, name in ipairs(arg) do run_file(name) end
for _, failure in ipairs(failures) do io.write("FAIL ", failure, "\n\n") end
io.write(("%d passed, %d failed (%s)\n"):format(passed, #failures, _VERSION))
os.exit(#failures == 0 and passed > 0 and 0 or 1)
