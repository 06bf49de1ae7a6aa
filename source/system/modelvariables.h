#pragma once
// The compartments' variable lookup: the storage of a modifiable variable of one of a compartment's
// models, by name. The compartment keeps its models (by model number) and an init map whose entries
// are keyed by the class-name hash of the model number's decimal text followed by the variable's
// name and hold the variable's record. The map is searched first, in chain order, the first entry
// whose variable has exactly that name deciding; when it gives nothing, the model's own variable
// table is searched for the first name that begins with the given name (a prefix match). Only
// modifiable variables answer. A model number outside the compartment's list gives nothing.
//
// Main thread (the compartment's owner).

#include "lib/prism/model.h"
#include "source/system/prismloader.h"

class CCompartment;

// The fields of a compartment the lookup reads; the compartment derives from it.
struct CompartmentModelTable {
    Prism::Model** m_ppModels = nullptr; // by model number
    int m_NumModels = 0;
    Norv::InitMap* m_pSymbolLookup = nullptr;
};

// out = the storage pointer, or null. `format` is printf-formatted with `argument` when one is
// given (at most 255 characters). Answers whether a variable was found.
bool GetVariableFromModelTable(const CompartmentModelTable& table, void*& out, const char* format,
                               const char* argument, int modelIndex);

template <typename T>
bool GetVariableFromSymbolLookup(CCompartment& compartment, T& out, const char* format, const char* argument,
                                 int modelIndex);
