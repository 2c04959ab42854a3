// The simulated reader as an in-process serial port. Waits run on the
// platform clock: under a FakeClock a read that waits for the reader's next
// byte moves virtual time forward to it (or by its whole time-out), so
// time-outs cost no real time. Line errors can be injected.
#pragma once

#include <cerrno>
#include <memory>
#include <string>

#include "platform/SerialPort.h"
#include "tests/sim/SimReader.h"

class SimPortProvider;

class SimSerialPort : public platform::SerialPort {
public:
    // owner, when given, decides on opening and injects line errors.
    explicit SimSerialPort(SimReader& sim, SimPortProvider* owner = nullptr) : sim_(sim), owner_(owner) {}
    ~SimSerialPort() override { Close(); }

    bool Open(const char* path, const platform::SerialSettings& settings) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    int Read(unsigned char* buffer, int max, int timeoutMs) override;
    int Write(const unsigned char* data, int length) override;
    int Available() override;
    void Purge(bool receive, bool transmit) override;
    unsigned TakeLineErrors() override;
    int LastError() const override { return lastError_; }

    // Settings of the last Open.
    const platform::SerialSettings& Settings() const { return settings_; }

private:
    SimReader& sim_;
    SimPortProvider* owner_;
    bool open_ = false;
    int lastError_ = 0;
    platform::SerialSettings settings_;
};

// Serves the path it was given with in-process ports of sim, one open at a
// time, and lets every other path through to the system.
class SimPortProvider : public platform::SerialPortProvider {
public:
    SimPortProvider(SimReader& sim, std::string path) : sim_(sim), path_(std::move(path)) {}
    std::unique_ptr<platform::SerialPort> Create(const char* path) override;

    const std::string& Path() const { return path_; }
    // Flags that the next TakeLineErrors of the port reports.
    unsigned pendingLineErrors = 0;
    // Refuses every open from the refuseFrom-th on (1: the first) with the
    // errno refusalError: a port that is missing, taken or not permitted.
    bool refuseOpen = false;
    int refuseFrom = 1;
    int refusalError = ENOENT;
    int attempts = 0;  // opens tried
    // The settings of the last successful open, and the number of opens.
    platform::SerialSettings lastSettings;
    int opens = 0;
    bool portOpen = false;

private:
    SimReader& sim_;
    std::string path_;
};
