// Which device node is "COM n".
//
// COM1-32 are /dev/ttyS0-31, COM33-96 /dev/ttyUSB0-63 and COM97-160
// /dev/ttyACM0-63. A symbolic link named "comN" in the port-override
// directory takes precedence, so that any node (a pseudo-terminal, a
// /dev/serial/by-id link) can serve as COM n. That directory is
// $ZYN_PORT_DIR when it is set, else "ZYNConfig/ports" in the user's
// configuration directory ($XDG_CONFIG_HOME, else ~/.config).
#pragma once

#include <string>

namespace platform {

constexpr int kMaxPortNumber = 256;

// The port-override directory, without a trailing '/'; "" when no home is known.
std::string PortOverrideDir();

// The path of the override link of COM n: PortOverrideDir() + "/comN".
std::string PortOverridePath(int n);

// The device node of COM n (1..256): the override link when it exists, else
// the fixed node; ports above 160 have none and give the override path,
// which opening then reports as missing. "" for n outside 1..256.
std::string SerialDevicePath(int n);

// The reverse: the number n for which node is COM n. An override link that
// leads to node gives its number; else the fixed numbering does, unless an
// override of that number leads elsewhere. 0 when node is no COM port.
int PortNumberOfDevice(const std::string& node);

}  // namespace platform
