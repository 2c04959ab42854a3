/*
 * Opens hidraw nodes of the fake tree, counting each attempt by path. A node in denied fails with
 * EACCES. Otherwise the real hidraw backend opens it, and a node bound to a reader is answered by
 * that reader's bootloader handle.
 */
#include "tests/sim/SimSysfsHid.h"

#include <cerrno>

std::unique_ptr<platform::HidHandle> SimSysfsHid::Open(const char* path, unsigned access) {
    ++opens[path ? path : ""];
    if (path && denied.count(path)) {
        lastError_ = EACCES;
        return nullptr;
    }
    auto handle = hidraw_.Open(path, access);  // the node must be there
    if (!handle) {
        lastError_ = hidraw_.LastOpenError();
        return nullptr;
    }
    lastError_ = 0;
    const auto found = bound_.find(path);
    if (found == bound_.end()) return handle;
    return std::make_unique<SimReaderHidHandle>(bus_, *found->second, true);
}
