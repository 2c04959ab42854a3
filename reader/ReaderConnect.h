// Connecting a reader: the two entry points of the Connect command. Each
// leaves CurrentProg set to a programmer whose bootloader has answered, or
// null, and reports every step on ProtocolLog.
#pragma once

// A reader on COM port (1..256): identified by its version answer at 9600
// baud and switched into configuration mode when it answers, then connected
// as a V24 programmer at 115200 baud (also when nothing answered).
bool ConnectV24(int port, int delayMs);

// A reader on USB: unless its bootloader is present already, its kind is
// detected and its configuration mode started; then up to 50 checks, 100 ms
// apart, look for the bootloader on the USB driver (first) or as a HID
// device, and the matching programmer is connected.
bool ConnectUSB(int delayMs);
