#pragma once
// A stack allocator: hands out aligned pieces of one block from the engine allocator and never frees
// them singly; the whole block goes when the stack is destroyed. One owner thread; not copyable.

class MemStack {
public:
    explicit MemStack(int capacity);
    ~MemStack();
    MemStack(const MemStack&) = delete;
    MemStack& operator=(const MemStack&) = delete;

    // A piece of `size` bytes at the next multiple of `align` (a power of two; 0 or 1 for none).
    // Null, with nothing changed, when it does not fit, when size is negative or align is no power
    // of two, or when the block could not be allocated.
    void* Alloc(int size, int align);

    char* Base() const { return m_base; }
    char* Top() const { return m_top; }
    int Capacity() const { return m_capacity; }

private:
    char* m_base;
    char* m_top;
    int m_capacity;
};
