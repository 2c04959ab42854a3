// The header every own record starts with: a serial id and a class name, and
// the two process-wide counters behind them (last id handed out, live objects).
#pragma once

#include <cstdint>

class TBinFile;

class TObj {
public:
    static std::int32_t LastId;
    static std::int32_t LiveCount;

    std::int32_t id;
    const char* className;

    explicit TObj(const char* name = "Obj") : id(++LastId), className(name) { ++LiveCount; }
    // A copy is a new object with an id of its own.
    TObj(const TObj& other) : id(++LastId), className(other.className) { ++LiveCount; }
    TObj& operator=(const TObj&) { return *this; }
    ~TObj() { --LiveCount; }
};

// Streaming interface of records that travel through binary files.
class TStreamable {
public:
    virtual void Load(TBinFile& file);
    virtual void Save(TBinFile& file);

protected:
    TStreamable() = default;
    TStreamable(const TStreamable&) = default;
    TStreamable& operator=(const TStreamable&) = default;
    ~TStreamable() = default;
};
