// A growable character string. An empty string owns no buffer; growth is by
// at least 20 characters, and by half the capacity on long strings. Read as
// a C string it gives "" when empty.
#pragma once

#include <utility>

#include "objlib/TObj.h"

class TString : public TObj, public TStreamable {
public:
    char* data = nullptr;   // capacity + 1 bytes, 0-terminated; null when capacity is 0
    std::int32_t length = 0;
    std::int32_t capacity = 0;

    TString(const char* text = nullptr);
    TString(const TString& other);
    TString(TString&& other) noexcept;
    explicit TString(unsigned value);
    virtual ~TString();

    // Inserts count characters of text before pos; nothing for a null text,
    // a count of 0 or less, or a pos outside 0..length. text may point into
    // this string.
    void Insert(int pos, const char* text, int count);
    // Removes count characters from pos; cut at the end; nothing when pos is
    // outside 0..length-1 or count is 0 or less.
    void Erase(int pos, int count);

    TString& operator=(const TString& other);
    TString& operator=(TString&& other) noexcept;
    TString& operator+=(char c);
    TString& operator+=(const char* text);

    // Byte-wise, case-sensitive; a null text compares as "".
    int operator==(const char* text) const;
    int operator!=(const char* text) const { return !(*this == text); }

    const char* c_str() const { return length > 0 ? data : ""; }
    operator const char*() const { return c_str(); }

    void Load(TBinFile& file) override;
    void Save(TBinFile& file) override;

private:
    int GrownCapacity(int needed) const;
    void Free();
};
