#pragma once
// Built-in functions: the level's bif rows bound to the engine's built-ins, the calling convention
// every built-in follows, and the state the built-ins share for a level.
//
// Binding. Script code calls native code only through BIFNCALL of a row of the level's bif data (the
// file named by the first field of level resource 1, from the level archive; layout in bsstruct.h).
// `BSInitBIFuncs` checks the file, then gives every row `BSBifuncInvalid` and, where the engine knows
// the row's name CRC, the built-in of the first matching entry of `g_BIFCRCArray` (583 entries keyed
// by the CRC-32 of the upper-case name, so script names bind whatever their letter case). The rows
// are used in place: the binding writes each row's function word into the file's image, which the
// level archive holds for the run; the header keeps its stored row offset, so binding the same image
// again gives the same rows. A file whose rows do not lie wholly inside it (or off the word grid), a
// negative count, a file that cannot be had and a level without resource 1 (the front end) bind no
// rows, with one debug line: every BIFNCALL is then the machine's script error. A version or check
// word other than the engine's is reported and binding goes on.
//
// Calling convention. A built-in is `BIFunc_<name>(stackTop, gameObject)`: `stackTop` the address of
// the stack-top register, `gameObject` the scene node of the current object's game object (or null).
// With P and A from the current row, base = top - A and argument k (1 = deepest) is the word base + k;
// the built-in lowers the top by P and, when it has a result, stores it at the new top. The machine
// checks A and P against the stack before the call (bsmachine.h); the readers below check each word
// they read against the argument stack of the call, so a row whose A is too small for its built-in
// reads none rather than words past the stack. A built-in may start nested runs (immediate events);
// the machine saves and restores the row index and the argument stack around them.
//
// Readers. Script words are untrusted: int and float are bits; bool results are exactly 0 or 1; event
// and message ids are the low 16 bits; objects go through `BSObjectFromWord` (0 and -1 are none, any
// other word that names no live object is none with a warning); nodes must be nodes the scene holds;
// strings must end inside a class's string table or a registered script region; counted lists must
// lie wholly inside a registered script region. Nothing is dereferenced before it is proven.
//
// Threads. `BSInitBIFuncs` runs in the level load's scripting phase (background job thread); calls,
// `BSUpdateBIFuncs`, restart and clean-up on the main thread; never both at once.

#include "platform/types.h"
#include "source/ai_script/bsstruct.h"

class BSObject;
class ISceneNode;
struct LevelFileContentsStruct_;

// --- the level's rows ---------------------------------------------------------------------------

extern BuiltInFunctionStruct* g_pBuiltInFunctions; // the first row, null when none is bound
extern int g_pNumBuiltInFunctions;

// --- life with the scripting system -----------------------------------------------------------------

// First start-up of the level: binds the rows; the sound schedule and its counter; the eleven
// schedules; the pop-up message handler with its subtitles; the generic sound memory's limit word
// (and its script region); the hint count; in multiplayer the level's weapon set.
void BSInitBIFuncs();
// Restart within the level: the rows stay bound (the file is asked for again and not used); the
// rest as at start-up, the weapon set untouched.
void BSResetBIFuncs();
// Shutdown: the first three schedules, all sounds stopped, the sound schedule, the sound streams
// purged, the other eight schedules, the pop-up message handler deleted; the rows forgotten.
void BSCleanUpBIFuncs();
// Once a frame: the eleven schedules in table order.
void BSUpdateBIFuncs();

// --- the engine's table -------------------------------------------------------------------------

constexpr int BS_NUM_BIFUNCS = 583;
struct BSBifCRCEntry {
    u32 m_uCRC; // CRC-32 of the built-in's upper-case name
    BSBuiltInFunction m_pFunction;
    const char* m_pName; // the script name
};
extern const BSBifCRCEntry g_BIFCRCArray[BS_NUM_BIFUNCS];
// Rows whose body differs in `shooter_coop`: the same names (and so the same 583 rows and data
// checks in both programs), bound to these bodies when `IsCoopProgram()`.
extern const BSBifCRCEntry g_BIFCoopCRCArray[];
extern const int g_BIFCoopCRCCount;
// The function of the first entry with that CRC (in `shooter_coop` an entry of the co-op rows
// first); `BSBifuncInvalid` when there is none.
BSBuiltInFunction BSBifuncFind(u32 crc);
// The row's function when none is bound: a warning with the row's CRC and where the engine's names
// are listed, then the row's pop. No result is written.
void BSBifuncInvalid(s32** stackTop, void* gameObject);

// CRC-32 of an asset name's base: the text after the later of the last '\' or '/', up to its first '.'
// (case-sensitive; 0 when that is empty). Hashed in place, at any length.
u32 AssetCRC(const char* name);

// What binding the image found (tests and the level log).
struct SBifBindResult {
    int rows = 0;  // rows bound (0 when refused)
    int known = 0; // rows whose CRC the engine knows
    bool refused = false;
};
// Functions a host outside the game (a test's script host) offers for names the engine's table does
// not know; consulted by the binding after the table. Null: none (the game never sets one).
typedef BSBuiltInFunction (*BSBifHostLookup)(u32 crc);
void BSBifSetHostLookup(BSBifHostLookup lookup);

// Checks and binds a bif image of `size` bytes in place (the steps of `BSInitBIFuncs` that concern
// the file). `name` is for messages.
SBifBindResult BSBindBIFuncs(void* image, int size, const char* name);

// --- the calling convention ---------------------------------------------------------------------

// The words a call may read: the machine's stack for BIFNCALL; a test harness sets its own.
struct BSBifArgumentStack {
    const s32* base = nullptr;
    const s32* end = nullptr; // one past the last word
};
extern BSBifArgumentStack g_BifArgumentStack;

// The row being called, or null when `g_iCurrentBIFIndex` names none.
const BuiltInFunctionStruct* BSBifCurrentRow();

// Argument k of the current call (base + k): false, with a warning, when that word lies outside the
// argument stack or there is no row.
bool BSBifArgWord(s32** stackTop, int k, u32* out);
// The word `depth` below the top (0: the top itself), for built-ins that read fixed places.
bool BSBifTopWord(s32** stackTop, int depth, u32* out);

s32 BSBifArgInt(s32** stackTop, int k);                // 0 when unreadable
float BSBifArgFloat(s32** stackTop, int k);            // the word's bits; 0.0 when unreadable
bool BSBifArgBool(s32** stackTop, int k);              // non-zero
unsigned short BSBifArgEvent(s32** stackTop, int k);   // low 16 bits
unsigned short BSBifArgMessage(s32** stackTop, int k); // low 16 bits
u32 BSBifArgData(s32** stackTop, int k);               // the word as it is
// The live object the word names; 0, -1 and unreadable words are none, other words naming no live
// object are none with a warning.
BSObject* BSBifArgObject(s32** stackTop, int k);
// The object rule for a word already read.
BSObject* BSBifObjectFromWord(u32 word);
// A node the scene holds (its node list, players, world or sky box), else null.
ISceneNode* BSBifArgNode(s32** stackTop, int k);
// A NUL-terminated string inside a class's string table image or a registered script region.
const char* BSBifArgString(s32** stackTop, int k);
// A counted list (count n, then n words) wholly inside a registered script region; null otherwise.
const u32* BSBifArgList(s32** stackTop, int k);

// Lowers the top by the row's P.
void BSBifPop(s32** stackTop);
// Pops, then stores `value` at the new top (when that word lies on the argument stack).
void BSBifResult(s32** stackTop, s32 value);
void BSBifResultFloat(s32** stackTop, float value);
void BSBifResultBool(s32** stackTop, bool value); // 0 or 1

// --- shared state of the built-ins ------------------------------------------------------------------

// The built-ins' scratch record for sound events (80 bytes; scripts fill it through a writable
// script region). Its last word is the limit word, 0xAEAEAEAE after every start-up.
constexpr int BS_GENERIC_SOUND_WORDS = 20;
constexpr u32 BS_GENERIC_SOUND_LIMIT = 0xAEAEAEAE;
extern u32 g_pGenericSoundMemory[BS_GENERIC_SOUND_WORDS];
// The level's multiplayer weapon set (resource 13 whose first field is the set's id), null outside
// multiplayer, on mission 1 level 16 and when the level has none.
extern LevelFileContentsStruct_* g_pMultiplayerWeaponSet;
