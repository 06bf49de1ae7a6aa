// The dynamic loader's pools and the registration of named variables.

#include "lib/prism/dynamicloader.h"

namespace Prism {

constinit SymbolPool DynamicLoader::gSymbolPool;
constinit ConstructorPool DynamicLoader::gConsPool;
constinit RuntimeAllocConstructorPool DynamicLoader::gRuntimeAllocConsPool;

bool DynamicLoader::RegisterVar(const char* name, void* address) {
    return gSymbolPool.AddSymbol(name, address) != nullptr;
}

void DynamicLoader::UnRegisterVar(const char* name) {
    gSymbolPool.RemoveSymbol(name);
}

void* DynamicLoader::GetRegisteredVar(const char* name, bool& found) {
    return gSymbolPool.Search(name, found);
}

} // namespace Prism
