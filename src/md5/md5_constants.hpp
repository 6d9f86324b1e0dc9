// The fixed tables of the MD5 rounds.
#ifndef VQMD5_MD5_CONSTANTS_HPP
#define VQMD5_MD5_CONSTANTS_HPP

#include <cstdint>

namespace vqmd5 {

// The chaining words A, B, C, D before the first block.
inline constexpr std::uint32_t MD5_INITIAL[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// T[i] = floor(2^32 * |sin(i + 1)|), i in radians; 16 entries per round.
inline constexpr std::uint32_t MD5_T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round, used in turn.
inline constexpr int MD5_SHIFTS[4][4] = {
    {7, 12, 17, 22},
    {5, 9, 14, 20},
    {4, 11, 16, 23},
    {6, 10, 15, 21},
};

// Message word read by step j (0 to 15) of round r.
constexpr int md5_word_index(int r, int j) {
    switch (r) {
    case 0: return j;
    case 1: return (1 + 5 * j) % 16;
    case 2: return (5 + 3 * j) % 16;
    default: return (7 * j) % 16;
    }
}

// The chaining word (0 to 3: A, B, C, D) that step j of a round takes as its
// `a`, `b`, `c` or `d` (role 0 to 3): the roles turn by one word a step, so
// that the four steps of a pass update A, D, C and B in turn.
constexpr int md5_step_word(int j, int role) {
    return (role - j % 4 + 4) % 4;
}

}  // namespace vqmd5

#endif
