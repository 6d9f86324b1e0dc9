// MD5 (RFC 1321) over one contiguous byte range, in one call; and, for the
// cipher's keystream, over many messages that share all but their first 16
// bytes.
#ifndef VQMD5_MD5_ENGINE_HPP
#define VQMD5_MD5_ENGINE_HPP

#include <cstddef>
#include <cstdint>

namespace vqmd5 {

// Reads `length` bytes at `data` (any values, zero included) and writes the
// 16-byte digest to `digest_out`: the chaining words A, B, C, D, each least
// significant byte first. Nothing else of the caller's memory is written.
void md5_compute(const char* data, std::size_t length, char* digest_out);

// The longest tail that messages made of a 16-byte head and a shared tail may have.
inline constexpr std::size_t MD5_MAX_SHARED_TAIL = 256;

// The padded message words of every message that is 16 bytes of its own (the
// head) followed by the same tail: block 0 with zeros for the head's four words,
// then the blocks after it. Prepared once, used for any number of heads.
struct Md5Tail {
    std::uint32_t words[(16 + MD5_MAX_SHARED_TAIL + 8) / 64 + 1][16];
    int blocks;
};

// Prepares the tail of `tail_length` (at most MD5_MAX_SHARED_TAIL) bytes.
void md5_prepare_tail(const char* tail, std::size_t tail_length, Md5Tail* prepared);

// Four 32-bit words: a head read as little-endian words, or a digest's
// chaining words A to D.
struct Md5Words {
    std::uint32_t w[4];
};

// Returns the digest, as its four words, of one message: the head given as
// words, then the prepared tail. Callers that chain digests (the cipher
// feeds each block's ciphertext into the next head) keep the words in
// registers, where they are passed and returned, instead of going through
// bytes in memory.
Md5Words md5_digest_words(const Md5Tail* tail, Md5Words head);

// Writes the digests of `count` messages, hashed side by side by the path
// this CPU runs best (md5_lanes_paths.hpp): message i is the 16 bytes at
// heads + 16 i followed by the prepared tail. Writes 16 count bytes to
// `digests_out`, each digest equal to md5_compute of its message, and
// nothing else.
void md5_write_digests(const Md5Tail* tail, const char* heads, std::size_t count, char* digests_out);

}  // namespace vqmd5

#endif
