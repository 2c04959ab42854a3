// A pseudo-terminal pair: the far end of a serial line for a program that
// stands in for a device. The master side is non-blocking; a slave
// descriptor is held open in raw mode, so the line stays up while the
// program under test opens and closes the slave node, and nothing is echoed.
#pragma once

#include <string>

namespace platform {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair; false when the system refuses.
    bool Create();
    // Closes both sides: whoever has the slave open sees a hang-up.
    void Close();

    int MasterFd() const { return master_; }
    // The slave's node, e.g. "/dev/pts/3".
    const std::string& SlavePath() const { return slavePath_; }
    // The baud rate and stop bits that the slave's user has set; false when closed.
    bool LineSettings(int& baud, int& stopBits) const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace platform
