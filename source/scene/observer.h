#pragma once
// Observers, weak pointers and late destruction.
//
// Objects are never deleted while something may still point at them. An object is marked for
// destruction (`MarkForDestruction(frames)`): it enters the destructor queue (destructorqueue.h),
// which calls its `Destroy()` some frames later, and every observer is told at once (event 4). When
// the object is finally destroyed its observers are told again (event 8). A `WeakPtr<T, N>` is an
// observer that clears itself at the events of its mask N: 8 for every weak pointer except the one
// through which bullets hold a scene node, `WeakPtr<ISceneNode, 12>`, which clears already when
// the node is marked.
//
// Class chain: IDestructible <- ISubject <- IObserver; WeakPtr and ISceneNode derive from IObserver.
// - An observer sits in at most one subject's list through its link record. `AddObserver` puts a
//   link at the head of the list and does nothing else: the caller unlinks the observer from an
//   earlier subject and sets its subject first (`IObserver::Observe` does all three).
// - `NotifyObservers` reads each next link before it calls `HandleEvent`, so an observer may unlink
//   itself (or be destroyed) inside `HandleEvent`; it must not unlink another observer of the list.
// - A subject that is destroyed tells its observers (8) and then detaches every observer still
//   linked (subject null), so no observer keeps a link into a destroyed subject.
// - Every object gets a serial number at construction (copies get a new one): the destructor queue
//   orders its work by it, so runs and replays destroy objects in the same order.
//
// Copying an object copies none of this bookkeeping: a copy observes nothing, has no observers and
// is not queued; assigning keeps the target's own links. Main thread only.

#include "platform/types.h"

enum ESubjectEvent : u32 {
    SUBJECT_EVENT_MARKED = 4,    // the subject was marked for destruction
    SUBJECT_EVENT_DESTROYED = 8, // the subject is being destroyed
};

class IDestructible {
public:
    IDestructible();
    IDestructible(const IDestructible&);
    IDestructible& operator=(const IDestructible&) { return *this; }

    // Enters the object in the destructor queue (a second request is reported and ignored).
    virtual void MarkForDestruction(int frames);
    // Leaves the destructor queue when still queued.
    virtual ~IDestructible();
    // The object's real end of life, called by the destructor queue: release or recycle it here.
    virtual void Destroy() {}

    // Creation order of all destructible objects of the run (1 for the first).
    u64 GetSerial() const { return m_serial; }

private:
    u64 m_serial;
};

class IObserver;

// One observer's place in a subject's list.
struct SObserverLink {
    SObserverLink* next = nullptr;   // null at the end of the list
    SObserverLink** back = nullptr;  // the pointer that points at this link; null while unlinked
    IObserver* owner = nullptr;      // the observer itself, never cleared
    class ISubject* subject = nullptr; // the observed object; null while unlinked
};

class ISubject : public IDestructible {
public:
    ISubject() = default;
    ISubject(const ISubject& other) : IDestructible(other) {}
    ISubject& operator=(const ISubject&) { return *this; }

    // Queues the object, then tells the observers (event 4).
    void MarkForDestruction(int frames) override;
    // Tells the observers (event 8), then detaches those still linked.
    ~ISubject() override;

    // Links the observer at the head of the list; null is ignored. See the contract above.
    void AddObserver(IObserver* observer);
    void NotifyObservers(ESubjectEvent event);
    bool HasObservers() const { return m_pObservers != nullptr; }

private:
    friend class IObserver;
    SObserverLink* m_pObservers = nullptr;
};

class IObserver : public ISubject {
public:
    IObserver();
    IObserver(const IObserver& other);
    IObserver& operator=(const IObserver&) { return *this; }

    // Leaves the observed subject, then tells its own observers (event 8).
    ~IObserver() override;
    virtual void HandleEvent(ISubject* subject, ESubjectEvent event) {
        (void)subject;
        (void)event;
    }

    // Leaves the subject it observes (if any) and observes `subject` (null: observes nothing).
    void Observe(ISubject* subject);
    ISubject* GetSubject() const { return m_link.subject; }

protected:
    // Takes the link out of its list and clears next, back pointer and subject.
    void Unlink();

private:
    friend class ISubject;
    SObserverLink m_link;
};

// A pointer that clears itself when its object reports one of the events of the mask N.
template <typename T, u32 N = SUBJECT_EVENT_DESTROYED> class WeakPtr : public IObserver {
public:
    WeakPtr() = default;
    WeakPtr(T* object) { Set(object); }
    WeakPtr(const WeakPtr& other) : IObserver() { Set(other.Get()); }
    WeakPtr& operator=(const WeakPtr& other) {
        Set(other.Get());
        return *this;
    }
    WeakPtr& operator=(T* object) {
        Set(object);
        return *this;
    }

    T* Get() const { return static_cast<T*>(GetSubject()); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

    void HandleEvent(ISubject*, ESubjectEvent event) override {
        if (event & N) Unlink();
    }

private:
    void Set(T* object) { Observe(object); }
};
