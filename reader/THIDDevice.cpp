/*
 * Opens one HID interface by vendor and product id and then sends it output and feature reports.
 * Open walks the backend's interface list. It rejects a node by its listed ids before opening it
 * and by the ids the opened handle reports afterwards, and it keeps the first node whose handles
 * all open. Close runs before each candidate, so a rejected node's handles and path never remain.
 * The report writers need a connected device and size their reports from caps.
 */
#include "reader/THIDDevice.h"

#include <cstring>
#include <string>
#include <vector>

#include "reader/AccessHint.h"

// The readers' firmware defines this command; these bytes stand in until it is known.
const unsigned char kJMConfigCommand[kJMCommandSize] = {0x00, 0x1B, 0x43, 0x4F, 0x4E, 0x46, 0x0D};

namespace {

// The text length travels in one report byte, so 255 is the most it can hold.
constexpr int kMaxTextLength = 255;

}  // namespace

bool THIDDevice::Open(int vendorId, int productId, unsigned long access) {
    Close();
    deniedPath.clear();
    platform::HidBackend& backend = platform::CurrentHidBackend();
    std::vector<std::string> interfaces;
    // A failed enumeration leaves the device as the first Close left it: closed.
    if (!backend.Interfaces(interfaces)) return false;
    const auto wantedVendor = static_cast<std::uint16_t>(vendorId);
    const auto wantedProduct = static_cast<std::uint16_t>(productId);
    for (const std::string& found : interfaces) {
        Close();
        std::string candidate = found;
        // The keyboard reference string: open the HID collection itself.
        if (candidate.size() >= 4 && candidate.compare(candidate.size() - 4, 4, "\\kbd") == 0) {
            candidate.resize(candidate.size() - 4);
        }
        path = new char[candidate.size() + 1];
        std::memcpy(path, candidate.c_str(), candidate.size() + 1);

        // Where the system lists the ids, another device's node stays closed.
        platform::HidAttributes listed;
        const bool known = backend.ListedAttributes(path, listed);
        const bool wanted = known && listed.vendorId == wantedVendor && listed.productId == wantedProduct;
        // A node whose ids are not listed goes on and is checked by the attributes of the opened
        // handle.
        if (known && !wanted) continue;

        // Without kGenericWrite the handle is opened for queries only.
        featureHandle = backend.Open(path, (access & kGenericWrite) ? platform::kHidWrite : platform::kHidQuery);
        if (!featureHandle) {
            // A node of the wanted device that we may not open: worth telling the user.
            if (wanted && deniedPath.empty() && AccessRefused(backend.LastOpenError())) deniedPath = path;
            continue;
        }
        platform::HidAttributes attributes;
        // This check is the only id test for nodes the system did not list.
        if (!featureHandle->GetAttributes(attributes) || attributes.vendorId != wantedVendor ||
            attributes.productId != wantedProduct) {
            continue;
        }
        // caps must be read here, because WriteText and SendConfigCommand size their reports from
        // it.
        if (!featureHandle->GetCaps(caps)) continue;
        if (access & kGenericRead) {
            readHandle = backend.Open(path, platform::kHidReadAsync);
            if (!readHandle) {
                // The ids are already confirmed at this point, so a refused read handle is worth
                // reporting too.
                if (deniedPath.empty() && AccessRefused(backend.LastOpenError())) deniedPath = path;
                continue;
            }
        }
        // Success clears a refusal recorded at an earlier interface.
        deniedPath.clear();
        connected = true;
        return true;
    }
    Close();
    return false;
}

void THIDDevice::Close() {
    readHandle.reset();
    featureHandle.reset();
    delete[] path;
    path = nullptr;
    connected = false;
}

bool THIDDevice::WriteText(const char* text) {
    if (!connected || !text) return false;
    const int length = caps.outputReportByteLength;
    const size_t n = std::strlen(text);
    // Example: with an outputReportByteLength of 9, at most 6 characters fit, and "ABC" is sent as
    // [0, 0, 3, 'A', 'B', 'C', 0, 0, 0].
    if (length < 3 || n > static_cast<size_t>(length - 3) || n > kMaxTextLength) return false;
    std::vector<unsigned char> report(static_cast<size_t>(length), 0);
    report[2] = static_cast<unsigned char>(n);
    std::memcpy(report.data() + 3, text, n);
    return featureHandle->Write(report.data(), length);
}

bool THIDDevice::SendConfigCommand() {
    if (!connected) return false;
    const int length = caps.featureReportByteLength;
    // Everything in the feature report after the command stays zero.
    if (length < kJMCommandSize) return false;
    std::vector<unsigned char> report(static_cast<size_t>(length), 0);
    std::memcpy(report.data(), kJMConfigCommand, kJMCommandSize);
    return featureHandle->SetFeature(report.data(), length);
}

bool THIDDevice::SetFeature(const unsigned char* report, int length) {
    return connected && featureHandle->SetFeature(report, length);
}

bool THIDDevice::GetFeature(unsigned char* report, int length) {
    return connected && featureHandle->GetFeature(report, length);
}
