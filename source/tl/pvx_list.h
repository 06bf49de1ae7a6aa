#pragma once
// pvx::list: a doubly linked list of fixed capacity. Its nodes come from one pool taken from the
// engine allocator (16-byte aligned) when the list is made or by `reserve(n)`, and freed with it or
// by `free_pool()`; nodes not in use wait on a free list, so the list never allocates while it is
// used. A list made with capacity 0, or whose pool could not be allocated, holds nothing.
//
// `push_back` on a full list refuses (false) and leaves the list as it was. Values are copied in and
// destroyed when erased. Iterators stay valid until their node is erased. Not copyable; no locking.

#include "source/tl/pvx_memory.h"

#include <cstddef>
#include <new>

namespace pvx {

template <typename T> class list {
    struct link {
        link* prev;
        link* next;
    };
    struct node : link {
        T value;
    };

public:
    class iterator {
    public:
        iterator() = default;
        T& operator*() const { return static_cast<node*>(m_link)->value; }
        T* operator->() const { return &static_cast<node*>(m_link)->value; }
        iterator& operator++() {
            m_link = m_link->next;
            return *this;
        }
        iterator& operator--() {
            m_link = m_link->prev;
            return *this;
        }
        bool operator==(const iterator& o) const { return m_link == o.m_link; }
        bool operator!=(const iterator& o) const { return m_link != o.m_link; }

    private:
        friend class list;
        explicit iterator(link* l) : m_link(l) {}
        link* m_link = nullptr;
    };

    class const_iterator {
    public:
        const_iterator() = default;
        const_iterator(iterator it) : m_link(it.m_link) {}
        const T& operator*() const { return static_cast<const node*>(m_link)->value; }
        const T* operator->() const { return &static_cast<const node*>(m_link)->value; }
        const_iterator& operator++() {
            m_link = m_link->next;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_link == o.m_link; }
        bool operator!=(const const_iterator& o) const { return m_link != o.m_link; }

    private:
        friend class list;
        explicit const_iterator(const link* l) : m_link(l) {}
        const link* m_link = nullptr;
    };

    list() { m_head.prev = m_head.next = &m_head; }
    explicit list(int capacity) : list() { reserve(capacity); }

    // Gives the list room for `capacity` elements: a new pool of that many nodes, the elements held
    // moved over in order (their old nodes destroyed) and the old pool freed. Nothing happens when
    // the list already has that room; false when the pool cannot be allocated (the list unchanged).
    bool reserve(int capacity) {
        if (capacity <= m_capacity) return true;
        node* pool = static_cast<node*>(PVX_ALLOCALIGN(static_cast<int>(capacity * sizeof(node)), 16));
        if (!pool) return false;
        link head{};
        head.prev = head.next = &head;
        int used = 0;
        for (link* l = m_head.next; l != &m_head; l = l->next, ++used) {
            node* n = &pool[used];
            new (&n->value) T(static_cast<node*>(l)->value);
            n->prev = head.prev;
            n->next = &head;
            head.prev->next = n;
            head.prev = n;
        }
        const int count = m_count;
        free_pool();
        m_pool = pool;
        m_capacity = capacity;
        m_count = count;
        if (count) {
            m_head.next = head.next;
            m_head.prev = head.prev;
            m_head.next->prev = &m_head;
            m_head.prev->next = &m_head;
        }
        for (int i = capacity - 1; i >= used; --i) {
            pool[i].next = m_free;
            m_free = &pool[i];
        }
        return true;
    }
    // Destroys every element and frees the pool: the list holds nothing until the next reserve.
    void free_pool() {
        clear();
        if (m_pool) PVX_FREE(m_pool);
        m_pool = nullptr;
        m_free = nullptr;
        m_capacity = 0;
        m_head.prev = m_head.next = &m_head;
    }
    list(const list&) = delete;
    list& operator=(const list&) = delete;
    ~list() { free_pool(); }

    bool push_back(const T& value) {
        if (!m_free) return false;
        link* l = m_free;
        m_free = l->next;
        node* n = static_cast<node*>(l);
        new (&n->value) T(value);
        n->prev = m_head.prev;
        n->next = &m_head;
        m_head.prev->next = n;
        m_head.prev = n;
        ++m_count;
        return true;
    }
    // Removes the node and answers the iterator after it.
    iterator erase(iterator it) {
        link* l = it.m_link;
        link* after = l->next;
        l->prev->next = after;
        after->prev = l->prev;
        static_cast<node*>(l)->value.~T();
        l->next = m_free;
        m_free = l;
        --m_count;
        return iterator(after);
    }
    void clear() {
        while (m_count)
            erase(begin());
    }

    iterator begin() { return iterator(m_head.next); }
    iterator end() { return iterator(&m_head); }
    const_iterator begin() const { return const_iterator(m_head.next); }
    const_iterator end() const { return const_iterator(&m_head); }
    int size() const { return m_count; }
    int capacity() const { return m_capacity; }
    bool empty() const { return m_count == 0; }
    bool full() const { return m_free == nullptr; }

private:
    link m_head{}; // the sentinel: its next is the first node, its prev the last
    node* m_pool = nullptr;
    link* m_free = nullptr;
    int m_count = 0;
    int m_capacity = 0;
};

} // namespace pvx
