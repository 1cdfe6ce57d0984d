// Control-ID lists: the same hints in the same order get the same IDs back
// pass after pass, and a new hint renumbers only the pass it appears in.

#include "Runtime/GUI/IDList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<int> Pass(IDList& list, std::initializer_list<int> hints)
{
    list.ResetIdx();
    std::vector<int> ids;
    for (int hint : hints)
        ids.push_back(list.CalculateNextFromHintList(hint));
    return ids;
}
} // namespace

TEST(IDList, HintsKeepTheirIDsAcrossPasses)
{
    GetGUIGlobalState().nextControlID = 1;
    IDList list;
    EXPECT_EQ(Pass(list, { 5, 7, 5 }), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(Pass(list, { 5, 7, 5 }), (std::vector<int> { 1, 2, 3 }));
    // A control inserted in front: it and every control after it get fresh
    // IDs in this pass, which stay from the next pass on.
    EXPECT_EQ(Pass(list, { 9, 5, 7, 5 }), (std::vector<int> { 4, 5, 6, 7 }));
    EXPECT_EQ(Pass(list, { 9, 5, 7, 5 }), (std::vector<int> { 4, 5, 6, 7 }));
    EXPECT_EQ(Pass(list, { 9, 5, 7, 5 }), (std::vector<int> { 4, 5, 6, 7 }));
}

TEST(IDList, ListsShareOneCounter)
{
    GetGUIGlobalState().nextControlID = 1;
    IDList first, second;
    EXPECT_EQ(Pass(first, { 3 }), (std::vector<int> { 1 }));
    EXPECT_EQ(Pass(second, { 3 }), (std::vector<int> { 2 }));
    EXPECT_EQ(Pass(first, { 3, 3 }), (std::vector<int> { 1, 3 }));
}

TEST(IDList, SkipMovesTheIndexOnlyToAnIDAhead)
{
    GetGUIGlobalState().nextControlID = 1;
    IDList list;
    Pass(list, { 1, 2, 3 }); // IDs 1, 2, 3
    list.ResetIdx();
    list.SkipToControlID(42);
    EXPECT_EQ(list.index, 0u);
    list.SkipToControlID(3);
    EXPECT_EQ(list.index, 2u);
    EXPECT_EQ(list.CalculateNextFromHintList(3), 3);
    // Behind the index: not found, nothing moves.
    list.SkipToControlID(1);
    EXPECT_EQ(list.index, 3u);
}
