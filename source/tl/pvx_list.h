#pragma once
// pvx::list: a doubly linked list of fixed capacity. Its nodes come from one pool taken from the
// engine allocator when the list is made (16-byte aligned) and freed with it; nodes not in use wait
// on a free list, so the list never allocates after construction. A list made with capacity 0, or
// whose pool could not be allocated, holds nothing.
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

    explicit list(int capacity) {
        m_head.prev = m_head.next = &m_head;
        if (capacity <= 0) return;
        m_pool = static_cast<node*>(PVX_ALLOCALIGN(static_cast<int>(capacity * sizeof(node)), 16));
        if (!m_pool) return;
        m_capacity = capacity;
        for (int i = capacity - 1; i >= 0; --i) {
            m_pool[i].next = m_free;
            m_free = &m_pool[i];
        }
    }
    list(const list&) = delete;
    list& operator=(const list&) = delete;
    ~list() {
        clear();
        if (m_pool) PVX_FREE(m_pool);
    }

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
        while (m_count) erase(begin());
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
