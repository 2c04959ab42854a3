/*
 * Checks the MD5 routines against fixed digests, always driving one MD5Context through MD5Init,
 * then MD5Update, then MD5Final. Md5Of feeds a text in slices of a chosen size, so each expected
 * digest also shows that splitting the input across Update calls does not change the result. Hex
 * turns the 16 raw digest bytes into the lowercase form the expected strings use. The last test
 * checks that MD5Final leaves the context all zero.
 */
#include "objlib/Md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each byte becomes exactly two lowercase hex digits, so the result is always 32 characters; b
// holds the two digits plus the terminating null.
std::string Hex(const unsigned char digest[16]) {
    std::string s;
    char b[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(b, sizeof b, "%02x", digest[i]);
        s += b;
    }
    return s;
}

// The last slice is whatever remains: 10 bytes in pieces of 3 go in as 3, 3, 3 and 1. An empty
// text makes no Update call at all.
std::string Md5Of(const std::string& text, unsigned piece) {
    MD5Context ctx;
    MD5Init(ctx);
    for (size_t i = 0; i < text.size(); i += piece) {
        const size_t n = std::min<size_t>(piece, text.size() - i);
        MD5Update(ctx, text.data() + i, static_cast<unsigned>(n));
    }
    unsigned char digest[16];
    MD5Final(digest, ctx);
    return Hex(digest);
}

struct Rfc1321Case {
    const char* input;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Rfc1321Case kRfcCases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, Rfc1321SuiteWholeAndInPieces) {
    for (const auto& c : kRfcCases) {
        // Sizes 55, 56, 63, 64 and 65 sit on either side of the 64-byte MD5 block and of the
        // 56-byte point past which the padding spills into a second block.
        for (unsigned piece : {1u, 3u, 7u, 55u, 56u, 63u, 64u, 65u, 1000u}) {
            EXPECT_EQ(Md5Of(c.input, piece), c.digest) << "input '" << c.input << "' piece " << piece;
        }
    }
}

TEST(Md5Test, LengthsAroundThePaddingBoundaries) {
    // Every length from 0 to 200 hashed whole must equal the same input fed in
    // pieces that straddle the 55/56/64-byte boundaries.
    std::string text;
    for (int n = 0; n <= 200; ++n) {
        const std::string whole = Md5Of(text, 100000);
        for (unsigned piece : {1u, 54u, 55u, 56u, 57u, 63u, 64u}) EXPECT_EQ(Md5Of(text, piece), whole) << n;
        // One letter is added per pass, cycling from a to z, so pass n hashes exactly n bytes.
        text += static_cast<char>('a' + n % 26);
    }
    // Reference digests from md5sum.
    EXPECT_EQ(Md5Of(std::string(55, 'x'), 100), "04364420e25c512fd958a70738aa8f72");
    EXPECT_EQ(Md5Of(std::string(56, 'x'), 100), "668a72d5ba17f08e62dabcafad6db14b");
    EXPECT_EQ(Md5Of(std::string(64, 'x'), 100), "c1bb4f81d892b2d57947682aeb252456");
}

// The byte compare against a value-initialised context fails if any field of the context still
// holds data after MD5Final.
TEST(Md5Test, FinalWipesTheContext) {
    MD5Context ctx;
    MD5Init(ctx);
    MD5Update(ctx, "abc", 3);
    unsigned char digest[16];
    MD5Final(digest, ctx);
    const MD5Context zero{};
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
}

}  // namespace
