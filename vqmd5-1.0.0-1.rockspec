rockspec_format = "3.0"
package = "vqmd5"
version = "1.0.0-1"
-- example.org stands in until the project has a public home. The source is
-- the tarball scripts/release.sh makes, which the .src.rock carries.
source = {
  url = "https://example.org/vqmd5/releases/vqmd5-1.0.0.tar.gz",
  dir = "vqmd5-1.0.0",
}
description = {
  summary = "MD5 digests, byte-wise XOR and a seeded MD5 stream cipher",
  detailed = [[
    A native module for Lua 5.1 and LuaJIT (it also builds for Lua 5.2 to 5.5).
    require "vqmd5" returns the table md5 with sum (the RFC 1321 digest as 16
    raw bytes), exor (byte-wise XOR of two strings of equal length), and crypt
    and decrypt (a stream cipher whose ciphertext carries its seed). One shared
    library that needs only the C library.
  ]],
  homepage = "https://example.org/vqmd5/vqmd5",
  license = "MIT",
}
dependencies = {
  "lua >= 5.1, < 5.6",
}
build = {
  type = "cmake",
  variables = {
    CMAKE_BUILD_TYPE = "Release",
    CMAKE_INSTALL_PREFIX = "$(PREFIX)",
    VQMD5_LUA_INCDIR = "$(LUA_INCDIR)",
    VQMD5_INSTALL_CMOD = "$(LIBDIR)",
    VQMD5_TESTS = "OFF",
    VQMD5_INSTALL_DEVELOPMENT = "OFF",
  },
  platforms = {
    -- A Windows DLL links against the Lua DLL; LuaRocks knows where it is.
    windows = {
      variables = {
        VQMD5_LUA_LIBRARY = "$(LUA_LIBDIR)/$(LUALIB)",
      },
    },
  },
}
