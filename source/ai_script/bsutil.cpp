// The scripting system's memory block, instance memory, start-up, restart, shutdown and update.
#include "source/ai_script/bsutil.h"

#include "lib/system/mem.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsfile.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/compartmentlinks.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsschedule.h"
#include "source/ai_script/bstimer.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/memstack.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"

#include <cstring>

u8* g_pScriptMemory = nullptr;
int g_memSize = 0;
int g_memOffset = 0;
int g_iBSMessageRegistrationListSize = BS_DEFAULT_REGISTRATIONS;
int g_iBSMessageRegistrationListSizeOverride = 0;
BSUtilObjectInstanceMemoryAllocator g_pMemAllocators[BS_INSTANCE_POOLS];
MemStack* g_pScriptMemStack = nullptr;
int g_script_system_state = BS_SYSTEM_IDLE;
u32* g_pCptConnectionData = nullptr;
int* g_pCptDistancesFromObjective = nullptr;
int* g_pLoadedCptIDs = nullptr;

namespace bsutil {
namespace {

constexpr int kSettingsRegistrationsField = 69;
constexpr int kShareAlignment = 16;

bool s_started = false; // the modules are running
bool s_failed = false;  // the last start-up had no block

int rounded_share(long long requirement) {
    if (requirement < 0) requirement = 0;
    return static_cast<int>(requirement / 16 * 16 + 16);
}

int pool_bytes(int pool) {
    return BSUtilObjectInstanceMemoryAllocator::ComputeNeededSize(BS_INSTANCE_POOL_BYTES[pool],
                                                                  BS_INSTANCE_POOL_ELEMENTS[pool], 0);
}

void free_script_mem_stack() {
    delete g_pScriptMemStack;
    g_pScriptMemStack = nullptr;
}

// The modules, ended in reverse order of their start.
void end_modules() {
    ShutdownObjectCreators();
    BSCleanUpBIFuncs();
    BSEndTimer();
    BSEndSchedule();
    BSEndMessage();
    BSEndEvent();
    BSEndBSObject();
    BSEndMachine();
    BSEndFile();
}

} // namespace
} // namespace bsutil

using namespace bsutil;

// --- the memory block ------------------------------------------------------------------------------

void* BSUtilGetMemory(int size, int alignment) {
    if (!g_pScriptMemory || size < 0) {
        DebugMsg("ERROR: script memory share of %d bytes refused: no script memory\n", size);
        return nullptr;
    }
    long long start = g_memOffset;
    if (alignment > 0) start = start / alignment * alignment + alignment;
    if (start + size > g_memSize) {
        DebugMsg("ERROR: script memory share of %d bytes at %lld refused: the block holds %d\n", size, start,
                 g_memSize);
        return nullptr;
    }
    g_memOffset = static_cast<int>(start + size);
    return g_pScriptMemory + start;
}

int BSUtilReadRegistrationCount() {
    if (g_iBSMessageRegistrationListSizeOverride > 0)
        return g_iBSMessageRegistrationListSizeOverride < BS_MAX_REGISTRATIONS
                   ? g_iBSMessageRegistrationListSizeOverride
                   : BS_MAX_REGISTRATIONS;
    const LevelFileContentsStruct_* settings = TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr);
    int n = TLT_GetFieldInt(settings, kSettingsRegistrationsField, 0);
    if (n < 1) return BS_DEFAULT_REGISTRATIONS;
    if (n > BS_MAX_REGISTRATIONS) {
        DebugMsg("WARNING: %d message registrations asked for; %d is the most their links reach\n", n,
                 BS_MAX_REGISTRATIONS);
        return BS_MAX_REGISTRATIONS;
    }
    return n;
}

int BSUtilComputeScriptMemorySize() {
    const long long requirements[] = {
        BSEventGetMemoryRequirements(),   BSFileGetMemoryRequirements(),
        BSMachineGetMemoryRequirements(), BSMessageGetMemoryRequirements(),
        BSObjectGetMemoryRequirements(),  BSScheduleGetMemoryRequirements(),
        BSTimerGetMemoryRequirements(),   CreateObjectGetMemoryRequirements(),
    };
    long long size = 0;
    for (long long r : requirements)
        size += rounded_share(r);
    for (int pool = 0; pool < BS_INSTANCE_POOLS; pool++)
        size += rounded_share(pool_bytes(pool));
    return static_cast<int>(size);
}

// --- instance memory ---------------------------------------------------------------------------------

int BSUtilComputeClassMemoryRequirements(const BSClass_struct* cls) {
    if (!cls) return 0;
    int bytes = 0;
    for (u32 i = 0; i < cls->m_nMachines; i++)
        bytes += static_cast<int>(BS_THREAD_RECORD_SIZE + 4 * cls->m_pCode.get()[i].m_nGlobals);
    return bytes;
}

void* BSUtilGetObjectInstanceMemory(const BSClass_struct* cls) {
    if (!cls) return nullptr;
    int size = static_cast<int>(cls->m_uInstanceSize);
    void* memory = nullptr;
    // In start-up the area sized to the scripted triggers serves first; what it cannot hold (the
    // children their entry code makes) comes from the pools.
    if (g_script_system_state == BS_SYSTEM_STARTING && g_pScriptMemStack)
        memory = g_pScriptMemStack->Alloc(size, 4);
    for (int pool = 0; pool < BS_INSTANCE_POOLS && !memory; pool++)
        if (g_pMemAllocators[pool].PayloadBytes() >= size) memory = g_pMemAllocators[pool].GetFreeElement();
    // A new object's globals start at 0, whoever held the memory before.
    if (memory) std::memset(memory, 0, static_cast<size_t>(size));
    return memory;
}

void BSUtilFreeObjectInstanceMemory(void* memory) {
    for (BSUtilObjectInstanceMemoryAllocator& pool : g_pMemAllocators)
        if (pool.DoWeOwnThisMemory(memory)) {
            pool.FreeElement(memory);
            return;
        }
}

void BSUtilInitStartupAllocator(int bytes) {
    free_script_mem_stack();
    g_pScriptMemStack = new MemStack(bytes > 0 ? bytes : 0);
}

// --- states -------------------------------------------------------------------------------------------

void BSUtilSetScriptingSystemState(int state) {
    g_script_system_state = state;
}

int BSUtilGetScriptingSystemState() {
    return g_script_system_state;
}

bool BSUtilScriptingSystemFailed() {
    return s_failed;
}

// --- start-up -----------------------------------------------------------------------------------------

void BSUtilPreLoadScriptCallback(LevelFileContentsStruct_* record) {
    const char* file = TLT_GetFieldString(record, 0);
    size_t length = file ? std::strlen(file) : 0;
    if (length <= 4 || length >= BS_NAME_SIZE) {
        // A class the level lists but no file can hold: the level would run without it.
        TLT_FailLoad("ERROR: script preload \"%s\" refused: a class file name has 5 to 63 characters\n",
                     file ? file : "");
        return;
    }
    char name[BS_NAME_SIZE];
    std::memcpy(name, file, length - 4);
    name[length - 4] = '\0';
    BSClass_struct* cls = nullptr;
    BSFileGetClass(name, &cls);
    if (cls) return;
    DebugMsg("ERROR: script preload: class %s could not be read\n", name);
    // The level lists the class as its own: it cannot run without it. The load ends naming the file
    // refused, unless the refusal has ended it already (the level's refusal handler).
    if (TLT_Async_Failed()) return;
    const BSFileRefusal* refusal = BSFileLastRefusal();
    if (refusal && refusal->kind == BS_REFUSED_MISSING)
        TLT_FailLoad("ERROR: required level file %s (script class %s) is missing\n", refusal->file, name);
    else
        TLT_FailLoad("ERROR: level file %s refused (script class %s)\n", refusal ? refusal->file : file, name);
}

void LoadPropertyAndPBSPData(bool restart) {
    LoadPropBSPTree(TLT_GetFieldString(TLT_FindNextResourceByType(TLT_RES_PROP_TREE, nullptr), 0), restart);
    // The property data starts the level's triggers; without it the level has none.
    if (!LoadPropertyBPD(TLT_GetFieldString(TLT_FindNextResourceByType(TLT_RES_PROPERTY_DATA, nullptr), 0),
                         restart))
        ClearAllTriggers();
}

void BSUtilInitScriptingSystem(bool restart) {
    // 1. A restart ends every script object and the start-up area first.
    if (restart && s_started) {
        BSFreeAllBSObject();
        free_script_mem_stack();
    }
    // A start-up over a running system (a new level without the shutdown) ends it first.
    if (!restart && s_started) BSUtilShutdownScriptingSystem();
    s_started = false;

    // 2. The registration count, 3. the block.
    g_iBSMessageRegistrationListSize = BSUtilReadRegistrationCount();
    int size = BSUtilComputeScriptMemorySize();
    g_memOffset = 0;
    if (g_pScriptMemory && (!restart || size > g_memSize)) {
        Pvx_free(g_pScriptMemory);
        g_pScriptMemory = nullptr;
    }
    if (!g_pScriptMemory) {
        g_pScriptMemory = static_cast<u8*>(Pvx_allocalign("script memory", size, 16, 0));
        g_memSize = g_pScriptMemory ? size : 0;
    }
    if (!g_pScriptMemory) {
        // The level cannot run without it: the load ends with this line as its reason.
        TLT_FailLoad("Requested %d, largest block == %d (%d)\n", size, MEM_largestunused(0),
                     MEM_totalunused(0));
        s_failed = true;
        return;
    }
    s_failed = false;

    // 4. The instance pools.
    for (int pool = 0; pool < BS_INSTANCE_POOLS; pool++) {
        int bytes = pool_bytes(pool);
        void* share = BSUtilGetMemory(bytes, kShareAlignment);
        if (!share) DebugMsg("Requested %d, largest block == %d\n", bytes, MEM_largestunused(0));
        g_pMemAllocators[pool].Init(share, BS_INSTANCE_POOL_BYTES[pool],
                                    share ? BS_INSTANCE_POOL_ELEMENTS[pool] : 0, 0);
    }

    // 5. The class database survives a restart.
    BSClass_struct* classes = g_pcClassList;

    // 6. The modules.
    DebugMsg("INIT:  BSFile\n");
    BSInitFile();
    DebugMsg("INIT:  BSMachine\n");
    BSInitMachine();
    DebugMsg("INIT:  BSEvent\n");
    BSInitEvent();
    DebugMsg("INIT:  BSMessage\n");
    BSInitMessage();
    DebugMsg("INIT:  BSBIFunc\n");
    if (restart)
        BSResetBIFuncs();
    else
        BSInitBIFuncs();
    DebugMsg("INIT:  BSObject\n");
    BSInitBSObject();
    DebugMsg("INIT:  BSTimer\n");
    BSInitTimer();
    DebugMsg("INIT:  BSSchedule\n");
    BSInitSchedule();
    DebugMsg("INIT:  BSObjCreate\n");
    InitObjectCreators();
    s_started = true;

    // 7. The classes: read from the preload list, or put back.
    if (restart) {
        g_pcClassList = classes;
    } else {
        // A new level's archive: images prepared from an earlier one are gone, and a new file can
        // land at the same address with the same size.
        BSFileForgetImages();
        TLT_InitResourceType(BSUtilPreLoadScriptCallback, TLT_RES_SCRIPT_CLASS);
    }

    // 8. Prop tree, property data and the level's triggers.
    LoadPropertyAndPBSPData(restart);

    // 9. A co-op level's compartment connections.
    BSUtilLoadCompartmentConnections(TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr));
}

void BSUtilUseCompartmentConnections(const u32* masks) {
    BSUtilReleaseCompartmentTables();
    if (!masks) return;
    g_pCptConnectionData = new u32[COOP_MAX_COMPARTMENTS];
    std::memcpy(g_pCptConnectionData, masks, sizeof(u32) * COOP_MAX_COMPARTMENTS);
    g_pCptDistancesFromObjective = new int[COOP_MAX_COMPARTMENTS];
    for (int i = 0; i < COOP_MAX_COMPARTMENTS; i++)
        g_pCptDistancesFromObjective[i] = COOP_UNREACHED_HOPS;
    g_pLoadedCptIDs = new int[4];
    for (int i = 0; i < 4; i++)
        g_pLoadedCptIDs[i] = -1;
}

void BSUtilLoadCompartmentConnections(const LevelFileContentsStruct_* settings) {
    if (g_pCptConnectionData) return;
    const char* name = TLT_GetFieldString(settings, LS_COMPARTMENT_CONNECTIONS);
    if (!name || !name[0]) return;
    int size = 0;
    void* file = TLT_LoadFileFromLevelBigFile(name, &size);
    if (!file) return;
    u32 masks[COOP_MAX_COMPARTMENTS];
    const char* why = nullptr;
    const bool read = ReadCompartmentConnections(file, size > 0 ? static_cast<size_t>(size) : 0, masks, &why);
    TLT_CloseFile(file);
    if (!read) {
        DebugMsg("co-op: compartment connections %s refused: %s; the level runs without them\n", name, why);
        return;
    }
    BSUtilUseCompartmentConnections(masks);
    DebugMsg("co-op: compartment connections from %s\n", name);
}

void BSUtilReleaseCompartmentTables() {
    delete[] g_pCptConnectionData;
    delete[] g_pCptDistancesFromObjective;
    delete[] g_pLoadedCptIDs;
    g_pCptConnectionData = nullptr;
    g_pCptDistancesFromObjective = nullptr;
    g_pLoadedCptIDs = nullptr;
}

void BSUtilShutdownScriptingSystem() {
    if (s_started) {
        BSFreeAllBSObject();
        end_modules();
    }
    s_started = false;
    // The level's archive goes next: nothing may match its class images any more.
    BSFileForgetImages();
    FreePropertyMemory();
    if (g_pScriptMemory) Pvx_free(g_pScriptMemory);
    g_pScriptMemory = nullptr;
    g_memSize = 0;
    g_memOffset = 0;
    for (BSUtilObjectInstanceMemoryAllocator& pool : g_pMemAllocators)
        pool = BSUtilObjectInstanceMemoryAllocator{};
    free_script_mem_stack();
    BSUtilReleaseCompartmentTables();
    g_script_system_state = BS_SYSTEM_IDLE;
}

void BSUtilUpdate(float ticks) {
    if (!s_started) return;
    if (ticks > BS_MAX_UPDATE_TICKS) ticks = BS_MAX_UPDATE_TICKS;
    BSEventProcessEvents(BS_EVENT_BUDGET);
    BSProcessMessages(BS_MESSAGE_BUDGET);
    BSUpdateBIFuncs();
    BSUpdateTimer(ticks);
    UpdateProximityTriggerStatus();
    UpdateObjectCreation();
}
