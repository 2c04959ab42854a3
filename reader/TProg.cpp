/*
 * Runs bootloader commands as one request followed by one reply, through the subclass's Send and
 * Receive. The free Boot functions go through CurrentProg and check only the reply's length before
 * using it.
 */
#include "reader/TProg.h"

#include <cstring>

#include "objlib/Errors.h"

TProg* CurrentProg = nullptr;

TByteList TProg::Transact(TByteList request) {
    TByteList copy(request);
    Send(std::move(copy));
    return Receive();
}

int TProg::GetBootloaderVersion() {
    TByteList reply = Transact(TByteList(0x00, TByteList()));
    if (reply.count < 5) ThrowCommError("communication failed");
    // Example: if bytes 2 and 3 are 0x05 and 0x01, the result is 0x0105, which ContactBootloader
    // logs as "V1.05".
    return reply[3] * 256 + reply[2];
}

int TProg::GetDeviceType() {
    TByteList reply = Transact(TByteList(0x00, TByteList()));
    // A second, separate exchange of command 0x00; a short reply gives 0, not an error.
    return reply.count >= 6 ? reply[4] : 0;
}

int TProg::ContactBootloader() {
    LogInfo(&progress, "Contacting bootloader: \n");
    const int version = GetBootloaderVersion();
    LogInfo(&progress, "Found bootloader V%X.%02X\n", (version >> 8) & 0xFF, version & 0xFF);
    const int type = GetDeviceType();
    LogInfo(&progress, "Device type is %d\n", type);
    return type;
}

void BootReadMemory(unsigned address, int length, unsigned char* buffer) {
    TByteList reply = CurrentProg->Transact(TByteList(0x04, length, address));
    // The data starts at reply byte 5. Reading 16 bytes therefore expects 22: five bytes before
    // the data, 16 data bytes, and the trailing byte.
    if (reply.count != length + 6) ThrowCommError("communication failed");
    std::memcpy(buffer, reply.data + 5, static_cast<size_t>(length));
}

void BootWriteMemory(unsigned address, int length, const unsigned char* data) {
    TByteList reply = CurrentProg->Transact(TByteList(0x05, length, address, data));
    if (reply.count != 2) ThrowCommError("communication failed");
}

void BootRestart() {
    TByteList reply = CurrentProg->Transact(TByteList(0x09, TByteList()));
    if (reply.count != 2) ThrowCommError("communication failed");
}

int BootGetFlashSize() {
    TByteList reply = CurrentProg->Transact(TByteList(0x0B, TByteList()));
    if (reply.count != 4) ThrowCommError("communication failed");
    // Only byte 2 of the four is used.
    return reply[2];
}
