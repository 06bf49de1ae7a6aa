#pragma once
// The per-record entry of static meshes (private to source/staticmesh): what a record owns at run
// time, shared by every mesh over it, and the map from record to entry (`g_animShapesMap`).
//
// An entry is made when a record passes its check (state CHECKED) and keeps a copy of the record's
// header as it last saw it: an entry whose copy differs from the header at the same address belongs
// to memory that has since been reused, and is forgotten. So is a SPENT entry whose record no longer
// holds the pointer words its preparation wrote: the address was handed out again for a fresh image
// of the same file, whose header is the same. Preparing the record (PREPARED) writes
// the relocated header into the copy. The last mesh over a prepared record releases its loaders,
// shapes and targets (SPENT); a SPENT record is not prepared again. REFUSED records stay refused.

#include "source/gfx/animshape.h"
#include "source/gfx/materialanim.h"
#include "source/staticmesh/staticmesh_record.h"
#include "source/system/prismloader.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Prism {
class Model;
}

struct StaticMeshEntry {
    enum State { CHECKED, PREPARED, REFUSED, SPENT };

    u8* record = nullptr;
    u32 size = 0; // the record's size word, proven against what was loaded
    std::string name;
    u8 header[STATIC_MESH_HEADER_BYTES] = {};
    State state = CHECKED;
    int meshes = 0;
    bool animFrame = false; // a flip-book's frame record: released to the loader with its last mesh
    // The pointer words preparing wrote: {offset of the word, the value written}.
    std::vector<std::pair<u32, u32>> relocated;

    Norv::PrismLoader::Ptr loaders[STATIC_MESH_MODELS];
    Prism::Model* models[STATIC_MESH_MODELS] = {};
    bool keptSymbols[STATIC_MESH_MODELS] = {};
    // The storage of each model's computation index variables, and the value they hold (-1: not
    // written yet).
    std::vector<u8*> computationVariables[STATIC_MESH_MODELS];
    s32 computationIndex[STATIC_MESH_MODELS] = {-1, -1};
    std::vector<AnimShape> shapes;
    std::vector<MaterialAnim> materialAnims;

    StaticMesh* Header() const { return reinterpret_cast<StaticMesh*>(record); }
    bool HeaderMatches() const;
    // Whether the record still holds every pointer word its preparation wrote (false when it wrote
    // none: nothing then tells the prepared record from a fresh image, and preparing again is safe).
    bool StillRelocated() const;
};

// Record address -> entry.
using StaticMeshEntryMap = std::map<const void*, std::shared_ptr<StaticMeshEntry>>;
extern StaticMeshEntryMap g_animShapesMap;

// The layout of a record as its check walks it: offsets from the record's start.
struct StaticMeshLayout {
    u32 animList = 0;           // 0: none
    std::vector<u32> animNames; // each a terminated name inside the list
    u32 modelData[STATIC_MESH_MODELS] = {};
    u32 modelSize[STATIC_MESH_MODELS] = {};
    u32 materialList = 0;             // 0: none
    std::vector<u32> materialRecords; // one per list entry (shared records repeat)
    std::vector<u32> materialKeys;    // the key count of each
    // Pointer words to relocate: {offset of the word, offset it names}.
    std::vector<std::pair<u32, u32>> pointers;
};

// Walks the unprepared record of `size` bytes (its size word already proven): every part inside,
// aligned and apart. False after a message naming `name`.
bool StaticMeshWalk(u8* record, u32 size, const char* name, StaticMeshLayout& layout);

// Links and binds what a prepared record owns (steps 3-8 of preparing); the pointers are
// relocated already.
void StaticMeshPrepare(StaticMeshEntry& entry, const StaticMeshLayout& layout);
// Releases what the entry owns (the last mesh went).
void StaticMeshRelease(StaticMeshEntry& entry);
