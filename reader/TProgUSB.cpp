/*
 * Reaches the bootloader through a driver device. Connect tries ten device names per pass until
 * one opens. Each Send and each Receive is then one control call, and byte 0 of the call's header
 * gives the direction. A failed call drops the driver, so the link must be connected again.
 */
#include "reader/TProgUSB.h"

#include <cstdio>

#include "objlib/Errors.h"
#include "platform/Clock.h"

int TProgUSB::Connect() {
    LogInfo(&progress, "Connecting USB device\n");
    char name[20];
    for (int pass = 0; pass < kPasses; ++pass) {
        // The pause comes before every pass, the first one included. A device that never appears
        // is therefore given up only after 10 passes, at least 5 s of sleeping.
        platform::SleepMs(kPassPauseMs);
        for (int n = 0; n <= 9; ++n) {
            std::snprintf(name, sizeof name, "\\\\.\\DEVOVA%d", n);
            driver = platform::OpenUsbDriverDevice(name);
            if (driver) {
                LogInfo(&progress, "Found %s\n", name);
                return ContactBootloader();
            }
        }
    }
    ThrowCommError("USB device not found");
}

int TProgUSB::Call(int direction, unsigned char* buffer, int length) {
    // The seven header bytes that are not listed stay zero.
    const unsigned char header[kHeaderSize] = {static_cast<unsigned char>(direction), 0x02, 0x03};
    int returned = 0;
    if (!driver || !driver->Control(kControlCode, header, kHeaderSize, buffer, length, returned)) {
        // With driver reset, every later Call fails at the null test without touching the device.
        driver.reset();
        ThrowCommError("communication failed\n");
    }
    return returned;
}

void TProgUSB::Send(TByteList request) {
    // No request of the command set is longer; a longer one is not sent.
    if (request.count > kMaxRequest) ThrowCommError("communication failed\n");
    Call(0, request.data, request.count);
}

TByteList TProgUSB::Receive() {
    unsigned char buffer[kMaxAnswer] = {};
    const int returned = Call(1, buffer, kMaxAnswer);
    // A count beyond the buffer means a broken driver: the link is as good as gone.
    if (returned < 0 || returned > kMaxAnswer) {
        driver.reset();
        ThrowCommError("communication failed\n");
    }
    TByteList reply;
    for (int i = 0; i < returned; ++i) reply.Insert(reply.count, buffer[i]);
    // This plays the part of the checksum byte that TProg's length tests count.
    reply.Insert(reply.count, 0);
    return reply;
}
