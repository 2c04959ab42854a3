/*
 * Tests TList, a list that holds pointers to items derived from TObj, using an Item that carries a
 * name and a value. TObj::LiveCount is read before a scope and again after it, which shows that
 * every item the list took or copied is destroyed along with the list. The tests cover index
 * checks on insert, lookup and removal, how capacity grows and shrinks, that item addresses stay
 * fixed as the list grows, and deep copying compared with moving.
 */
#include "objlib/TList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objlib/TString.h"
#include "tests/support/Names.h"

namespace {

struct Item : TObj {
    TString name;
    int value = 0;
    Item(const char* n, int v = 0) : TObj("Item"), name(n), value(v) {}
};

TEST(TList, InsertAtClampsAboveCountAndIgnoresNegativeIndex) {
    const int live = TObj::LiveCount;
    {
        TList<Item> list;
        list.InsertAt(0, new Item("x"));
        list.InsertAt(5, new Item("y"));
        list.InsertAt(0, new Item("w"));
        list.InsertAt(1, new Item("v"));
        EXPECT_EQ(Names(list), (std::vector<std::string>{"w", "v", "x", "y"}));
        // A negative index or a null item is refused with nullptr and leaves the count at 4, while
        // an index above the count appends.
        EXPECT_EQ(list.InsertAt(-1, new Item("n")), nullptr);
        EXPECT_EQ(list.Insert(-3, Item("m")), nullptr);
        EXPECT_EQ(list.InsertAt(0, static_cast<Item*>(nullptr)), nullptr);
        EXPECT_EQ(list.Count(), 4);
        EXPECT_EQ(list.At(-1), nullptr);
        EXPECT_EQ(list.At(4), nullptr);
    }
    EXPECT_EQ(TObj::LiveCount, live);
}

TEST(TList, StartsWithTwentySlotsThenDoublesAndKeepsItemAddresses) {
    TList<Item> list;
    std::vector<Item*> held;
    for (int i = 0; i < 20; ++i) held.push_back(list.AddCopy(Item("x", i)));
    EXPECT_EQ(list.Capacity(), 20);
    held.push_back(list.AddCopy(Item("x", 20)));
    EXPECT_EQ(list.Capacity(), 40);
    // Growing while inserting in front: the items behind the gap move up.
    for (int i = 21; i < 41; ++i) held.push_back(list.Insert(0, Item("x", i)));
    EXPECT_EQ(list.Capacity(), 80);
    ASSERT_EQ(list.Count(), 41);
    for (int i = 0; i < 41; ++i) {
        // The 20 front inserts land in reverse, so index 0 holds value 40 and index 19 holds 21.
        // Indexes 20 to 40 hold values 0 to 20, still at their original addresses.
        Item* expected = i < 20 ? held[40 - i] : held[i - 20];
        EXPECT_EQ(list.At(i), expected);
        EXPECT_EQ(expected->value, i < 20 ? 40 - i : i - 20);
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clear also frees the slots, so the next add starts again at 20.
    EXPECT_EQ(list.Capacity(), 0);
    list.AddCopy(Item("y"));
    EXPECT_EQ(list.Capacity(), 20);
}

TEST(TList, RemoveAt) {
    TList<Item> list;
    list.AddCopy(Item("only"));
    list.RemoveAt(1);   // at count
    list.RemoveAt(-1);  // negative
    EXPECT_EQ(list.Count(), 1);
    list.RemoveAt(0);
    EXPECT_EQ(list.Count(), 0);
    // Removing the last item also releases the slots.
    EXPECT_EQ(list.Capacity(), 0);

    for (const char* n : {"a", "b", "c", "d"}) list.AddCopy(Item(n));
    list.RemoveAt(1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c", "d"}));
    // Removing from a list that still has items keeps its 20 slots.
    EXPECT_EQ(list.Capacity(), 20);
}

TEST(TList, CopiesAreDeepAndIndependent) {
    const int live = TObj::LiveCount;
    {
        TList<Item> source;
        source.AddCopy(Item("a", 1));
        source.AddCopy(Item("b", 2));
        TList<Item> copy(source);
        TList<Item> assigned;
        assigned.AddCopy(Item("old"));
        assigned.Assign(source);
        assigned.Assign(assigned);  // self: unchanged
        EXPECT_EQ(Names(copy), Names(source));
        EXPECT_EQ(Names(assigned), Names(source));
        // The copy holds new items, so changing one of them leaves the source unchanged.
        EXPECT_NE(copy.At(0), source.At(0));
        copy.At(0)->value = 7;
        EXPECT_EQ(source.At(0)->value, 1);

        TList<Item> moved(std::move(copy));
        // The moved-from list is left empty.
        EXPECT_EQ(copy.Count(), 0);
        EXPECT_EQ(moved.At(0)->value, 7);
    }
    EXPECT_EQ(TObj::LiveCount, live);
}

TEST(TList, PlainItemsWithoutNames) {
    TList<TString> paths;
    paths.AddCopy(TString("/a"));
    paths.AddCopy(TString("/b"));
    ASSERT_EQ(paths.Count(), 2);
    EXPECT_STREQ(paths.At(1)->c_str(), "/b");
}

}  // namespace
