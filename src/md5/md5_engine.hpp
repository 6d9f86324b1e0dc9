// MD5 (RFC 1321) over one contiguous byte range, in one call; and, for the
// cipher's keystream, over many messages that share all but their first 16
// bytes.
#ifndef VQMD5_MD5_ENGINE_HPP
#define VQMD5_MD5_ENGINE_HPP

#include <cstddef>
#include <cstdint>

namespace vqmd5 {

// Bytes in a block, in a digest, and in the head of the messages hashed side
// by side (the head is what the cipher feeds back: a block of ciphertext, a
// digest's size).
inline constexpr std::size_t MD5_BLOCK_SIZE = 64;
inline constexpr std::size_t MD5_DIGEST_SIZE = 16;
inline constexpr std::size_t MD5_HEAD_SIZE = 16;

// Reads `length` bytes at `data` (any values, zero included) and writes the
// digest, MD5_DIGEST_SIZE bytes, to `digest_out`: the chaining words A, B, C, D, each least
// significant byte first. Nothing else of the caller's memory is written.
void md5_compute(const char* data, std::size_t length, char* digest_out);

// The longest tail that messages made of a head and a shared tail may have.
inline constexpr std::size_t MD5_MAX_SHARED_TAIL = 256;

// The blocks of the longest such message once padded: the head, the tail,
// the 0x80 marker and the 8-byte length, rounded up to whole blocks.
inline constexpr std::size_t MD5_MAX_TAIL_BLOCKS =
    (MD5_HEAD_SIZE + MD5_MAX_SHARED_TAIL + 1 + 8 + MD5_BLOCK_SIZE - 1) / MD5_BLOCK_SIZE;

// The padded message words of every message that is a head of its own
// followed by the same tail: block 0 with zeros for the head's four words,
// then the blocks after it. Prepared once, used for any number of heads.
struct Md5Tail {
    std::uint32_t words[MD5_MAX_TAIL_BLOCKS][MD5_BLOCK_SIZE / 4];
    int blocks;
};

// Prepares the tail of `tail_length` bytes at `tail_bytes`. Returns false,
// and writes nothing, where it is longer than MD5_MAX_SHARED_TAIL.
[[nodiscard]] bool md5_prepare_tail(const char* tail_bytes, std::size_t tail_length, Md5Tail* prepared);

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
// this CPU runs best (md5_lanes_paths.hpp): message i is the head at
// heads + MD5_HEAD_SIZE i followed by the prepared tail. Writes
// MD5_DIGEST_SIZE count bytes to `digests_out`, each digest equal to
// md5_compute of its message, and nothing else.
void md5_write_digests(const Md5Tail* tail, const char* heads, std::size_t count, char* digests_out);

}  // namespace vqmd5

#endif
