// A growable array of pointers to heap records that the list owns, in order
// of insertion. Items keep their addresses for as long as they are in the
// list (only the pointer array moves), so callers may hold the pointers that
// the insertions return. Records found by name live in a TSymbolTable.
#pragma once

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "objlib/TObj.h"

template <typename T>
class TList : public TObj {
public:
    // The first array has 20 slots; every growth doubles it.
    static constexpr int kFirstCapacity = 20;

    TList() : TObj("List") {}
    TList(const TList& other) : TObj("List") { Assign(other); }
    TList(TList&& other) noexcept
        : TObj("List"), items_(other.items_), count_(other.count_), capacity_(other.capacity_) {
        other.items_ = nullptr;
        other.count_ = other.capacity_ = 0;
    }
    TList& operator=(const TList& other) {
        Assign(other);
        return *this;
    }
    TList& operator=(TList&& other) noexcept {
        if (this != &other) {
            Clear();
            items_ = other.items_;
            count_ = other.count_;
            capacity_ = other.capacity_;
            other.items_ = nullptr;
            other.count_ = other.capacity_ = 0;
        }
        return *this;
    }
    ~TList() { Clear(); }

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    // The item at index, or null outside 0..count-1.
    T* At(int index) const { return index >= 0 && index < count_ ? items_[index] : nullptr; }
    T* const* begin() const { return items_; }
    T* const* end() const { return items_ + count_; }

    // Inserts item at index and takes it over; an index above count appends.
    // A null item or a negative index inserts nothing (the item is deleted)
    // and gives null.
    T* InsertAt(int index, std::unique_ptr<T> item) {
        if (!item || index < 0) return nullptr;
        if (index > count_) index = count_;
        if (count_ == capacity_) {
            const std::int32_t capacity = GrownCapacity();
            T** grown = new T*[static_cast<size_t>(capacity)];
            if (count_ > 0) {
                std::memcpy(grown, items_, sizeof(T*) * static_cast<size_t>(index));
                std::memcpy(grown + index + 1, items_ + index, sizeof(T*) * static_cast<size_t>(count_ - index));
            }
            delete[] items_;
            items_ = grown;
            capacity_ = capacity;
        } else {
            std::memmove(items_ + index + 1, items_ + index, sizeof(T*) * static_cast<size_t>(count_ - index));
        }
        items_[index] = item.release();
        ++count_;
        return items_[index];
    }
    T* InsertAt(int index, T* item) { return InsertAt(index, std::unique_ptr<T>(item)); }

    // A heap copy of value at index (see InsertAt).
    T* Insert(int index, T value) { return InsertAt(index, std::make_unique<T>(std::move(value))); }
    T* AddCopy(T value) { return Insert(count_, std::move(value)); }

    // Deletes the item at index and closes the gap; an index outside
    // 0..count-1 does nothing. The array is freed when the list becomes empty.
    void RemoveAt(int index) {
        if (index < 0 || index >= count_) return;
        delete items_[index];
        --count_;
        std::memmove(items_ + index, items_ + index + 1, sizeof(T*) * static_cast<size_t>(count_ - index));
        if (count_ == 0) FreeArray();
    }

    // Deletes every item, last first, and frees the array.
    void Clear() {
        if (capacity_ == 0) return;
        while (count_ > 0) {
            --count_;
            delete items_[count_];
        }
        FreeArray();
    }

    // Makes the list an item-by-item copy of other.
    void Assign(const TList& other) {
        if (this == &other) return;
        Clear();
        for (int i = 0; i < other.count_; ++i) AddCopy(*other.items_[i]);
    }

private:
    std::int32_t GrownCapacity() const {
        constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
        if (capacity_ == kMax) throw std::length_error("list too long");
        if (capacity_ == 0) return kFirstCapacity;
        return capacity_ > kMax / 2 ? kMax : capacity_ * 2;
    }

    void FreeArray() {
        delete[] items_;
        items_ = nullptr;
        capacity_ = 0;
    }

    T** items_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
};
