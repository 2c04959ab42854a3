// Sets the fault seams of saving a file for a scope; the former ones come
// back at its end.
#pragma once

#include "platform/FileSave.h"

class ScopedSaveFaults {
public:
    explicit ScopedSaveFaults(const platform::SaveFaults& faults) : former_(platform::SetSaveFaults(faults)) {}
    ~ScopedSaveFaults() { platform::SetSaveFaults(former_); }
    ScopedSaveFaults(const ScopedSaveFaults&) = delete;
    ScopedSaveFaults& operator=(const ScopedSaveFaults&) = delete;

private:
    platform::SaveFaults former_;
};
