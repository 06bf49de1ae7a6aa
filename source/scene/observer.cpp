// Observers and weak pointers.
#include "source/scene/observer.h"

#include "source/scene/destructorqueue.h"

namespace {

// Gives destructible objects unique serial numbers and links observers to subjects through an
// intrusive list, so observing allocates nothing. The serial is the object's key in the destructor
// queue, and the destructor removes that entry. A subject sends events when marked and when
// destroyed, then detaches whoever is still linked.
u64 g_nextSerial = 0;

} // namespace

// --- IDestructible ---------------------------------------------------------------------------------

IDestructible::IDestructible() : m_serial(++g_nextSerial) {}

// A copy takes a new serial: with a shared one, destroying the copy would drop the original's
// queue entry.
IDestructible::IDestructible(const IDestructible&) : m_serial(++g_nextSerial) {}

IDestructible::~IDestructible() {
    CDestructorQueue::Forget(*this);
}

void IDestructible::MarkForDestruction(int frames) {
    CDestructorQueue::Add(*this, frames);
}

// --- ISubject --------------------------------------------------------------------------------------

void ISubject::MarkForDestruction(int frames) {
    // Queued before notifying, so observers already find the subject in the queue.
    IDestructible::MarkForDestruction(frames);
    NotifyObservers(SUBJECT_EVENT_MARKED);
}

ISubject::~ISubject() {
    // The derived parts of the subject are already destroyed here, so handlers can rely only on
    // its ISubject part.
    NotifyObservers(SUBJECT_EVENT_DESTROYED);
    // Observers that did not leave on the event would keep a link into this object.
    while (SObserverLink* link = m_pObservers) {
        m_pObservers = link->next;
        link->next = nullptr;
        link->back = nullptr;
        link->subject = nullptr;
    }
}

void ISubject::AddObserver(IObserver* observer) {
    if (!observer) return;
    SObserverLink& link = observer->m_link;
    link.next = m_pObservers;
    // back holds the address of whichever pointer leads to this link, the list head or the
    // previous link's next, so Unlink needs no search.
    link.back = &m_pObservers;
    if (m_pObservers) m_pObservers->back = &link.next;
    m_pObservers = &link;
}

void ISubject::NotifyObservers(ESubjectEvent event) {
    SObserverLink* link = m_pObservers;
    while (link) {
        // Read before the call, because a handler that unlinks itself clears its own next.
        SObserverLink* next = link->next;
        if (link->owner) link->owner->HandleEvent(this, event);
        link = next;
    }
}

// --- IObserver -------------------------------------------------------------------------------------

IObserver::IObserver() {
    m_link.owner = this;
}

IObserver::IObserver(const IObserver& other) : ISubject(other) {
    m_link.owner = this;
}

IObserver::~IObserver() {
    Unlink();
}

// Clearing back makes a repeated call harmless.
void IObserver::Unlink() {
    if (m_link.back) {
        *m_link.back = m_link.next;
        if (m_link.next) m_link.next->back = m_link.back;
    }
    m_link.next = nullptr;
    m_link.back = nullptr;
    m_link.subject = nullptr;
}

void IObserver::Observe(ISubject* subject) {
    Unlink();
    m_link.subject = subject;
    if (subject) subject->AddObserver(this);
}
