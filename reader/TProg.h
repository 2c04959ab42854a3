// The bootloader programmer: one request out, one reply back, over whatever
// transport the subclass implements, and the bootloader's command set on top.
// A reply is the bootloader's answer followed by one trailing byte that the
// transport supplies; every length test counts it.
#pragma once

#include "objlib/LogChannel.h"
#include "objlib/TValList.h"

using TByteList = TValList<unsigned char>;

class TProg {
public:
    TLogChannel progress;  // connection texts
    TLogChannel wire;      // raw bytes as read from the line
    TLogChannel frames;    // every request and reply

    TProg() = default;
    TProg(const TProg&) = delete;
    TProg& operator=(const TProg&) = delete;
    virtual ~TProg() = default;

    virtual void Send(TByteList request) = 0;
    virtual TByteList Receive() = 0;

    // Sends a copy of request and returns the reply; errors pass through.
    TByteList Transact(TByteList request);

    // Command 0x00: version = byte 3 * 256 + byte 2; "communication failed"
    // for a reply shorter than 5 bytes.
    int GetBootloaderVersion();
    // Command 0x00 again: byte 4 of a reply of 6 or more bytes, else 0.
    int GetDeviceType();
    // Logs the bootloader's version and device type; returns the type.
    int ContactBootloader();
};

// The connected programmer, owned by this pointer; null when not connected.
extern TProg* CurrentProg;

// Bootloader commands through CurrentProg, which must be set. Each throws
// TCommError "communication failed" when the reply has the wrong length.
void BootReadMemory(unsigned address, int length, unsigned char* buffer);  // 0x04
void BootWriteMemory(unsigned address, int length, const unsigned char* data);  // 0x05
void BootRestart();  // 0x09
int BootGetFlashSize();  // 0x0B: flash size in kBytes
