#pragma once
// Script class files: the class reader and the class database (records in bsstruct.h).
//
// Callers. Script object creation, the class preload of the scripting system's start-up and trigger
// memory estimates ask for classes by name through `BSFileGetClass`; the machine, objects and
// messages then use the returned record in place. Main thread, and the background job thread that
// runs the scripting start-up; never both at once (one CPU, no lock).
//
// Files. A class is "<name>.sin" and "<name>.cbs" from the level archive (`BSFileSetLoader` lets a
// test serve them from elsewhere). Files are used in place and never freed by the reader: the level
// archive holds them for the run.
//
// Trust. The files come from disc. The reader checks the whole pair, and its base class, before it
// writes anything: every count, offset, string, state index, parent chain, handler field and code
// address stored in the records is checked against the files, and the code of every machine is
// verified (bscodecheck.h), so that stored addresses name instructions. A refused class gets a
// message naming the file, the record and the offset, a non-zero result and a null class; nothing is
// written to its images and nothing enters the database. A class that passes is prepared once: the computed
// addresses are written into its `.sin` image. The reader remembers the images it prepared, so a
// class requested again after the database was emptied reuses its image as it stands.
//
// Results: 0 success; 5 a machine of a derived level without a base class to copy code from (the
// class is still returned and used, its lower code levels empty); 13 the class is refused (missing,
// malformed, or its base class is refused). Callers test the class pointer, not the result.

#include "source/ai_script/bsstruct.h"

constexpr int BS_FILE_OK = 0;
constexpr int BS_FILE_NO_BASE_CODE = 5;
constexpr int BS_FILE_REFUSED = 13;

// Longest chain of base classes the reader follows (each step reads one more pair).
constexpr int BS_MAX_CLASS_DEPTH = 64;

// Head of the class database: newest first, linked through `m_pNext`.
extern BSClass_struct* g_pcClassList;

// The class of that name, read on its first request: BSFileLoadClass(name, true, out).
int BSFileGetClass(const char* name, BSClass_struct** out);
// Found in the database and loaded: 0. Found with its loaded flag clear: read again. Not found: read
// and, when the reader gives a class, entered at the head of the database. `out` gets the class or
// null; the result is the reader's.
int BSFileLoadClass(const char* name, bool flag, BSClass_struct** out);
// Reads (or reuses the prepared images of) the class and its base classes; see the results above.
// Does not enter the class itself in the database.
int BSFileReadClass(const char* name, bool flag1, bool flag2, BSClass_struct** out);

// Why the latest class read was refused: the first file refused while it ran (the class's own or
// a base class's), and whether that file is missing from the level or there but damaged (a class
// whose base class is missing counts as damaged, naming its own `.cbs`). Null when the latest
// read was not refused (a class found in the database is not read).
enum BSFileRefusalKind { BS_REFUSED_MISSING, BS_REFUSED_DAMAGED };
struct BSFileRefusal {
    char file[BS_NAME_SIZE + 8];
    BSFileRefusalKind kind;
};
const BSFileRefusal* BSFileLastRefusal();
// Told of every class request the reader refuses (the outermost one; a base class read on the way
// is part of its derived class's request), on the thread that asked. Whoever runs a level installs
// one for the level's life, so that a class the level cannot have never goes missing quietly; the
// reader itself only reports (unit tests and tools read classes with none). Null: none.
typedef void (*BSFileRefusalHandler)(const BSFileRefusal& refusal);
void BSFileSetRefusalHandler(BSFileRefusalHandler handler);
// Does nothing: classes stay until the scripting system shuts down.
void BSFileDeleteClass(BSClass_struct* cls);

// The database: lookup ignoring letter case (null when absent); insertion at the head (a class
// already listed stays where it is).
BSClass_struct* GetClassFromDatabase(const char* name);
void AddClassToDatabase(BSClass_struct* cls);

// True when some state of some machine of the class (own or inherited) has an event handler entry
// for the id, whatever its flags.
bool BSFindAnyEventHandler(unsigned eventId, const BSClass_struct* cls);

int BSFileGetMemoryRequirements(); // 0: the images live in the level archive
void BSInitFile();                 // nothing: the database survives a restart within the level
void BSEndFile();                  // empties the database; the images stay prepared

// Words in the code block of `level` of machine `machine` (0 for an empty block or outside the class).
// The reader knows every block's size, the machine uses it to keep jumps and calls inside the code.
u32 BSFileGetCodeBlockWords(const BSClass_struct* cls, unsigned machine, unsigned level);

// --- where the files come from ------------------------------------------------------------------

// Loads a whole file by name: its bytes (none when missing) and their size. The bytes must stay in
// place while classes prepared from them are in use.
typedef void* (*BSFileLoader)(const char* name, int* size, void* context);
// Installs a loader (null: the level archive, `TLT_LoadFileFromLevelBigFile`). Empties the database
// and forgets the prepared images, which belonged to the previous loader.
void BSFileSetLoader(BSFileLoader loader, void* context);
// Empties the database and forgets every prepared image: for when the images themselves are freed
// (a level archive replaced in a test).
void BSFileForgetImages();
