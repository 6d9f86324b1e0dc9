local md5_table = require "vqmd5"

describe("require 'vqmd5'", function()
  it("returns the global md5 table, recorded as the loaded md5", function()
    assert.are.equal(md5, md5_table)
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

  it("fills and returns a table already loaded as md5", function()
    local saved_loaded, saved_global = package.loaded.md5, md5
    local mine = { mine = true }
    package.loaded.md5, package.loaded.vqmd5 = mine, nil
    local ok, result = pcall(require, "vqmd5")
    package.loaded.md5, package.loaded.vqmd5, md5 = saved_loaded, saved_loaded, saved_global
    assert.is_true(ok, result)
    assert.are.equal(mine, result)
    assert.is_true(mine.mine)
    assert.are.equal("function", type(mine.sum))
    assert.are.equal(saved_loaded.sum("abc"), mine.sum("abc"))
  end)
end)
