/*
 * Reads and writes little-endian words of ConfigImage byte by byte and computes its checksums.
 */
#include "reader/ConfigMemory.h"

unsigned ConfigWord(int address) {
    return static_cast<unsigned>(ConfigImage[address]) | static_cast<unsigned>(ConfigImage[address + 1]) << 8;
}

void SetConfigWord(int address, unsigned value) {
    ConfigImage[address] = static_cast<unsigned char>(value & 0xFF);
    ConfigImage[address + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

unsigned ChecksumOf(const unsigned char* bytes, int count) {
    unsigned sum = 0;
    // Bytes 0x01 and 0x02 sum to 3, which gives 0xFFFC; an empty range gives 0xFFFF.
    for (int i = 0; i < count; ++i) sum = (sum + bytes[i]) & 0xFFFF;
    return ~sum & 0xFFFF;
}

unsigned ConfigChecksum() { return ChecksumOf(ConfigImage + kCfgSetupMagic, kCfgSetupEnd - kCfgSetupMagic); }
