/*
 * Drives the bootloader's serial port through a platform SerialPort. TComm opens the port at
 * 115200 baud and reads single bytes, each with its own time-out. Before each read it passes the
 * line errors the port has accumulated to LogLineErrors, which turns each set flag into one
 * message.
 */
#include "reader/TComm.h"

#include "platform/Clock.h"
#include "reader/AccessHint.h"

namespace {

struct LineErrorText {
    unsigned flag;
    const char* text;
};

// The flags of the serial layer and the texts of the ones no Linux driver
// reports share one numbering.
const LineErrorText kLineErrorTexts[] = {
    {0x0010, "CE_BREAK: Break detected"},
    {0x0800, "CE_DNS: Parallel device was not selected"},
    {0x0008, "CE_FRAME: Frame-Error"},
    {0x0400, "CE_IOE: I/O error occurred during an attempt to communicate with a parallel device"},
    {0x8000, "CE_MODE: Invalid params to idComDev or so"},
    {0x1000, "CE_OOP: Out of paper"},
    {0x0002, "CE_OVERRUN: Overrun-Error"},
    {0x0200, "CE_PTO: Parallel-Timeout"},
    {0x0001, "CE_RXOVER: Receiving queue overflowed"},
    {0x0004, "CE_RXPARITY: Parity-Error"},
    {0x0100, "CE_TXFULL: Transmission queue was full"},
};

// Ties the platform's flag values to this table, so a change on either side fails to compile
// instead of logging the wrong text.
static_assert(platform::kLineBreak == 0x0010 && platform::kLineFrame == 0x0008 &&
              platform::kLineOverrun == 0x0002 && platform::kLineRxOverflow == 0x0001 &&
              platform::kLineParity == 0x0004);

}  // namespace

void LogLineErrors(TLogChannel* channel, unsigned errors, const char* suffix) {
    if (!errors) return;
    // Lines come in table order, not flag order: errors 0x0003 logs the overrun before the
    // receive-queue overflow.
    for (const auto& entry : kLineErrorTexts) {
        if (errors & entry.flag) LogError(channel, "%s%s", entry.text, suffix);
    }
}

TComm::~TComm() {
    if (open == 1) {
        open = 0;
        handle->Close();
    }
}

int TComm::Open(const char* name) {
    // Reopening closes the previous handle first and clears open, so a failed Open leaves open at
    // 0, which OpenRefused relies on.
    if (open == 1) {
        open = 0;
        handle->Close();
    }
    handle = platform::CreateSerialPort(name);
    platform::SerialSettings settings;
    settings.baud = 115200;
    settings.stopBits = 1;
    settings.rts = true;
    settings.dtr = false;
    if (!handle->Open(name, settings)) return 0;
    // Waits 300 ms after opening, then discards both queues, so bytes from before the open are not
    // read as replies.
    platform::SleepMs(300);
    handle->Purge(true, true);
    open = 1;
    return 1;
}

// handle is null before any Open, so the answer is false then.
bool TComm::OpenRefused() const { return open == 0 && handle && AccessRefused(handle->LastError()); }

int TComm::ReadByte(unsigned char* out, int totalTimeoutMs, int intervalTimeoutMs) {
    (void)intervalTimeoutMs;  // one byte: only the total time-out applies
    if (open == 0) return 0;
    // Errors accumulated since the last call are reported before this read.
    CheckLineErrors();
    if (handle->Read(out, 1, totalTimeoutMs) == 1) return 1;
    // A plain time-out with no error code logs nothing and also returns 0.
    if (handle->LastError() != 0) LogError(&CommErrorLog, "ReadFile, ReadFile: Fehler %d", handle->LastError());
    return 0;
}

void TComm::CheckLineErrors() {
    if (open == 0) return;
    LogLineErrors(&CommErrorLog, handle->TakeLineErrors(), "");
}
