// The compartments' variable lookup.

#include "source/system/modelvariables.h"

#include "source/system/serialize.h"

#include <cstdio>
#include <cstring>

bool GetVariableFromModelTable(const CompartmentModelTable& table, void*& out, const char* format,
                               const char* argument, int modelIndex) {
    out = nullptr;
    if (!format) return false;
    char name[256];
    if (argument) std::snprintf(name, sizeof name, format, argument);
    else std::snprintf(name, sizeof name, "%s", format);

    // The extra 16 bytes cover the longest decimal int, 11 characters with its sign, so a full
    // 255-character name is not cut.
    char key[256 + 16];
    std::snprintf(key, sizeof key, "%d%s", modelIndex, name);
    const u32 hash = HashClassName(key);

    void* result = nullptr;
    if (table.m_pSymbolLookup) {
        u32 cursor = 0;
        bool found = false;
        // The loop tests `found` and not the value, because an entry may hold null.
        for (void* value = table.m_pSymbolLookup->FindNext(hash, cursor, found); found;
             value = table.m_pSymbolLookup->FindNext(hash, cursor, found)) {
            const Prism::Model::Variable* variable = static_cast<const Prism::Model::Variable*>(value);
            // Equal hashes do not prove equal names: model 1 with "2x" and model 12 with "x" both
            // give the key "12x".
            if (!variable || !variable->GetName() || std::strcmp(variable->GetName(), name) != 0) continue;
            if (variable->IsModifiable()) result = variable->GetStorage();
            // An exact match that is not modifiable ends the search too; the result stays null and
            // the model's own table is tried next.
            break;
        }
    }
    if (!result && modelIndex >= 0 && modelIndex < table.m_NumModels && table.m_ppModels &&
        table.m_ppModels[modelIndex]) {
        const Prism::Model::VariableTable& variables = table.m_ppModels[modelIndex]->Variables();
        const Prism::Model::Variable* v = variables.find_first(name);
        if (v != variables.end() && v->IsModifiable()) result = v->GetStorage();
    }
    out = result;
    return result != nullptr;
}
