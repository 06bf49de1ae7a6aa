#pragma once
// The only way the front-end engine reaches the game. A host (the shell manager, the in-game
// front-end interface) implements it and gives the engine a pointer to itself; the engine calls it on
// the main thread, from its update, its render and the package loads. The operations are declared in
// the order of their table slots; those with a body here are optional (the body is the default),
// every other one each host implements.
//
// So far the engine calls `NotificationMessage` (messages and script events aimed at the game, and a
// code list box's "CLB AT MIN"/"CLB AT MAX") and `SetCellData` (a code list box asking for a cell
// when it has no fill callback of its own).

#include "source/FEEngine/femath.h"

class FEPackage;
class FEObject;
class FECodeListBox;
class FEMouse;
struct FEMouseInfo;
struct FEResourceRequest;

// One entry of the draw list of a package, nearest first.
struct FEObjectListEntry {
    FEObject* object;
    float depth;
};

enum FE_WarningLevel : s32;

class FEGameInterface {
public:
    // The package file's bytes for a name (also stored in *data), or null; owns set when the engine
    // must free them (array delete) after reading.
    virtual unsigned char* GetPackageData(const char* name, unsigned char** data, bool& owns) = 0;
    // After a push has read a package; negative fails the push.
    virtual s32 LocalizePackage(FEPackage* package) = 0;
    // Non-zero when every request was loaded (handles and user data written).
    virtual s32 LoadResources(FEPackage* package, long count, FEResourceRequest* requests) = 0;
    virtual void UnloadResources(FEPackage* package, long count, FEResourceRequest* requests) = 0;
    virtual void PackageWasLoaded(FEPackage* package) = 0;
    // True: the engine may destroy the package.
    virtual bool PackageWillUnload(FEPackage* package) = 0;
    // True: the library may go. By default libraries stay loaded.
    virtual bool UnloadUnreferencedLibrary(FEPackage*) { return false; }
    // A message for the game from an object (or none) of a package (or none).
    virtual void NotificationMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                                     FEPackage* package) = 0;
    virtual void NotifySoundMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                                    FEPackage* package) = 0;
    virtual void BeginPackageRendering(FEPackage* package) = 0;
    virtual void EndPackageRendering(FEPackage* package) = 0;
    virtual void GenerateRenderContext(unsigned short context, FEObject* group) = 0;
    // Non-zero when out was filled.
    virtual s32 GetContextTransform(unsigned short context, FEMatrix4& out) = 0;
    // Draws the list farthest first: RenderObject from the last entry to the first.
    virtual void RenderObjectList(FEObjectListEntry* entries, unsigned long count) {
        for (unsigned long i = count; i-- > 0;)
            RenderObject(entries[i].object);
    }
    virtual void RenderObject(FEObject* object) = 0;
    virtual void DrawMousePointer(FEMouse&) {}
    virtual void GetViewTransformation(FEMatrix4* out) = 0;
    // The logical pad bits of a pad.
    virtual u32 GetJoyPadMask(unsigned char pad) = 0;
    virtual void GetMouseInfo(FEMouseInfo& out) = 0;
    // 1 when the point lies on the object.
    virtual s32 DoesPointTouchObject(float, float, FEObject*) { return 0; }
    // Fills the window cell of a code list box that shows the logical (column, row).
    virtual s32 SetCellData(FECodeListBox*, unsigned long, unsigned long) { return 0; }
    virtual void OutputWarning(const char*, FE_WarningLevel) {}
    virtual void DebugMessageQueued(unsigned long message, FEObject* from, FEPackage* package, FEObject* target,
                                    unsigned long controlMask) = 0;
    virtual void DebugMessageProcessed(unsigned long message, FEObject* target, FEObject* from, FEPackage* package,
                                       unsigned long controlMask) = 0;
    virtual void DebugMessageBeginUpdate() {}
    virtual void DebugMessageEndUpdate() {}
    virtual ~FEGameInterface() = default;
};
