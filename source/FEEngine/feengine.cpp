// The front-end engine: construction and release, pads, execution, the package lists (push,
// unload, idle reuse, libraries), lookups, markers and the last-button ring.
#include "source/FEEngine/feengine.h"

#include "source/FEEngine/fepackagereader.h"
#include "source/system/debugmsg.h"

#include <cstring>

FEEngine::FEEngine() {
    typeLib.Startup();
}

FEEngine::~FEEngine() {
    ReleaseAll();
}

void FEEngine::ReleaseAll() {
    // Takes the head afresh on each turn instead of following next pointers, since the node just
    // handled is deleted. Shutdown comes first, while the package is still whole and listed.
    while (FEPackage* p = activePackages.GetFirst()) {
        p->Shutdown(gameInterface);
        activePackages.RemNode(p);
        delete p;
    }
    idlePackages.Purge();
    libraryPackages.Purge();
    messageQueue.Purge();
    commandQueue.Purge();
    delete[] joyPads;
    joyPads = nullptr;
    numJoyPads = 0;
    joyPadMask = 0;
    markerCount = 0;
    lastButtonIndex = 0;
    for (LastButton& entry : lastButtons)
        entry = {};
    renderedSinceUpdate = 0;
    repeatingDirections = repeatingDirectionsNext = 0;
    for (FEObject*& pressed : pressedObject)
        pressed = nullptr;
    typeLib.Purge();
}

// --- pads and execution ------------------------------------------------------------------------

void FEEngine::SetNumJoyPads(unsigned char n) {
    // An unchanged count keeps the current pad states and hold amounts.
    if (n == numJoyPads) return;
    delete[] joyPads;
    joyPads = n ? FE_NEW_ARRAY(FEJoyPad, n) : nullptr;
    numJoyPads = n;
    for (u32& amount : holdAmount)
        amount = 0;
    // One bit per pad: 2 pads give (1 << 2) - 1 = 3.
    joyPadMask = static_cast<u16>((1u << n) - 1);
}

void FEEngine::ResetJoyPad() {
    // The array itself stays allocated. With the count at 0, the next SetNumJoyPads with a nonzero
    // n gets past its early return and frees it.
    numJoyPads = 0;
    for (u32& amount : holdAmount)
        amount = 0;
    joyPadMask = 0;
}

u32 FEEngine::GetCombinedJoyPadActiveMask() const {
    u32 mask = joyPadMask;
    // A package whose low 16 bits are all clear sets no restriction. With pads 0xF, masks 0x3 and
    // 0x1 leave 0x1, while 0x1 and 0x2 leave nothing in common and the result falls back to 0xF.
    for (FEPackage* p = activePackages.GetFirst(); p; p = FENextPackage(p))
        if (p->controlMask & 0xFFFF) mask &= p->controlMask & 0xFFFF;
    return mask ? mask : joyPadMask;
}

void FEEngine::SetExecution(bool on) {
    executing = on ? 1 : 0;
    for (FEPackage* p = activePackages.GetFirst(); p; p = FENextPackage(p))
        p->executing = executing;
}

void FEEngine::CheckMovieDemoScreen(const char* packageName) {
    if (!packageName) return;
    if (std::strcmp(packageName, "Single_Multiplayer_selection.fng") == 0 || std::strcmp(packageName, "MainMenu.fng") == 0)
        movieDemoScreen = 1;
}

// --- packages ----------------------------------------------------------------------------------

FEPackage* FEEngine::LoadPackage(const void* data, unsigned long size, bool asLibrary) {
    FEPackageReader reader;
    return reader.Load(data, size, gameInterface, this, keepObjectNames != 0, keepScriptNames != 0, asLibrary);
}

FEPackage* FEEngine::PushPackage(const char* name, unsigned char level, unsigned long controlMask) {
    if (!name) return nullptr;
    // A package that pushes a package as it comes up can chain without end when the disc's data
    // names itself; past this depth a push is refused rather than loading copies until memory runs out.
    if (activePackages.GetNumElements() >= kMaxActivePackages) {
        DebugMsg("FEEngine::PushPackage: \"%s\" refused: %d packages are active already\n", name,
                 static_cast<int>(activePackages.GetNumElements()));
        return nullptr;
    }
    FEPackage* package = FindIdlePackage(name);
    if (!package) {
        // Second try with the path cut off: "ui/MainMenu.fng" is looked up again as
        // "MainMenu.fng". A name without a separator is not searched twice.
        const char* tail = name;
        for (const char* c = name; *c; ++c)
            if (*c == '/' || *c == '\\') tail = c + 1;
        if (tail != name) package = FindIdlePackage(tail);
    }
    if (package) {
        package->keepLoaded = 1;
        // Parking does not reset the objects, so they still hold the state of their last use until
        // this pass.
        PackageInitStateCB init;
        package->ForAllObjects(init);
        // The list links are part of the package, so it must leave the idle list before AddPackage
        // links it into the active one.
        idlePackages.RemNode(package);
    } else {
        if (!gameInterface) return nullptr;
        unsigned char* data = nullptr;
        bool owns = false;
        unsigned long size = 0;
        unsigned char* bytes = gameInterface->GetPackageData(name, &data, owns, size);
        if (!bytes) return nullptr;
        package = LoadPackage(bytes, size, false);
        // The game tells through owns whether the buffer is ours to delete. This stands before the
        // null test so that a failed read releases it too.
        if (owns) delete[] bytes;
        if (!package) return nullptr;
        // A negative result abandons the push; the package is in no list yet, so shutting it down
        // and deleting it is enough.
        if (gameInterface->LocalizePackage(package) < 0) {
            package->Shutdown(gameInterface);
            delete package;
            return nullptr;
        }
    }
    package->controlMask = static_cast<u32>(controlMask);
    package->level = level;
    package->executing = executing;
    // The game sees the package with mask, level and execution switch already set, but not yet in
    // the active list, so FindObject called from here would not search it.
    if (gameInterface) gameInterface->PackageWasLoaded(package);
    activePackages.AddPackage(package);
    return package;
}

bool FEEngine::UnloadPackage(FEPackage* package) {
    if (!package || !activePackages.Contains(package)) return false;
    // Asked while the package is still active; the answer is used only at the end, and not at all
    // for a package that is parked.
    const bool destroy = gameInterface ? gameInterface->PackageWillUnload(package) : true;
    activePackages.RemovePackage(package);
    // Queued messages and commands hold plain pointers to the package, so they have to go before
    // it is parked or deleted.
    ForgetPackage(package);
    // A parked package returns before the loop below and so keeps its library references;
    // PushPackage does not count them again when it takes the package back.
    if (package->keepLoaded) {
        AddToIdleList(package);
        return true;
    }
    for (FENode* name = package->libraryNames.GetHead(); name; name = static_cast<FENode*>(name->next)) {
        FEPackage* library = FindLibraryPackage(name->GetNameHash());
        if (!library) continue;
        // The level is the reference count: 2 drops to 1 and the library stays. At 1 or less this
        // was the last reference, so the level is set to 1 and the game is asked; if it refuses,
        // the library stays listed with that 1.
        if (library->level > 1) {
            --library->level;
        } else {
            library->level = 1;
            UnloadLibraryPackage(library);
        }
    }
    package->Shutdown(gameInterface);
    // On a false answer the package outlives this call, though the engine no longer lists it.
    if (destroy) delete package;
    return true;
}

bool FEEngine::UnloadLibraryPackage(FEPackage* package) {
    if (!package || !gameInterface || !gameInterface->UnloadUnreferencedLibrary(package)) return false;
    // Unlike in UnloadPackage, the package is already off its list when PackageWillUnload is
    // called.
    RemoveFromLibraryList(package);
    const bool destroy = gameInterface->PackageWillUnload(package);
    package->Shutdown(gameInterface);
    if (destroy) delete package;
    return true;
}

void FEEngine::AddToIdleList(FEPackage* package) {
    if (package) idlePackages.AddTail(package);
}

FEPackage* FEEngine::FindIdlePackage(const char* name) const {
    return name ? static_cast<FEPackage*>(idlePackages.FindNode(name)) : nullptr;
}

u32 FEEngine::LibraryKey(const char* fileName) {
    // Looks at no more than two characters, enough to keep fileName + 2 from stepping past the
    // terminator. "ablib.fng" is keyed as "lib.fng".
    if (!fileName || strnlen(fileName, 2) < 2) return FEHashUpper("");
    return FEHashUpper(fileName + 2);
}

FEPackage* FEEngine::FindLibraryPackage(unsigned long hash) const {
    for (auto* p = static_cast<FEPackage*>(libraryPackages.head); p; p = static_cast<FEPackage*>(p->next))
        if (LibraryKey(p->GetFilename()) == hash) return p;
    return nullptr;
}

void FEEngine::AddToLibraryList(FEPackage* package) {
    if (package) libraryPackages.AddTail(package);
}

void FEEngine::RemoveFromLibraryList(FEPackage* package) {
    for (FEMinNode* n = libraryPackages.head; n; n = n->next)
        if (n == package) {
            libraryPackages.RemNode(n);
            return;
        }
}

FEPackage* FEEngine::GetFirstLibrary() const {
    return static_cast<FEPackage*>(libraryPackages.head);
}

FEObject* FEEngine::FindObject(unsigned long hash, const char* packageName) const {
    for (FEPackage* p = activePackages.GetFirst(); p; p = FENextPackage(p)) {
        if (packageName) {
            if (!p->name || FEStricmp(p->name, packageName) != 0) continue;
            // The first active package of that name settles the search, even when it lacks the
            // object and the answer is null.
            return p->FindObjectByHash(hash);
        }
        if (FEObject* found = p->FindObjectByHash(hash)) return found;
    }
    return nullptr;
}

// --- markers and the last-button ring ----------------------------------------------------------

bool FEEngine::RecordPackageMarker(const char* name) {
    if (markerCount >= FE_NUM_PACKAGE_MARKERS) return false;
    char* marker = markers[markerCount++];
    // At most 255 characters are taken, so the terminator fits in the 256-byte slot. A null name
    // is stored as an empty string.
    const size_t n = name ? strnlen(name, FE_PACKAGE_MARKER_SIZE - 1) : 0;
    std::memcpy(marker, name ? name : "", n);
    marker[n] = 0;
    return true;
}

const char* FEEngine::RecallPackageMarker() {
    if (markerCount <= 0) return nullptr;
    return markers[--markerCount];
}

void FEEngine::RecordLastPackageButton(unsigned long packageHash, unsigned long buttonGUID) {
    // Recall scans from slot 0, not from the newest entry, so an older entry of the same package
    // could hide the new one if it kept its hash.
    for (LastButton& entry : lastButtons)
        if (entry.packageHash == packageHash) entry.packageHash = 0;
    lastButtons[lastButtonIndex] = {static_cast<u32>(packageHash), static_cast<u32>(buttonGUID)};
    // After slot 31 the index returns to 0, and the oldest slot is overwritten next.
    lastButtonIndex = (lastButtonIndex + 1) % FE_NUM_LAST_BUTTONS;
}

unsigned long FEEngine::RecallLastPackageButton(unsigned long packageHash) const {
    for (const LastButton& entry : lastButtons)
        if (entry.packageHash == packageHash) return entry.buttonGUID;
    return 0;
}
