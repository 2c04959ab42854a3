/*
 * Computes an MD5 digest incrementally. MD5Init sets the chaining values, MD5Update buffers input
 * and passes each complete 64-byte block to MD5Transform, and MD5Final pads, appends the bit count
 * and writes the digest. After MD5Final the context is zeroed and needs MD5Init before reuse.
 */
#include "objlib/Md5.h"

#include <cstring>

namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// n is always between 4 and 23 here, so neither shift reaches 32.
std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void MD5Init(MD5Context& context) {
    std::memset(&context, 0, sizeof context);
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
}

void MD5Transform(std::uint32_t state[4], const unsigned char* data, unsigned blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
            // Bytes are read least significant first, so bytes 01 02 03 04 give the word
            // 0x04030201.
            m[i] = static_cast<std::uint32_t>(data[4 * i]) | static_cast<std::uint32_t>(data[4 * i + 1]) << 8 |
                   static_cast<std::uint32_t>(data[4 * i + 2]) << 16 |
                   static_cast<std::uint32_t>(data[4 * i + 3]) << 24;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f;
            int g;
            // Each group of 16 steps has its own mixing function and order of message words. For
            // example, step 17 uses word (5*17+1)%16 = 6 and step 33 uses word (3*33+5)%16 = 8.
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            const std::uint32_t next = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
            // The four values rotate one place each step, and the new value goes into b.
            a = d;
            d = c;
            c = b;
            b = next;
        }
        // Adding the block's result to the incoming state chains each block onto the blocks before
        // it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }
}

void MD5Update(MD5Context& context, const void* data, unsigned length) {
    const auto* in = static_cast<const unsigned char*>(data);
    // These are bytes left over from earlier calls. countLow keeps its low six bits however it
    // wraps, since 2^29 is a multiple of 64.
    unsigned pending = context.countLow & 63;
    // Byte count: low word modulo 2^29, carry into the high word.
    const std::uint64_t low = static_cast<std::uint64_t>(context.countLow) + length;
    context.countLow = static_cast<std::uint32_t>(low & 0x1FFFFFFF);
    context.countHigh += static_cast<std::uint32_t>(low >> 29);

    if (pending > 0) {
        // Example: with 60 bytes pending and 10 new, 4 bytes complete the block, which is
        // transformed, and the remaining 6 go to the buffer's start.
        const unsigned take = length < 64 - pending ? length : 64 - pending;
        std::memcpy(context.buffer + pending, in, take);
        in += take;
        length -= take;
        pending += take;
        if (pending < 64) return;
        MD5Transform(context.state, context.buffer, 1);
    }
    if (length >= 64) {
        MD5Transform(context.state, in, length / 64);
        in += length / 64 * 64;
        length %= 64;
    }
    if (length > 0) std::memcpy(context.buffer, in, length);
}

void MD5Final(unsigned char digest[16], MD5Context& context) {
    // Bit count, least significant byte first.
    const std::uint64_t bits = (static_cast<std::uint64_t>(context.countHigh) << 32 |
                                static_cast<std::uint64_t>(context.countLow) << 3) ;
    unsigned char lengthBytes[8];
    for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<unsigned char>(bits >> (8 * i));

    const unsigned pending = context.countLow & 63;
    // Padding stops 8 bytes short of a block boundary: 55 pending bytes take 1 pad byte, while 56
    // take 64, pushing the length into a second block.
    const unsigned padding = pending < 56 ? 56 - pending : 120 - pending;
    // The pad is one 0x80 byte and then zeros; the largest padding, 64 bytes, still fits the
    // array.
    unsigned char pad[64] = {0x80};
    MD5Update(context, pad, padding);
    MD5Update(context, lengthBytes, 8);

    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<unsigned char>(context.state[i] >> (8 * k));
    }
    std::memset(&context, 0, sizeof context);
}
