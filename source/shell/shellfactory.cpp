// The shell factory: package names to screen handlers.
#include "source/shell/shellfactory.h"

#include "source/shell/packagehandler.h"
#include "source/system/debugmsg.h"

#include <strings.h>

const std::span<const ShellFactoryEntry> g_ShellFactoryTable;

namespace shell_factory {

std::span<const ShellFactoryEntry>& current_table() {
    static std::span<const ShellFactoryEntry> table = g_ShellFactoryTable;
    return table;
}

} // namespace shell_factory

void ShellFactory::SetNameTable(std::span<const ShellFactoryEntry> table) {
    shell_factory::current_table() = table.empty() ? g_ShellFactoryTable : table;
}

PackageHandler* ShellFactory::CreatePackageHandler(const char* name) {
    if (!name) return nullptr;
    for (const ShellFactoryEntry& entry : shell_factory::current_table()) {
        if (!entry.name || strcasecmp(entry.name, name) != 0) continue;
        PackageHandler* handler = entry.create ? entry.create() : nullptr;
        if (handler) DebugMsg("**SHELLFACTORY: Creating handler for package %s\n", name);
        return handler;
    }
    DebugMsg("**SHELLFACTORY: Coudln't find handler for package %s.\n", name);
    return nullptr;
}

void ShellFactory::DestroyPackageHandler(PackageHandler* handler) {
    delete handler;
}
