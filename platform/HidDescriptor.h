// The report lengths of a HID device, computed from its report descriptor
// the way the Windows HID parser counts them: for each kind (input, output,
// feature) the longest report in bytes plus one byte for the report id, or 0
// when the device has no report of that kind.
#pragma once

#include <cstddef>

namespace platform {

struct HidCaps {
    int inputReportByteLength = 0;
    int outputReportByteLength = 0;
    int featureReportByteLength = 0;
};

// Every main item of a kind adds Report Size x Report Count bits to the
// report of the current Report ID; Push and Pop keep the global state. A
// truncated item ends the parse; long items are skipped. Lengths are capped
// at 65535, as the Windows counts are 16-bit.
HidCaps ParseHidReportLengths(const unsigned char* descriptor, std::size_t size);

}  // namespace platform
