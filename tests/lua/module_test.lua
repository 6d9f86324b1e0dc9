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
end)
