/*
 * Simulates the reader's bootloader for protocol tests. It keeps a configuration memory (`config`)
 * and a flash array, and `Handle` answers each request by its command byte. Requests are numbered
 * by `Record`, and broken rules are logged by `Violation`; both also report through `Tell`. Device
 * info lives in config bytes 1008..1015 and is rewritten on construction, on `SetDeviceInfo` and
 * on `Restarted`, so a memory write over it lasts only until the next restart.
 */
#include "tests/sim/SimBootloader.h"

#include <cstdio>
#include <cstring>

SimBootloader::SimBootloader(const SimDeviceInfo& info) {
    std::memset(config, 0xFF, sizeof config);
    SetDeviceInfo(info);
}

void SimBootloader::SetDeviceInfo(const SimDeviceInfo& info) {
    info_ = info;
    // Any flashKb other than 16 gives 32 KB of flash, all erased to 0xFF; changing the device info
    // therefore also wipes the flash.
    flash.assign(static_cast<size_t>(info.flashKb == 16 ? 16 : 32) * 1024, 0xFF);
    WriteDeviceInfo();
}

void SimBootloader::Restarted() {
    restartPending = false;
    WriteDeviceInfo();
}

void SimBootloader::WriteDeviceInfo() {
    const SimDeviceInfo& info = info_;
    config[1008] = static_cast<std::uint8_t>(info.productType);
    config[1009] = static_cast<std::uint8_t>(info.firmware & 0xFF);
    config[1010] = static_cast<std::uint8_t>(info.firmware >> 8);
    config[1011] = static_cast<std::uint8_t>(info.variant);
    config[1012] = static_cast<std::uint8_t>(info.flashKb);
    // Bytes 1013..1015 are always reset to 0xFF here.
    config[1013] = config[1014] = config[1015] = 0xFF;
}

unsigned SimBootloader::SetupChecksum(const std::uint8_t* cfg) {
    unsigned sum = 0;
    // The sum covers bytes 258..1007, which excludes the two checksum bytes at 256..257. The
    // result is the low 16 bits of its complement; for example, a sum of 0x1234 gives 0xEDCB.
    for (int i = 258; i < 1008; ++i) sum += cfg[i];
    return ~sum & 0xFFFF;
}

void SimBootloader::RenewSetupChecksum() {
    const unsigned sum = SetupChecksum(config);
    // The checksum is stored low byte first.
    config[256] = static_cast<std::uint8_t>(sum & 0xFF);
    config[257] = static_cast<std::uint8_t>(sum >> 8);
}

void SimBootloader::FillValidSetup(unsigned seed) {
    config[258] = 0x2B;
    config[259] = 0xA7;
    config[260] = 1;
    config[261] = 0;
    // The same seed always gives the same bytes, so tests are repeatable.
    unsigned x = seed * 2654435761u + 12345u;
    for (int i = 262; i < 1008; ++i) {
        x = x * 1103515245u + 12345u;
        config[i] = static_cast<std::uint8_t>(x >> 16);
    }
    // This must come after every byte is filled, or the stored checksum would not match.
    RenewSetupChecksum();
}

int SimBootloader::Record(const SimBytes& request, int baud) {
    // Request numbers start at 1, so n in `Handle` (the count recorded so far) names the latest
    // request only if `Record` ran before it.
    const int index = static_cast<int>(requests.size()) + 1;
    requests.push_back({index, request, baud});
    Tell("request " + std::to_string(index) + ": " + SimHex(request));
    return index;
}

void SimBootloader::Violation(int request, const std::string& what) {
    violations.push_back({request, what});
    Tell("violation: " + what);
}

SimBytes SimBootloader::Refuse(std::uint8_t command, int n, const std::string& what) {
    Violation(n, what);
    return {command, kRefused};
}

SimBytes SimBootloader::Handle(const SimBytes& request) {
    const int n = static_cast<int>(requests.size());
    if (request.empty()) return Refuse(0, n, "empty request");
    const std::uint8_t command = request[0];
    const size_t size = request.size();
    // The address is 24 bits, little-endian, from request bytes 2..4.
    auto address = [&] { return request[2] | request[3] << 8 | request[4] << 16; };
    char text[96];
    switch (command) {
        case 0x00:
            // A length of 1 or 2 is accepted. The answer carries the bootloader version low byte
            // first, then the device type.
            if (size > 2) return Refuse(command, n, "command 00 with " + std::to_string(size) + " bytes");
            return {0x00, 0x00, static_cast<std::uint8_t>(bootloaderVersion & 0xFF),
                    static_cast<std::uint8_t>(bootloaderVersion >> 8), static_cast<std::uint8_t>(deviceType)};
        case 0x02:
            return WritePage(request, n);
        case 0x04: {
            // The count is request[1], so a read takes 1 to 255 bytes. The answer repeats the
            // 5-byte header before the data.
            if (size != 5 || request[1] == 0) return Refuse(command, n, "memory read of wrong length");
            const int at = address(), count = request[1];
            if (at + count > kConfigSize) {
                std::snprintf(text, sizeof text, "memory read of %d bytes at %d outside the memory", count, at);
                return Refuse(command, n, text);
            }
            SimBytes answer(request.begin(), request.begin() + 5);
            answer.insert(answer.end(), config + at, config + at + count);
            return answer;
        }
        case 0x05: {
            // The length must be exactly 5 header bytes plus the count; size < 6 rejects a count
            // of 0.
            if (size < 6 || size != 5u + request[1]) return Refuse(command, n, "memory write of wrong length");
            const int at = address(), count = request[1];
            if (at + count > kConfigSize) {
                std::snprintf(text, sizeof text, "memory write of %d bytes at %d outside the memory", count, at);
                return Refuse(command, n, text);
            }
            std::memcpy(config + at, request.data() + 5, static_cast<size_t>(count));
            return {0x05};
        }
        case 0x08:
            return StartProgramming(request, n);
        case 0x09:
            if (size != 1) return Refuse(command, n, "restart of wrong length");
            ++restarts;
            // A restart also resets any flash programming run in progress.
            flashRun.Reset();
            // Without valid firmware the reader starts its bootloader again.
            restartPending = config[kFirmwareValid] == 0xFF;
            Tell(restartPending ? "restart" : "restart into the bootloader: no valid firmware");
            return {0x09};
        case 0x0B:
            if (bootloaderVersion < 0x0102) return Refuse(command, n, "command 0B unknown to this bootloader");
            if (size != 1) return Refuse(command, n, "flash size request of wrong length");
            return {0x0B, 0x00,
                    static_cast<std::uint8_t>(flashSizeAnswer >= 0 ? flashSizeAnswer : static_cast<int>(flash.size() / 1024))};
        default:
            std::snprintf(text, sizeof text, "unknown command 0x%02X", command);
            return Refuse(command, n, text);
    }
}
