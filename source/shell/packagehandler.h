#pragma once
// The base of every screen handler of the shell and the pause menus. Each loaded package that the
// shell factory (shellfactory.h) knows by name gets one handler, created when the engine announces
// the package (`ShellManager::PackageWasLoaded`) and destroyed when it unloads or the shell shuts
// down; a package pushed again later gets a fresh one.
//
// Contract with the shell manager (shellmanager.h), on the main thread:
// - After the factory made the handler, the manager sets `m_pShell`, `m_pEngine` and `m_pPackage`
//   (none of them owned) and then calls `Init(package name)`; nothing else is called before.
// - `HandleEvent` receives every game-bound message of the package (engine target -1): the
//   message's `FEHashUpper` hash, the object that sent it (or none) and the control mask of the
//   pad that caused it. It may arrive in the middle of the engine's update: a handler changes the
//   package stack only through queued package commands (`ShellManager::Push`/`Swap`, the engine's
//   queue), never by unloading a package at once.
// - `HandleSoundEvent` receives the package's sound messages (engine target -5).
// - `HandleTick` runs once per frame after drawing (`ShellManager::PerformPostDrawUpdates`).
// - The destructor runs through `ShellFactory::DestroyPackageHandler`; the package may already be
//   on its way out, so a destructor must not touch it.

#include "platform/types.h"

#include <cstdio>

class FEEngine;
class FEObject;
class FEPackage;
class ShellManager;

class PackageHandler {
public:
    static constexpr int NAME_SIZE = 64;

    PackageHandler() = default;
    virtual ~PackageHandler() = default;
    PackageHandler(const PackageHandler&) = delete;
    PackageHandler& operator=(const PackageHandler&) = delete;

    // Keeps the package's name (at most 63 characters). Handlers that override it call it too.
    virtual void Init(const char* name) { std::snprintf(m_name, sizeof m_name, "%s", name ? name : ""); }
    virtual void HandleTick() {}
    // The package's game-bound message; 0.
    virtual int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) = 0;
    // The package's sound message.
    virtual void HandleSoundEvent(unsigned int, FEObject*) {}

    ShellManager* m_pShell = nullptr;
    FEEngine* m_pEngine = nullptr;
    FEPackage* m_pPackage = nullptr;
    char m_name[NAME_SIZE] = {};
};
