// The layout of the reader's 1024-byte configuration memory, whose image is
// ConfigImage (indexed by device address), and its two checksums. Words are
// little-endian and some lie at odd addresses (the key rate at 265), so they
// are always read and written byte by byte.
#pragma once

#include "objlib/ConfigImage.h"

// Secret area: checksum word, then 62 secret bytes.
constexpr int kCfgSecretArea = 0;
constexpr int kCfgSecretChecksum = 0;
constexpr int kCfgSecretBytes = 2;
constexpr int kCfgMaxSecrets = 62;
constexpr int kCfgSecretAreaSize = 64;

// Setup record: 256 to 1007.
constexpr int kCfgSetupRecord = 256;
constexpr int kCfgSetupChecksum = 256;
constexpr int kCfgSetupMagic = 258;
constexpr int kCfgSetupVersion = 260;
constexpr int kCfgV24Byte = 262;
constexpr int kCfgSoundByte = 263;
constexpr int kCfgModeByte = 264;
constexpr int kCfgKeyRate = 265;
constexpr int kCfgKeyCount = 267;
constexpr int kCfgKeyCodes = 268;
constexpr int kCfgScript = 412;
constexpr int kCfgScriptSize = 596;
constexpr int kCfgSetupEnd = 1008;  // first byte after the setup record

// Device information: 1008 to 1023, read only.
constexpr int kCfgDeviceInfo = 1008;
constexpr int kCfgProductType = 1008;
constexpr int kCfgFirmwareVersion = 1009;
constexpr int kCfgFirmwareVariant = 1011;
constexpr int kCfgFlashSize = 1012;
constexpr int kCfgFirmwareValid = 1016;

constexpr unsigned kCfgMagicValue = 0xA72B;
constexpr unsigned kCfgSetupVersionValue = 1;

// The 16-bit little-endian word at address, byte by byte.
unsigned ConfigWord(int address);
void SetConfigWord(int address, unsigned value);

// The complement of the wrapping 16-bit sum of count bytes.
unsigned ChecksumOf(const unsigned char* bytes, int count);

// Setup checksum: over the 750 bytes 258 to 1007.
unsigned ConfigChecksum();
