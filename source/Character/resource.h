#pragma once
// Reference-counted loadable resources. A `Norv::Resource` starts with a count of 0; every
// `Resource::Pointer` that holds it adds one, and the pointer that drops the last reference deletes
// the resource through its virtual destructor. Main thread (counts are not atomic).

namespace Norv {

class Resource {
public:
    Resource() = default;
    virtual ~Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    int GetRefCount() const { return m_iRefCount; }
    void AddRef() { ++m_iRefCount; }
    // Lowers the count; deletes the resource when it was 1.
    void Release() {
        if (m_iRefCount-- == 1) delete this;
    }

    // One reference to a resource of type T (or none).
    template <typename T> class Pointer {
    public:
        Pointer() = default;
        Pointer(T* resource) : m_p(resource) { // takes a reference of its own
            if (m_p) m_p->AddRef();
        }
        Pointer(const Pointer& other) : Pointer(other.m_p) {}
        // A pointer to a derived resource, as a pointer to its base.
        template <typename U> Pointer(const Pointer<U>& other) : m_p(other.Get()) {
            if (m_p) m_p->AddRef();
        }
        Pointer(Pointer&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
        Pointer& operator=(Pointer other) noexcept {
            T* held = m_p;
            m_p = other.m_p;
            other.m_p = held;
            return *this;
        }
        ~Pointer() { Reset(); }

        void Reset() {
            T* held = m_p;
            m_p = nullptr;
            if (held) held->Release();
        }
        T* Get() const { return m_p; }
        T* operator->() const { return m_p; }
        T& operator*() const { return *m_p; }
        explicit operator bool() const { return m_p != nullptr; }

    private:
        T* m_p = nullptr;
    };

private:
    int m_iRefCount = 0;
};

} // namespace Norv
