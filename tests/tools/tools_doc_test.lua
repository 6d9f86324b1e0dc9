-- docs/tools.md's commands, run as shown, in order, from a folder laid out
-- as a checkout after the quick start (the sources, linked, and the demo's
-- module): they must succeed, leave the checkout as it was, and give what
-- coreutils' md5sum and OpenSSL give.
local runner = require "runner"

local run, quote = runner.run, runner.quote

-- The page shows lua5.1, and md5crypt.lua needs luaposix.
if runner.HOST_NAME ~= "lua5.1" or not runner.has_posix() then
  io.stderr:write("SKIPPED under ", runner.HOST_NAME, ": docs/tools.md's commands, which run lua5.1\n")
  return
end

describe("docs/tools.md", function()
  it("runs as shown, in a scratch folder", function()
    local page = assert(runner.read(runner.EXAMPLES .. "/../docs/tools.md"))
    local commands = {}
    for block in page:gmatch("```sh\n(.-)```") do
      for line in block:gmatch("[^\n]+") do
        local command = line:match("^%$ (.*)$")
        if command then commands[#commands + 1] = command end
      end
    end
    assert.is_true(#commands >= 10)
    local dir = runner.scratch_dir()
    local checkout = dir .. "/checkout"
    local module = runner.CPATH:gsub("%?", "vqmd5")
    local sources = runner.EXAMPLES .. "/.."
    run(dir, ("mkdir -p checkout/build/demo tmp && for entry in %s/* %s/.[!.]*; do "
      .. "[ \"${entry##*/}\" = build ] || ln -s \"$entry\" checkout/; done && ln -s %s checkout/build/demo/vqmd5.so")
      :format(quote(sources), quote(sources), quote(module)))
    local checkout_before = runner.listing(checkout)
    local script = "set -e\ncd " .. quote(checkout) .. "\n" .. table.concat(commands, "\n")
      .. "\necho \"scratch:$PWD\"\n"
    local out, err, status = run(dir, "TMPDIR=" .. quote(dir .. "/tmp") .. " bash -c " .. quote(script))
    assert.are.equal(0, status, err)
    local scratch = out:match("scratch:([^\n]*)\n$")
    assert.is_truthy(scratch and scratch ~= checkout, out)
    assert.are.equal(checkout_before, runner.listing(checkout))
    assert.are.equal("demo\n", runner.listing(checkout .. "/build"))
    assert.are.equal("key\nlua5.4\nnotes.back\nnotes.enc\nnotes.tar.enc\nnotes.txt\nsums\n", runner.listing(scratch))
    local text_md5 = runner.md5sum_hex("some text\n")
    -- md5sum.lua's check, then hmac.lua's.
    assert.are.equal(2, select(2, out:gsub("\nnotes%.txt: OK\n", "")), out)
    assert.is_truthy(out:find("MD5 (-) = " .. text_md5 .. "\n", 1, true), out)
    -- Under lua5.4, with the module built for it.
    assert.is_truthy(("\n" .. out):find("\n" .. text_md5 .. "  notes.txt\n", 1, true), out)
    local openssl = run(scratch, "openssl dgst -md5 -hmac 'a shared key' -r < notes.txt")
    assert.is_truthy(out:find(openssl:match("^%x+") .. "  -\n", 1, true), out)
    -- The key recipe's key is read as it stands: 32 characters, without the newline.
    local key = assert(runner.read(scratch .. "/key"))
    assert.is_truthy(key:find("^[%w+/]+\n$") and #key == 33, key)
    local keyed = run(scratch, "openssl dgst -md5 -hmac " .. quote(key:sub(1, -2)) .. " -r < notes.txt")
    assert.is_truthy(out:find(keyed:match("^%x+") .. "  notes.txt\n", 1, true), out)
    runner.remove_dir(dir)
  end)
end)
