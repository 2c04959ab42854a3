/*
 * Checks TSymbolTable, a table of TObj records looked up by their name field. Records sort by
 * name, compared byte by byte as unsigned, unless the record type sets kDeclarationOrder; then
 * they keep the order of adding and can be reached by index through At. AddUnique throws on a name
 * already present and Get throws on a missing one, and Thrown checks their messages. The pointer
 * that AddUnique returns stays valid while other records come and go, and a copied table holds
 * records of its own.
 */
#include "objlib/TSymbolTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Names.h"
#include "tests/support/Thrown.h"

namespace {

struct Item : TObj {
    TString name;
    int value = 0;
    Item(const char* n, int v = 0) : TObj("Item"), name(n), value(v) {}
};

// A table kept in order of declaration, like a function's parameters.
struct Param : TObj {
    // Setting this member to true makes TSymbolTable<Param> keep the order of adding, as the
    // declaration-order test shows.
    static constexpr bool kDeclarationOrder = true;
    TString name;
    explicit Param(const char* n) : TObj("Param"), name(n) {}
};

TEST(TSymbolTable, NamesOrderByteWiseUnsigned) {
    TSymbolTable<Item> table;
    for (const char* name : {"ab", "a", "\xC3\xA4", "B", "", "z", "_"}) table.AddUnique(Item(name));
    // Bytes compare unsigned: 0xC3 sorts after every ASCII character.
    EXPECT_EQ(Names(table), (std::vector<std::string>{"", "B", "_", "a", "ab", "z", "\xC3\xA4"}));
    EXPECT_STREQ(table.Find("\xC3\xA4")->name.c_str(), "\xC3\xA4");
    // A null name looks up the same record as "".
    EXPECT_EQ(table.Find(nullptr), table.Find(""));
    EXPECT_EQ(table.Find("b"), nullptr);
}

TEST(TSymbolTable, RejectsDuplicatesAndKeepsRecordsInPlace) {
    const int live = TObj::LiveCount;
    {
        TSymbolTable<Item> table;
        Item* b = table.AddUnique(Item("b", 2));
        table.AddUnique(Item("a", 1));
        table.AddUnique(Item("c", 3));
        EXPECT_EQ(Names(table), (std::vector<std::string>{"a", "b", "c"}));
        // The rejected Item is destroyed, and the table keeps the first "a", whose value is 1.
        EXPECT_EQ(Thrown([&] { table.AddUnique(Item("a", 9)); }), "'a' is duplicate");
        EXPECT_EQ(table.Count(), 3);
        EXPECT_EQ(table.Get("a")->value, 1);
        EXPECT_EQ(Thrown([&] { table.Get("x"); }), "'x' not found");

        // Adding and removing others leaves a record where it was.
        for (int i = 0; i < 1000; ++i) table.AddUnique(Item(std::to_string(i).c_str(), i));
        table.Remove("a");
        // Removing a name that is not there is silent and throws nothing.
        table.Remove("nothere");
        EXPECT_EQ(table.Find("b"), b);
        EXPECT_EQ(table.Find("a"), nullptr);
        // 3 records, less "a", plus 1000 gives 1002.
        EXPECT_EQ(table.Count(), 1002);
        table.Clear();
        EXPECT_EQ(table.Count(), 0);
    }
    EXPECT_EQ(TObj::LiveCount, live);  // the rejected value and every record are gone
}

TEST(TSymbolTable, DeclarationOrderTableKeepsTheOrderOfAdding) {
    TSymbolTable<Param> params;
    params.AddUnique(Param("b"));
    params.AddUnique(Param("a"));
    params.AddUnique(Param("c"));
    EXPECT_EQ(Names(params), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(Thrown([&] { params.AddUnique(Param("b")); }), "'b' is duplicate");
    EXPECT_EQ(params.Find("a"), params.At(1));
    // At takes indexes 0 to Count()-1 and returns nullptr outside them.
    EXPECT_EQ(params.At(3), nullptr);
    EXPECT_EQ(params.At(-1), nullptr);
    params.Remove("a");
    EXPECT_EQ(Names(params), (std::vector<std::string>{"b", "c"}));
    // Removing "a" moves "c" down from index 2 to index 1.
    EXPECT_EQ(params.Find("c"), params.At(1));
}

TEST(TSymbolTable, CopiesAreDeepAndIndependent) {
    const int live = TObj::LiveCount;
    {
        TSymbolTable<Param> source;
        source.AddUnique(Param("y"));
        source.AddUnique(Param("x"));
        TSymbolTable<Param> copy(source);
        TSymbolTable<Param> assigned;
        assigned.AddUnique(Param("old"));
        assigned = source;
        // Assigning a table to itself leaves it holding the two records copied from source.
        assigned.Assign(assigned);  // self: unchanged
        EXPECT_EQ(Names(copy), Names(source));
        EXPECT_EQ(Names(assigned), Names(source));
        // The copy's first record is a separate object from the source's.
        EXPECT_NE(copy.At(0), source.At(0));
        copy.Remove("y");
        EXPECT_EQ(source.Count(), 2);
    }
    EXPECT_EQ(TObj::LiveCount, live);
}

}  // namespace
