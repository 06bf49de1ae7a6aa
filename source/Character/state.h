#pragma once
// Authored states: the unit in which animators describe what a character does. A state is the file
// "<name>.aso" in the level archive: a table of named substates, each the root of an operation
// graph (operation.h), and optionally the state's own animation bank.
//
// Loading. `Load(name)` takes at most 255 characters (a longer name is not found), drops a
// three-letter extension ("x.aso" -> "x"; a name whose fourth-last character is not '.' keeps its
// whole text) and any directory (after the last '\\' or '/'), and looks the base name up in the
// state cache, ignoring letter case. A state not cached is read with the file loader (by default
// `TLT_LoadFileFromLevelBigFile` of base + ".aso", which hands out the file inside the archive
// image: no copy) and restored in place by the serializer; its bank image, when it has one, is
// linked with `PrismLoader::LoadFromMemory` and its first "AnimationBank" symbol is the state's
// bank. The cache then holds the state until `UnloadAll`. Everything in the file is checked first
// (the header, every substate record and name, the bank image inside the file, the operation graph
// as operation.h says, no cycles); a refused file is reported with the file and the offset, nothing
// is cached and `Load` answers an empty pointer. The image must stay in place while the state lives
// (the level archive does).
//
// The file, big-endian, offsets from its start (0 = none):
//   0 reference count, 4 class word, 8 four reserved bytes, 12 loader, 16 bank, 20 name index
//   (all ignored), 24 offset of the bank image (16-aligned, its size rounded up to 16 inside the
//   file), 28 bank image size, 32 reserved, 36 substate count n, 40 n offsets of substate records.
//   Substate record (16 bytes, 4-aligned): 0 reserved, 4 offset of the root operation, 8 offset of
//   the name (0 = unnamed), 12 name length; a name takes length + 1 bytes rounded up to 4.
//
// Playing. `EvalSubstate` builds a substate's task tree, following the jumps a substate yields
// directly (at most 10); a substate past the count gives an empty tree. `FindAuthoredTransition`
// builds the tree of the first substate that is an authored transition between two core poses.
// `Cache(slot)` makes the handle of one of the state's animations: an index into the state's bank,
// or an id in the level bank for a state without one.
//
// Tests and tools may build a state in memory over a bank (no substates). Main thread, except the
// preload at the level's Objects fix-up, which runs on the background job thread while nothing plays.

#include "platform/types.h"
#include "source/Character/animation.h"
#include "source/Character/resource.h"
#include "source/system/prismloader.h"
#include "source/system/serialize.h"

#include <map>
#include <string>
#include <vector>

namespace PrismAnim {
class AnimBank;
}

namespace Norv {
namespace Character {

class Operation;
class Task;

class State : public Resource {
public:
    static constexpr unsigned int kMaxNameLength = 255;
    static constexpr unsigned int kMaxJumps = 10;

    struct Substate {
        Operation* operation = nullptr;
        const char* name = nullptr; // terminated, inside the image; null when unnamed
        u32 nameLength = 0;
    };

    // Where state files come from: the whole file's bytes (null when missing) and their size.
    using FileLoader = void* (*)(const char* name, int* size, void* context);
    // Installs a loader (null: the level archive). Cached states are kept.
    static void SetLoader(FileLoader loader, void* context);

    // The cached or newly loaded state; empty when it cannot be had.
    static Resource::Pointer<State> Load(const char* name);
    // Empties the cache; states still held elsewhere live on until released.
    static void UnloadAll();
    static unsigned int CachedCount();
    // Bytes of a State record with n substates.
    static unsigned int SizeOf(unsigned int n) { return 40u + 4u * n; }

    explicit State(PrismAnim::AnimBank* bank = nullptr) : m_pBank(bank) {}
    ~State() override;

    // 0 for a null or empty name; an unknown name lists the known ones and answers 0.
    unsigned int GetSubstateIndex(const char* name) const;
    Resource::Pointer<Task> EvalSubstate(unsigned int substate, Task* parent);
    Resource::Pointer<Task> FindAuthoredTransition(Task* task, unsigned int from, unsigned int to);

    PrismAnim::AnimBank* GetBank() const { return m_pBank; }
    // A new handle on the slot's animation: an index into the state's bank, or an id in the level
    // bank for a state without one.
    Resource::Pointer<Animation> Cache(unsigned int slot) const { return Animation::Alloc(slot, m_pBank); }

    unsigned int GetSubstateCount() const { return unsigned(m_substates.size()); }
    const Substate* GetSubstate(unsigned int i) const { return i < m_substates.size() ? &m_substates[i] : nullptr; }
    // The file's name ("sample.aso"); empty for a state built in memory.
    const std::string& GetFileName() const { return m_fileName; }
    const Serialize::Graph& GetGraph() const { return m_graph; }

private:
    // Restores the image; false (the graph emptied) when it is refused.
    bool Restore(u8* image, u32 size);
    // Links the bank image and builds the name index; false when the bank cannot be had.
    bool Init();

    u8 m_reserved[4] = {0, 0, 0, 0};
    PrismLoader::Ptr m_loader;
    PrismAnim::AnimBank* m_pBank = nullptr;
    std::map<std::string, unsigned int> m_nameIndex; // byte-wise order
    void* m_pBankImage = nullptr;
    u32 m_bankImageSize = 0;
    u32 m_bankImageOffset = 0;
    std::vector<Substate> m_substates;
    Serialize::Graph m_graph;
    std::string m_fileName;
};

} // namespace Character
} // namespace Norv
