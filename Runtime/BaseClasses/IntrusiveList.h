#pragma once
// Intrusive doubly linked lists: objects embed a node per list they can join, so joining and leaving
// never allocates. A list head is a node in the ring; an empty head links to itself both ways.
#include <cstddef>

class IntrusiveListNode
{
public:
    IntrusiveListNode() : m_Prev(nullptr), m_Next(nullptr) {}
    // A node in a list is unlinked when it goes away, so the list is never left pointing at it.
    ~IntrusiveListNode() { RemoveFromList(); }
    IntrusiveListNode(const IntrusiveListNode&) : m_Prev(nullptr), m_Next(nullptr) {}
    IntrusiveListNode& operator=(const IntrusiveListNode&) { return *this; }

    bool IsInList() const { return m_Prev != nullptr; }
    IntrusiveListNode* GetPrev() const { return m_Prev; }
    IntrusiveListNode* GetNext() const { return m_Next; }

    void RemoveFromList()
    {
        if (!IsInList())
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
    }

    // Links node in front of position (a head as position appends). Same node: nothing happens.
    static void InsertBefore(IntrusiveListNode* position, IntrusiveListNode* node)
    {
        if (position == node)
            return;
        node->RemoveFromList();
        node->m_Prev = position->m_Prev;
        node->m_Next = position;
        position->m_Prev->m_Next = node;
        position->m_Prev = node;
    }

protected:
    template<class> friend class List;
    IntrusiveListNode* m_Prev;
    IntrusiveListNode* m_Next;
};

// A node with a pointer to the object that embeds it.
template<class T>
class ListNode : public IntrusiveListNode
{
public:
    explicit ListNode(T* data = nullptr) : m_Data(data) {}
    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }
    T& operator*() const { return *m_Data; }
    T* operator->() const { return m_Data; }

private:
    T* m_Data;
};

template<class Node>
class List
{
public:
    class iterator
    {
    public:
        explicit iterator(IntrusiveListNode* n = nullptr) : m_Node(n) {}
        Node& operator*() const { return *static_cast<Node*>(m_Node); }
        Node* operator->() const { return static_cast<Node*>(m_Node); }
        iterator& operator++() { m_Node = m_Node->GetNext(); return *this; }
        iterator& operator--() { m_Node = m_Node->GetPrev(); return *this; }
        bool operator==(const iterator& o) const { return m_Node == o.m_Node; }
        bool operator!=(const iterator& o) const { return m_Node != o.m_Node; }
        Node* GetNode() const { return static_cast<Node*>(m_Node); }

    private:
        IntrusiveListNode* m_Node;
    };

    List() { m_Root.m_Prev = m_Root.m_Next = &m_Root; }
    ~List() { clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    iterator begin() { return iterator(m_Root.m_Next); }
    iterator end() { return iterator(&m_Root); }
    bool empty() const { return m_Root.m_Next == &m_Root; }
    Node& front() { return *static_cast<Node*>(m_Root.m_Next); }
    Node& back() { return *static_cast<Node*>(m_Root.m_Prev); }

    void push_back(Node& node) { IntrusiveListNode::InsertBefore(&m_Root, &node); }
    void push_front(Node& node) { IntrusiveListNode::InsertBefore(m_Root.m_Next, &node); }
    static void insert(iterator position, Node& node) { IntrusiveListNode::InsertBefore(position.GetNode(), &node); }
    static void erase(Node& node) { node.RemoveFromList(); }

    // Moves every node of source, in order, to the back of this list; source ends empty.
    void append(List& source)
    {
        while (!source.empty())
            push_back(source.front());
    }

    void swap(List& other)
    {
        IntrusiveListNode* aFirst = m_Root.m_Next;
        IntrusiveListNode* aLast = m_Root.m_Prev;
        bool aEmpty = empty();
        IntrusiveListNode* bFirst = other.m_Root.m_Next;
        IntrusiveListNode* bLast = other.m_Root.m_Prev;
        bool bEmpty = other.empty();
        Relink(m_Root, bEmpty, bFirst, bLast);
        Relink(other.m_Root, aEmpty, aFirst, aLast);
    }

    // Unlinks every node and empties the head.
    void clear()
    {
        IntrusiveListNode* n = m_Root.m_Next;
        while (n != &m_Root)
        {
            IntrusiveListNode* next = n->m_Next;
            n->m_Prev = n->m_Next = nullptr;
            n = next;
        }
        m_Root.m_Prev = m_Root.m_Next = &m_Root;
    }

    size_t size_slow() const
    {
        size_t count = 0;
        for (const IntrusiveListNode* n = m_Root.m_Next; n != &m_Root; n = n->m_Next)
            ++count;
        return count;
    }

    // Head consistency: used by tests and debug checks.
    bool IsConsistent() const
    {
        const IntrusiveListNode* n = &m_Root;
        do
        {
            if (n->m_Next == nullptr || n->m_Next->m_Prev != n)
                return false;
            n = n->m_Next;
        } while (n != &m_Root);
        return true;
    }

private:
    static void Relink(IntrusiveListNode& root, bool empty, IntrusiveListNode* first, IntrusiveListNode* last)
    {
        if (empty)
        {
            root.m_Prev = root.m_Next = &root;
            return;
        }
        root.m_Next = first;
        root.m_Prev = last;
        first->m_Prev = &root;
        last->m_Next = &root;
    }

    IntrusiveListNode m_Root;
};

// Walks a list while the visited code may remove any node (or add new ones, which are not visited):
// the source's contents move to a private list, and each step moves one node back before handing it out.
template<class Node>
class SafeListIterator
{
public:
    explicit SafeListIterator(List<Node>& source) : m_Source(source), m_Current(nullptr) { m_Pending.swap(source); }
    ~SafeListIterator()
    {
        // A walk left early must not drop the nodes it did not reach from their list.
        m_Source.append(m_Pending);
    }
    SafeListIterator(const SafeListIterator&) = delete;
    SafeListIterator& operator=(const SafeListIterator&) = delete;

    bool Next()
    {
        if (m_Pending.empty())
        {
            m_Current = nullptr;
            return false;
        }
        m_Current = &m_Pending.front();
        m_Source.push_back(*m_Current);
        return true;
    }
    Node& operator*() const { return *m_Current; }
    Node* operator->() const { return m_Current; }

private:
    List<Node>& m_Source;
    List<Node> m_Pending;
    Node* m_Current;
};
