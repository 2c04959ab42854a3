// A USB test bench: the simulated USB bus installed as every platform
// backend of the USB side (registry, HID, bootloader driver, keyboard LEDs,
// serial ports), a fake clock, the protocol captured, and the shared globals
// reset before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "LogCapture.h"
#include "objlib/ConfigImage.h"
#include "platform/Clock.h"
#include "reader/TProg.h"
#include "tests/sim/SimUsbBus.h"

class UsbFixture : public ::testing::Test {
protected:
    UsbFixture() : clockScope_(clock), install_(bus) { ResetGlobals(); }
    ~UsbFixture() override { ResetGlobals(); }

    static void ResetGlobals() {
        delete CurrentProg;
        CurrentProg = nullptr;
        std::memset(ConfigImage, 0, sizeof ConfigImage);
        SecretCount = 0;
    }

    // The protocol so far, lines joined by "\n".
    std::string Log() const { return log.Text(); }

    platform::FakeClock clock{1000};

private:
    platform::ScopedClock clockScope_;

protected:
    SimUsbBus bus;

private:
    SimUsbInstall install_;

protected:
    LogCapture log{ProtocolLog, LogLevelInfo};
};
