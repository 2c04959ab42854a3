// The simulated reader on a pseudo-terminal, linked as COM n in a port-override
// directory of its own, which $ZYN_PORT_DIR names while the port is open.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/sim/SimPty.h"
#include "tests/sim/SimReader.h"

class SimComPort {
public:
    SimComPort(SimReader& sim, const std::string& tag)
        : dir_(std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()))), pty(sim) {}
    ~SimComPort() { Close(); }
    SimComPort(const SimComPort&) = delete;
    SimComPort& operator=(const SimComPort&) = delete;

    // Starts the pseudo-terminal and links it as COM com.
    bool Open(int com) {
        std::filesystem::create_directories(dir_);
        ::setenv("ZYN_PORT_DIR", dir_.c_str(), 1);
        return pty.Start() && pty.LinkAs(com, dir_.string());
    }

    void Close() {
        pty.Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        ::unsetenv("ZYN_PORT_DIR");
    }

    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;

public:
    SimPty pty;
};
