/*
 * Walks a HID report descriptor item by item, keeping the global Report Size, Report Count and
 * Report ID (with Push and Pop). For each Input, Output or Feature main item it adds size times
 * count bits to that kind's total for the current id. Length then turns each kind's longest total
 * into bytes plus one.
 */
#include "platform/HidDescriptor.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace platform {

namespace {

struct GlobalState {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

enum Kind { kInput, kOutput, kFeature, kKinds };

// Both each item's product and each running total are clamped to this, so no sum can wrap and
// Length's result never passes 65535 bytes.
constexpr std::uint64_t kBitCap = 65535ull * 8;  // beyond this every length caps
constexpr std::size_t kMaxPushDepth = 64;

int Length(const std::map<std::uint32_t, std::uint64_t>& reports) {
    std::uint64_t longest = 0;
    for (const auto& [id, bits] : reports) longest = std::max(longest, bits);
    if (longest == 0) return 0;
    // Rounds up to whole bytes and adds the report id byte: 504 bits give 63 + 1 = 64, and 9 bits
    // give 2 + 1 = 3.
    const std::uint64_t bytes = (longest + 7) / 8 + 1;
    return static_cast<int>(std::min<std::uint64_t>(bytes, 65535));
}

}  // namespace

HidCaps ParseHidReportLengths(const unsigned char* d, std::size_t size) {
    // One map per kind, keyed by report id; a descriptor with no Report ID item counts everything
    // under id 0.
    std::map<std::uint32_t, std::uint64_t> bits[kKinds];
    GlobalState global;
    std::vector<GlobalState> stack;
    std::size_t i = 0;
    while (i < size) {
        const unsigned char prefix = d[i];
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data
            if (i + 2 >= size) break;
            i += 3 + d[i + 1];
            continue;
        }
        // The low two bits give a data size of 0, 1, 2 or 4 bytes, code 3 meaning 4; the data is
        // read little-endian.
        std::size_t dataSize = prefix & 0x03;
        if (dataSize == 3) dataSize = 4;
        if (i + 1 + dataSize > size) break;
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < dataSize; ++k) value |= static_cast<std::uint32_t>(d[i + 1 + k]) << (8 * k);
        const int type = (prefix >> 2) & 0x03;
        const int tag = prefix >> 4;
        if (type == 0) {  // main
            const int kind = tag == 0x8 ? kInput : tag == 0x9 ? kOutput : tag == 0xB ? kFeature : -1;
            if (kind >= 0) {
                std::uint64_t& total = bits[kind][global.reportId];
                total = std::min(kBitCap, total + std::min(kBitCap, static_cast<std::uint64_t>(global.reportSize) *
                                                                        global.reportCount));
            }
        } else if (type == 1) {  // global
            switch (tag) {
                case 0x7: global.reportSize = value; break;
                case 0x8: global.reportId = value; break;
                case 0x9: global.reportCount = value; break;
                case 0xA:
                    // Pushes beyond 64 deep are dropped, and a Pop on an empty stack leaves the
                    // state as it is.
                    if (stack.size() < kMaxPushDepth) stack.push_back(global);
                    break;
                case 0xB:
                    if (!stack.empty()) {
                        global = stack.back();
                        stack.pop_back();
                    }
                    break;
                default: break;
            }
        }
        i += 1 + dataSize;
    }
    HidCaps caps;
    caps.inputReportByteLength = Length(bits[kInput]);
    caps.outputReportByteLength = Length(bits[kOutput]);
    caps.featureReportByteLength = Length(bits[kFeature]);
    return caps;
}

}  // namespace platform
