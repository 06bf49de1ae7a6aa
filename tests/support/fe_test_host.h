#pragma once
// A front-end game interface for tests. It serves package files by name from `files` (not owned,
// or as an owned copy when `giveOwnership` is set), answers LoadResources with `loadResult` after
// writing handle 100 + i and user data 200 + i into request i, and records what the engine asked:
// every call as a line in `calls` ("LoadResources Menu.fng 2"), notifications, sounds, draws and
// code-list cell requests. Everything else answers with nothing.

#include "source/FEEngine/fegameinterface.h"
#include "source/FEEngine/fepackage.h"

#include <algorithm>
#include <map>
#include <string>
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

    unsigned char* GetPackageData(const char* name, unsigned char** data, bool& owns, unsigned long& size) override {
        calls.push_back(std::string("GetPackageData ") + name);
        *data = nullptr;
        owns = false;
        size = 0;
        const auto it = files.find(name);
        if (it == files.end()) return nullptr;
        size = static_cast<unsigned long>(it->second.size());
        if (giveOwnership) {
            *data = new unsigned char[it->second.size() + 1];
            std::copy(it->second.begin(), it->second.end(), *data);
            owns = true;
        } else {
            *data = it->second.data();
        }
        return *data;
    }
    s32 LocalizePackage(FEPackage* package) override {
        calls.push_back("LocalizePackage " + Named(package));
        return localizeResult;
    }
    s32 LoadResources(FEPackage* package, long count, FEResourceRequest* requests) override {
        calls.push_back("LoadResources " + Named(package) + " " + std::to_string(count));
        for (long i = 0; i < count; ++i) {
            requests[i].resourceHandle = static_cast<u32>(100 + i);
            requests[i].resourceUserData = static_cast<u32>(200 + i);
        }
        return loadResult;
    }
    void UnloadResources(FEPackage* package, long count, FEResourceRequest*) override {
        calls.push_back("UnloadResources " + Named(package) + " " + std::to_string(count));
    }
    void PackageWasLoaded(FEPackage* package) override { calls.push_back("PackageWasLoaded " + Named(package)); }
    bool PackageWillUnload(FEPackage* package) override {
        calls.push_back("PackageWillUnload " + Named(package));
        return willUnload;
    }
    void NotificationMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                             FEPackage* package) override {
        notifications.push_back({static_cast<u32>(message), from, static_cast<u32>(controlMask), package});
    }
    void NotifySoundMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                            FEPackage* package) override {
        sounds.push_back({static_cast<u32>(message), from, static_cast<u32>(controlMask), package});
    }
    void BeginPackageRendering(FEPackage* package) override { calls.push_back("Begin " + Named(package)); }
    void EndPackageRendering(FEPackage* package) override { calls.push_back("End " + Named(package)); }
    void GenerateRenderContext(unsigned short context, FEObject* group) override {
        contexts.emplace_back(context, group);
    }
    s32 GetContextTransform(unsigned short, FEMatrix4&) override { return 0; }
    void RenderObject(FEObject* object) override { drawn.push_back(object); }
    void GetViewTransformation(FEMatrix4* out) override { out->Identify(); }
    u32 GetJoyPadMask(unsigned char pad) override { return pad < 4 ? padMasks[pad] : 0; }
    void GetMouseInfo(FEMouseInfo& out) override { out = mouse; }
    s32 SetCellData(FECodeListBox*, unsigned long column, unsigned long row) override {
        cellRequests.emplace_back(column, row);
        return 1;
    }
    void DebugMessageQueued(unsigned long, FEObject*, FEPackage*, FEObject*, unsigned long) override {}
    void DebugMessageProcessed(unsigned long, FEObject*, FEObject*, FEPackage*, unsigned long) override {}

    // The package's file name, or its name.
    static std::string Named(const FEPackage* package) {
        if (!package) return "(none)";
        if (package->fileName) return package->fileName;
        return package->name ? package->name : "(unnamed)";
    }
    // The calls that begin with prefix.
    std::vector<std::string> CallsStarting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }

    std::map<std::string, std::vector<unsigned char>> files;
    bool giveOwnership = false;
    s32 localizeResult = 1;
    s32 loadResult = 1;
    bool willUnload = true;
    u32 padMasks[4] = {};
    FEMouseInfo mouse;

    std::vector<std::string> calls;
    std::vector<Notification> notifications;
    std::vector<Notification> sounds;
    std::vector<FEObject*> drawn;
    std::vector<std::pair<unsigned short, FEObject*>> contexts;
    std::vector<std::pair<unsigned long, unsigned long>> cellRequests; // (column, row)
};

} // namespace fe_test
