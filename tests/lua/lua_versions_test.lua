-- What changes from one Lua version to the next for a script using the
-- module: how argument errors name a function, and Lua 5.5's declarations of
-- global names. Chunks in Lua 5.5's syntax are loaded as text, so that the
-- older versions still read this file.
local md5_table = require "vqmd5"
local support = require "support"
local load = loadstring or load
local LUA_55 = tonumber(_VERSION:match("%d+%.%d+")) >= 5.5

describe("argument errors", function()
  it("name a callable table's function by the table's name; 5.5 counts the table as an extra argument", function()
    local callable = setmetatable({}, { __call = md5_table.sum })
    local message = support.error_of(function() callable("abc") end)
    local word = LUA_55 and "extra argument" or "argument"
    assert.are.equal(("bad %s #1 to 'callable' (string expected, got table)"):format(word), message)
  end)

  it("name a function called with no call-site name '?' in Lua 5.1, else as the loaded modules hold it", function()
    local _, message = pcall(md5_table.exor, "a", "bc")
    local name = message:match("^bad argument #2 to '([^']*)' %(lengths must be equal%)$")
    if _VERSION == "Lua 5.1" then
      assert.are.equal("?", name)
    else
      assert.is_true(name == "md5.exor" or name == "vqmd5.exor", message)
    end
  end)
end)

if LUA_55 then describe("Lua 5.5's global declarations", function()
  local function compile(source)
    local chunk, message = load(source, "=chunk")
    return chunk, message and message:gsub("^chunk:%d+: ", "")
  end

  it("make a chunk name md5 among its globals to reach the table", function()
    local _, message = compile([[
      global require
      require "vqmd5"
      return md5.sum("abc")
    ]])
    assert.are.equal("variable 'md5' not declared", message)

    local chunk = assert(compile([[
      global<const> require, md5
      local loaded = require "vqmd5"
      return loaded == md5 and md5.sum("abc")
    ]]))
    assert.are.equal(md5_table.sum("abc"), chunk())
  end)

  it("do not keep the module from setting the global md5, which undeclared chunks then see", function()
    local saved_loaded, globals = package.loaded.md5, load("return _G")()
    local saved_global = globals.md5
    package.loaded.md5, package.loaded.vqmd5, globals.md5 = nil, nil, nil
    local ok, loaded = pcall(assert(compile([[
      global<const> require
      return require "vqmd5"
    ]])))
    local seen = load("return md5")()
    package.loaded.md5, package.loaded.vqmd5, globals.md5 = saved_loaded, saved_loaded, saved_global
    assert.is_true(ok, loaded)
    assert.are.equal(loaded, seen)
    assert.are.equal(md5_table.sum("abc"), seen.sum("abc"))
  end)
end) end
