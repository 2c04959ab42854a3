// A break or continue target of the statement compiler: the target's code
// position, where known, and the jumps still to be patched with it.
#pragma once

#include "objlib/TObj.h"
#include "objlib/TValList.h"

class TJumpDest : public TObj {
public:
    std::int32_t address = 0;
    TValList<unsigned int> sites;

    TJumpDest() : TObj("JumpDest") {}
    explicit TJumpDest(std::int32_t targetAddress) : TObj("JumpDest"), address(targetAddress) {}
    TJumpDest(const TJumpDest& other) = default;
    TJumpDest(TJumpDest&& other) noexcept = default;
    TJumpDest& operator=(const TJumpDest& other) = default;
    TJumpDest& operator=(TJumpDest&& other) noexcept = default;
    ~TJumpDest() = default;

    void AddSite(int site) { sites.Insert(sites.count, static_cast<unsigned>(site)); }
};
