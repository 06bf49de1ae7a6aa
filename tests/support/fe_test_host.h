/*
 * Stands in for the game side of the front-end engine, with no resources loaded and nothing drawn.
 * Notifications, sound messages and cell requests are appended to three separate lists in call
 * order, and the other calls get fixed answers or do nothing. The lists are not emptied here, so a
 * test that checks one step clears them first or compares from a known size. Recorded object and
 * package pointers are not owned.
 */
#pragma once
// A front-end game interface for tests: it records the notifications and cell requests it is given
// and answers everything else with nothing.

#include "source/FEEngine/fegameinterface.h"

#include <utility>
#include <vector>

namespace fe_test {

class RecordingHost : public FEGameInterface {
public:
    struct Notification {
        u32 message;
        FEObject* from;
        u32 controlMask;
        FEPackage* package;
    };

    // Sets both outputs as well as returning null, so the caller reads no unset pointer and no
    // claim of ownership.
    unsigned char* GetPackageData(const char*, unsigned char** data, bool& owns) override {
        *data = nullptr;
        owns = false;
        return nullptr;
    }
    s32 LocalizePackage(FEPackage*) override { return 1; }
    s32 LoadResources(FEPackage*, long, FEResourceRequest*) override { return 1; }
    void UnloadResources(FEPackage*, long, FEResourceRequest*) override {}
    void PackageWasLoaded(FEPackage*) override {}
    bool PackageWillUnload(FEPackage*) override { return true; }
    void NotificationMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                             FEPackage* package) override {
        // The parameters are unsigned long, which may be 64 bits wide on the host; the casts keep
        // the low 32.
        notifications.push_back({static_cast<u32>(message), from, static_cast<u32>(controlMask), package});
    }
    void NotifySoundMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                            FEPackage* package) override {
        sounds.push_back({static_cast<u32>(message), from, static_cast<u32>(controlMask), package});
    }
    void BeginPackageRendering(FEPackage*) override {}
    void EndPackageRendering(FEPackage*) override {}
    void GenerateRenderContext(unsigned short, FEObject*) override {}
    // Returns 0 and leaves the matrix untouched, unlike GetViewTransformation, which writes an
    // identity.
    s32 GetContextTransform(unsigned short, FEMatrix4&) override { return 0; }
    void RenderObject(FEObject*) override {}
    void GetViewTransformation(FEMatrix4* out) override { out->Identify(); }
    u32 GetJoyPadMask(unsigned char) override { return 0; }
    void GetMouseInfo(FEMouseInfo&) override {}
    s32 SetCellData(FECodeListBox*, unsigned long column, unsigned long row) override {
        // Only the request is noted: the list box is not filled, yet the answer is 1.
        cellRequests.emplace_back(column, row);
        return 1;
    }
    void DebugMessageQueued(unsigned long, FEObject*, FEPackage*, FEObject*, unsigned long) override {}
    void DebugMessageProcessed(unsigned long, FEObject*, FEObject*, FEPackage*, unsigned long) override {}

    std::vector<Notification> notifications;
    std::vector<Notification> sounds;
    std::vector<std::pair<unsigned long, unsigned long>> cellRequests; // (column, row)
};

} // namespace fe_test
