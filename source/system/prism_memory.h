#pragma once
// The graphics library's memory: every allocation of the library goes to the engine allocator.
// The memory start-up installs the hooks (Prism_installMemory) before the first allocation, so no
// block of the library ever comes from elsewhere. Main thread (the library's own rule).

// The graphics library's allocation hooks: the engine allocator with flags Prism_mem_class, under
// the id "(%s) %s" (allocation id, library label), "(%s)Prism", "(top level) %s" or "(top level)
// unknown Prism", at most 255 characters.
void* Prism_new(unsigned size, const char* label);
// The allocation id Prism_new uses, cut to fit `size` bytes with its terminator.
void Prism_allocId(char* id, unsigned size, const char* memLabel, const char* label);
void Prism_delete(void* pointer, unsigned size);
extern int Prism_mem_class;
// Installs Prism_new and Prism_delete as the graphics library's allocation hooks.
void Prism_installMemory();
