// The destructor queue.
#include "source/scene/destructorqueue.h"

#include "source/scene/observer.h"
#include "source/system/debugmsg.h"

CDestructorQueue* CDestructorQueue::s_pInstance = nullptr;

void CDestructorQueue::Init() {
    if (!s_pInstance) s_pInstance = new CDestructorQueue;
}

void CDestructorQueue::Add(IDestructible& object, int frames) {
    Init();
    const u64 serial = object.GetSerial();
    if (s_pInstance->m_waiting.count(serial) || s_pInstance->m_due.count(serial)) {
        DebugMsg("Object already added to destructor queue. Ignoring duplicate request.\n");
        return;
    }
    s_pInstance->m_waiting.emplace(serial, Entry{&object, frames});
}

void CDestructorQueue::Execute() {
    if (!s_pInstance) return;
    CDestructorQueue& queue = *s_pInstance;
    // Count down first and take the due entries out, so that what Destroy() marks counts from the
    // next frame and what it deletes is found and dropped.
    for (auto it = queue.m_waiting.begin(); it != queue.m_waiting.end();) {
        if (it->second.frames > 1) { // count - 1 above 0, without overflow at the bottom
            --it->second.frames;
            ++it;
        } else {
            queue.m_due.emplace(it->first, it->second.object);
            it = queue.m_waiting.erase(it);
        }
    }
    while (!queue.m_due.empty()) {
        auto first = queue.m_due.begin();
        IDestructible* object = first->second;
        queue.m_due.erase(first);
        object->Destroy(); // may delete the object: nothing of it is touched after this
    }
}

void CDestructorQueue::Reset() {
    if (!s_pInstance) return;
    s_pInstance->m_waiting.clear();
    s_pInstance->m_due.clear();
}

void CDestructorQueue::Forget(const IDestructible& object) {
    if (!s_pInstance) return;
    s_pInstance->m_waiting.erase(object.GetSerial());
    s_pInstance->m_due.erase(object.GetSerial());
}

bool CDestructorQueue::IsQueued(const IDestructible& object) {
    return s_pInstance && (s_pInstance->m_waiting.count(object.GetSerial()) ||
                           s_pInstance->m_due.count(object.GetSerial()));
}

int CDestructorQueue::Count() {
    return s_pInstance ? static_cast<int>(s_pInstance->m_waiting.size() + s_pInstance->m_due.size()) : 0;
}

int CDestructorQueue::FramesLeft(const IDestructible& object) {
    if (!s_pInstance) return 0;
    auto it = s_pInstance->m_waiting.find(object.GetSerial());
    return it != s_pInstance->m_waiting.end() ? it->second.frames : 0;
}
