/*
 * Checks a firmware image and writes it through the connected bootloader. ProgramImage loads the
 * file and validates both segments with CheckImageBlocks. It then compares the product type and
 * the flash size, flattens each segment with Contents into a per-address array, and hands that
 * array to WritePages, which sends only the pages that hold values. SetFirmwareValid brackets the
 * writes: 0x00 goes before the first page and 0xFF after the last. The EEPROM pass forces the
 * firmware-valid byte to 0x00, so the image cannot set it early.
 */
#include "reader/ProgramImage.h"

#include <vector>

#include "objlib/Errors.h"
#include "objlib/LogChannel.h"
#include "reader/ConfigMemory.h"
#include "reader/DeviceOperations.h"
#include "reader/TFlashImage.h"
#include "reader/TProg.h"

namespace {

constexpr std::uint32_t kFlashSize = 0x8000;   // 32 kBytes
constexpr std::uint32_t kSmallFlash = 0x4000;  // 16 kBytes fit every reader
constexpr int kFlashPage = 128;
constexpr std::uint32_t kEepromSize = kConfigSize;
constexpr int kEepromPage = 64;
constexpr unsigned char kFlashWrite = 0x02;
constexpr unsigned char kMemoryWrite = 0x05;
constexpr unsigned char kProgramStart = 0x08;

// The low bytes of the segment's values at 0 to size - 1, -1 where it holds
// none. The blocks have passed CheckImageBlocks, so each address has at most
// one block.
std::vector<int> Contents(const TSegment& segment, std::uint32_t size) {
    // -1 marks an address with no value, so WritePages can tell an empty address from a real 0xFF
    // byte.
    std::vector<int> contents(size, -1);
    for (const TBlock* block : segment.blocks) {
        if (block->start >= size) continue;
        const std::uint32_t held = static_cast<std::uint32_t>(block->values.count);
        // Values at or past size are left out: a block at 0x7FF0 holding 32 values, with size
        // 0x8000, gives n = min(32, 16) = 16.
        const std::uint32_t n = held < size - block->start ? held : size - block->start;
        for (std::uint32_t i = 0; i < n; ++i) contents[block->start + i] = static_cast<int>(block->values[static_cast<int>(i)] & 0xFF);
    }
    return contents;
}

int CountPages(const std::vector<int>& contents, int pageSize) {
    int pages = 0;
    // Steps through whole pages, so contents.size() must be a multiple of pageSize; 0x8000 is 256
    // pages of 128. The count is the progress denominator: values only at 0..300 give 3 pages.
    for (size_t p = 0; p < contents.size(); p += static_cast<size_t>(pageSize)) {
        for (int i = 0; i < pageSize; ++i) {
            if (contents[p + static_cast<size_t>(i)] >= 0) {
                ++pages;
                break;
            }
        }
    }
    return pages;
}

void SetFirmwareValid(unsigned char value) { BootWriteMemory(kCfgFirmwareValid, 1, &value); }

// Sends every page that holds a value with command, 0xFF where a page has
// none, and logs the progress. keepInvalid is an address in the range whose
// byte is sent as 0x00 (the firmware-valid byte), or -1.
void WritePages(unsigned char command, const std::vector<int>& contents, int pageSize, int keepInvalid) {
    const int pages = CountPages(contents, pageSize);
    int progress = 0;
    LogInfo(&ProtocolLog, "  0%%");
    std::vector<unsigned char> data(static_cast<size_t>(pageSize));
    for (size_t p = 0; p < contents.size(); p += static_cast<size_t>(pageSize)) {
        bool used = false;
        for (int i = 0; i < pageSize; ++i) {
            const int value = contents[p + static_cast<size_t>(i)];
            used = used || value >= 0;
            data[static_cast<size_t>(i)] = value >= 0 ? static_cast<unsigned char>(value) : 0xFF;
            // The EEPROM pass passes kCfgFirmwareValid here, so the image's own byte cannot mark
            // the firmware valid before every page is written.
            if (static_cast<int>(p) + i == keepInvalid) data[static_cast<size_t>(i)] = 0x00;
        }
        // A page without any value is not sent at all; gaps inside a sent page go out as 0xFF.
        if (!used) continue;
        const TByteList reply =
            CurrentProg->Transact(TByteList(command, pageSize, static_cast<unsigned>(p), data.data()));
        // Each page must be answered with exactly two bytes.
        if (reply.count != 2) ThrowProgError("Failed!");
        progress += 100;
        // Four backspaces overwrite the previous "%3d%%" text; with 3 pages the log shows 33, 66,
        // then 100.
        LogInfo(&ProtocolLog, "\b\b\b\b%3d%%", progress / pages);
    }
    LogInfo(&ProtocolLog, "\n");
}

}  // namespace

std::uint64_t CheckImageBlocks(const TSegment& segment) {
    std::uint64_t end = 0;
    for (const TBlock* block : segment.blocks) {
        // Empty blocks are skipped, so they neither extend the range nor count as out of order.
        if (block->values.count <= 0) continue;
        // A block may end exactly at 0x100000000 and is rejected only beyond that, which is why
        // the result is 64-bit.
        if (block->End() > 0x100000000ull) ThrowProgError("Image block runs past the end of the address space!");
        // Example: [0,100) then [100,200) passes and returns 200; [0,100) then a block starting at
        // 50 throws.
        if (block->start < end) ThrowProgError("Image blocks overlap or are not in ascending order!");
        end = block->End();
    }
    return end;
}

void ProgramImage(TString path, bool checkFlashSize) {
    if (!CurrentProg) ThrowProgError("Not connected.");
    TFlashImage image(false, path);
    LogInfo(&ProtocolLog, "Programming Image %s (%s): \n", image.description.c_str(), path.c_str());

    const std::uint64_t codeEnd = CheckImageBlocks(image.codeSegment);
    const std::uint64_t eepromEnd = CheckImageBlocks(image.eepromSegment);

    unsigned char productType = 0;
    // The reader's product type byte, read from configuration memory, must equal the image's
    // compatibility value.
    BootReadMemory(kCfgProductType, 1, &productType);
    if (productType != image.compatibility) ThrowProgError("Device is not compatible!");

    if (codeEnd > 0) {
        // Example: codeEnd 0x5000 gives last 0x4FFF, which is past 16 kBytes, so the flash size
        // matters; codeEnd 0x8001 is refused outright.
        const std::uint64_t last = codeEnd - 1;
        LogDebug(&ProtocolLog, "Last address required: %u\n", static_cast<unsigned>(last));
        if (last >= kFlashSize) ThrowProgError("Image violates 32-kByte boundary!");
        if (last < kSmallFlash) {
            LogDebug(&ProtocolLog, "Size is ok in every case\n");
        } else {
            LogInfo(&ProtocolLog, "The selected image requires the large type of flash (32 kByte)\n");
            if (checkFlashSize) {
                LogInfo(&ProtocolLog, "Checking size of flash: ");
                const int size = GetFlashSize();
                // GetFlashSize gives 0 when the reader cannot tell and 255 for any other value;
                // both are refused here.
                if (size == 0) ThrowProgError("Unknown. Need at least firmware V4.09 or bootloader V1.02\n");
                if (size != 16 && size != 32) ThrowProgError("Invalid size of flash!");
                LogInfo(&ProtocolLog, "%u kBytes ", static_cast<unsigned>(size));
                if (size == 16) ThrowProgError("Image will not fit into memory of this device!");
                LogInfo(&ProtocolLog, "OK\n");
            } else {
                LogInfo(&ProtocolLog, "No check for flash size is performed\n");
            }
        }
    }

    // From here on every failure leaves the reader in its bootloader.
    bool markedInvalid = false;
    if (codeEnd > 0) {
        LogInfo(&ProtocolLog, "Programming: ");
        // Cleared before the start command and the first page, so an interrupted run leaves the
        // firmware marked invalid.
        SetFirmwareValid(0x00);
        markedInvalid = true;
        // The 16 bytes of progInfo go with the start command at address 0; its reply is not
        // checked.
        CurrentProg->Transact(TByteList(kProgramStart, 16, 0, image.progInfo));
        WritePages(kFlashWrite, Contents(image.codeSegment, kFlashSize), kFlashPage, -1);
    }
    if (eepromEnd > 0) {
        LogInfo(&ProtocolLog, "Configuring: ");
        // markedInvalid avoids writing 0x00 a second time when the code pass has already cleared
        // the byte.
        if (!markedInvalid) SetFirmwareValid(0x00);
        WritePages(kMemoryWrite, Contents(image.eepromSegment, kEepromSize), kEepromPage, kCfgFirmwareValid);
    }
    // Reached only when every write succeeded; it also runs when both segments are empty.
    SetFirmwareValid(0xFF);
}
