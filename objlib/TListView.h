// What the protocol list-box sink needs of a list box. The application's list
// widget implements it; TMemoryListView keeps the items in memory.
#pragma once

#include <string>
#include <vector>

class TListView {
public:
    virtual ~TListView() = default;
    virtual int Count() const = 0;
    virtual void Add(const char* text) = 0;
    virtual void DeleteFirst() = 0;
    virtual void ReplaceLast(const char* text) = 0;
    virtual void SelectLast() = 0;
    virtual void Repaint() = 0;
};

class TMemoryListView : public TListView {
public:
    std::vector<std::string> items;
    int selected = -1;
    int repaints = 0;

    int Count() const override { return static_cast<int>(items.size()); }
    void Add(const char* text) override { items.emplace_back(text); }
    void DeleteFirst() override {
        if (!items.empty()) items.erase(items.begin());
    }
    void ReplaceLast(const char* text) override {
        if (!items.empty()) items.back() = text;
    }
    void SelectLast() override { selected = Count() - 1; }
    void Repaint() override { ++repaints; }
};
