// A growable array of plain values (bytes or 32-bit words) that can be
// streamed through a TBinFile with a chosen element width. The first growth
// gives 10000 elements; later ones add at least as many as there are.
#pragma once

#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "objlib/Errors.h"
#include "objlib/TBinFile.h"
#include "objlib/TObj.h"

// Elements live in data[0..count-1] of a heap array of capacity elements that the list owns. T is
// limited to unsigned char and unsigned int.
template <typename T>
class TValList : public TObj, public TStreamable {
    static_assert(std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned int>);

public:
    static constexpr int kGrowth = 10000;

    T* data = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;

    TValList() : TObj("ValList") {}
    // The copy's capacity equals its count, because Assign allocates exactly that many elements.
    TValList(const TValList& other) : TObj("ValList"), TStreamable() { Assign(other); }
    TValList(TValList&& other) noexcept
        : TObj("ValList"), data(other.data), count(other.count), capacity(other.capacity) {
        other.data = nullptr;
        other.count = other.capacity = 0;
    }
    TValList& operator=(const TValList& other) {
        Assign(other);
        return *this;
    }
    TValList& operator=(TValList&& other) noexcept {
        if (this != &other) {
            Free();
            data = other.data;
            count = other.count;
            capacity = other.capacity;
            other.data = nullptr;
            other.count = other.capacity = 0;
        }
        return *this;
    }
    virtual ~TValList() { Free(); }

    // Request frames: the header [command, length, address 0-7, 8-15, 16-23] ...
    TValList(unsigned char command, int length, unsigned address) : TValList() {
        // Example: length 3 and address 0x123456 give [command, 0x03, 0x56, 0x34, 0x12]. Only the
        // low byte of length is kept, so 300 is stored as 0x2C, and address bits above 23 are
        // dropped.
        Insert(count, command);
        Insert(count, static_cast<T>(length & 0xFF));
        Insert(count, static_cast<T>(address & 0xFF));
        Insert(count, static_cast<T>((address >> 8) & 0xFF));
        Insert(count, static_cast<T>((address >> 16) & 0xFF));
    }
    // ... followed by length bytes of data ...
    TValList(unsigned char command, int length, unsigned address, const unsigned char* bytes)
        : TValList(command, length, address) {
        // bytes must hold at least length elements.
        for (int i = 0; i < length; ++i) Insert(count, bytes[i]);
    }
    // ... or a first byte followed by the elements of another list.
    TValList(unsigned char first, const TValList& rest) : TValList() {
        Insert(count, first);
        for (int i = 0; i < rest.count; ++i) Insert(count, rest.data[i]);
    }

    // No bounds check is made, so index must lie in 0..count-1.
    T& operator[](int index) { return data[index]; }
    const T& operator[](int index) const { return data[index]; }

    void Assign(const TValList& other) {
        if (this == &other) return;
        Free();
        if (other.count > 0) {
            data = new T[static_cast<size_t>(other.count)];
            std::memcpy(data, other.data, sizeof(T) * static_cast<size_t>(other.count));
            // The new array is exactly count long, so the next Insert regrows it.
            count = capacity = other.count;
        }
    }

    // Inserts value before index; an index above count appends, a negative one prepends.
    void Insert(int index, T value) {
        if (index > count) index = count;
        if (index < 0) index = 0;
        if (count == capacity) {
            const std::int32_t grown = GrownCapacity();
            T* bigger = new T[static_cast<size_t>(grown)];
            if (count > 0) {
                // The old elements are copied around the gap at index in one pass, so no later
                // shift is needed.
                std::memcpy(bigger, data, sizeof(T) * static_cast<size_t>(index));
                std::memcpy(bigger + index + 1, data + index, sizeof(T) * static_cast<size_t>(count - index));
            }
            delete[] data;
            data = bigger;
            capacity = grown;
        } else {
            // memmove is used because the source and destination ranges overlap.
            std::memmove(data + index + 1, data + index, sizeof(T) * static_cast<size_t>(count - index));
        }
        data[index] = value;
        ++count;
    }

    using TStreamable::Load;
    using TStreamable::Save;

    // Stream form: a 4-byte count, then each element in E bytes, least
    // significant first; E is 4 in a version 0x0300 stream, else width (1 to 4).
    virtual void Load(TBinFile& file, int width) {
        Free();
        const std::int32_t n = file.ReadInt();
        // A count of 0 or below leaves the list empty and reads no elements.
        if (n <= 0) return;
        // Example: width 1 reads one byte per element from a 0x0400 stream but four bytes from a
        // 0x0300 one.
        const int size = file.readVersion == 0x0300 ? 4 : width;
        if (size < 1 || size > 4) ThrowText("read error in file '%s'", file.path.c_str());
        for (std::int32_t i = 0; i < n; ++i) {
            unsigned value = 0;
            for (int k = 0; k < size; ++k) {
                unsigned char byte;
                file.ReadItem(&byte, 1);
                // Bytes assemble least significant first: 0x34 then 0x12 at width 2 give 0x1234. A
                // byte list keeps only the low byte.
                value |= static_cast<unsigned>(byte) << (8 * k);
            }
            Insert(count, static_cast<T>(value));
        }
    }

    virtual void Save(TBinFile& file, int width) {
        // The element size follows writeVersion, just as Load's follows readVersion.
        const int size = file.writeVersion == 0x0300 ? 4 : width;
        if (size < 1 || size > 4) ThrowText("write error in file '%s'", file.path.c_str());
        unsigned char n[4];
        // The count goes out as four bytes, least significant first.
        for (int k = 0; k < 4; ++k) n[k] = static_cast<unsigned char>(static_cast<std::uint32_t>(count) >> (8 * k));
        file.WriteItem(n, 4);
        for (std::int32_t i = 0; i < count; ++i) {
            for (int k = 0; k < size; ++k) {
                // A width below the element's size drops the high bytes: 0x12345 at width 2 writes
                // 0x45 0x23 and reloads as 0x2345.
                const unsigned char byte = static_cast<unsigned char>(static_cast<unsigned>(data[i]) >> (8 * k));
                file.WriteItem(&byte, 1);
            }
        }
    }

private:
    std::int32_t GrownCapacity() const {
        constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
        if (capacity == kMax) throw std::length_error("value list too long");
        // Example: capacities run 0, 10000, 20000, 40000, 80000, because above 10000 the step
        // equals the current capacity.
        const std::int32_t step = capacity > kGrowth ? capacity : kGrowth;
        // Near the int32 limit the capacity stops at the maximum, and one more growth throws.
        return capacity > kMax - step ? kMax : capacity + step;
    }

    void Free() {
        delete[] data;
        data = nullptr;
        count = capacity = 0;
    }
};
