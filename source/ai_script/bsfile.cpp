// The class database, the entry points that read classes on request, the images the reader has
// prepared and the file loader.
#include "source/ai_script/bsfile.h"

#include "lib/system/big.h"
#include "source/ai_script/bsfile_private.h"
#include "source/system/tlt.h"

#include <cstdio>

// Keeps the list of script classes and answers requests for them by name. A listed class marked
// loaded is returned at once; otherwise the reader runs, and the class it gives goes to the head
// of the list. The list nodes lie inside the images the reader prepared, which are remembered in a
// separate store, so emptying the list alone lets a later request reuse them. The refusal state
// kept here spans one outermost request, nested base class reads included.
BSClass_struct* g_pcClassList = nullptr;

namespace {

void* level_archive_loader(const char* name, int* size, void*) {
    return TLT_LoadFileFromLevelBigFile(name, size);
}

BSFileLoader s_loader = level_archive_loader;
void* s_loaderContext = nullptr;

BSFileRefusal s_refusal = {};
bool s_refused = false;
BSFileRefusalHandler s_refusalHandler = nullptr;

// Compares addresses, not names, so it answers whether this very record is already linked.
bool in_database(const BSClass_struct* cls) {
    for (const BSClass_struct* c = g_pcClassList; c; c = c->m_pNext)
        if (c == cls) return true;
    return false;
}

} // namespace

std::vector<BSPreparedClass>& BSFilePrepared() {
    static std::vector<BSPreparedClass> prepared;
    return prepared;
}

std::vector<BSReadingClass>& BSFileReading() {
    static std::vector<BSReadingClass> reading;
    return reading;
}

// The result points into the vector, so it must be used before another class is prepared: a
// push_back may move the entries.
const BSPreparedClass* BSFileFindPrepared(const BSClass_struct* cls) {
    for (const BSPreparedClass& p : BSFilePrepared())
        if (p.cls == cls) return &p;
    return nullptr;
}

void* BSFileLoad(const char* name, int* size) {
    *size = 0;
    return s_loader(name, size, s_loaderContext);
}

void BSFileSetLoader(BSFileLoader loader, void* context) {
    s_loader = loader ? loader : level_archive_loader;
    s_loaderContext = loader ? context : nullptr;
    BSFileForgetImages();
}

// The list and the prepared records go together because both point into the images; a listed class
// without its record would report 0 words for every code block.
void BSFileForgetImages() {
    g_pcClassList = nullptr;
    BSFilePrepared().clear();
}

const BSFileRefusal* BSFileLastRefusal() {
    return s_refused ? &s_refusal : nullptr;
}

void BSFileSetRefusalHandler(BSFileRefusalHandler handler) {
    s_refusalHandler = handler;
}

void BSFileClearRefusal() {
    s_refused = false;
    s_refusal = {};
}

void BSFileNoteRefusal(const char* file, BSFileRefusalKind kind) {
    // The first refusal wins: a base class is refused before the derived class that needs it, and
    // the later note must not hide the cause.
    if (s_refused) return;
    std::snprintf(s_refusal.file, sizeof s_refusal.file, "%s", file ? file : "");
    s_refusal.kind = kind;
    s_refused = true;
}

void BSFileBlameRefusal(const char* file) {
    // Clearing the flag gets the new file past the first-wins test in BSFileNoteRefusal.
    s_refused = false;
    BSFileNoteRefusal(file, BS_REFUSED_DAMAGED);
}

void BSFileReportRefusal() {
    if (s_refused && s_refusalHandler) s_refusalHandler(s_refusal);
}

BSClass_struct* GetClassFromDatabase(const char* name) {
    if (!name) return nullptr;
    for (BSClass_struct* c = g_pcClassList; c; c = c->m_pNext)
        if (BIG_stricmp(c->m_szName, name) == 0) return c;
    return nullptr;
}

void AddClassToDatabase(BSClass_struct* cls) {
    // Listing a class twice would link it to itself.
    if (!cls || in_database(cls)) return;
    cls->m_pNext = g_pcClassList;
    g_pcClassList = cls;
}

int BSFileGetClass(const char* name, BSClass_struct** out) {
    return BSFileLoadClass(name, true, out);
}

int BSFileLoadClass(const char* name, bool flag, BSClass_struct** out) {
    BSClass_struct* cls = GetClassFromDatabase(name);
    if (cls && cls->m_bLoaded) {
        if (out) *out = cls;
        return BS_FILE_OK;
    }
    // Taken before the read, which sets cls to null first and leaves it null on a refusal;
    // AddClassToDatabase ignores that null.
    bool listed = cls != nullptr;
    int result = BSFileReadClass(name, flag, flag, &cls);
    // A class whose stored name differs from the name asked for is read again on every request and
    // comes back as the same prepared record, which the database lists once.
    if (!listed) AddClassToDatabase(cls);
    if (out) *out = cls;
    return result;
}

void BSFileDeleteClass(BSClass_struct*) {}

bool BSFindAnyEventHandler(unsigned eventId, const BSClass_struct* cls) {
    if (!cls) return false;
    const BSCode_struct* machines = cls->m_pCode;
    for (u32 i = 0; i < cls->m_nMachines; i++) {
        const BSCode_struct& m = machines[i];
        for (u32 j = 0; j < m.m_nStates; j++) {
            const BSCode_StateTableEntry_struct* s = m.m_pStates.get()[j];
            // A null entry is a state absent from both this class and its base.
            if (!s) continue;
            const BSCode_EventHandlerEntry_struct* e = s->m_pEventHandlers;
            for (u32 k = 0; k < s->m_nEventHandlers; k++)
                if (e[k].m_uEventID == eventId) return true;
        }
    }
    return false;
}

int BSFileGetMemoryRequirements() {
    return 0;
}

void BSInitFile() {}

void BSEndFile() {
    g_pcClassList = nullptr;
}

u32 BSFileGetCodeBlockWords(const BSClass_struct* cls, unsigned machine, unsigned level) {
    const BSPreparedClass* p = BSFileFindPrepared(cls);
    // A machine of level 2 has three entries, 0 to 2, so asking for level 3 gives 0.
    if (!p || machine >= p->levelWords.size() || level >= p->levelWords[machine].size()) return 0;
    return p->levelWords[machine][level];
}
