/*
 * Checks an intrusive doubly linked list, in which each element carries its own ListNode and the
 * list supplies an anchor that closes the chain at both ends. Tests link the fixture's items into
 * one or two lists, compare the order through Values, and let ExpectConsistent verify the links in
 * both directions. A node sits in at most one list at a time, so inserting it elsewhere moves it.
 * Lists do not own their items; clearing or destroying a list only unlinks them.
 */
#include "Runtime/Utilities/LinkedList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The node is given a pointer to its own item, which is how walking the nodes leads back to the
// values.
struct Item
{
    explicit Item(int v) : value(v), node(this) {}
    int value;
    ListNode<Item> node;
};

std::vector<int> Values(List<Item>& list)
{
    std::vector<int> values;
    for (ListNode<Item>& node : list)
        values.push_back(node->value);
    return values;
}

// Walks the chain both ways from the anchor, so a broken back link shows.
void ExpectConsistent(List<Item>& list)
{
    size_t forward = 0;
    for (List<Item>::iterator i = list.begin(); i != list.end(); ++i)
    {
        // For the first and last element the neighbour is the anchor, so the links through it are
        // checked too.
        ASSERT_EQ(i->GetNext()->GetPrev(), &*i);
        ASSERT_EQ(i->GetPrev()->GetNext(), &*i);
        ++forward;
    }
    size_t backward = 0;
    // Stepping back from the end reaches the last element. In an empty list it lands on the end
    // again, so the loop runs zero times.
    for (List<Item>::iterator i = --list.end(); i != list.end(); --i)
        ++backward;
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward, list.size());
    EXPECT_EQ(list.empty(), forward == 0);
}

class LinkedListTest : public ::testing::Test
{
protected:
    // Declared before the lists, so the items are destroyed after them and are still alive when
    // the lists unlink them.
    Item a{1}, b{2}, c{3}, d{4};
    List<Item> first, second;
};

TEST_F(LinkedListTest, InsertAppendsOrPlacesBeforePosition)
{
    first.insert(first.end(), a.node);
    first.push_back(c.node);
    // Places 2 before 3, turning 1, 3 into 1, 2, 3; the push to the front then gives 4, 1, 2, 3.
    first.insert(List<Item>::iterator(&c.node), b.node);
    first.push_front(d.node);
    EXPECT_EQ(Values(first), (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(first.front()->value, 4);
    EXPECT_EQ(first.back()->value, 3);
    ExpectConsistent(first);
}

TEST_F(LinkedListTest, InsertingALinkedNodeMovesIt)
{
    first.push_back(a.node);
    first.push_back(b.node);
    second.push_back(c.node);
    // No explicit removal from the first list is needed: inserting unlinks the node from wherever
    // it is.
    second.push_back(b.node);
    EXPECT_EQ(Values(first), std::vector<int>{1});
    EXPECT_EQ(Values(second), (std::vector<int>{3, 2}));
    first.insert(first.begin(), c.node);
    EXPECT_EQ(Values(first), (std::vector<int>{3, 1}));
    EXPECT_EQ(Values(second), std::vector<int>{2});
    ExpectConsistent(first);
    ExpectConsistent(second);
}

TEST_F(LinkedListTest, MovingANodeBeforeItselfChangesNothing)
{
    first.push_back(a.node);
    first.push_back(b.node);
    first.push_back(c.node);
    // Unlinking first would lose the position, since the node is its own target, so this must be a
    // no-op.
    first.MoveBefore(List<Item>::iterator(&b.node), b.node);
    EXPECT_EQ(Values(first), (std::vector<int>{1, 2, 3}));
    first.insert(List<Item>::iterator(&b.node), b.node);
    EXPECT_EQ(Values(first), (std::vector<int>{1, 2, 3}));
    first.MoveBefore(first.begin(), c.node);
    EXPECT_EQ(Values(first), (std::vector<int>{3, 1, 2}));
    ExpectConsistent(first);
}

TEST_F(LinkedListTest, RemoveFromListTwiceIsHarmless)
{
    first.push_back(a.node);
    first.push_back(b.node);
    a.node.RemoveFromList();
    EXPECT_FALSE(a.node.IsInList());
    EXPECT_EQ(a.node.GetPrev(), nullptr);
    EXPECT_EQ(a.node.GetNext(), nullptr);
    // The neighbours are already null here, so a second removal must not follow them.
    a.node.RemoveFromList();
    EXPECT_EQ(Values(first), std::vector<int>{2});
    ExpectConsistent(first);
}

TEST_F(LinkedListTest, ElementsMayLeaveWhileTheListIsWalked)
{
    for (Item* item : {&a, &b, &c, &d})
        first.push_back(item->node);
    for (List<Item>::iterator i = first.begin(); i != first.end();)
    {
        // The iterator moves on before the element leaves, because removal nulls the links it
        // would need. The two stars go from iterator to node to item.
        Item& item = **i++;
        if (item.value % 2 == 0)
            item.node.RemoveFromList();
    }
    EXPECT_EQ(Values(first), (std::vector<int>{1, 3}));
}

TEST_F(LinkedListTest, ClearUnlinksEveryElement)
{
    first.push_back(a.node);
    first.push_back(b.node);
    first.clear();
    EXPECT_TRUE(first.empty());
    EXPECT_FALSE(a.node.IsInList());
    EXPECT_FALSE(b.node.IsInList());
    ExpectConsistent(first);
}

TEST_F(LinkedListTest, SpliceMovesAllInOrder)
{
    first.push_back(a.node);
    first.push_back(d.node);
    second.push_back(b.node);
    second.push_back(c.node);
    // Goes in before 4, so 1, 4 and 2, 3 become 1, 2, 3, 4.
    first.splice(List<Item>::iterator(&d.node), second);
    EXPECT_EQ(Values(first), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(second.empty());
    ExpectConsistent(first);
    ExpectConsistent(second);

    // The source is empty by now, and splicing it must leave the target alone.
    first.splice(first.end(), second);
    EXPECT_EQ(first.size(), 4u);
    second.splice(second.end(), first);
    EXPECT_EQ(Values(second), (std::vector<int>{1, 2, 3, 4}));
    ExpectConsistent(first);
    ExpectConsistent(second);
}

TEST_F(LinkedListTest, SwapRepointsToTheNewAnchors)
{
    second.push_back(a.node);
    second.push_back(b.node);
    first.swap(second);
    EXPECT_EQ(Values(first), (std::vector<int>{1, 2}));
    // The outer nodes point at an anchor inside the list object, so swapping must redirect them to
    // the new one.
    EXPECT_EQ(a.node.GetPrev(), &*first.end());
    EXPECT_EQ(b.node.GetNext(), &*first.end());
    EXPECT_TRUE(second.empty());
    ExpectConsistent(first);
    ExpectConsistent(second);

    second.push_back(c.node);
    first.swap(second);
    EXPECT_EQ(Values(first), std::vector<int>{3});
    EXPECT_EQ(Values(second), (std::vector<int>{1, 2}));
    ExpectConsistent(first);
    ExpectConsistent(second);

    // With both lists empty, each anchor must end up linked to itself and not to the other's.
    List<Item> empty;
    first.clear();
    first.swap(empty);
    ExpectConsistent(first);
    ExpectConsistent(empty);
}

TEST_F(LinkedListTest, DestroyingANodeOrAListLeavesNothingDangling)
{
    first.push_back(a.node);
    {
        // Linked between 1 and 2, then destroyed at the end of the block, which must join its
        // neighbours.
        Item temporary(9);
        first.push_back(temporary.node);
        first.push_back(b.node);
    }
    EXPECT_EQ(Values(first), (std::vector<int>{1, 2}));
    ExpectConsistent(first);

    auto list = std::make_unique<List<Item>>();
    list->push_back(c.node);
    list.reset();
    EXPECT_FALSE(c.node.IsInList());
    // The list is gone, so this would touch freed memory had its destructor not unlinked the node.
    c.node.RemoveFromList();
}
}
