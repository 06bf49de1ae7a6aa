#pragma once
// pvx::fast_vec: a vector over storage its owner provides (items, count, capacity). It never
// allocates: `push_back` on a full vector refuses (false) and leaves it as it was. Elements are
// plain values copied in and out; `erase` moves the later ones up. Not copyable; no locking.

namespace pvx {

template <typename T> class fast_vec {
public:
    fast_vec() = default;
    fast_vec(T* items, int capacity) { set_storage(items, capacity); }
    fast_vec(const fast_vec&) = delete;
    fast_vec& operator=(const fast_vec&) = delete;

    // Uses `items` (room for `capacity` values) from now on; the vector is emptied.
    void set_storage(T* items, int capacity) {
        m_items = items;
        m_capacity = items && capacity > 0 ? capacity : 0;
        m_count = 0;
    }

    bool push_back(const T& value) {
        if (m_count >= m_capacity) return false;
        m_items[m_count++] = value;
        return true;
    }
    // Removes the element at `index` (0 <= index < size), keeping the order of the others.
    void erase(int index) {
        for (int i = index + 1; i < m_count; ++i)
            m_items[i - 1] = m_items[i];
        --m_count;
    }
    void clear() { m_count = 0; }

    int size() const { return m_count; }
    int capacity() const { return m_capacity; }
    bool empty() const { return m_count == 0; }
    bool full() const { return m_count >= m_capacity; }
    T& operator[](int index) { return m_items[index]; }
    const T& operator[](int index) const { return m_items[index]; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_count; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_count; }

private:
    T* m_items = nullptr;
    int m_count = 0;
    int m_capacity = 0;
};

} // namespace pvx
