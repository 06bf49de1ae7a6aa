#pragma once
// A loaded front-end package (one `.fng` file, read by FEPackageReader): its tree of objects, the
// message responses that belong to the package itself, the per-message target lists, the library
// packages it instances objects from, the resource requests the game loaded for it, its buttons
// and current button, and its place in the engine's package stack (level, parent, control mask,
// controller port). A library package keeps its reference count in `level`.
//
// Update. Every engine update step calls `Update` with the step's ticks: each object, top level
// first and groups depth first, has its change bits refreshed, its current script advanced (end
// handling, events, track evaluation into its data block) and its kind's own work done (groups
// update their children and pass their change bits down, list boxes scroll, movies count frames).
// Events go through the engine: to the game at once (target -1), queued otherwise. With the
// package's execution flag off, clocks still run and tracks are evaluated, but there is no end
// handling and no events.
//
// Change bits of an object are cleared only through the hold mask `uHoldDirtyFlags`, which the
// engine sets before each update step: 0xFFFFFFFF keeps them (no frame was drawn since the last
// step), 0 lets them clear.
//
// Walks. `ForAllObjects` visits the top-level objects in order and each group's subtree right after
// the group (depth first); the object lookups and resource connection are such walks.
//
// A package owns its objects, responses, target lists, requests, names and library references;
// it does not unload its resources when destroyed (`Shutdown` does). Main thread only.

#include "source/FEEngine/febuttonmap.h"
#include "source/FEEngine/fegameinterface.h"
#include "source/FEEngine/felist.h"
#include "source/FEEngine/feobject.h"

class FEEngine;
class FEGroup;

// "Set Current Button": a script event that makes its target object the current button.
constexpr u32 FE_MSG_SET_CURRENT_BUTTON = 0x1B3909AA;
// The highlight messages of a current-button change.
constexpr u32 FE_MSG_BUTTON_UNHIGHLIGHT = 0x55D1E635;
constexpr u32 FE_MSG_BUTTON_HIGHLIGHT = 0xABC08912; // FEHashUpper("Button_Highlight")

// The change bits a group passes to its children, and that PackageInitStateCB sets.
constexpr u32 FE_OBJ_ALL_CHANGE_BITS = FE_OBJ_CHANGE_BITS | FE_OBJ_REDRAW; // 0x03C00000

// The objects that receive one message when it is sent to the package.
class FEMsgTargetList {
public:
    FEMsgTargetList() = default;
    ~FEMsgTargetList();
    FEMsgTargetList(const FEMsgTargetList&) = delete;
    FEMsgTargetList& operator=(const FEMsgTargetList&) = delete;

    // n = 0 frees the array (capacity and count 0); any other n different from the capacity
    // makes n slots keeping the first min(n, capacity) entries.
    void Allocate(unsigned long n);
    // Appends, growing by one slot when full.
    void AppendTarget(FEObject* object);

    u32 message = 0;
    u32 capacity = 0;
    u32 count = 0;
    FEObject** targets = nullptr;
};

// A reference of the package to an object of a library package: the package's objects flagged as
// library instances carry the key as their GUID.
struct FELibraryReference {
    u32 key;
    u32 libraryHash; // FEHashUpper of the library's file name from its third character
    u32 guid;        // of the object inside the library
};

// The visitor of the object walks: Callback returns true to go on, false to stop.
class FEObjectCallback {
public:
    virtual ~FEObjectCallback() = default;
    virtual bool Callback(FEObject* object) = 0;
};

class FEFindByHash final : public FEObjectCallback {
public:
    explicit FEFindByHash(u32 sought) : hash(sought) {}
    bool Callback(FEObject* object) override;
    u32 hash;
    FEObject* result = nullptr;
};

class FEFindByGUID final : public FEObjectCallback {
public:
    explicit FEFindByGUID(u32 sought) : guid(sought) {}
    bool Callback(FEObject* object) override;
    u32 guid;
    FEObject* result = nullptr;
};

// Every object back to its "Init" script at time 0, marked changed (a package taken back from the
// engine's idle list).
class PackageInitStateCB final : public FEObjectCallback {
public:
    bool Callback(FEObject* object) override;
};

// Copies the game's handles into the objects and list-box cells that name a request. An index
// that names no request (-1, 0xFFFF for an object's, or one at or past the count) gives handle 0
// and user data 0.
class ResourceConnector final : public FEObjectCallback {
public:
    ResourceConnector(FEResourceRequest* requests, long count) : m_requests(requests), m_count(count) {}
    bool Callback(FEObject* object) override;

private:
    const FEResourceRequest* Request(long index) const {
        return index >= 0 && index < m_count ? &m_requests[index] : nullptr;
    }
    FEResourceRequest* m_requests;
    long m_count;
};

class FEPackage : public FENode {
public:
    // Empty: control mask 255, port 0xFF, everything else 0 or null.
    FEPackage() = default;
    ~FEPackage() override;
    FEPackage(const FEPackage&) = delete;
    FEPackage& operator=(const FEPackage&) = delete;

    // A private copy (null clears it).
    void SetFilename(const char* name);
    const char* GetFilename() const { return fileName; }

    // The game's LoadResources for the requests, then ConnectObjectResources either way; whether
    // the game loaded them (true without a game).
    bool Startup(FEGameInterface* game);
    // The game's UnloadResources for the requests (nothing without a game).
    void Shutdown(FEGameInterface* game);

    // The package's own response list for a message, or null.
    FEMessageResponse* FindResponse(unsigned long message) const;
    // The target list of a message, or null.
    FEMsgTargetList* GetMessageTargets(unsigned long message) const;

    // The walks: false as soon as a callback stops them.
    bool ForAllObjects(FEObjectCallback& cb);
    bool ForAllChildren(FEGroup* group, FEObjectCallback& cb);
    // The first object in walk order with that name hash (name) or GUID, or null.
    FEObject* FindObjectByHash(unsigned long hash);
    FEObject* FindObjectByName(const char* objectName) { return FindObjectByHash(FEHashUpper(objectName)); }
    FEObject* FindObjectByGUID(unsigned long guid);
    void ConnectObjectResources();

    // Resizes the reference array keeping the first min(old, n) (new ones {0, 0xFFFFFFFF, 0}).
    void SetNumLibraryRefs(unsigned long n);
    // The first reference with that key, or null.
    FELibraryReference* FindLibraryReference(unsigned long key) const;

    // With notify: Button_Unhighlight to the current button and "Button_Highlight" to the new one,
    // each also to the sound target from that button, queued in this package with mask 0. Then
    // the button (or none) is current.
    void SetCurrentButton(FEEngine* engine, FEObject* button, bool notify);

    // Stores the engine and the step, then updates every top-level object.
    void Update(FEEngine* engine, long ticks);
    // Each child, then the group's change bits OR-ed into it.
    void UpdateGroup(FEGroup* group, long ticks);
    // Change bits, the script step, the kind's work (see above).
    void UpdateObject(FEObject* object, long ticks);
    // The script step alone: the clock and its end, events, tracks. True when the script was a
    // finished play-once script (clock at length + 1) before and after the step.
    bool UpdateObjectScript(FEObject* object, long ticks);
    // Evaluates the script's tracks at its clock into the object's data block and keeps the
    // object's colour- and transform-animating flags.
    void UpdateObjectTracks(FEObject* object, FEScript* script);
    // Fires the script's events in [from, to), or [from, to] when to is the script length.
    void IssueScriptMessages(FEEngine* engine, FEObject* object, FEScript* script, long from, long to);

    // flags &= uHoldDirtyFlags | ~bits.
    static void ClearHeldFlags(FEObject* object, u32 bits) { object->flags &= uHoldDirtyFlags | ~bits; }
    static inline u32 uHoldDirtyFlags = 0xFFFFFFFF;

    s32 executing = 0;         // the engine's execution switch, copied
    s32 keepLoaded = 0;        // unloading parks the package in the engine's idle list
    s32 isLibrary = 0;
    s32 startActsAsAccept = 0; // Start also counts as Accept for the package's users
    s32 level = 0;             // depth in the stack; a library's reference count
    u32 controlMask = 255;     // bit n: pad n's input goes to this package
    FEEngine* engine = nullptr; // the engine of the update in progress
    s32 ticks = 0;              // the update step in progress
    char* fileName = nullptr;
    FEPackage* parent = nullptr; // the package whose response pushed this one
    FEMinList objects;           // top-level objects in file order
    FEMinList responses;         // the package's own FEMessageResponse lists
    s32 resourceCount = 0;
    FEResourceRequest* resources = nullptr;
    u32 targetListCount = 0;
    FEMsgTargetList* targetLists = nullptr;
    FEList libraryNames; // FENode: the library packages the file names
    u32 libraryRefCount = 0;
    FELibraryReference* libraryRefs = nullptr;
    FEObject* currentButton = nullptr;
    FEButtonMap buttonMap;
    char* resourceNames = nullptr; // the file's name block, which the requests point into
    u8 port = 0xFF;                // the controller port of the package's single user, or none
};

// The engine's active packages in ascending level; packages of equal level keep the order in
// which they were added.
class FEPackageList : public FEList {
public:
    // From the tail toward the head past every package of greater level; at the head when it
    // passed them all.
    void AddPackage(FEPackage* package);
    // The first package of that name (case ignored) whose control mask is exactly 1 << user.
    FEPackage* FindPackage(const char* packageName, unsigned char user) const;
    // The first package with that port.
    FEPackage* FindPackage(unsigned char port) const;
    // Unlinks the package; false when it is not in the list.
    bool RemovePackage(FEPackage* package);
    // Every package whose parent is oldParent gets replacement instead.
    void ReplaceParentLinks(const FEPackage* oldParent, const FEPackage* replacement);
    bool Contains(const FEPackage* package) const;

    FEPackage* GetFirst() const { return static_cast<FEPackage*>(head); }
};

inline FEPackage* FENextPackage(const FEPackage* package) {
    return static_cast<FEPackage*>(package->next);
}
