// What the tool does with a connected reader (CurrentProg set): read the
// configuration memory into ConfigImage and report what the reader is, write
// the setup record and the secrets back, ask for the flash size, and
// disconnect, restarting a reader whose firmware is intact.
#pragma once

struct TProductType {
    int code;
    const char* text;  // logged after "Product type: "
    char row;          // completes the firmware name
};

// The row of a product type code, or null for a code without one.
const TProductType* FindProductType(int code);
// The letter of a firmware variant code, or " (Unknown Variant)".
const char* FirmwareVariantText(int code);

// True only for a valid version-1 configuration. A communication error is
// logged and drops the connection (false).
bool ReadConfiguration();
// Writes 256 to 1007 and, when SecretCount is not 0, the secret area.
// TProgError "Not connected." without a connection; TCommError passes.
void WriteConfiguration();
// Ends the connection; with restart, a reader with valid firmware is
// restarted. TCommError passes and leaves the connection.
void Disconnect(bool restart);
// 16 or 32 kBytes, 0 when the reader cannot tell, 255 for any other value.
int GetFlashSize();
