// The configuration memory's checksums and its byte-wise words.
#include <gtest/gtest.h>

#include <cstring>

#include "reader/ConfigMemory.h"

namespace {

class ConfigMemoryTest : public ::testing::Test {
protected:
    // ConfigImage is a shared global, so it is zeroed before and after each test to keep the tests
    // independent.
    void SetUp() override { std::memset(ConfigImage, 0, sizeof ConfigImage); }
    void TearDown() override { std::memset(ConfigImage, 0, sizeof ConfigImage); }
};

TEST_F(ConfigMemoryTest, SetupChecksumCoversExactly258To1007) {
    // Bytes 258 to 1007 are 750 bytes. Their sum, 750 × 0xFF = 0x2EB12, keeps 0xEB12 in 16 bits,
    // and the expected 0x14ED is its complement. The results 0xFFFF for all zeros and 0xFFFE after
    // a single byte of 1 fit the same rule.
    std::memset(ConfigImage + 258, 0xFF, 750);
    EXPECT_EQ(ConfigChecksum(), 0x14EDu);
    // Bytes outside the covered range do not count.
    ConfigImage[256] = ConfigImage[257] = 0x12;
    ConfigImage[1008] = 0x77;
    EXPECT_EQ(ConfigChecksum(), 0x14EDu);
    std::memset(ConfigImage + 258, 0, 750);
    EXPECT_EQ(ConfigChecksum(), 0xFFFFu);
    ConfigImage[1007] = 1;
    EXPECT_EQ(ConfigChecksum(), 0xFFFEu);
}

TEST_F(ConfigMemoryTest, SecretChecksumOfAnErasedArea) {
    std::memset(ConfigImage + 2, 0xFF, 62);
    // 0xC23D is 0xFFFF minus 0x3DC2, the sum of the 62 bytes of 0xFF that were filled.
    EXPECT_EQ(ChecksumOf(ConfigImage + kCfgSecretBytes, kCfgMaxSecrets), 0xC23Du);
}

TEST_F(ConfigMemoryTest, WordsAreLittleEndianAtAnyAddress) {
    SetConfigWord(256, 0x14ED);
    EXPECT_EQ(ConfigImage[256], 0xED);
    EXPECT_EQ(ConfigImage[257], 0x14);
    SetConfigWord(kCfgKeyRate, 0xBEEF);  // an odd address
    EXPECT_EQ(ConfigImage[265], 0xEF);
    EXPECT_EQ(ConfigImage[266], 0xBE);
    EXPECT_EQ(ConfigImage[264], 0);
    EXPECT_EQ(ConfigImage[267], 0);
    EXPECT_EQ(ConfigWord(kCfgKeyRate), 0xBEEFu);
    SetConfigWord(kCfgKeyRate, 0x12345);  // only 16 bits are stored
    EXPECT_EQ(ConfigWord(kCfgKeyRate), 0x2345u);
}

}  // namespace
