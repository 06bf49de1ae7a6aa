// Variables published to the render methods.
#include "source/display/rendervariable.h"

#include "lib/prism/dynamicloader.h"
#include "source/system/debugmsg.h"

// Asks the loader for the name first and returns early if it already holds this address; otherwise
// it registers the variable and logs a refusal.
bool RegisterRenderVariable(const char* name, void* address, unsigned size) {
    bool found = false;
    if (Prism::DynamicLoader::GetRegisteredVar(name, found) == address && found) return true;
    if (Prism::DynamicLoader::RegisterVar(name, address, size)) return true;
    DebugMsg("The render variable \"%s\" could not be registered\n", name);
    return false;
}
