// A table of named records that the table owns, one per name: the compiler's
// symbol tables, in name order, and a function's parameters, in the order
// they were added (item types that declare kDeclarationOrder). Finding,
// adding and removing a name take logarithmic time and move no other record,
// so callers may hold the pointers that Find and AddUnique return for as long
// as the record is in the table.
//
// Names compare byte by byte as unsigned characters, like strcmp: a proper
// prefix sorts first, "" before everything; a null name reads as "".
#pragma once

#include <concepts>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "objlib/Errors.h"
#include "objlib/TObj.h"
#include "objlib/TString.h"

template <typename T>
concept TNamedItem = requires(const T& item) {
    { item.name.c_str() } -> std::convertible_to<const char*>;
};

template <TNamedItem T>
class TSymbolTable : public TObj {
public:
    static constexpr bool kDeclarationOrder = requires { requires T::kDeclarationOrder; };

    TSymbolTable() : TObj("SymbolTable") {}
    TSymbolTable(const TSymbolTable& other) : TObj("SymbolTable") { Assign(other); }
    TSymbolTable& operator=(const TSymbolTable& other) {
        Assign(other);
        return *this;
    }
    ~TSymbolTable() = default;

    int Count() const { return static_cast<int>(items_.size()); }

    // The record of that name or null.
    T* Find(const char* name) const {
        const auto found = items_.find(Key(name));
        return found == items_.end() ? nullptr : found->second.get();
    }

    // The record of that name, or the text error "'%s' not found".
    T* Get(const char* name) const {
        T* item = Find(name);
        if (!item) ThrowText("'%s' not found", Key(name));
        return item;
    }

    // Adds a heap copy of value under its name; a name already present gives
    // "'%s' is duplicate" and leaves the table unchanged.
    T* AddUnique(T value) {
        const char* name = value.name.c_str();
        if (Find(name)) ThrowText("'%s' is duplicate", name);
        auto item = std::make_unique<T>(std::move(value));
        T* added = item.get();
        items_.emplace(std::string(added->name.c_str()), std::move(item));
        if constexpr (kDeclarationOrder) order_.push_back(added);
        return added;
    }

    // Deletes the record of that name, if there is one.
    void Remove(const char* name) {
        const auto found = items_.find(Key(name));
        if (found == items_.end()) return;
        if constexpr (kDeclarationOrder) std::erase(order_, found->second.get());
        items_.erase(found);
    }

    void Clear() {
        order_.clear();
        items_.clear();
    }

    // Makes the table a record-by-record copy of other.
    void Assign(const TSymbolTable& other) {
        if (this == &other) return;
        Clear();
        for (const T* item : other) AddUnique(*item);
    }

    // The record added index-th, or null outside 0..count-1.
    T* At(int index) const
        requires kDeclarationOrder
    {
        return index >= 0 && index < Count() ? order_[static_cast<size_t>(index)] : nullptr;
    }

    // The records in name order, or in the order they were added.
    auto begin() const {
        if constexpr (kDeclarationOrder) {
            return order_.begin();
        } else {
            return NameIterator{items_.begin()};
        }
    }
    auto end() const {
        if constexpr (kDeclarationOrder) {
            return order_.end();
        } else {
            return NameIterator{items_.end()};
        }
    }

private:
    // std::string compares its characters as unsigned bytes.
    using TMap = std::map<std::string, std::unique_ptr<T>, std::less<>>;

    struct NameIterator {
        typename TMap::const_iterator at;
        T* operator*() const { return at->second.get(); }
        NameIterator& operator++() {
            ++at;
            return *this;
        }
        bool operator==(const NameIterator& other) const = default;
    };

    static const char* Key(const char* name) { return name ? name : ""; }

    TMap items_;
    std::vector<T*> order_;  // kDeclarationOrder only
};
