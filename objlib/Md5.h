// MD5 message digest (RFC 1321).
#pragma once

#include <cstdint>

struct MD5Context {
    std::uint32_t countLow;   // bytes fed, modulo 2^29
    std::uint32_t countHigh;  // the rest of the byte count
    std::uint32_t state[4];   // chaining values A, B, C, D
    unsigned char buffer[64]; // input not yet transformed
};

void MD5Init(MD5Context& context);
void MD5Update(MD5Context& context, const void* data, unsigned length);
// Writes the digest and then wipes the context.
void MD5Final(unsigned char digest[16], MD5Context& context);
// The compression function over blocks 64-byte blocks.
void MD5Transform(std::uint32_t state[4], const unsigned char* data, unsigned blocks);
