/*
 * Keeps text in a heap buffer of capacity + 1 bytes, 0-terminated at length, with data null while
 * the string is empty. Constructors, appends and copy assignment go through Insert; Erase shrinks
 * the text and Free releases the buffer. Insert and copy assignment copy a source that lies inside
 * this string's own buffer before they touch that buffer. Load and Save stream the text as its
 * bytes followed by a 0 byte.
 */
#include "objlib/TString.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "objlib/Errors.h"
#include "objlib/TBinFile.h"

TString::TString(const char* text) : TObj("String") {
    if (text) Insert(0, text, static_cast<int>(std::strlen(text)));
}

TString::TString(const TString& other) : TObj("String"), TStreamable() {
    Insert(0, other.data, other.length);
}

TString::TString(TString&& other) noexcept
    : TObj("String"), data(other.data), length(other.length), capacity(other.capacity) {
    other.data = nullptr;
    other.length = other.capacity = 0;
}

// Digits are prepended least significant first, so 305 builds "5", then "05", then "305"; the do
// loop makes 0 give "0".
TString::TString(unsigned value) : TObj("String") {
    do {
        char digit = static_cast<char>('0' + value % 10);
        Insert(0, &digit, 1);
        value /= 10;
    } while (value != 0);
}

TString::~TString() { Free(); }

void TString::Free() {
    delete[] data;
    data = nullptr;
    length = capacity = 0;
}

// At least 20 more characters, and half the capacity once that is above 40,
// so that a string built a character at a time grows in linear time.
int TString::GrownCapacity(int needed) const {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::int64_t step = capacity > 40 ? capacity / 2 : 20;
    // Example: capacity 60 and needed 61 give a step of 30 and a new capacity of 90. The 64-bit
    // sums keep capacity + step from overflowing before the cap is applied.
    const std::int64_t grown = std::min(kMax, std::max<std::int64_t>(needed, capacity + step));
    return static_cast<int>(grown);
}

void TString::Insert(int pos, const char* text, int count) {
    if (!text || count <= 0 || pos < 0 || pos > length) return;
    // Text that lives in our own buffer must survive the move or the regrowth.
    if (data && text >= data && text < data + capacity + 1) {
        // The bound includes the terminator byte at data[capacity]. The copy holds the text while
        // this buffer is moved or replaced.
        TString copy;
        copy.Insert(0, text, count);
        Insert(pos, copy.data, count);
        return;
    }
    const int needed = length + count;
    if (needed <= capacity) {
        std::memmove(data + pos + count, data + pos, static_cast<size_t>(length - pos));
        std::memcpy(data + pos, text, static_cast<size_t>(count));
    } else {
        const int newCapacity = GrownCapacity(needed);
        // The byte beyond capacity holds the 0 terminator written below.
        char* grown = new char[static_cast<size_t>(newCapacity) + 1];
        if (pos > 0) std::memcpy(grown, data, static_cast<size_t>(pos));
        std::memcpy(grown + pos, text, static_cast<size_t>(count));
        if (length > pos) std::memcpy(grown + pos + count, data + pos, static_cast<size_t>(length - pos));
        delete[] data;
        data = grown;
        capacity = newCapacity;
    }
    length = needed;
    data[length] = 0;
}

void TString::Erase(int pos, int count) {
    if (pos < 0 || pos >= length || count <= 0) return;
    if (count > length - pos) count = length - pos;
    const int newLength = length - count;
    // Removing everything frees the buffer, which keeps the rule that an empty string owns none.
    if (newLength == 0) {
        Free();
        return;
    }
    std::memmove(data + pos, data + pos + count, static_cast<size_t>(length - pos - count));
    length = newLength;
    data[length] = 0;
}

TString& TString::operator=(const TString& other) {
    if (this == &other) return *this;
    // Free would release a source lying inside this buffer before Insert could read it, so such a
    // source is copied first and then moved in.
    if (other.length > 0 && data && other.data >= data && other.data <= data + capacity) {
        TString copy(other);
        return *this = std::move(copy);
    }
    Free();
    Insert(0, other.data, other.length);
    return *this;
}

TString& TString::operator=(TString&& other) noexcept {
    if (this == &other) return *this;
    Free();
    data = other.data;
    length = other.length;
    capacity = other.capacity;
    other.data = nullptr;
    other.length = other.capacity = 0;
    return *this;
}

TString& TString::operator+=(char c) {
    Insert(length, &c, 1);
    return *this;
}

TString& TString::operator+=(const char* text) {
    if (text) Insert(length, text, static_cast<int>(std::strlen(text)));
    return *this;
}

int TString::operator==(const char* text) const {
    return std::strcmp(c_str(), text ? text : "") == 0 ? 1 : 0;
}

void TString::Load(TBinFile& file) {
    Free();
    for (;;) {
        unsigned char byte;
        // Each byte goes through ReadItem, so the digest sees it; a file that ends before the 0
        // byte throws there.
        file.ReadItem(&byte, 1);
        if (byte == 0) break;
        char c = static_cast<char>(byte);
        Insert(length, &c, 1);
    }
}

void TString::Save(TBinFile& file) {
    // Writes the characters and then a 0 byte, which is the end mark that Load stops at.
    file.WriteItem(data, length);
    const char zero = 0;
    file.WriteItem(&zero, 1);
}
