// The front-end engine placeholder: the demo-screen flag, the recording message and command entry
// points, markers and the last-button ring.
#include "source/FEEngine/feengine.h"

#include "source/FEEngine/fepackage.h"
#include "source/system/debugmsg.h"

#include <cstring>

void FEEngine::CheckMovieDemoScreen(const char* package) {
    if (!package) return;
    if (std::strcmp(package, "Single_Multiplayer_selection.fng") == 0 ||
        std::strcmp(package, "MainMenu.fng") == 0)
        m_bMovieDemoScreen = 1;
}

// --- messages ----------------------------------------------------------------------------------

void FEEngine::QueueMessage(unsigned long message, FEObject* from, FEPackage* package, FEObject* target,
                            unsigned long controlMask) {
    queuedMessages.push_back(
        {static_cast<u32>(message), from, package, target, static_cast<u32>(controlMask)});
}

void FEEngine::SendMessageToGame(unsigned long message, FEObject* from, FEPackage* package,
                                 unsigned long controlMask) {
    gameMessages.push_back({static_cast<u32>(message), from, package, nullptr, static_cast<u32>(controlMask)});
}

// --- package commands --------------------------------------------------------------------------

void FEEngine::QueuePackagePush(const char* name, FEPackage* from, unsigned long controlMask) {
    const u32 mask = static_cast<u32>(controlMask);
    packageCommands.push_back({name != nullptr, name ? name : "", FE_PACKAGE_PUSH, mask, from});
    if (from) from->controlMask &= ~mask;
}

void FEEngine::QueuePackageSwitch(const char* name, FEPackage* from) {
    if (!from) {
        DebugMsg("FEEngine::QueuePackageSwitch: no package to switch for \"%s\"\n", name ? name : "");
        return;
    }
    packageCommands.push_back(
        {name != nullptr, name ? name : "", FE_PACKAGE_REMOVE | FE_PACKAGE_PUSH, from->controlMask, from});
    from->controlMask = 0;
}

void FEEngine::QueuePackagePop(FEPackage* from) {
    if (!from) {
        DebugMsg("FEEngine::QueuePackagePop: no package\n");
        return;
    }
    packageCommands.push_back({false, "", FE_PACKAGE_REMOVE, from->controlMask, from});
    from->controlMask = 0;
}

void FEEngine::QueuePackageUserTransfer(FEPackage* from, bool toChild, unsigned long controlMask) {
    if (!from) return;
    packageCommands.push_back({false, "", toChild ? FE_PACKAGE_USERS_TO_CHILD : FE_PACKAGE_USERS_TO_PARENT,
                               static_cast<u32>(controlMask) & from->controlMask, from});
}

// --- markers and the last-button ring ----------------------------------------------------------

bool FEEngine::RecordPackageMarker(const char* name) {
    if (markerCount >= FE_NUM_PACKAGE_MARKERS) return false;
    char* marker = markers[markerCount++];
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
    for (LastButton& entry : lastButtons)
        if (entry.packageHash == packageHash) entry.packageHash = 0;
    lastButtons[lastButtonIndex] = {static_cast<u32>(packageHash), static_cast<u32>(buttonGUID)};
    lastButtonIndex = (lastButtonIndex + 1) % FE_NUM_LAST_BUTTONS;
}

unsigned long FEEngine::RecallLastPackageButton(unsigned long packageHash) const {
    for (const LastButton& entry : lastButtons)
        if (entry.packageHash == packageHash) return entry.buttonGUID;
    return 0;
}
