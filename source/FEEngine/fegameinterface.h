#pragma once
// The only way the front-end engine reaches the game. A host (the shell manager, the in-game
// front-end interface) implements it and stores a pointer to itself in the engine
// (`FEEngine::gameInterface`) after constructing it; the engine knows nothing of files, textures,
// fonts, sounds or controllers. Everything is called on the main thread. The operations are
// declared in the order of their table slots; those with a body here are optional (the body is the
// default), every other one each host implements.
//
// When the engine calls what, and what it relies on:
//   GetPackageData      from a push of a package that is not idle, and from the package reader for
//                       each library package that is not loaded yet. Null fails the push or load.
//                       *data must hold the returned pointer and `size` the file's byte count (the
//                       engine reads nothing past it); `owns` asks the engine to free the bytes
//                       (array delete) once read. The hosts fetch the file by name from the game's
//                       archive and pass no ownership.
//   LocalizePackage     once after a push has read a package (not for idle reuse, not for
//                       libraries); a negative result fails the push.
//   LoadResources       at the end of every package load, libraries included, with the package's
//                       requests: the host loads each by its type and name, writes the handle and
//                       user data, and returns non-zero only when all succeeded (zero fails the
//                       load). The engine then copies handle and user data into every object whose
//                       resource index names the request, and into list-box cells.
//   UnloadResources     when a package is unloaded (not when parked in the idle list), when a
//                       library is unloaded, and for every active package when the engine goes.
//   PackageWasLoaded    after a package became active through a push (idle reuse too) and after
//                       each library load. The hosts update the package by 0 ticks here, so that
//                       it shows its initial state before its first frame.
//   PackageWillUnload   before an active package is unloaded and before a library is destroyed;
//                       the package is destroyed only on true (no host: as if true).
//   UnloadUnreferencedLibrary  when the last reference to a library goes; by default libraries
//                       stay loaded.
//   NotificationMessage every message delivered to the game (target -1) and script events aimed at
//                       it, with the package the message belongs to. It may arrive in the middle of
//                       a package's update: a host changes the package stack through the queued
//                       package commands, never by unloading a package at once.
//   NotifySoundMessage  every message delivered to the sound target (-5); the pad dispatch sends
//                       every pad message there too.
//   Begin/EndPackageRendering  around the drawing of each active package, in list order.
//   GenerateRenderContext  once per group drawn, with its new context number (1, 2, ... within a
//                       package): the host computes and keeps the group's transform for it.
//   GetContextTransform button navigation, for a button with a non-zero render context.
//   RenderObjectList    once per package with its draw list, nearest first; the default draws it
//                       from the last entry to the first (farthest first) through RenderObject.
//   GetViewTransformation  at the start of every render: the matrix combined with every
//                       object's transform before its depth is taken.
//   GetJoyPadMask       once per update for each pad present, while inputs are enabled.
//   GetMouseInfo, DoesPointTouchObject  mouse dispatch, only while the engine's mouse switch is on.
//   SetCellData         a code list box without a fill callback of its own, for each cell it fills.
//   Debug*              only while the engine's debug-hook switch is on.
//   DrawMousePointer, OutputWarning  never called by the engine.

#include "source/FEEngine/femath.h"

class FEPackage;
class FEObject;
class FECodeListBox;
class FEMouse;

// A resource a package asks the game for (a record of the package file's request table; the
// reader fills the name pointer, the game the handle and user data).
struct FEResourceRequest {
    u32 userWord0;         // passed to the game unchanged
    const char* name;      // into the package's copy of the file's name block
    u32 type;              // the hosts read 1 image, 2 font, 3 model, 4 movie, 5 effect
    u32 userWord1;         // passed to the game unchanged
    u32 resourceHandle;    // written by LoadResources
    u32 resourceUserData;  // written by LoadResources
};

// One entry of the draw list of a package, nearest first.
struct FEObjectListEntry {
    FEObject* object;
    float depth;
};

// The mouse as the game reads it.
struct FEMouseInfo {
    s16 x = 0, y = 0, z = 0;
    u16 buttons = 0; // bit 0 left, bit 1 right, bit 2 third
};

enum FE_WarningLevel : s32 {
    FE_WARNING_NOTE = 0,
    FE_WARNING_MINOR = 1,
    FE_WARNING_SERIOUS = 2,
};

class FEGameInterface {
public:
    // The package file's bytes for a name (also stored in *data) and their count, or null; owns
    // set when the engine must free them (array delete) after reading.
    virtual unsigned char* GetPackageData(const char* name, unsigned char** data, bool& owns,
                                          unsigned long& size) = 0;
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
