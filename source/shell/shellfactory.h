#pragma once
// The shell factory: turns the name of a freshly loaded front-end package into the screen handler
// (packagehandler.h) that serves it. The shell manager owns one, calls `CreatePackageHandler` from
// `PackageWasLoaded` for every package the engine loads and `DestroyPackageHandler` when the
// package unloads or the shell shuts down. The factory keeps no state and owns nothing: the handler
// it returns belongs to the manager's handler map until it is destroyed here.
//
// The name table is the only place where screens and handler classes meet: 121 package names, each
// bound to one handler class (several names may share a class, which tells them apart by the name
// `PackageHandler::Init` keeps). Names compare whole and exactly, ignoring case ("shell.fng"
// matches "Shell.fng"; "menus/Shell.fng" and "Level1.fng" match nothing); the first entry that
// matches decides. A name that is not in the table (or a null name) gets no handler: the package
// runs without one and its game-bound messages are dropped ("Pause.fng" and the outro packages are
// such, on purpose). Both outcomes are logged ("**SHELLFACTORY: ..."). The game's own table is
// `g_ShellFactoryTable`; a test installs a table of its own with `SetNameTable` and puts the game's
// back with `SetNameTable({})`.
//
// Main thread only.

#include "platform/types.h"

#include <span>

class PackageHandler;

// One name of the table and the handler class that serves it; `tag` names the handler's
// allocations (null: "ShellFactory").
struct ShellFactoryEntry {
    const char* name;
    PackageHandler* (*create)();
    const char* tag = nullptr;
};

// The game's table of package names.
extern const std::span<const ShellFactoryEntry> g_ShellFactoryTable;

class ShellFactory {
public:
    ShellFactory() = default;
    ~ShellFactory() = default;
    ShellFactory(const ShellFactory&) = delete;
    ShellFactory& operator=(const ShellFactory&) = delete;

    int Startup() { return 0; }
    void Process() {}

    // A new handler for the package name, or null for a null or unknown name. Logs which.
    PackageHandler* CreatePackageHandler(const char* name);
    // Destroys the handler (nothing for null).
    void DestroyPackageHandler(PackageHandler* handler);

    // The table every factory searches from now on; an empty span restores the game's table.
    static void SetNameTable(std::span<const ShellFactoryEntry> table);
};
