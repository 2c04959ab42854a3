// The bootloader of the simulated reader, independent of how requests reach
// it: a 1024-byte configuration memory whose bytes 1008 to 1023 hold the
// device information, a flash of 16 or 32 KB that starts erased, and the
// command set. It answers decoded requests and records each of them and every
// protocol violation, so that tests can assert on what the tool sent.
//
// Answers (the transport appends its trailing byte, so the reply the tool
// sees is one byte longer):
//   00              -> 00 00 ver-lo ver-hi type
//   02 80 a0 a1 a2 + 128 bytes -> 02       (flash page write)
//   04 n a0 a1 a2   -> 04 n a0 a1 a2 + n bytes
//   05 n a0 a1 a2 + n bytes -> 05
//   08 10 00 00 00 + 16 bytes -> 08        (start of a programming run)
//   09              -> 09                  (restart after the reply; the reader
//                                             leaves the bootloader only when the
//                                             firmware-valid byte at 1016 is 0xFF)
//   0B              -> 0B 00 size-in-KB    (bootloader V1.02 and later)
// A request that breaks the rules is answered with [command, 0xEE], one byte
// longer than any good short answer, so the tool sees it fail.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/sim/SimFlash.h"
#include "tests/sim/SimFrames.h"

struct SimDeviceInfo {
    int productType = 31;   // ZYN Sarnet (V3)
    int firmware = 0x0420;  // V4.20
    int variant = 1;        // G
    int flashKb = 32;       // also the size byte at 1012
};

struct SimRequest {
    int index;         // 1, 2, ...
    SimBytes bytes;    // as decoded, without checksum
    int baud;          // line speed when it arrived (0 when unknown)
};

struct SimViolation {
    int request;       // the request it belongs to, 0 for the framing
    std::string what;
};

class SimBootloader {
public:
    static constexpr int kConfigSize = 1024;
    static constexpr int kDeviceInfo = 1008;
    static constexpr int kFirmwareValid = 1016;
    static constexpr std::uint8_t kRefused = 0xEE;

    explicit SimBootloader(const SimDeviceInfo& info = SimDeviceInfo());

    // Sets the device information (and an erased flash of its size) and
    // writes it to 1008..1015.
    void SetDeviceInfo(const SimDeviceInfo& info);
    // The reader left the bootloader: its firmware writes the device
    // information anew, whatever the tool wrote there.
    void Restarted();
    const SimDeviceInfo& DeviceInfo() const { return info_; }
    // A valid version-1 setup record at 256..1007 with bytes from seed,
    // its checksum renewed.
    void FillValidSetup(unsigned seed = 1);
    // Renews the setup checksum at 256 over 258..1007.
    void RenewSetupChecksum();
    static unsigned SetupChecksum(const std::uint8_t* config);

    // Answers request (already recorded by Record); an empty answer means silence.
    SimBytes Handle(const SimBytes& request);
    // Records a decoded request and returns its number.
    int Record(const SimBytes& request, int baud);
    void Violation(int request, const std::string& what);

    std::uint8_t config[kConfigSize];
    std::vector<std::uint8_t> flash;
    int bootloaderVersion = 0x0102;
    int deviceType = 7;
    int flashSizeAnswer = -1;   // what 0B reports; -1: the flash's size
    std::vector<SimRequest> requests;
    std::vector<SimViolation> violations;
    int restarts = 0;           // restart commands answered
    bool restartPending = false;  // set by 09; the front end leaves the bootloader
    SimBytes programmingInfo;   // the 16 bytes of the last 08 command
    SimFlashRun flashRun;       // the programming run (SimFlash.cpp)
    std::function<void(const std::string&)> onEvent;  // optional narration

private:
    void WriteDeviceInfo();
    SimBytes Refuse(std::uint8_t command, int n, const std::string& what);
    SimBytes StartProgramming(const SimBytes& request, int n);  // 08
    SimBytes WritePage(const SimBytes& request, int n);         // 02
    void Tell(const std::string& text) {
        if (onEvent) onEvent(text);
    }

    SimDeviceInfo info_;
};
