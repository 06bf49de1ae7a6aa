// The built-ins' binding, their start-up, restart, clean-up and update, the invalid built-in, asset
// keys and the calling convention's readers.
#include "source/ai_script/bsbifunc.h"

#include "platform/bytes.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsfile_private.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsschedule.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/init.h"
#include "source/object/skybox.h"
#include "source/scene/scene.h"
#include "source/sound/sound.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/program.h"
#include "source/system/tlt.h"
#include "source/UserInterface/popupmessages.h"
#include "lib/audio/snd.h"

#include <bit>
#include <cstring>

// Binds the rows of a level's bif data to native functions and gives those functions checked
// access to their arguments. Start-up finds the data file, `BSBindBIFuncs` validates it and writes
// a function into each row, and a call is then identified by `g_iCurrentBIFIndex`, which
// `BSBifCurrentRow` turns into a row. The readers take the argument offset from that row and test
// addresses against `g_BifArgumentStack`, so both must be set before a built-in runs. A built-in
// reads its arguments first and pops afterwards, because arguments are measured from the unlowered
// top. The schedules, pop-up handler and sound memory the built-ins share are set up and torn down
// here too.
BuiltInFunctionStruct* g_pBuiltInFunctions = nullptr;
int g_pNumBuiltInFunctions = 0;
BSBifArgumentStack g_BifArgumentStack;
u32 g_pGenericSoundMemory[BS_GENERIC_SOUND_WORDS];
LevelFileContentsStruct_* g_pMultiplayerWeaponSet = nullptr;

namespace bsbifunc {
namespace {

constexpr int kFirstWeaponSet = 1;
constexpr int kLastWeaponSet = 15;
constexpr int kFrontEndMission = 1;
constexpr int kFrontEndLevel = 16;

// Consulted during binding and at no other time, so setting it later leaves rows that are already
// bound as they are.
BSBifHostLookup s_hostLookup = nullptr;

// With both cleared, `BSBifCurrentRow` gives null, so argument reads fail and pops leave the stack
// top alone.
void forget_rows() {
    g_pBuiltInFunctions = nullptr;
    g_pNumBuiltInFunctions = 0;
}

// Finds the level's bif file (resource 1) and binds it; none bound when anything is missing.
void bind_level_rows() {
    // Dropped before any check, so each early return below leaves no rows bound. `BSBindBIFuncs`
    // does not clear the globals itself when it refuses a file.
    forget_rows();
    LevelFileContentsStruct_* record = TLT_FindNextResourceByType(TLT_RES_BIFUNC_TABLE, nullptr);
    const char* name = record ? TLT_GetFieldString(record, 0) : nullptr;
    if (!name || !name[0]) {
        DebugMsg("BSInitBIFuncs: the level names no bif data: no built-in rows bound\n");
        return;
    }
    int size = 0;
    void* image = BSFileLoad(name, &size);
    if (!image) {
        DebugMsg("BSInitBIFuncs: bif data %s not found: no built-in rows bound\n", name);
        return;
    }
    BSBindBIFuncs(image, size, name);
}

// The handler of the level's pop-up messages, from the prompt files, with the level's subtitles.
void make_popup_handler() {
    // A restart comes through here with a handler still alive; at the first start-up the pointer
    // may be null, which delete accepts.
    delete g_pPopUpMessageHandler;
    g_pPopUpMessageHandler =
        new PopUpMessageHandler(TLT_GetSystemFileName(1), TLT_GetSystemFileName(0), TLT_GetSystemFileName(2));
    g_pPopUpMessageHandler->LoadSubtitles(TLT_GetSystemFileName(4), TLT_GetSystemFileName(3),
                                          TLT_GetSystemFileName(5));
}

void init_generic_sound_memory() {
    // The same array is registered again at each restart, so the earlier registration is taken out
    // first.
    BSUnregisterScriptRegion(g_pGenericSoundMemory);
    // The limit goes into word 19, the last of the 20. The other words keep what they held, also
    // across a restart.
    g_pGenericSoundMemory[BS_GENERIC_SOUND_WORDS - 1] = BS_GENERIC_SOUND_LIMIT;
    BSRegisterScriptRegion(g_pGenericSoundMemory, sizeof g_pGenericSoundMemory, true, "generic sound memory");
}

// What the first start-up and a restart share (steps 8 and 9).
void init_shared_state(bool restart) {
    g_SoundMan.m_schedule.Init();
    g_SoundMan.m_scriptCounter = 0;
    BSScheduleSetup table[BS_NUM_SCHEDULES];
    BSScheduleTable(table);
    for (const BSScheduleSetup& s : table) {
        // Both branches pass the same setup values; a restart differs only in calling `Reset` on
        // schedules that `Init` has already set up.
        if (restart)
            s.schedule->Reset(s.test, s.checksPerPass, s.period);
        else
            s.schedule->Init(s.test, s.checksPerPass, s.period);
    }
    make_popup_handler();
    init_generic_sound_memory();
    g_numHints = 0;
}

void choose_weapon_set() {
    // Cleared first, so single player and the front-end level end with no set, whatever an earlier
    // level chose.
    g_pMultiplayerWeaponSet = nullptr;
    if (!g_bInMultiplayerMode) return;
    if (g_GameSettings.GetCurrentMission() == kFrontEndMission &&
        g_GameSettings.GetCurrentLevel() == kFrontEndLevel)
        return;
    int id = g_levelWeaponSetID;
    // Ids 1 to 15 pass; 0 or 16, for example, is reported and replaced by 1.
    if (id < kFirstWeaponSet || id > kLastWeaponSet) {
        DebugMsg("Invalid weapon set ID (%d)! Defaulting to 1... \n\n\n", id);
        id = kFirstWeaponSet;
    }
    // Still null when the level has no resource with that id, so users of the pointer must test
    // it.
    g_pMultiplayerWeaponSet =
        TLT_FindNextResourceByTypeAndVal(TLT_RES_WEAPON_SET, 0, static_cast<u32>(id), nullptr);
}

// The argument stack word at `p`, when it lies on the stack.
bool stack_word(const s32* p, u32* out) {
    const BSBifArgumentStack& s = g_BifArgumentStack;
    // `end` is one past the last word and is itself refused. On failure `out` is left untouched,
    // which is why the callers zero it beforehand.
    if (!s.base || p < s.base || p >= s.end) return false;
    *out = static_cast<u32>(*p);
    return true;
}

// Bytes readable from `address`: in a class's `.sin` image (string tables live there) or a region.
u32 readable_span(u32 address) {
    for (const BSPreparedClass& c : BSFilePrepared()) {
        uintptr_t base = reinterpret_cast<uintptr_t>(c.sin);
        // The distance is compared instead of computing base + size, so the test cannot wrap. With
        // base 0x1000, size 0x200 and address 0x11F0, the span is 0x10 bytes.
        if (address >= base && address - base < c.sinSize) return static_cast<u32>(base + c.sinSize - address);
    }
    return BSScriptRegionSpan(address, false);
}

// The node list holds the players and the world too; the sky box stands apart.
bool scene_holds(const ISceneNode* node) {
    if (!node) return false;
    // Compares addresses only: `node` comes from a script word and may point anywhere, so it must
    // not be dereferenced here. The cost grows with the number of nodes in the scene.
    for (ISceneNode* n = g_scene.GetNodesBegin(); n != g_scene.GetNodesEnd(); n = n->GetNextNode())
        if (n == node) return true;
    const CSkyBox* skyBox = g_scene.GetSkyBox();
    return skyBox && static_cast<const ISceneNode*>(skyBox) == node;
}

} // namespace
} // namespace bsbifunc

// --- binding -------------------------------------------------------------------------------------

SBifBindResult BSBindBIFuncs(void* image, int size, const char* name) {
    SBifBindResult result;
    if (!name) name = "(unnamed)";
    // Every refusal goes through here: it logs the reason and offset, marks the result refused,
    // fails the level load and returns with zero rows.
    auto refuse = [&](const char* why, long long offset) {
        DebugMsg("BSInitBIFuncs: bif data %s refused at offset %lld: %s: no built-in rows bound\n", name, offset,
                 why);
        result.refused = true;
        TLT_FailLoad("ERROR: level file %s refused\n", name);
        return result;
    };
    // Comes before any field is read. The comparison is signed, so a negative size is refused as
    // well.
    if (!image || size < static_cast<int>(BS_BIF_HEADER_SIZE))
        return refuse("shorter than its 20-byte header", 0);
    // The rows are used in place as structs, so the image address and the row offset must both be
    // multiples of 4 for the words to be aligned.
    if (reinterpret_cast<uintptr_t>(image) % 4) return refuse("the image is not on the word grid", 0);
    const ByteView file(image, static_cast<size_t>(size));
    const s32 version = file.le_s32(4);
    const s32 checkWord = file.le_s32(8);
    const s32 count = file.le_s32(12);
    const u32 offset = file.le_u32(16);
    // The header and rows are little-endian like the host: in place they need no conversion.
    if (version != BS_BIF_VERSION) {
        DebugMsg("Version error on bif data file\n");
        DebugMsg("  engine version = %d.  file version = %d\n", BS_BIF_VERSION, version);
        DebugMsg("  The script compiler and/or the engine needs to be updated\n");
    }
    if (checkWord != BS_BIF_CHECK_WORD) {
        DebugMsg("Checksum error on bif data file\n");
        DebugMsg("  engine checksum = %d.  file checksum = %d\n", BS_BIF_CHECK_WORD, checkWord);
        DebugMsg("  Scripts need to be rebuilt or the engine needs to be built with a new bsstruct\n");
    }
    // Must precede the range check below, where the cast to size_t would turn -1 into a huge
    // count.
    if (count < 0) return refuse("negative row count", 12);
    if (offset % 4) return refuse("the rows are not on the word grid", 16);
    if (!file.has(offset, static_cast<size_t>(count) * BS_BIF_ROW_SIZE))
        return refuse("the rows run past the end of the file", 16);

    auto* rows = reinterpret_cast<BuiltInFunctionStruct*>(static_cast<u8*>(image) + offset);
    for (s32 i = 0; i < count; i++)
        rows[i].SetFunction(BSBifuncInvalid);
    for (s32 i = 0; i < count; i++) {
        BSBuiltInFunction f = BSBifuncFind(rows[i].m_uCRC);
        // The engine's own entry wins over the host's. A host that returns null leaves the row on
        // `BSBifuncInvalid`.
        if (f == BSBifuncInvalid && bsbifunc::s_hostLookup) {
            if (BSBuiltInFunction host = bsbifunc::s_hostLookup(rows[i].m_uCRC)) f = host;
        }
        rows[i].SetFunction(f);
        // Functions supplied by the host lookup are counted too.
        if (f != BSBifuncInvalid) result.known++;
    }
    // A file with zero rows is accepted, but the pointer stays null so that it never refers to an
    // empty table.
    g_pBuiltInFunctions = count ? rows : nullptr;
    g_pNumBuiltInFunctions = count;
    result.rows = count;
    DebugMsg("BSInitBIFuncs: %s: %d built-in rows bound, %d known to the engine\n", name, count, result.known);
    return result;
}

void BSBifSetHostLookup(BSBifHostLookup lookup) {
    bsbifunc::s_hostLookup = lookup;
}

BSBuiltInFunction BSBifuncFind(u32 crc) {
    // A CRC missing from the co-op rows falls through to the common table, so the co-op array
    // needs to hold only the built-ins that differ.
    if (IsCoopProgram())
        for (int i = 0; i < g_BIFCoopCRCCount; i++)
            if (g_BIFCoopCRCArray[i].m_uCRC == crc) return g_BIFCoopCRCArray[i].m_pFunction;
    for (const BSBifCRCEntry& e : g_BIFCRCArray)
        if (e.m_uCRC == crc) return e.m_pFunction;
    return BSBifuncInvalid;
}

// The pop keeps the stack balanced so the script can go on. Without a current row the warning
// shows CRC 0 and nothing is popped.
void BSBifuncInvalid(s32** stackTop, void*) {
    const BuiltInFunctionStruct* row = BSBifCurrentRow();
    DebugMsg("WARNING: Your engine has no implementation for BIF CRC 0x%x\n...ignoring\n", row ? row->m_uCRC : 0u);
    DebugMsg("  The engine's built-ins are listed in source/ai_script/bsbifunc_table.cpp\n");
    BSBifPop(stackTop);
}

// --- life with the scripting system -----------------------------------------------------------------

void BSInitBIFuncs() {
    bsbifunc::bind_level_rows();
    bsbifunc::init_shared_state(false);
    bsbifunc::choose_weapon_set();
}

void BSResetBIFuncs() {
    // The rows stay bound; the file is asked for again as the level start does, and not used.
    LevelFileContentsStruct_* record = TLT_FindNextResourceByType(TLT_RES_BIFUNC_TABLE, nullptr);
    const char* name = record ? TLT_GetFieldString(record, 0) : nullptr;
    if (name && name[0]) {
        int size = 0;
        (void)BSFileLoad(name, &size);
    }
    bsbifunc::init_shared_state(true);
}

void BSCleanUpBIFuncs() {
    // The table is rebuilt from `BSScheduleTable` on each use, so start-up, update and clean-up
    // share one order. The split at index 3 below depends on that order.
    BSScheduleSetup table[BS_NUM_SCHEDULES];
    BSScheduleTable(table);
    constexpr int kFirstGroup = 3; // shut down before the sounds stop
    for (int i = 0; i < kFirstGroup; i++)
        table[i].schedule->Shutdown();
    SNDstopall();
    g_SoundMan.m_schedule.Shutdown();
    g_SoundMan.PurgeStreams();
    for (int i = kFirstGroup; i < BS_NUM_SCHEDULES; i++)
        table[i].schedule->Shutdown();
    delete g_pPopUpMessageHandler;
    // Nulled after the delete, so the delete in `make_popup_handler` at the next start-up does not
    // free it twice.
    g_pPopUpMessageHandler = nullptr;
    // Ends script access to the array, which itself outlives the level; the next start-up
    // registers it again.
    BSUnregisterScriptRegion(g_pGenericSoundMemory);
    bsbifunc::forget_rows(); // they lie in the level archive, which goes with the level
}

void BSUpdateBIFuncs() {
    BSScheduleSetup table[BS_NUM_SCHEDULES];
    BSScheduleTable(table);
    for (const BSScheduleSetup& s : table)
        s.schedule->Update();
}

// --- asset keys ----------------------------------------------------------------------------------

u32 AssetCRC(const char* name) {
    // For "art/props\crate.v2.tga" the base starts after the backslash and stops at the first dot,
    // so "crate" is hashed. A name such as "art/.tga" has an empty base and gives 0, the same as
    // null.
    if (!name) return 0;
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    size_t length = 0;
    while (base[length] && base[length] != '.') length++;
    return length ? GetStringCRC(base, length) : 0;
}

// --- the calling convention ---------------------------------------------------------------------

const BuiltInFunctionStruct* BSBifCurrentRow() {
    // The index is tested against the current row count, so an index left over from before
    // clean-up gives null and not a stale row.
    if (!g_pBuiltInFunctions || g_iCurrentBIFIndex < 0 || g_iCurrentBIFIndex >= g_pNumBuiltInFunctions)
        return nullptr;
    return &g_pBuiltInFunctions[g_iCurrentBIFIndex];
}

// With the top at word 10 and an argument offset of 3, arguments 0, 1 and 2 are words 7, 8 and 9.
// The top must not have been lowered yet, or the same k would reach deeper words. A missing row
// fails silently; a word outside the stack is logged.
bool BSBifArgWord(s32** stackTop, int k, u32* out) {
    *out = 0;
    const BuiltInFunctionStruct* row = BSBifCurrentRow();
    if (!row || !stackTop || !*stackTop) return false;
    const s32* p = *stackTop - row->m_iArgs + k;
    if (bsbifunc::stack_word(p, out)) return true;
    DebugMsg("WARNING: built-in of row %d: argument %d lies outside the stack (argument offset %d)\n",
             g_iCurrentBIFIndex, k, row->m_iArgs);
    return false;
}

// Needs no current row, since the place is counted from the top alone; the row index appears only
// in the warning.
bool BSBifTopWord(s32** stackTop, int depth, u32* out) {
    *out = 0;
    if (!stackTop || !*stackTop) return false;
    if (bsbifunc::stack_word(*stackTop - depth, out)) return true;
    DebugMsg("WARNING: built-in of row %d: the word %d below the top lies outside the stack\n", g_iCurrentBIFIndex,
             depth);
    return false;
}

// The result of the read can be ignored because `BSBifArgWord` zeroes `w` before it does anything
// that can fail.
s32 BSBifArgInt(s32** stackTop, int k) {
    u32 w = 0;
    BSBifArgWord(stackTop, k, &w);
    return static_cast<s32>(w);
}

float BSBifArgFloat(s32** stackTop, int k) {
    u32 w = 0;
    BSBifArgWord(stackTop, k, &w);
    // Reinterprets the bits without converting: the word 0x3F800000 becomes 1.0, not 1065353216.0.
    return std::bit_cast<float>(w);
}

bool BSBifArgBool(s32** stackTop, int k) {
    return BSBifArgInt(stackTop, k) != 0;
}

unsigned short BSBifArgEvent(s32** stackTop, int k) {
    // The cast drops the upper half, so 0x00010005 reads as event 5.
    return static_cast<unsigned short>(BSBifArgInt(stackTop, k));
}

unsigned short BSBifArgMessage(s32** stackTop, int k) {
    return static_cast<unsigned short>(BSBifArgInt(stackTop, k));
}

u32 BSBifArgData(s32** stackTop, int k) {
    u32 w = 0;
    BSBifArgWord(stackTop, k, &w);
    return w;
}

BSObject* BSBifObjectFromWord(u32 word) {
    // The two words for "none" return quietly, so the warning below is kept for words that should
    // have named an object.
    if (word == 0 || word == 0xFFFFFFFFu) return nullptr;
    BSObject* object = BSObjectFromWord(word);
    if (!object)
        DebugMsg("WARNING: built-in of row %d: 0x%08X names no live script object: none\n", g_iCurrentBIFIndex,
                 word);
    return object;
}

BSObject* BSBifArgObject(s32** stackTop, int k) {
    u32 w = 0;
    // An unreadable word was already reported by `BSBifArgWord`, so a second warning is avoided
    // here.
    if (!BSBifArgWord(stackTop, k, &w)) return nullptr;
    return BSBifObjectFromWord(w);
}

ISceneNode* BSBifArgNode(s32** stackTop, int k) {
    u32 w = 0;
    if (!BSBifArgWord(stackTop, k, &w) || w == 0) return nullptr;
    auto* node = reinterpret_cast<ISceneNode*>(static_cast<uintptr_t>(w));
    // The pointer is handed out only after it was found in the scene; a word naming a deleted node
    // ends in the warning and null.
    if (bsbifunc::scene_holds(node)) return node;
    DebugMsg("WARNING: built-in of row %d: 0x%08X is no node of the scene: none\n", g_iCurrentBIFIndex, w);
    return nullptr;
}

const char* BSBifArgString(s32** stackTop, int k) {
    u32 w = 0;
    if (!BSBifArgWord(stackTop, k, &w) || w == 0) return nullptr;
    u32 span = bsbifunc::readable_span(w);
    const char* s = reinterpret_cast<const char*>(static_cast<uintptr_t>(w));
    // The search stops at the end of the readable span, so a string whose terminator lies beyond
    // it is refused. A span of 0 skips the search altogether.
    if (span && std::memchr(s, 0, span)) return s;
    DebugMsg("WARNING: built-in of row %d: 0x%08X is no string scripts may read: none\n", g_iCurrentBIFIndex, w);
    return nullptr;
}

const u32* BSBifArgList(s32** stackTop, int k) {
    u32 w = 0;
    if (!BSBifArgWord(stackTop, k, &w) || w == 0) return nullptr;
    // An address off the word grid gets span 0 and so fails the test below without being read.
    const u32 span = w % 4 ? 0 : BSScriptRegionSpan(w, false);
    const u32* list = reinterpret_cast<const u32*>(static_cast<uintptr_t>(w));
    // The count is read only once 4 bytes are known to be readable. A span of 40 bytes holds 10
    // words, so counts up to 9 pass. The sum is made in 64 bits because 0xFFFFFFFF + 1 would wrap
    // to 0 in 32 bits and pass.
    if (span >= 4 && u64(list[0]) + 1 <= span / 4) return list;
    DebugMsg("WARNING: built-in of row %d: 0x%08X is no list scripts may read: none\n", g_iCurrentBIFIndex, w);
    return nullptr;
}

void BSBifPop(s32** stackTop) {
    const BuiltInFunctionStruct* row = BSBifCurrentRow();
    // Makes no range check of its own. It must run once per call: a second pop would lower the top
    // by the row's count again.
    if (row && stackTop && *stackTop) *stackTop -= row->m_iPop;
}

// With the top at word 10 and a pop count of 3, the value lands in word 7. Arguments have to be
// read before this, since the store may overwrite one. If the new top lies off the stack, the pop
// stands and the value is dropped.
void BSBifResult(s32** stackTop, s32 value) {
    BSBifPop(stackTop);
    if (!stackTop || !*stackTop) return;
    const BSBifArgumentStack& s = g_BifArgumentStack;
    if (s.base && *stackTop >= s.base && *stackTop < s.end) **stackTop = value;
}

void BSBifResultFloat(s32** stackTop, float value) {
    // Stores the float's bit pattern, the counterpart of `BSBifArgFloat`: 1.0 goes onto the stack
    // as 0x3F800000, not as the integer 1.
    BSBifResult(stackTop, std::bit_cast<s32>(value));
}

void BSBifResultBool(s32** stackTop, bool value) {
    BSBifResult(stackTop, value ? 1 : 0);
}
