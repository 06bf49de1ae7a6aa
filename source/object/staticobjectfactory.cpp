// The static-object factory: templates from the level's resources, the seven pools, allocation
// with the crate fallback, and the five shared objects.
#include "source/object/objectfactory.h"

#include "source/ai_script/dumpobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/init.h"
#include "source/object/hierobject.h"
#include "source/object/tankobject.h"
#include "source/object/motiondata.h"
#include "source/object/thrownobject.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/system/tlt.h"

#include <algorithm>
#include <cstdint>

// Builds a sorted table of object templates from the level's resources and hands out game objects
// made from them. Init fills the table, sizes the seven pools and creates the shared objects, in
// that order, since an allocation needs both the table and the pools. AllocateStaticObject looks a
// template up by name and part number, lets its kind flags choose the pool and class, and copies
// mesh, motion and aim settings into the object. Reset empties the pools but keeps the table;
// Shutdown drops both.
CGameObjectFactory CStaticObjectFactory::m_StaticObjectFactory;
CGameObjectFactory CStaticObjectFactory::m_ThrownObjectFactory;
CGameObjectFactory CStaticObjectFactory::m_RecycledThrownObjectFactory;
CGameObjectFactory CStaticObjectFactory::m_AttachObjectFactory;
CGameObjectFactory CStaticObjectFactory::m_HierObjectFactory;
CGameObjectFactory CStaticObjectFactory::m_HierAnimObjectFactory;
CGameObjectFactory CStaticObjectFactory::m_TankObjectFactory;
bool CStaticObjectFactory::s_bInitialised = false;

// Points into the table inside this file, so it and the templates found through it hold until the
// next Init or Shutdown.
StaticObjectTemplate* g_pStaticObjectTemplates = nullptr;
int g_numTemplates = 0;
int g_staticObjCount = 0;
// Taken from the pools like other objects, so Reset has to make them anew. One may be null if
// neither its template nor the crate's was found, or if its pool was full.
CStaticObject* g_pStaticObjectGrenade = nullptr;
CStaticObject* g_pStaticObjectStickGrenade = nullptr;
CStaticObject* g_pStaticObjectKnife = nullptr;
CStaticObject* g_pStaticObjectWrench = nullptr;
CStaticObject* g_pStaticObjectBazooka = nullptr;

u32 CStaticObjectFactory::CoopWeaponName(u32 nameCrc) {
    // Weapon pickups a level places under co-op names are the player weapons of the same kind.
    static constexpr const char* kMap[][2] = {
            {"COOP_BAR", "PlayerBAR"},
            {"COOP_Colt45", "PlayerColt45"},
            {"COOP_M1Garand", "PlayerM1Garand"},
            {"COOP_M9A1Bazooka", "PlayerM9A1Bazooka"},
            {"COOP_Shotgun", "PlayerShotgun"},
            {"COOP_Springfield03", "PlayerSpringfield03"},
            {"COOP_StenMKII", "PlayerStenMKII"},
            {"COOP_T11SMG", "PlayerT11SMG"},
            {"COOP_T99", "PlayerT99"},
            {"COOP_Thompson", "PlayerThompson"},
            {"COOP_Welrod", "PlayerWelrod"},
    };
    // Names are compared by checksum, as the caller has no text: the checksum of COOP_BAR comes
    // back as that of PlayerBAR. A name outside the table is returned unchanged.
    for (const auto& entry : kMap)
        if (GetStringCRC(entry[0]) == nameCrc) return GetStringCRC(entry[1]);
    return nameCrc;
}

namespace {

// The table behind g_pStaticObjectTemplates.
std::vector<StaticObjectTemplate>& StaticTemplateTable() {
    // Made on first use, so it exists even if Shutdown runs before a first Init.
    static std::vector<StaticObjectTemplate> table;
    return table;
}

// Fields of a part of a hierarchy definition (resource 35).
constexpr int kHierFirstPartField = 5;
// Mesh list, kind flags and motion file, in that order. Part 2 therefore starts at field 5 + 3 * 2
// = 11 and ends at field 13.
constexpr int kHierFieldsPerPart = 3;

int StaticFieldInt(const LevelFileContentsStruct_* record, int field) {
    return TLT_GetFieldInt(record, field);
}

const char* StaticFieldFile(const LevelFileContentsStruct_* record, int field) {
    const char* name = TLT_GetFieldString(record, field);
    // An empty name counts as no file, so callers have a single null test.
    return name && *name ? name : nullptr;
}

bool StaticHasList(const LevelFileContentsStruct_* record, int field) {
    return TLT_GetFieldNumValues(record, field) > 0;
}

// The members of a hierarchy definition that have all their fields (the rest reported when asked).
int StaticHierParts(const LevelFileContentsStruct_* record, bool report) {
    const int declared = StaticFieldInt(record, 0);
    if (declared <= 0) return 0;
    // A record with 14 fields has room for (14 - 5) / 3 = 3 parts, so a declared 4 is cut to 3.
    // Without the cut the part loop would read fields past the end of the record.
    const int available = (TLT_GetNumFields(record) - kHierFirstPartField) / kHierFieldsPerPart;
    const int parts = std::min(declared, std::max(available, 0));
    if (parts < declared && report)
        DebugMsg("CStaticObjectFactory: hierarchy 0x%x declares %d parts but has fields for %d; the rest are "
                 "left out\n",
                 static_cast<u32>(StaticFieldInt(record, 1)), declared, parts);
    return parts;
}

void StaticApplyMeshFlags(StaticObjectTemplate& t, bool lightingOff, bool fogOff) {
    // Can only switch lighting and fogging off. A template whose mesh was not made is passed over.
    if (CStaticMesh* mesh = t.mesh.ptr()) {
        if (lightingOff) mesh->EnableLighting(false);
        if (fogOff) mesh->EnableFogging(false);
    }
}

// A mesh record of the level archive for a frame; null (with a message) when missing or refused.
void* StaticLoadMeshRecord(const char* name, bool* firstUser) {
    *firstUser = false;
    if (!name || !*name) return nullptr;
    int size = 0;
    bool prepared = false;
    // prepared tells whether the record was already made ready by an earlier load. Its opposite
    // goes out as firstUser and on to the mesh's Init.
    void* file = TLT_LoadFromRepository(name, &size, &prepared);
    if (!file) {
        DebugMsg("CStaticObjectFactory: static mesh %s not found\n", name);
        return nullptr;
    }
    // The check comes before the record is handed on, so a refused one never reaches a mesh. A
    // negative size is passed as 0.
    if (!StaticMeshRecordCheck(file, static_cast<u32>(size > 0 ? size : 0), name)) return nullptr;
    *firstUser = !prepared;
    return file;
}

bool StaticTemplateLess(const StaticObjectTemplate& a, const StaticObjectTemplate& b) {
    // Name first, then part number. The sort in Init and the search in FindTemplate must share
    // this order, or lookups would miss templates that are there.
    return a.nameCrc != b.nameCrc ? a.nameCrc < b.nameCrc : a.objectNumber < b.objectNumber;
}

// Reads the count from the first resource of the given type.
int StaticPoolCount(int type, int field) {
    return StaticFieldInt(TLT_FindNextResourceByType(type, nullptr), field);
}

unsigned StaticAddress(const void* p) {
    // Cuts a pointer to the width of %x for messages; on a 64-bit platform the upper half is lost,
    // so the result must not be turned back into a pointer.
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

void InitMeshData(CAnyStaticMesh& mesh, const LevelFileFields_* list, int ticksPerFrame) {
    const int files = list ? static_cast<int>(list->m_count) : 0;
    // Without files the mesh is left as it was, and ptr() is what later code tests.
    if (files <= 0) return;
    bool firstUser = false;
    // One file makes a plain mesh and several make an animated one with a frame for each file. A
    // frame whose record fails to load is skipped while the others keep their numbers.
    if (files < 2) {
        void* record = StaticLoadMeshRecord(list->GetString(0), &firstUser);
        if (CStaticMesh* plain = mesh.MakePlain(); plain && record) plain->Init(record, firstUser);
        return;
    }
    CStaticAnimMesh* animated = mesh.MakeAnimated();
    if (!animated) return;
    animated->Init(files, ticksPerFrame);
    for (int i = 0; i < files; ++i)
        if (void* record = StaticLoadMeshRecord(list->GetString(i), &firstUser))
            animated->Init(i, record, firstUser);
}

void CStaticObjectFactory::Init() {
    // Releases what an earlier level left behind, so Init can be called again without a separate
    // Shutdown.
    Shutdown();
    std::vector<StaticObjectTemplate>& table = StaticTemplateTable();
    const bool multiplayer = g_bInMultiplayerMode != 0;

    // Count the templates.
    size_t count = 0;
    // These counting loops must use the same conditions as the filling loops below, so that the
    // space reserved matches the templates added.
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_STATIC_MESH, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_STATIC_MESH, r))
        count += StaticHasList(r, 1);
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_PLAYER_WEAPONS, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_PLAYER_WEAPONS, r))
        ++count;
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_ANIM_OBJECT_DEF, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_ANIM_OBJECT_DEF, r))
        count += StaticFieldFile(r, 7) != nullptr;
    // Counts without reporting; the filling loop asks for the report, so a short record is named
    // once.
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_STATIC_OBJECT_DEF2, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_STATIC_OBJECT_DEF2, r))
        count += static_cast<size_t>(StaticHierParts(r, false));
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_STATIC_OBJECT_DEF, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_STATIC_OBJECT_DEF, r))
        count += StaticHasList(r, 0);
    // Reserved in one go so that the templates, with the meshes they hold, are not moved while the
    // table fills.
    table.reserve(count);

    // Props and pickups.
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_STATIC_MESH, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_STATIC_MESH, r)) {
        if (!StaticHasList(r, 1)) continue;
        StaticObjectTemplate& t = table.emplace_back();
        InitMeshData(t.mesh, TLT_GetField(r, 1), StaticFieldInt(r, 0));
        // Must follow InitMeshData, as the flags are set on the mesh it made.
        StaticApplyMeshFlags(t, StaticFieldInt(r, 4) != 0, StaticFieldInt(r, 5) != 0);
        t.nameCrc = StaticFieldInt(r, 2);
        t.kindFlags = static_cast<u32>(StaticFieldInt(r, 3));
        t.motion = InitMotionData(StaticFieldFile(r, 6));
        t.resource = r;
        t.itemCrc = StaticFieldInt(r, 7);
        t.valueA = StaticFieldInt(r, 8);
        t.soundAlias = StaticFieldInt(r, 9);
        // The amount a pickup gives has its own field for multiplayer: 11 there, 10 otherwise.
        // Weapons below do the same with 32 and 31.
        t.amount = StaticFieldInt(r, multiplayer ? 11 : 10);
        t.messageNew = StaticFieldInt(r, 12);
        t.messageMore = StaticFieldInt(r, 13);
        t.messagePickup = StaticFieldInt(r, 14) != 0;
        t.aimable = StaticFieldInt(r, 22);
        t.aimValue = TLT_GetFieldFloat(r, 23);
        t.objectValue = StaticFieldInt(r, 24);
    }
    // Weapons lying on the ground.
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_PLAYER_WEAPONS, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_PLAYER_WEAPONS, r)) {
        StaticObjectTemplate& t = table.emplace_back();
        InitMeshData(t.mesh, TLT_GetField(r, 2), 0);
        t.nameCrc = StaticFieldInt(r, 9);
        // A weapon on the ground gives the item of its own name, unlike a prop, which names its
        // item in a separate field.
        t.itemCrc = t.nameCrc;
        t.resource = r;
        t.valueA = StaticFieldInt(r, 29);
        t.soundAlias = StaticFieldInt(r, 30);
        t.amount = StaticFieldInt(r, multiplayer ? 32 : 31);
        t.messageNew = StaticFieldInt(r, 33);
        t.messageMore = StaticFieldInt(r, 34);
        t.pickupKind = 3;
        t.objectValue = 4;
    }
    // Helmets: a knocked-off helmet is a thrown object keyed by its character's definition.
    LevelFileContentsStruct_* helmetResource =
        TLT_FindNextResourceByTypeAndVal(TLT_RES_STATIC_MESH, 2, GetStringCRC("Helmet"), nullptr);
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_ANIM_OBJECT_DEF, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_ANIM_OBJECT_DEF, r)) {
        if (!StaticFieldFile(r, 7)) continue;
        StaticObjectTemplate& t = table.emplace_back();
        InitMeshData(t.mesh, TLT_GetField(r, 7), 0);
        t.nameCrc = StaticFieldInt(r, 14);
        t.kindFlags = STATIC_OBJECT_KIND_THROWN;
        t.resource = helmetResource;
        t.secondResource = r;
    }
    // Hierarchy parts.
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_STATIC_OBJECT_DEF2, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_STATIC_OBJECT_DEF2, r)) {
        const int parts = StaticHierParts(r, true);
        for (int k = 0; k < parts; ++k) {
            const int first = kHierFirstPartField + kHierFieldsPerPart * k;
            StaticObjectTemplate& t = table.emplace_back();
            // The parts of a hierarchy share one name and are told apart by their number, counted
            // from 0.
            t.nameCrc = StaticFieldInt(r, 1);
            t.objectNumber = k;
            // The hierarchy bit is added whatever the record says, because AllocateStaticObject
            // goes by it to choose the class.
            t.kindFlags = static_cast<u32>(StaticFieldInt(r, first + 1)) | STATIC_OBJECT_KIND_HIERARCHY;
            t.resource = r;
            // An animated part gets no mesh from this table, so GetStaticMesh has none to give for
            // it.
            if (!(t.kindFlags & STATIC_OBJECT_KIND_ANIMATED_PART)) {
                InitMeshData(t.mesh, TLT_GetField(r, first), 0);
                StaticApplyMeshFlags(t, StaticFieldInt(r, 3) != 0, StaticFieldInt(r, 4) != 0);
            }
            t.motion = InitMotionData(StaticFieldFile(r, first + 2));
        }
    }
    // Plain static objects.
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_STATIC_OBJECT_DEF, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_STATIC_OBJECT_DEF, r)) {
        if (!StaticHasList(r, 0)) continue;
        StaticObjectTemplate& t = table.emplace_back();
        InitMeshData(t.mesh, TLT_GetField(r, 0), 0);
        t.nameCrc = StaticFieldInt(r, 1);
        t.resource = r;
    }

    // The pools (counts as they stand), the sorted table, the shared objects.
    m_StaticObjectFactory.Init(sizeof(CStaticObject), StaticPoolCount(TLT_RES_LEVEL_SETTINGS, 51), 0.0f);
    m_ThrownObjectFactory.Init(sizeof(CThrownObject), StaticPoolCount(TLT_RES_LEVEL_SETTINGS, 55), 0.0f);
    m_RecycledThrownObjectFactory.Init(sizeof(CThrownObject), StaticPoolCount(TLT_RES_LEVEL_NAMES, 32), 0.8f);
    m_AttachObjectFactory.Init(sizeof(CAttachableObject), StaticPoolCount(TLT_RES_LEVEL_SETTINGS, 52), 0.0f);
    m_HierObjectFactory.Init(sizeof(CHierObject), StaticPoolCount(TLT_RES_LEVEL_SETTINGS, 53), 0.0f);
    m_HierAnimObjectFactory.Init(sizeof(CHierAnimObject), 1, 0.0f);
    m_TankObjectFactory.Init(sizeof(CTankObject), StaticPoolCount(TLT_RES_LEVEL_SETTINGS, 54), 0.0f);
    // Stable, so of two templates with the same name and number the one added first stays in
    // front, and the search finds that one.
    std::stable_sort(table.begin(), table.end(), StaticTemplateLess);
    // Published after the table is filled and sorted; adding a template later could move the
    // storage and leave this pointer stale.
    g_pStaticObjectTemplates = table.data();
    g_numTemplates = static_cast<int>(table.size());
    s_bInitialised = true;
    // Comes last because it allocates through the table and pools set up above.
    MakeSharedObjects();
}

void CStaticObjectFactory::MakeSharedObjects() {
    // The -1 asks for an object that is not a numbered hierarchy part. If its template is missing,
    // the shared object is a crate.
    g_pStaticObjectGrenade = AllocateStaticObject(static_cast<int>(OBJECT_CRC_GRENADE), -1, nullptr);
    g_pStaticObjectStickGrenade =
        AllocateStaticObject(static_cast<int>(OBJECT_CRC_STICK_GRENADE), -1, nullptr);
    g_pStaticObjectKnife = AllocateStaticObject(static_cast<int>(OBJECT_CRC_KNIFE), -1, nullptr);
    g_pStaticObjectWrench = AllocateStaticObject(static_cast<int>(OBJECT_CRC_WRENCH), -1, nullptr);
    g_pStaticObjectBazooka = AllocateStaticObject(static_cast<int>(OBJECT_CRC_BAZOOKA), -1, nullptr);
}

void CStaticObjectFactory::Reset() {
    // The dropped pickups are objects of these pools, so their records are let go before the pools
    // are emptied.
    ForgetAllDumpObjects();
    for (CGameObjectFactory* pool :
         {&m_StaticObjectFactory, &m_ThrownObjectFactory, &m_RecycledThrownObjectFactory,
          &m_AttachObjectFactory, &m_HierObjectFactory, &m_HierAnimObjectFactory, &m_TankObjectFactory})
        pool->Reset();
    // The old shared pointers refer to objects the pools have just taken back, so they are
    // replaced at once.
    MakeSharedObjects();
}

void CStaticObjectFactory::Shutdown() {
    ForgetAllDumpObjects();
    for (CGameObjectFactory* pool :
         {&m_StaticObjectFactory, &m_ThrownObjectFactory, &m_RecycledThrownObjectFactory,
          &m_AttachObjectFactory, &m_HierObjectFactory, &m_HierAnimObjectFactory, &m_TankObjectFactory})
        pool->Shutdown();
    // Swapping with an empty vector also gives the memory back, which clear() need not do.
    std::vector<StaticObjectTemplate>().swap(StaticTemplateTable());
    g_pStaticObjectTemplates = nullptr;
    g_numTemplates = 0;
    // After the table is gone, because its templates hold pointers to the motion data.
    MotionDataShutdown();
    g_pStaticObjectGrenade = g_pStaticObjectStickGrenade = g_pStaticObjectKnife = nullptr;
    g_pStaticObjectWrench = g_pStaticObjectBazooka = nullptr;
    s_bInitialised = false;
}

const StaticObjectTemplate* CStaticObjectFactory::FindTemplate(int nameCrc, int objectNumber) {
    if (!g_pStaticObjectTemplates) return nullptr;
    StaticObjectTemplate key;
    key.nameCrc = nameCrc;
    key.objectNumber = objectNumber;
    const StaticObjectTemplate* end = g_pStaticObjectTemplates + g_numTemplates;
    // lower_bound answers the first template not below the key, which need not be a match. Asking
    // for part 3 of a hierarchy with parts 0 to 2 lands on the next name or the end, so the result
    // is compared before it is returned.
    const StaticObjectTemplate* it = std::lower_bound(
        static_cast<const StaticObjectTemplate*>(g_pStaticObjectTemplates), end, key, StaticTemplateLess);
    return it != end && it->nameCrc == nameCrc && it->objectNumber == objectNumber ? it : nullptr;
}

CStaticMesh* CStaticObjectFactory::GetStaticMesh(int nameCrc, int objectNumber) {
    // Answers null for an unknown object; the crate stands in only in AllocateStaticObject.
    const StaticObjectTemplate* t = FindTemplate(nameCrc, objectNumber);
    return t ? t->mesh.ptr() : nullptr;
}

MotionData* CStaticObjectFactory::GetMotionData(int nameCrc, int objectNumber) {
    const StaticObjectTemplate* t = FindTemplate(nameCrc, objectNumber);
    return t ? t->motion : nullptr;
}

bool CStaticObjectFactory::DoesHelmetTypeStopBullets(int nameCrc) {
    const StaticObjectTemplate* t = FindTemplate(nameCrc, -1);
    // Only helmet templates carry a second resource, so an object of another kind under this name
    // is reported and answered with false as well.
    if (!t || !t->secondResource) {
        DebugMsg("ERROR: Couldn't find helmet type %d\n", nameCrc);
        return false;
    }
    // Zero in the character's field 20 means that the helmet stops bullets.
    return StaticFieldInt(t->secondResource, 20) == 0;
}

// Returns null if neither the object nor the crate has a template, or if the chosen pool has
// nothing left; callers must test for it.
CStaticObject* CStaticObjectFactory::AllocateStaticObject(int nameCrc, int objectNumber, PickupInfo* pickup) {
    if (IsCoopProgram()) nameCrc = static_cast<int>(CoopWeaponName(static_cast<u32>(nameCrc)));
    // The template, or the crate in its place.
    const StaticObjectTemplate* t = FindTemplate(nameCrc, objectNumber);
    if (!t) {
        if (objectNumber > 0)
            DebugMsg("Error:  objectNum %d of Static Object 0x%x not loaded.  Defaulting to CRATE\n",
                     objectNumber, static_cast<u32>(nameCrc));
        DebugMsg("WARNING: Static Object 0x%x not loaded.  Defaulting to CRATE\n", static_cast<u32>(nameCrc));
        // From here on the crate's template decides class, mesh and pickup values, while nameCrc
        // and objectNumber keep what was asked for and show up in the messages.
        t = FindTemplate(static_cast<int>(OBJECT_CRC_CRATE), -1);
        if (!t) {
            DebugMsg("CStaticObjectFactory: the level has no crate either; static object 0x%x not made\n",
                     static_cast<u32>(nameCrc));
            return nullptr;
        }
    }
    // The class by the kind flags.
    CStaticObject* object = nullptr;
    const char* line = nullptr;
    // The order of the tests matters for a template with several kind bits: hierarchy goes before
    // attachable, and attachable before thrown.
    if (t->kindFlags & STATIC_OBJECT_KIND_HIERARCHY) {
        // Part 0 of a hierarchy becomes a tank when the definition's field 2 is not zero; the
        // other parts are hierarchy objects.
        if (objectNumber == 0 && StaticFieldInt(t->resource, 2) != 0) {
            object = m_TankObjectFactory.AllocateGameObject<CTankObject>();
            line = "Allocated tank object CRC: %x, obj num %d, returned %p <<<a AIObj %x,%p>>>\n";
        } else {
            object = t->kindFlags & STATIC_OBJECT_KIND_ANIMATED_PART
                         ? static_cast<CStaticObject*>(
                               m_HierAnimObjectFactory.AllocateGameObject<CHierAnimObject>())
                         : m_HierObjectFactory.AllocateGameObject<CHierObject>();
            line = "Allocated hier object CRC: %x, obj num %d, returned %p <<<a Hier %x,%p>>>\n";
        }
    } else if (t->kindFlags & STATIC_OBJECT_KIND_ATTACHABLE) {
        object = m_AttachObjectFactory.AllocateGameObject<CAttachableObject>();
        line = "Allocated attachable object CRC: %x, obj num %d, returned %p <<<a Attach %x,%p>>>\n";
    } else if (t->kindFlags & STATIC_OBJECT_KIND_THROWN) {
        // Zero in field 18 of the definition selects the recycled pool. Both pools hold the same
        // class, so the code after this does not depend on the choice.
        CGameObjectFactory& pool =
            StaticFieldInt(t->resource, 18) == 0 ? m_RecycledThrownObjectFactory : m_ThrownObjectFactory;
        CThrownObject* thrown = pool.AllocateGameObject<CThrownObject>();
        if (thrown) thrown->m_pDefinition = t->resource;
        object = thrown;
        line = "Allocating thrown object CRC: %x, obj num %d, returned %x <<<a Thrown %x,%x>>>\n";
    } else {
        object = m_StaticObjectFactory.AllocateGameObject<CStaticObject>();
        if (!object) {
            // Make room by taking away the oldest dropped pickup, once.
            DestroyOldestDumpObject();
            object = m_StaticObjectFactory.AllocateGameObject<CStaticObject>();
        }
        line = "Allocating static object CRC: %x, obj num %d, returned %x <<<a Normal %x,%x>>>\n";
    }
    // Leaves before the pickup record is touched, so after a null result it still holds what the
    // caller put there.
    if (!object) return nullptr;
    if (g_iMsgVerbosityLevel > 0) {
        // The arguments must fit the format chosen above: hierarchy and attachable lines print
        // pointers with %p, the other two print plain numbers with %x.
        if (t->kindFlags & (STATIC_OBJECT_KIND_HIERARCHY | STATIC_OBJECT_KIND_ATTACHABLE))
            DebugMsg(line, static_cast<u32>(nameCrc), objectNumber, static_cast<void*>(object),
                     static_cast<u32>(nameCrc), static_cast<void*>(object));
        else
            DebugMsg(line, static_cast<u32>(nameCrc), objectNumber, StaticAddress(object),
                     static_cast<u32>(nameCrc), StaticAddress(object));
    }
    // What the object takes from the template: mesh, motion, aim.
    CStaticMesh* mesh = t->mesh.ptr();
    const CStaticAnimMesh* animated = t->mesh.anim();
    // Only a mesh of several frames counts frames; a plain mesh has none to play.
    const int meshFrames = animated ? animated->GetNumFrames() : 0;
    const int meshTicks = animated ? animated->GetTicksPerFrame() : 0;
    // The object receives a pointer to the template's frames, not a copy, so Shutdown must not run
    // while objects still play them. Without motion data it gets zeros and no frames.
    if (const MotionData* motion = t->motion)
        object->InitMotionProperties(mesh, meshFrames, meshTicks, motion->frameCount, motion->ticksPerFrame,
                                     motion->relative, motion->frames.data());
    else
        object->InitMotionProperties(mesh, meshFrames, meshTicks, 0, 0, 0, nullptr);
    object->InitAim(t->aimable != 0, t->aimValue);
    // The pickup record, and the object value.
    if (pickup) {
        // Optional: a caller that wants no pickup passes null, as MakeSharedObjects does.
        pickup->amount = t->amount;
        pickup->itemCrc = t->itemCrc;
        pickup->messageNew = t->messageNew;
        pickup->messageMore = t->messageMore;
        pickup->messagePickup = t->messagePickup;
        pickup->valueA = t->valueA;
        pickup->soundAlias = t->soundAlias;
        pickup->kind = t->pickupKind;
    }
    object->m_objectValue = t->objectValue;
    return object;
}

void CStaticObjectFactory::DeallocateStaticObject(CStaticObject* object) {
    if (!object) return;
    // The message comes before the destruction because it still reads the object's type.
    if (g_iMsgVerbosityLevel > 0)
        DebugMsg("Deallocating static object %p <<<d %p, t %d>>>\n", static_cast<void*>(object),
                 static_cast<void*>(object), object->GetObjectType());
    object->IGO_Destroy();
}
