local md5_table = require "vqmd5"
-- The state's own global table, which the module writes to: busted runs each
-- file in an environment of its own that only reads through to it.
local globals = (loadstring or load)("return _G")()

describe("require 'vqmd5'", function()
  it("returns the global md5 table, recorded as the loaded md5", function()
    assert.are.equal(globals.md5, md5_table)
    assert.are.equal(package.loaded.md5, md5_table)
  end)

  it("holds exactly sum, exor, crypt and decrypt", function()
    local names = {}
    for name, value in pairs(md5_table) do
      assert.are.equal("function", type(value))
      names[#names + 1] = name
    end
    table.sort(names)
    assert.are.same({ "crypt", "decrypt", "exor", "sum" }, names)
  end)

  it("fills and returns a table already loaded as md5, and sets no global", function()
    local saved_loaded, saved_global = package.loaded.md5, globals.md5
    local mine = { mine = true }
    package.loaded.md5, package.loaded.vqmd5, globals.md5 = mine, nil, nil
    local ok, result = pcall(require, "vqmd5")
    local global_after = globals.md5
    package.loaded.md5, package.loaded.vqmd5, globals.md5 = saved_loaded, saved_loaded, saved_global
    assert.is_true(ok, result)
    assert.are.equal(mine, result)
    assert.is_nil(global_after)
    assert.is_true(mine.mine)
    assert.are.equal("function", type(mine.sum))
    assert.are.equal(saved_loaded.sum("abc"), mine.sum("abc"))
  end)

  it("fills and returns a global table md5 not yet loaded, and records it as loaded", function()
    local saved_loaded, saved_global = package.loaded.md5, globals.md5
    local mine = { mine = true }
    package.loaded.md5, package.loaded.vqmd5, globals.md5 = nil, nil, mine
    local ok, result = pcall(require, "vqmd5")
    local loaded_after, global_after = package.loaded.md5, globals.md5
    package.loaded.md5, package.loaded.vqmd5, globals.md5 = saved_loaded, saved_loaded, saved_global
    assert.is_true(ok, result)
    assert.are.equal(mine, result)
    assert.are.equal(mine, loaded_after)
    assert.are.equal(mine, global_after)
    assert.is_true(mine.mine)
    assert.are.equal(saved_loaded.sum("abc"), mine.sum("abc"))
  end)
end)
