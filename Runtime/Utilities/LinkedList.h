#pragma once

// The intrusive doubly linked list: the links live in the listed objects, so
// joining and leaving a list never allocates and an object unlinks itself in
// constant time. A list does not own its elements. Lists are not locked; each
// belongs to the thread that owns its objects (the main thread in the engine).
//
//     class Behaviour { ListNode<Behaviour> m_UpdateNode{this}; ... };
//     List<Behaviour> updates;
//     updates.push_back(behaviour->m_UpdateNode);
//     for (List<Behaviour>::iterator i = updates.begin(); i != updates.end();)
//     {
//         Behaviour& b = **i++;   // step first: b may leave the list
//         b.Update();
//     }

#include <cstddef>
#include <iterator>
#include <utility>

template<class T> class List;

// A link embedded in the object it lists (one per list the object can be in).
// Both links are null while the node is in no list. Destroying a node takes it
// out of its list, so a list never keeps a dangling element.
template<class T>
class ListNode
{
public:
    explicit ListNode(T* data = nullptr) : m_Prev(nullptr), m_Next(nullptr), m_Data(data) {}
    ~ListNode() { RemoveFromList(); }

    // A node is the identity of its object in a list: it is never copied.
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }

    // Unlinks the node from whatever list holds it and clears both links; does
    // nothing for an unlinked node.
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
    }

    ListNode* GetPrev() const { return m_Prev; }
    ListNode* GetNext() const { return m_Next; }

    // The listed object.
    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }
    T& operator*() const { return *m_Data; }
    T* operator->() const { return m_Data; }

    // Unlinks the node if it is linked, then links it immediately before
    // position. A node never goes before itself: that would unlink its own anchor.
    void InsertBefore(ListNode& position)
    {
        if (&position == this)
            return;
        RemoveFromList();
        m_Prev = position.m_Prev;
        m_Next = &position;
        position.m_Prev->m_Next = this;
        position.m_Prev = this;
    }

private:
    friend class List<T>;

    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Data;
};

// A circular chain closed by an anchor node: the anchor's next is the first
// element and its previous the last; an empty list's anchor points to itself.
template<class T>
class List
{
public:
    typedef ListNode<T> Node;

    // Walks the nodes; *iterator is the node, (*iterator)-> the object.
    class iterator
    {
    public:
        typedef std::bidirectional_iterator_tag iterator_category;
        typedef Node value_type;
        typedef std::ptrdiff_t difference_type;
        typedef Node* pointer;
        typedef Node& reference;

        iterator() : m_Node(nullptr) {}
        explicit iterator(Node* node) : m_Node(node) {}

        Node& operator*() const { return *m_Node; }
        Node* operator->() const { return m_Node; }
        iterator& operator++() { m_Node = m_Node->GetNext(); return *this; }
        iterator operator++(int) { iterator old = *this; ++*this; return old; }
        iterator& operator--() { m_Node = m_Node->GetPrev(); return *this; }
        iterator operator--(int) { iterator old = *this; --*this; return old; }
        bool operator==(const iterator& other) const { return m_Node == other.m_Node; }
        bool operator!=(const iterator& other) const { return m_Node != other.m_Node; }

    private:
        Node* m_Node;
    };

    List() { MakeEmpty(); }
    // Leaves every element unlinked rather than pointing at a dead anchor.
    ~List() { clear(); }

    List(const List&) = delete;
    List& operator=(const List&) = delete;

    iterator begin() { return iterator(m_Anchor.m_Next); }
    iterator end() { return iterator(&m_Anchor); }
    bool empty() const { return m_Anchor.m_Next == &m_Anchor; }
    Node& front() { return *m_Anchor.m_Next; }
    Node& back() { return *m_Anchor.m_Prev; }

    // Takes node out of the list it is in (if any) and links it immediately
    // before position (end () = at the back).
    void insert(iterator position, Node& node) { node.InsertBefore(*position); }
    void push_back(Node& node) { node.InsertBefore(m_Anchor); }
    void push_front(Node& node) { node.InsertBefore(*m_Anchor.m_Next); }

    // insert, except that moving a node before itself changes nothing.
    void MoveBefore(iterator position, Node& node)
    {
        if (&*position != &node)
            node.InsertBefore(*position);
    }

    // Unlinks every element (clearing its links) and leaves the list empty.
    void clear()
    {
        Node* node = m_Anchor.m_Next;
        while (node != &m_Anchor)
        {
            Node* next = node->m_Next;
            node->m_Prev = nullptr;
            node->m_Next = nullptr;
            node = next;
        }
        MakeEmpty();
    }

    // Moves every element of other, in order, before position; other ends empty.
    void splice(iterator position, List& other)
    {
        if (other.empty() || &other == this)
            return;
        Node& at = *position;
        Node* first = other.m_Anchor.m_Next;
        Node* last = other.m_Anchor.m_Prev;
        first->m_Prev = at.m_Prev;
        at.m_Prev->m_Next = first;
        last->m_Next = &at;
        at.m_Prev = last;
        other.MakeEmpty();
    }

    // Counts the elements by walking the chain.
    size_t size() const
    {
        size_t count = 0;
        for (const Node* node = m_Anchor.m_Next; node != &m_Anchor; node = node->m_Next)
            ++count;
        return count;
    }

    // Exchanges the contents of the two lists.
    void swap(List& other)
    {
        std::swap(m_Anchor.m_Prev, other.m_Anchor.m_Prev);
        std::swap(m_Anchor.m_Next, other.m_Anchor.m_Next);
        RepointToAnchor(other);
        other.RepointToAnchor(*this);
    }

private:
    void MakeEmpty()
    {
        m_Anchor.m_Prev = &m_Anchor;
        m_Anchor.m_Next = &m_Anchor;
    }

    // After a swap: the anchor's links came from other; point the chain back here.
    void RepointToAnchor(List& other)
    {
        if (m_Anchor.m_Next == &other.m_Anchor)
        {
            MakeEmpty();
            return;
        }
        m_Anchor.m_Next->m_Prev = &m_Anchor;
        m_Anchor.m_Prev->m_Next = &m_Anchor;
    }

    Node m_Anchor;
};
