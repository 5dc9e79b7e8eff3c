/*
 * Tests the intrusive list, in which each Item embeds a ListNode that points back at it and lists
 * link those nodes without owning them. The tests cover removal, insertion, swap, append, clear,
 * unlinking on destruction and the safe iterator. Each one reads values back in order through
 * Values and asks each list to check its own links with IsConsistent.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/IntrusiveList.h"

namespace
{
struct Item
{
    int value;
    // The node keeps a pointer to its owning Item, so dereferencing an iterator yields the Item,
    // as Values does with (*it)->value.
    ListNode<Item> node {this};
    explicit Item(int v) : value(v) {}
};
typedef List<ListNode<Item>> ItemList;

// Collects values front to back, so a single vector comparison checks both membership and order.
std::vector<int> Values(ItemList& list)
{
    std::vector<int> out;
    for (auto it = list.begin(); it != list.end(); ++it)
        out.push_back((*it)->value);
    return out;
}
}

TEST(IntrusiveList, RemovingUnlinkedOrTwiceIsHarmless)
{
    ItemList list;
    Item a(1), b(2), c(3);
    // Removing a node that was never linked does nothing, and the node can still be pushed
    // afterwards.
    a.node.RemoveFromList();
    list.push_back(a.node);
    list.push_back(b.node);
    list.push_back(c.node);
    b.node.RemoveFromList();
    b.node.RemoveFromList();
    EXPECT_FALSE(b.node.IsInList());
    EXPECT_EQ(Values(list), (std::vector<int> {1, 3}));
    EXPECT_TRUE(list.IsConsistent());
}

TEST(IntrusiveList, InsertBeforeItselfDoesNothingAndInsertingMoves)
{
    ItemList first, second;
    Item a(1), b(2), c(3);
    first.push_back(a.node);
    first.push_back(b.node);
    // Inserting a node before itself leaves the order 1, 2 unchanged.
    IntrusiveListNode::InsertBefore(&a.node, &a.node);
    EXPECT_EQ(Values(first), (std::vector<int> {1, 2}));

    second.push_back(c.node);
    IntrusiveListNode::InsertBefore(&c.node, &b.node);  // moves b from the first list
    EXPECT_EQ(Values(first), (std::vector<int> {1}));
    EXPECT_EQ(Values(second), (std::vector<int> {2, 3}));
    EXPECT_TRUE(first.IsConsistent());
    EXPECT_TRUE(second.IsConsistent());
}

TEST(IntrusiveList, SwapWithEmptyKeepsBothHeadsConsistent)
{
    ItemList empty, full;
    Item a(1), b(2), c(3);
    full.push_back(a.node);
    full.push_back(b.node);
    full.push_back(c.node);
    // Swapping with an empty list must move the nodes onto the other head, so both heads are
    // checked for consistency, and swapping back restores 1, 2, 3.
    empty.swap(full);
    EXPECT_EQ(Values(empty), (std::vector<int> {1, 2, 3}));
    EXPECT_TRUE(full.empty());
    EXPECT_TRUE(full.IsConsistent());
    EXPECT_TRUE(empty.IsConsistent());
    empty.swap(full);
    EXPECT_EQ(Values(full), (std::vector<int> {1, 2, 3}));
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.IsConsistent());
}

TEST(IntrusiveList, AppendMovesInOrderAndClearUnlinks)
{
    ItemList a, b;
    Item x(1), y(2), z(3);
    a.push_back(x.node);
    b.push_back(y.node);
    b.push_back(z.node);
    // append splices all of b's nodes after a's last node, keeps b's order and leaves b empty.
    a.append(b);
    EXPECT_EQ(Values(a), (std::vector<int> {1, 2, 3}));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(a.size_slow(), 3u);
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_FALSE(y.node.IsInList());
    // A cleared node can join again.
    b.push_back(y.node);
    EXPECT_EQ(Values(b), (std::vector<int> {2}));
}

TEST(IntrusiveList, NodeLeavesItsListWhenItsOwnerGoes)
{
    ItemList list;
    Item a(1);
    {
        Item temporary(2);
        list.push_back(a.node);
        list.push_back(temporary.node);
    }
    EXPECT_EQ(Values(list), (std::vector<int> {1}));
    EXPECT_TRUE(list.IsConsistent());
}

TEST(SafeListIterator, RemovalsDuringTheWalkAreSkippedAndAdditionsNotVisited)
{
    ItemList list;
    Item a(1), b(2), c(3), d(4), late(5);
    for (Item* i : {&a, &b, &c, &d})
        list.push_back(i->node);

    std::vector<int> visited;
    for (SafeListIterator<ListNode<Item>> it(list); it.Next();)
    {
        // Dereferencing the iterator twice gives the node and then the Item the node points at.
        Item& item = **it;
        visited.push_back(item.value);
        if (item.value == 1)
            item.node.RemoveFromList();   // the current one
        if (item.value == 2)
        {
            c.node.RemoveFromList();      // one not visited yet
            list.push_back(late.node);    // added during the walk
        }
    }
    // Trace: 1 is visited and removed; 2 is visited, removes 3 and appends 5; 3 is never reached;
    // 5 is not visited; 4 is. The final order 2, 5, 4 shows that 4, still unvisited when 5 was
    // pushed, rejoined the list behind 5.
    EXPECT_EQ(visited, (std::vector<int> {1, 2, 4}));
    EXPECT_EQ(Values(list), (std::vector<int> {2, 5, 4}));
    EXPECT_TRUE(list.IsConsistent());
}

TEST(SafeListIterator, LeavingEarlyKeepsTheUnvisitedNodesListed)
{
    ItemList list;
    Item a(1), b(2), c(3);
    for (Item* i : {&a, &b, &c})
        list.push_back(i->node);
    {
        SafeListIterator<ListNode<Item>> it(list);
        ASSERT_TRUE(it.Next());
    }
    // Destroying the iterator after one step must put the two unvisited nodes back, so the count
    // stays 3.
    EXPECT_EQ(list.size_slow(), 3u);
    EXPECT_TRUE(list.IsConsistent());
}
