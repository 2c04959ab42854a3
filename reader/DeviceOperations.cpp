/*
 * Reads, checks and writes the reader's configuration memory through the bootloader calls, and
 * ends the connection. ReadConfiguration fills ConfigImage from address 256 upward. It then
 * rejects an unknown product or firmware, and any setup record with a wrong magic word, checksum
 * or version. A communication error during the read also drops CurrentProg. WriteConfiguration
 * sends the setup record, and the secret area only when SecretCount is nonzero. Disconnect can
 * restart the reader and always deletes CurrentProg.
 */
#include "reader/DeviceOperations.h"

#include <cstring>

#include "objlib/Errors.h"
#include "objlib/LogChannel.h"
#include "platform/Beep.h"
#include "reader/ConfigMemory.h"
#include "reader/TProg.h"

namespace {

// Each entry gives a type code, the text logged as the product line, and the letter logged after
// the firmware variant.
const TProductType kProductTypes[] = {
    {20, "ZYN Pelmo (V2.5)\n", 'N'},       {21, "ZYN Sarnet (V2.5)\n", 'M'},
    {22, "ZYN Dorva (V2.5)\n", 'H'},       {23, "ZYN Lumik Prime (V2.5)\n", 'L'},
    {30, "ZYN Pelmo (V3)\n", 'N'},         {31, "ZYN Sarnet (V3)\n", 'M'},
    {32, "ZYN Dorva (V3)\n", 'H'},         {34, "ZYN Vintra (V3)\n", 'I'},
    {35, "ZYN Lumik (V3)\n", 'A'},         {36, "ZYN Tessor (V3)\n", 'D'},
    {37, "ZYN Omnix (V3)\n", 'U'},         {38, "ZYN Karto (V3)\n", 'C'},
    {39, "ZYN Lumik NFC (V3)\n", 'B'},     {40, "ZYN Sarnet NFC (V3)\n", 'F'},
    {41, "ZYN Dorva (Fast,V3)\n", 'Q'},
};

const char* const kVariants[] = {"G", "S", "T", "R", "J", "O", "K", "X"};

constexpr int kReadStart = kCfgSetupRecord;
constexpr int kReadSize = 768;   // 256 to 1023
constexpr int kWriteSize = 752;  // 256 to 1007

}  // namespace

const TProductType* FindProductType(int code) {
    // Codes 50 to 61 map onto 30 to 41, so 55 finds the same entry as 35.
    if (code >= 50 && code <= 61) code -= 20;  // a second range names the same models
    for (const auto& type : kProductTypes) {
        if (type.code == code) return &type;
    }
    return nullptr;
}

const char* FirmwareVariantText(int code) {
    // Variant codes 1 to 8 index the table, so 3 gives "T"; any other code yields the
    // unknown-variant text.
    return code >= 1 && code <= 8 ? kVariants[code - 1] : " (Unknown Variant)";
}

int GetFlashSize() {
    int size;
    // Below firmware 0x0409 the size comes from the bootloader, which must be 0x0102 or later
    // (otherwise 0, meaning unknown). From 0x0409 on it is the image byte. Any size other than 16
    // or 32 becomes 255, which is logged as Invalid.
    if (ConfigWord(kCfgFirmwareVersion) < 0x0409) {
        if (CurrentProg->GetBootloaderVersion() < 0x0102) return 0;
        size = BootGetFlashSize();
    } else {
        size = ConfigImage[kCfgFlashSize];
    }
    return size == 16 || size == 32 ? size : 255;
}

bool ReadConfiguration() {
    try {
        LogInfo(&ProtocolLog, "Reading configuration: ");
        // Bytes that are not read, including the secret area below 256, stay 0xFF.
        std::memset(ConfigImage, 0xFF, sizeof ConfigImage);
        // The secret area now holds 0xFF, not the reader's secrets: a later
        // write must not send it unless a script or an import fills it again.
        SecretCount = 0;
        LogInfo(&ProtocolLog, "  0%%");
        for (int address = kReadStart; address < kConfigSize; address += 64) {
            BootReadMemory(static_cast<unsigned>(address), 64, ConfigImage + address);
            // Progress is counted from 256: after the first block, (256+64-256)*100/768 gives 8
            // percent, and after the last block 100.
            LogInfo(&ProtocolLog, "\b\b\b\b%3d%%", (address + 64 - kReadStart) * 100 / kReadSize);
        }
        LogInfo(&ProtocolLog, "\n");

        LogInfo(&ProtocolLog, "Product type: ");
        const TProductType* type = FindProductType(ConfigImage[kCfgProductType]);
        if (!type) {
            LogInfo(&ProtocolLog, "Unknown product type %d\n", ConfigImage[kCfgProductType]);
            return false;
        }
        LogInfo(&ProtocolLog, "%s", type->text);

        LogInfo(&ProtocolLog, "Firmware: ");
        const unsigned firmware = ConfigWord(kCfgFirmwareVersion);
        // The version is printed as two hex fields, so 0x0409 prints V4.09; anything above 0x0999
        // is unknown.
        if (firmware > 0x0999) {
            LogInfo(&ProtocolLog, "Unknown\n");
            return false;
        }
        LogInfo(&ProtocolLog, "V%X.%02X", firmware >> 8, firmware & 0xFF);
        LogInfo(&ProtocolLog, "%s", FirmwareVariantText(ConfigImage[kCfgFirmwareVariant]));
        LogInfo(&ProtocolLog, "%c\n", type->row);

        LogInfo(&ProtocolLog, "Bootloader: ");
        const int bootloader = CurrentProg->GetBootloaderVersion();
        LogInfo(&ProtocolLog, "V%X.%02X\n", (bootloader >> 8) & 0xFF, bootloader & 0xFF);

        LogInfo(&ProtocolLog, "Size of flash: ");
        const int flash = GetFlashSize();
        if (flash == 0) {
            LogInfo(&ProtocolLog, "Unknown. At least firmware V4.09 or bootloader V1.02 is required.\n");
        } else if (flash == 16 || flash == 32) {
            LogInfo(&ProtocolLog, "%u kBytes\n", static_cast<unsigned>(flash));
        } else {
            LogInfo(&ProtocolLog, "Invalid\n");
        }

        // The checks run in order: firmware 0x0400 or later, the magic word at 258, the stored
        // checksum against bytes 258 to 1007, then setup version 1. The first failure returns
        // false with its message.
        if (firmware < 0x0400) {
            LogInfo(&ProtocolLog, "The firmware version of this device does not support a configuration.\n");
            return false;
        }
        if (ConfigWord(kCfgSetupMagic) != kCfgMagicValue) {
            LogInfo(&ProtocolLog, "The device contains no configuration data.\n");
            return false;
        }
        if (ConfigWord(kCfgSetupChecksum) != ConfigChecksum()) {
            LogInfo(&ProtocolLog, "The device contains no valid configuration data.\n");
            return false;
        }
        const unsigned version = ConfigWord(kCfgSetupVersion);
        if (version != kCfgSetupVersionValue) {
            LogInfo(&ProtocolLog,
                    "The device contains configuration data (V%d), which is not supported by this program.\n",
                    static_cast<int>(version));
            return false;
        }
        return true;
    } catch (const TCommError& error) {
        LogError(&ProtocolLog, "%s\n", error.text);
        // A communication error drops the connection, so later calls see it as not connected; any
        // other exception passes through.
        delete CurrentProg;
        CurrentProg = nullptr;
        return false;
    }
}

void WriteConfiguration() {
    if (!CurrentProg) ThrowProgError("Not connected.");
    LogInfo(&ProtocolLog, "Writing configuration: ");
    LogInfo(&ProtocolLog, "  0%%");
    int written = 0;
    // Eleven 64-byte blocks cover 256 to 959 and three 16-byte blocks cover 960 to 1007, 752 bytes
    // in all. The device information from 1008 on is not written here.
    for (int address = kCfgSetupRecord; address < kCfgSetupRecord + 11 * 64; address += 64) {
        BootWriteMemory(static_cast<unsigned>(address), 64, ConfigImage + address);
        written += 64;
        // After the first block, 64*100/752 gives 8 percent; the total reaches 752 and 100 percent
        // with the last 16-byte block.
        LogInfo(&ProtocolLog, "\b\b\b\b%3d%%", written * 100 / kWriteSize);
    }
    for (int address = 960; address < kCfgSetupEnd; address += 16) {
        BootWriteMemory(static_cast<unsigned>(address), 16, ConfigImage + address);
        written += 16;
        LogInfo(&ProtocolLog, "\b\b\b\b%3d%%", written * 100 / kWriteSize);
    }
    LogInfo(&ProtocolLog, "\n");
    if (SecretCount != 0) {
        LogInfo(&ProtocolLog, "Writing secrets: ");
        LogInfo(&ProtocolLog, "  0%%");
        // The secret checksum is recomputed over bytes 2 to 63 just before the whole 64-byte area
        // at address 0 is sent.
        SetConfigWord(kCfgSecretChecksum, ChecksumOf(ConfigImage + kCfgSecretBytes, kCfgMaxSecrets));
        BootWriteMemory(kCfgSecretArea, kCfgSecretAreaSize, ConfigImage + kCfgSecretArea);
        LogInfo(&ProtocolLog, "\b\b\b\b%3d%%", 100);
        LogInfo(&ProtocolLog, "\n");
    }
}

void Disconnect(bool restart) {
    if (!CurrentProg) {
        LogInfo(&ProtocolLog, "Not connected.\n");
        return;
    }
    if (restart) {
        unsigned char valid = 0;
        // Only 0xFF at address 1016 counts as valid firmware; any other value cancels the restart
        // and leaves the reader in configuration mode.
        BootReadMemory(kCfgFirmwareValid, 1, &valid);
        if (valid != 0xFF) {
            platform::MessageBeep(platform::BeepKind::Error);
            LogInfo(&ProtocolLog, "WARNING: The device contains no valid firmware.\n");
            LogInfo(&ProtocolLog, "  - Therefore the device has not been restarted\n");
            LogInfo(&ProtocolLog, "  - The device will remain in configuration mode\n");
            LogInfo(&ProtocolLog, "  - It is save to unplug the device\n");
            restart = false;
        }
    }
    LogInfo(&ProtocolLog, "Disconnecting: ");
    if (restart) {
        const unsigned char ff = 0xFF;
        // A single 0xFF byte goes to address 1008 before BootRestart.
        BootWriteMemory(kCfgDeviceInfo, 1, &ff);
        BootRestart();
    }
    // CurrentProg is deleted whether or not the reader was restarted.
    delete CurrentProg;
    CurrentProg = nullptr;
    LogInfo(&ProtocolLog, "OK\n");
}
