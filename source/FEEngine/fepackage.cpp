// Packages: lifetime, resources, the object walks and lookups, library references, the current
// button, target lists and the active-package list.
#include "source/FEEngine/fepackage.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felistbox.h"

#include <algorithm>
#include <cstring>

// --- FEMsgTargetList ---------------------------------------------------------------------------

FEMsgTargetList::~FEMsgTargetList() {
    Pvx_free(targets);
}

void FEMsgTargetList::Allocate(unsigned long n) {
    if (n == 0) {
        Pvx_free(targets);
        targets = nullptr;
        capacity = count = 0;
        return;
    }
    if (n == capacity) return;
    auto* fresh = static_cast<FEObject**>(FE_ALLOC(n * sizeof(FEObject*)));
    const unsigned long kept = std::min<unsigned long>(n, capacity);
    if (kept) std::memcpy(fresh, targets, kept * sizeof(FEObject*));
    Pvx_free(targets);
    targets = fresh;
    capacity = static_cast<u32>(n);
    count = static_cast<u32>(std::min<unsigned long>(count, n));
}

void FEMsgTargetList::AppendTarget(FEObject* object) {
    if (count == capacity) Allocate(count + 1ul);
    targets[count++] = object;
}

// --- the walk callbacks ------------------------------------------------------------------------

bool FEFindByHash::Callback(FEObject* object) {
    if (object->nameHash != hash) return true;
    result = object;
    return false;
}

bool FEFindByGUID::Callback(FEObject* object) {
    if (object->guid != guid) return true;
    result = object;
    return false;
}

bool PackageInitStateCB::Callback(FEObject* object) {
    if (FEScript* init = object->FindScript(FE_SCRIPT_INIT_HASH)) {
        object->SetCurrentScript(init);
        init->currentTime = 0;
    }
    object->flags |= FE_OBJ_ALL_CHANGE_BITS;
    return true;
}

bool ResourceConnector::Callback(FEObject* object) {
    if (object->type == FE_List) {
        FEListBox* box = object->AsListBox();
        if (!box) return true;
        box->currentColumn = 0;
        box->currentRow = 0;
        for (u32 row = 0; row < box->numRows; ++row) {
            for (u32 column = 0; column < box->numColumns; ++column) {
                if (FEListBoxCell* cell = box->GetPCellData(box->currentColumn, box->currentRow)) {
                    const FEResourceRequest* request = Request(cell->resourceIndex);
                    cell->resourceHandle = request ? request->resourceHandle : 0;
                    cell->resourceUserData = request ? request->resourceUserData : 0;
                }
                box->IncrementCellByColumn();
            }
        }
        return true;
    }
    if (object->type == FE_Group || object->type == FE_CodeList || object->resourceIndex == FE_NO_RESOURCE)
        return true;
    const FEResourceRequest* request = Request(object->resourceIndex);
    object->resourceHandle = request ? request->resourceHandle : 0;
    object->resourceUserData = request ? request->resourceUserData : 0;
    return true;
}

// --- FEPackage: lifetime and resources ---------------------------------------------------------

FEPackage::~FEPackage() {
    Pvx_free(fileName);
    Pvx_free(resources);
    delete[] targetLists;
    Pvx_free(resourceNames);
    Pvx_free(libraryRefs);
    // The lists delete the library names, the responses and the objects; the button map frees
    // its array.
}

void FEPackage::SetFilename(const char* name) {
    char* copy = FE_STRDUP(name);
    Pvx_free(fileName);
    fileName = copy;
}

bool FEPackage::Startup(FEGameInterface* game) {
    const bool loaded = !game || game->LoadResources(this, resourceCount, resources) != 0;
    ConnectObjectResources();
    return loaded;
}

void FEPackage::Shutdown(FEGameInterface* game) {
    if (game) game->UnloadResources(this, resourceCount, resources);
}

void FEPackage::ConnectObjectResources() {
    ResourceConnector connector(resources, resourceCount);
    ForAllObjects(connector);
}

// --- lookups -----------------------------------------------------------------------------------

FEMessageResponse* FEPackage::FindResponse(unsigned long message) const {
    for (auto* r = static_cast<FEMessageResponse*>(responses.head); r; r = static_cast<FEMessageResponse*>(r->next))
        if (r->message == message) return r;
    return nullptr;
}

FEMsgTargetList* FEPackage::GetMessageTargets(unsigned long message) const {
    for (u32 i = 0; i < targetListCount; ++i)
        if (targetLists[i].message == message) return &targetLists[i];
    return nullptr;
}

bool FEPackage::ForAllObjects(FEObjectCallback& cb) {
    for (auto* o = static_cast<FEObject*>(objects.head); o; o = static_cast<FEObject*>(o->next)) {
        if (!cb.Callback(o)) return false;
        if (FEGroup* group = o->AsGroup())
            if (!ForAllChildren(group, cb)) return false;
    }
    return true;
}

bool FEPackage::ForAllChildren(FEGroup* group, FEObjectCallback& cb) {
    for (auto* o = static_cast<FEObject*>(group->children.head); o; o = static_cast<FEObject*>(o->next)) {
        if (!cb.Callback(o)) return false;
        if (FEGroup* child = o->AsGroup())
            if (!ForAllChildren(child, cb)) return false;
    }
    return true;
}

FEObject* FEPackage::FindObjectByHash(unsigned long hash) {
    FEFindByHash finder(static_cast<u32>(hash));
    ForAllObjects(finder);
    return finder.result;
}

FEObject* FEPackage::FindObjectByGUID(unsigned long guid) {
    FEFindByGUID finder(static_cast<u32>(guid));
    ForAllObjects(finder);
    return finder.result;
}

// --- library references ------------------------------------------------------------------------

void FEPackage::SetNumLibraryRefs(unsigned long n) {
    if (n == libraryRefCount) return;
    FELibraryReference* fresh = nullptr;
    if (n) {
        fresh = static_cast<FELibraryReference*>(FE_ALLOC(n * sizeof(FELibraryReference)));
        const unsigned long kept = std::min<unsigned long>(n, libraryRefCount);
        if (kept) std::memcpy(fresh, libraryRefs, kept * sizeof(FELibraryReference));
        for (unsigned long i = kept; i < n; ++i)
            fresh[i] = {0, 0xFFFFFFFF, 0};
    }
    Pvx_free(libraryRefs);
    libraryRefs = fresh;
    libraryRefCount = static_cast<u32>(n);
}

FELibraryReference* FEPackage::FindLibraryReference(unsigned long key) const {
    for (u32 i = 0; i < libraryRefCount; ++i)
        if (libraryRefs[i].key == key) return &libraryRefs[i];
    return nullptr;
}

// --- the current button ------------------------------------------------------------------------

void FEPackage::SetCurrentButton(FEEngine* eng, FEObject* button, bool notify) {
    if (notify && eng) {
        FEObject* sound = FEMessageTarget(FE_TARGET_SOUND);
        if (currentButton) {
            eng->QueueMessage(FE_MSG_BUTTON_UNHIGHLIGHT, nullptr, this, currentButton, 0);
            eng->QueueMessage(FE_MSG_BUTTON_UNHIGHLIGHT, currentButton, this, sound, 0);
        }
        if (button) {
            eng->QueueMessage(FE_MSG_BUTTON_HIGHLIGHT, nullptr, this, button, 0);
            eng->QueueMessage(FE_MSG_BUTTON_HIGHLIGHT, button, this, sound, 0);
        }
    }
    currentButton = button;
}

// --- FEPackageList -----------------------------------------------------------------------------

void FEPackageList::AddPackage(FEPackage* package) {
    if (!package) return;
    FEMinNode* after = tail;
    while (after && static_cast<FEPackage*>(after)->level > package->level)
        after = after->prev;
    AddNode(after, package);
}

FEPackage* FEPackageList::FindPackage(const char* packageName, unsigned char user) const {
    if (!packageName || user >= 32) return nullptr;
    const u32 hash = FEHashUpper(packageName);
    const u32 mask = 1u << user;
    for (FEPackage* p = GetFirst(); p; p = FENextPackage(p))
        if (p->nameHash == hash && p->controlMask == mask && p->name && FEStricmp(p->name, packageName) == 0)
            return p;
    return nullptr;
}

FEPackage* FEPackageList::FindPackage(unsigned char port) const {
    for (FEPackage* p = GetFirst(); p; p = FENextPackage(p))
        if (p->port == port) return p;
    return nullptr;
}

bool FEPackageList::Contains(const FEPackage* package) const {
    for (FEPackage* p = GetFirst(); p; p = FENextPackage(p))
        if (p == package) return true;
    return false;
}

bool FEPackageList::RemovePackage(FEPackage* package) {
    if (!package || !Contains(package)) return false;
    RemNode(package);
    return true;
}

void FEPackageList::ReplaceParentLinks(const FEPackage* oldParent, const FEPackage* replacement) {
    for (FEPackage* p = GetFirst(); p; p = FENextPackage(p))
        if (p->parent == oldParent) p->parent = const_cast<FEPackage*>(replacement);
}
