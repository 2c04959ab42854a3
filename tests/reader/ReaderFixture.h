// A reader test bench: the simulated reader behind an in-process serial port
// under a fake clock, and the shared globals (image, secret count, current
// programmer) reset before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "objlib/ConfigImage.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "reader/TProg.h"
#include "reader/TProgV24.h"
#include "tests/sim/SimReader.h"
#include "tests/sim/SimSerialPort.h"

inline constexpr const char* kSimPortPath = "/dev/zynsim-test";

class ReaderFixture : public ::testing::Test {
protected:
    ReaderFixture() : clockScope_(clock), ports(sim, kSimPortPath), portScope_(ports) {
        ResetGlobals();
        sim.core.FillValidSetup();
    }
    ~ReaderFixture() override { ResetGlobals(); }

    static void ResetGlobals() {
        delete CurrentProg;
        CurrentProg = nullptr;
        std::memset(ConfigImage, 0, sizeof ConfigImage);
        SecretCount = 0;
    }

    // Connects a V24 programmer to the simulated reader; fails the test if it cannot.
    void Connect() {
        auto* prog = new TProgV24;
        CurrentProg = prog;
        try {
            prog->Connect(kSimPortPath);
        } catch (const TCommError& error) {
            FAIL() << "connect failed: " << error.text;
        }
    }

    // The n-th request (1-based) that the reader decoded.
    SimBytes Request(int n) {
        const auto all = sim.Requests();
        return n >= 1 && n <= static_cast<int>(all.size()) ? all[static_cast<size_t>(n - 1)].bytes : SimBytes();
    }
    int RequestCount() { return static_cast<int>(sim.Requests().size()); }

    platform::FakeClock clock{1000};

private:
    platform::ScopedClock clockScope_;

protected:
    SimReader sim;
    SimPortProvider ports;

private:
    platform::ScopedSerialPortProvider portScope_;
};
