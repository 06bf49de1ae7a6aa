// Script objects: records, creation, destruction and the entry point of every script event.
#include "source/ai_script/bsobject.h"

#include "source/ai_script/bsallocator.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsfile.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bstimer.h"
#include "source/ai_script/bsutil.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/system/pvx_alloc.h"

#include <new>

BSObject* g_pBSObjectListStart = nullptr;
BSObject* g_pBSObjectListEnd = nullptr;
s32 g_iBSObjectNextUniqueID = 0;

namespace bsobject {
namespace {

BSUtilObjectInstanceMemoryAllocator s_pool;
bool s_poolBuilt = false;

// The start-up area: `capacity` records of host size, taken in order, never given back one by one.
BSObject* s_startup = nullptr;
int s_startupCapacity = 0;
int s_startupTaken = 0;
int s_teardownsWaiting = 0; // objects destroyed inside a run whose teardown has not happened yet

BSBotEventHook s_botEventHook = nullptr;

BSObject* startup_record(int i) {
    return s_startup + i;
}

// The start-up record index of an address (a record's start), or -1.
int startup_index(const void* address) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address), base = reinterpret_cast<uintptr_t>(s_startup);
    if (!s_startup || at < base || (at - base) % sizeof(BSObject)) return -1;
    uintptr_t index = (at - base) / sizeof(BSObject);
    return index < static_cast<uintptr_t>(s_startupTaken) ? static_cast<int>(index) : -1;
}

// Back to the empty record of a free slot: the weak reference leaves the game object.
void clear_record(BSObject* o) {
    o->m_pClass = nullptr;
    o->m_pInstanceMemory = nullptr;
    o->m_pTriggerObject = nullptr;
    o->m_pGameObject = nullptr;
    o->m_iUniqueID = -1;
    o->m_iStarted = 0;
    o->m_pNext = nullptr;
    o->m_uRuns = 0;
    o->m_uState = 0;
}

void destroy_startup_area() {
    for (int i = 0; i < s_startupTaken; i++)
        startup_record(i)->~BSObject();
    if (s_startup) Pvx_free(s_startup);
    s_startup = nullptr;
    s_startupCapacity = 0;
    s_startupTaken = 0;
}

// Steps 3-5 of destruction: threads (and their registrations), timers, instance memory, the list
// and the record.
void teardown(BSObject* o) {
    if (o->m_pClass && o->m_pInstanceMemory)
        for (u32 i = 0; i < o->m_pClass->m_nMachines; i++)
            BSDestroyThread(BSGetThreadByIndex(static_cast<int>(i), o));
    BSUnregisterTimerEvents(o);
    if (o->m_pInstanceMemory) BSUtilFreeObjectInstanceMemory(o->m_pInstanceMemory);
    o->m_pInstanceMemory = nullptr;
    RemoveBSObjectFromList(o);
    FreeBSObject(o);
}

const char* class_name(const BSObject* o) {
    return o && o->m_pClass ? o->m_pClass->m_szName : "(no class)";
}

} // namespace
} // namespace bsobject

using namespace bsobject;

ISceneNode* BSObject::SceneNode() const {
    BSGO_Basic* gameObject = m_pGameObject.Get();
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

// --- storage -------------------------------------------------------------------------------------

int BSObjectGetMemoryRequirements() {
    return BSUtilObjectInstanceMemoryAllocator::ComputeNeededSize(sizeof(BSObject), BS_OBJECT_POOL_SIZE,
                                                                  alignof(BSObject));
}

void BSInitBSObject() {
    BSEndBSObject();
    g_pBSObjectListStart = g_pBSObjectListEnd = nullptr;
    void* memory = BSUtilGetMemory(BSObjectGetMemoryRequirements(), 16);
    if (!memory) {
        DebugMsg("ERROR: no script memory for the script object pool\n");
        return;
    }
    s_pool.Init(memory, sizeof(BSObject), BS_OBJECT_POOL_SIZE, alignof(BSObject));
    // Every record is built once, so that a free one reads as empty.
    for (int i = 0; i < BS_OBJECT_POOL_SIZE; i++)
        new (s_pool.GetObjectByIndex(i)) BSObject;
    s_poolBuilt = true;
}

void BSEndBSObject() {
    if (s_poolBuilt)
        for (int i = 0; i < s_pool.Capacity(); i++)
            static_cast<BSObject*>(s_pool.GetObjectByIndex(i))->~BSObject();
    s_pool = BSUtilObjectInstanceMemoryAllocator{};
    s_poolBuilt = false;
    g_pBSObjectListStart = g_pBSObjectListEnd = nullptr;
}

void BSInitBSObjectStartupAllocator(int bytes) {
    destroy_startup_area();
    int count = bytes > 0 ? bytes / BS_OBJECT_STARTUP_RECORD_BYTES : 0;
    if (count <= 0) return;
    s_startup = static_cast<BSObject*>(Pvx_allocalign("script object start-up area",
                                                      count * static_cast<int>(sizeof(BSObject)),
                                                      static_cast<int>(alignof(BSObject)), 0));
    if (!s_startup) {
        DebugMsg("ERROR: no memory for a start-up area of %d script objects\n", count);
        return;
    }
    s_startupCapacity = count;
}

BSObject* GetFreeBSObject() {
    BSObject* o = nullptr;
    // The start-up area holds one record per scripted trigger; objects their entry code makes (the
    // children a trigger asks for at once) take theirs from the pool.
    if (BSUtilGetScriptingSystemState() == BS_SYSTEM_STARTING && s_startupTaken < s_startupCapacity) {
        o = new (startup_record(s_startupTaken++)) BSObject;
    } else {
        o = static_cast<BSObject*>(s_pool.GetFreeElement());
        if (!o) return nullptr;
        clear_record(o);
    }
    o->m_uState = BS_OBJECT_IN_USE;
    return o;
}

void FreeBSObject(BSObject* o) {
    if (!o) return;
    clear_record(o);
    if (s_pool.DoWeOwnThisMemory(o)) s_pool.FreeElement(o);
}

void AddBSObjectToList(BSObject* o) {
    o->m_pNext = nullptr;
    if (g_pBSObjectListEnd)
        g_pBSObjectListEnd->m_pNext = o;
    else
        g_pBSObjectListStart = o;
    g_pBSObjectListEnd = o;
    o->m_uState |= BS_OBJECT_LISTED;
}

void RemoveBSObjectFromList(BSObject* o) {
    if (!(o->m_uState & BS_OBJECT_LISTED)) return;
    BSObject* last = nullptr;
    for (BSObject** link = &g_pBSObjectListStart; *link;) {
        if (*link == o) {
            *link = o->m_pNext;
            continue;
        }
        last = *link;
        link = &(*link)->m_pNext;
    }
    g_pBSObjectListEnd = last;
    o->m_pNext = nullptr;
    o->m_uState &= static_cast<u8>(~BS_OBJECT_LISTED);
}

BSObject* BSGetObjectByIndex(int index) {
    if (index < 0) return nullptr;
    if (index < s_startupCapacity) return index < s_startupTaken ? startup_record(index) : nullptr;
    return s_poolBuilt ? static_cast<BSObject*>(s_pool.GetObjectByIndex(index - s_startupCapacity)) : nullptr;
}

int BSGetIndexByObject(const BSObject* o) {
    int startup = startup_index(o);
    if (startup >= 0) return startup;
    int element = s_pool.GetIndexOfObject(o);
    return element < 0 ? -1 : s_startupCapacity + element;
}

bool BSObjectIsLive(const BSObject* o) {
    return o && (o->m_uState & BS_OBJECT_IN_USE) && !(o->m_uState & BS_OBJECT_DESTROYING);
}

BSObject* BSObjectFromWord(u32 word) {
    const BSObject* at = reinterpret_cast<const BSObject*>(static_cast<uintptr_t>(word));
    int index = word ? BSGetIndexByObject(at) : -1;
    BSObject* o = index >= 0 ? BSGetObjectByIndex(index) : nullptr;
    // Taken and not destroyed: an object whose entry code is running names itself too.
    if (!o || !(o->m_uState & BS_OBJECT_IN_USE) || o->m_iUniqueID == -1) return nullptr;
    return o;
}

void BSObjectSetBotEventHook(BSBotEventHook hook) {
    s_botEventHook = hook;
}

// --- creation and destruction ----------------------------------------------------------------------

int CreateBSObject(const char* className, BSObject** object, BSGO_Basic* gameObject, TriggerObject* trigger,
                   BSObject** objectCopy) {
    auto fail = [&](BSObject* o, int result) {
        if (o && startup_index(o) >= 0 && startup_index(o) == s_startupTaken - 1) {
            // The start-up area takes its last record back: no other is ever given back.
            o->~BSObject();
            s_startupTaken--;
        } else if (o) {
            FreeBSObject(o);
        }
        if (object) *object = nullptr;
        if (objectCopy) *objectCopy = nullptr;
        return result;
    };
    BSObject* o = GetFreeBSObject();
    if (!o) {
        DebugMsg("ERROR: script object of class %s refused: no free script object record\n",
                 className ? className : "(none)");
        return fail(nullptr, BS_OBJECT_NO_RECORD);
    }
    if (object) *object = o;
    if (objectCopy) *objectCopy = o;

    BSClass_struct* cls = nullptr;
    if (className) BSFileGetClass(className, &cls);
    if (!cls) {
        DebugMsg("ERROR: script object of class %s refused: no such class\n",
                 className ? className : "(none)");
        return fail(o, BS_OBJECT_NO_CLASS);
    }
    o->m_pClass = cls;
    o->m_pInstanceMemory = static_cast<u8*>(BSUtilGetObjectInstanceMemory(cls));
    if (!o->m_pInstanceMemory) {
        DebugMsg("ERROR: script object of class %s refused: no instance memory for %u bytes\n", cls->m_szName,
                 cls->m_uInstanceSize);
        return fail(o, BS_OBJECT_NO_MEMORY);
    }
    o->m_iUniqueID = g_iBSObjectNextUniqueID;
    g_iBSObjectNextUniqueID = g_iBSObjectNextUniqueID == 0x7FFFFFFF ? 0 : g_iBSObjectNextUniqueID + 1;
    o->m_pTriggerObject = trigger;
    o->m_pGameObject = gameObject;
    o->m_iStarted = 0;

    // Each thread runs its entry code now; the object holds a run meanwhile, so that entry code that
    // destroys it leaves its memory in place until every thread exists.
    u32 machines = cls->m_nMachines;
    s32* globals = reinterpret_cast<s32*>(o->m_pInstanceMemory + BS_THREAD_RECORD_SIZE * machines);
    BSObjectRunBegins(o);
    for (u32 i = 0; i < machines; i++) {
        BSCode_struct* machine = &cls->m_pCode.get()[i];
        BSCreateThread(o, machine, BSGetThreadByIndex(static_cast<int>(i), o), globals);
        globals += machine->m_nGlobals;
    }
    if (o->m_uState & BS_OBJECT_DESTROYING) {
        DebugMsg("WARNING: script object of class %s destroyed by its own entry code\n", cls->m_szName);
        if (object) *object = nullptr;
        if (objectCopy) *objectCopy = nullptr;
        BSObjectRunEnds(o); // the teardown
        return BS_OBJECT_DESTROYED;
    }
    BSObjectRunEnds(o);
    AddBSObjectToList(o);
    return BS_OBJECT_OK;
}

int DestroyBSObject(BSObject* o) {
    if (!o || !(o->m_uState & BS_OBJECT_IN_USE)) {
        DebugMsg("WARNING: DestroyBSObject of a script object that is not live\n");
        return 0;
    }
    if (o->m_uState & BS_OBJECT_DESTROYING) return 0;
    o->m_uState |= BS_OBJECT_DESTROYING;
    BSObjectTriggerEvent(o, BS_EVENT_DESTROY, nullptr, nullptr, true);
    o->m_iUniqueID = -1;
    if (o->m_uRuns) {
        // A built-in of one of its own threads destroys it: the rest waits for that run to return.
        RemoveBSObjectFromList(o);
        o->m_uState |= BS_OBJECT_TEARDOWN;
        s_teardownsWaiting++;
        return 0;
    }
    teardown(o);
    return 0;
}

void BSObjectRunBegins(BSObject* o) {
    o->m_uRuns++;
}

void BSObjectRunEnds(BSObject* o) {
    if (o->m_uRuns) o->m_uRuns--;
    if (o->m_uRuns) return;
    if (!(o->m_uState & BS_OBJECT_TEARDOWN)) return;
    s_teardownsWaiting--;
    teardown(o);
}

void BSFreeAllBSObject() {
    while (BSObject* head = g_pBSObjectListStart) {
        DestroyBSObject(head);
        if (g_pBSObjectListStart == head) RemoveBSObjectFromList(head); // never loop on a stuck head
    }
    g_pBSObjectListStart = g_pBSObjectListEnd = nullptr;
    if (s_teardownsWaiting) {
        // A run of a destroyed object is still on the stack; its record must outlive it.
        DebugMsg("WARNING: script objects freed inside a run: the start-up area stays until the next one\n");
        return;
    }
    destroy_startup_area();
}

// --- events ----------------------------------------------------------------------------------------

bool BSObjectTriggerEvent(BSObject* target, unsigned short eventId, void* data, BSObject* sender,
                          bool immediate) {
    auto refuse = [&] {
        // A fresh block handed with a refused event would otherwise never be freed.
        BSEventCheckMemBlockReferenceCount(data);
        return false;
    };
    if (!target) return refuse();
    if (eventId >= BS_NUM_EVENTS) {
        DebugMsg("ERROR: script event %u for %s refused: event ids end at %u\n", eventId, class_name(target),
                 BS_NUM_EVENTS - 1);
        return refuse();
    }
    // The co-op program has no bots: every event goes to the object's own machines only.
    if (g_bInMultiplayerMode && !IsCoopProgram() && s_botEventHook && target->m_pClass &&
        target->m_pClass->m_uClassID == BS_BOT_CLASS_ID)
        s_botEventHook(target, eventId, data);

    bool accepted = false;
    BSClass_struct* cls = target->m_pClass;
    if (target->m_iUniqueID != -1 && cls && target->m_pInstanceMemory &&
        (target->m_iStarted || !immediate || eventId == BS_EVENT_START)) {
        bool handled = BSEventFindAnyEventHandler(eventId, cls);
        for (u32 i = 0; i < cls->m_nMachines && handled; i++) {
            BSMachineThread_struct* thread = BSGetThreadByIndex(static_cast<int>(i), target);
            const BSCode_EventHandlerEntry_struct* handler = nullptr;
            unsigned short state = BSEventFindDeclaredState(eventId, thread, &handler);
            int result =
                immediate ? BSEventQueueImmediateEvent(target, thread, handler, state, data, sender, eventId)
                          : BSEventTriggerEvent(target, thread, handler, state, data, sender, eventId);
            if (result == BS_EVENT_OK) accepted = true;
        }
        if (immediate) BSEventProcessImmediateEvents();
    }
    if (!accepted) BSEventCheckMemBlockReferenceCount(data);
    if (eventId == BS_EVENT_START && !accepted) target->m_iStarted = 1;
    return accepted;
}
