/*
 * Implements HidBackend over Linux hidraw: Interfaces lists names from the class folder under
 * sysRoot_ and maps each to a node under devRoot_, Open picks an open mode from the access flags
 * and wraps the descriptor in a HidrawHandle, and ListedAttributes reads ids from sysfs without
 * opening anything. Each handle owns its descriptor, closes it when destroyed, and keeps the sysfs
 * path of its report descriptor.
 */
#include "platform/HidrawBackend.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Sysfs.h"

namespace platform {

namespace {

class HidrawHandle : public HidHandle {
public:
    HidrawHandle(int fd, std::string descriptorPath) : fd_(fd), descriptorPath_(std::move(descriptorPath)) {}
    ~HidrawHandle() override { ::close(fd_); }
    HidrawHandle(const HidrawHandle&) = delete;
    HidrawHandle& operator=(const HidrawHandle&) = delete;

    bool GetAttributes(HidAttributes& attributes) override {
        hidraw_devinfo info{};
        if (::ioctl(fd_, HIDIOCGRAWINFO, &info) < 0) return false;
        attributes.vendorId = static_cast<std::uint16_t>(info.vendor);
        attributes.productId = static_cast<std::uint16_t>(info.product);
        return true;
    }

    bool GetCaps(HidCaps& caps) override {
        std::vector<unsigned char> descriptor;
        if (!ReadSysfsBytes(descriptorPath_, descriptor) || descriptor.empty()) {
            int size = 0;
            // The ioctl fallback refuses sizes beyond HID_MAX_DESCRIPTOR_SIZE, as the value array
            // of hidraw_report_descriptor holds no more.
            if (::ioctl(fd_, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) return false;
            hidraw_report_descriptor raw{};
            raw.size = static_cast<__u32>(size);
            if (::ioctl(fd_, HIDIOCGRDESC, &raw) < 0) return false;
            descriptor.assign(raw.value, raw.value + size);
        }
        caps = ParseHidReportLengths(descriptor.data(), descriptor.size());
        return true;
    }

    bool SetFeature(const unsigned char* report, int length) override {
        if (length <= 0) return false;
        // The ioctl takes a non-const pointer, so the caller's const report goes through a copy.
        std::vector<unsigned char> buffer(report, report + length);
        return ::ioctl(fd_, HIDIOCSFEATURE(length), buffer.data()) >= 0;
    }

    bool GetFeature(unsigned char* report, int length) override {
        if (length <= 0) return false;
        const int n = ::ioctl(fd_, HIDIOCGFEATURE(length), report);
        if (n < 0) return false;
        // The ioctl returns how many bytes it filled; the rest of the buffer is zeroed, as the
        // interface promises.
        if (n < length) std::memset(report + n, 0, static_cast<size_t>(length - n));
        return true;
    }

    bool Write(const unsigned char* report, int length) override {
        if (length <= 0) return false;
        ssize_t n;
        do {
            n = ::write(fd_, report, static_cast<size_t>(length));
        } while (n < 0 && errno == EINTR);
        // A short write counts as failure; only a call interrupted by a signal is retried.
        return n == length;
    }

private:
    int fd_;
    std::string descriptorPath_;
};

int OpenNode(const char* path, unsigned access) {
    const int common = O_CLOEXEC | O_NOCTTY;
    if (access & kHidReadAsync) return ::open(path, O_RDONLY | O_NONBLOCK | common);
    // Feature reports need no particular mode; output reports need writing.
    int fd = ::open(path, O_RDWR | common);
    // On EACCES or EPERM a write-only open is tried next, and read-only only when output reports
    // aren't wanted, so a kHidQuery open can still succeed on a node the user may only read.
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
        fd = ::open(path, O_WRONLY | common);
        if (fd < 0 && !(access & kHidWrite)) fd = ::open(path, O_RDONLY | common);
    }
    return fd;
}

}  // namespace

bool HidrawBackend::Interfaces(std::vector<std::string>& paths) {
    paths.clear();
    // Returns true whatever ListSysfsDir yields, even no names at all.
    for (const std::string& name : ListSysfsDir(sysRoot_ + "/class/hidraw", "hidraw")) {
        paths.push_back(devRoot_ + "/" + name);
    }
    return true;
}

std::string HidrawBackend::SysDir(const char* path) const {
    const std::string node(path);
    // Only the last component names the sysfs folder: /dev/hidraw3, or any path ending in hidraw3,
    // maps to <sys>/class/hidraw/hidraw3.
    const size_t slash = node.rfind('/');
    return sysRoot_ + "/class/hidraw/" + (slash == std::string::npos ? node : node.substr(slash + 1));
}

std::unique_ptr<HidHandle> HidrawBackend::Open(const char* path, unsigned access) {
    if (!path || !*path) {
        lastOpenError_ = ENOENT;
        return nullptr;
    }
    const int fd = OpenNode(path, access);
    if (fd < 0) {
        lastOpenError_ = errno;
        return nullptr;
    }
    // Reset on success, so that LastOpenError doesn't report an earlier failure.
    lastOpenError_ = 0;
    return std::make_unique<HidrawHandle>(fd, SysDir(path) + "/device/report_descriptor");
}

bool HidrawBackend::ListedAttributes(const char* path, HidAttributes& attributes) {
    if (!path || !*path) return false;
    std::string uevent;
    if (!ReadSysfsText(SysDir(path) + "/device/uevent", uevent)) return false;
    // HID_ID=<bus>:<vendor>:<product>, each in hexadecimal.
    size_t at = 0;
    while (at < uevent.size()) {
        size_t end = uevent.find('\n', at);
        if (end == std::string::npos) end = uevent.size();
        const std::string line = uevent.substr(at, end - at);
        at = end + 1;
        if (line.rfind("HID_ID=", 0) != 0) continue;
        unsigned bus = 0, vendor = 0, product = 0;
        char rest = 0;
        // Exactly three fields must match: a character after the product makes %c match too and
        // the count 4. For HID_ID=0003:00001234:00005678 the ids are 0x1234 and 0x5678, each cut
        // to 16 bits. Only the first HID_ID line is looked at.
        if (std::sscanf(line.c_str() + 7, "%x:%x:%x%c", &bus, &vendor, &product, &rest) != 3) return false;
        attributes.vendorId = static_cast<std::uint16_t>(vendor);
        attributes.productId = static_cast<std::uint16_t>(product);
        return true;
    }
    return false;
}

}  // namespace platform
