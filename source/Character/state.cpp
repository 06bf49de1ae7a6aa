// Authored states: the cache, loading and restoring ".aso" images, the name index and the
// evaluation of substates.
#include "source/Character/state.h"

#include "lib/prismanim/animbank.h"
#include "lib/prismanim/animprint.h"
#include "source/Character/jump.h"
#include "source/Character/operation.h"
#include "source/Character/task.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace Norv {
namespace Character {

namespace {

// Base names compared without regard to letter case.
struct StateNameCompare {
    // "Walk" and "walk" are one key, so a state is loaded once however its name is spelled.
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct StateCache {
    // Counted pointers: a loaded state stays in memory until `UnloadAll`, even when no character
    // uses it.
    std::map<std::string, Resource::Pointer<State>, StateNameCompare> states;
    State::FileLoader loader = nullptr;
    void* context = nullptr;
};

StateCache& TheStateCache() {
    static StateCache cache;
    return cache;
}

void* LoadStateFromLevelArchive(const char* name, int* size, void*) {
    return TLT_LoadFileFromLevelBigFile(name, size);
}

// The header is followed directly by a table of 4-byte offsets, one per substate.
constexpr u32 kStateHeaderBytes = 40;
// The fields read from a record are the operation's offset at 4, the name's offset at 8 and the
// name's length at 12.
constexpr u32 kSubstateBytes = 16;

// Restores a name (or any block of `bytes` bytes taking `storage` bytes) at `stored`: a block seen
// for the first time is declared to the stream, one inside something already restored must still
// lie inside the image. Null when there is none or the image was refused.
const char* RestoreStateName(Serialize::Any& s, u32 stored, u32 length, u32 recordOffset) {
    char* name = nullptr;
    // The name with its terminator, rounded up to 4 bytes: length 3 takes 4 bytes, length 5 takes
    // 8. The sum is done in 64 bits because a length of 0xFFFFFFFF would wrap to a tiny size in
    // 32.
    const u64 storage = (u64{length} + 1 + 3) & ~u64{3};
    if (s.serialize_ptr(name, stored)) {
        if (storage > 0xFFFFFFFFu) {
            s.fail("the name of the substate record at offset 0x%X is too long", recordOffset);
            return nullptr;
        }
        s.start(name, unsigned(storage), 4);
        s.finish(name);
    } else if (name) {
        // A shared name is checked for its exact bytes with alignment 1, since it may begin
        // anywhere inside the other block and has no padding of its own.
        s.check_block(name, u64{length} + 1, 1);
    }
    // Has to come before the terminator is read: after a failed check, `name[length]` may lie
    // outside the image.
    if (!s.ok() || !name) return nullptr;
    if (name[length] != '\0') {
        s.fail("the name of the substate record at offset 0x%X is not terminated", recordOffset);
        return nullptr;
    }
    return name;
}

} // namespace

// --- the cache -----------------------------------------------------------------------------------

void State::SetLoader(FileLoader loader, void* context) {
    StateCache& cache = TheStateCache();
    // A null loader brings back the level archive. States already cached are not loaded again.
    cache.loader = loader;
    cache.context = context;
}

Resource::Pointer<State> State::Load(const char* name) {
    if (!name) return {};
    // Looking one character past the limit is enough to tell a name that is too long, without
    // running through the rest of it.
    const size_t length = strnlen(name, kMaxNameLength + 1);
    if (length > kMaxNameLength) {
        DebugMsg("State: a name of more than %u characters (\"%.32s...\") is not found\n", kMaxNameLength, name);
        return {};
    }
    char copy[kMaxNameLength + 1];
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    // Cuts any extension of three characters: "walk.aso" has length 8 and its dot at index 4,
    // which leaves "walk".
    if (length >= 4 && copy[length - 4] == '.') copy[length - 4] = '\0';
    // Ends up after the last separator of either kind, so "a/walk" and "b\walk" both become "walk"
    // and share one cache entry.
    const char* base = copy;
    for (const char* p = copy; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;

    StateCache& cache = TheStateCache();
    auto found = cache.states.find(base);
    if (found != cache.states.end()) return found->second;

    const std::string fileName = std::string(base) + ".aso";
    int size = 0;
    // A loader that was set replaces the level archive altogether; the archive is not tried when
    // that loader finds nothing.
    void* image = cache.loader ? cache.loader(fileName.c_str(), &size, cache.context)
                               : LoadStateFromLevelArchive(fileName.c_str(), &size, nullptr);
    if (!image || size <= 0) return {};

    State* state = new (std::nothrow) State;
    if (!state) {
        DebugMsg("State %s: no memory\n", fileName.c_str());
        return {};
    }
    // Takes hold of the state before anything can fail, so the early returns below release it.
    Resource::Pointer<State> held(state);
    state->m_fileName = fileName;
    // The names and the bank image the state keeps point into this buffer, so it must stay in
    // memory as long as the state does. `Init` needs what `Restore` sets and runs only when that
    // succeeded.
    if (!state->Restore(static_cast<u8*>(image), u32(size)) || !state->Init()) {
        DebugMsg("State %s was refused; it is not loaded\n", fileName.c_str());
        TLT_FailLoad("ERROR: level file %s refused\n", fileName.c_str());
        return {};
    }
    // Reached only by a state that passed both steps, so a refused file is read afresh at the next
    // request.
    cache.states.emplace(base, held);
    return held;
}

void State::UnloadAll() {
    // Releasing a state may run anything its destructor does: empty the cache first.
    std::map<std::string, Resource::Pointer<State>, StateNameCompare> states;
    // A state held elsewhere lives on after this, and a later `Load` of its name makes a new
    // object.
    states.swap(TheStateCache().states);
    states.clear();
}

unsigned int State::CachedCount() {
    return unsigned(TheStateCache().states.size());
}

State::~State() {
    // The substates hold plain pointers to operations restored into the graph, so they go first.
    // The bank was found in the loader's object, so its pointer is dropped before the loader.
    m_substates.clear();
    m_graph.clear();
    m_pBank = nullptr;
    m_loader.Reset();
}

// --- restoring an image --------------------------------------------------------------------------

bool State::Restore(u8* image, u32 size) {
    Serialize::In in(image, size, m_graph, m_fileName.empty() ? "state" : m_fileName.c_str());
    in.set_acyclic(true);
    const ByteView header(image, size);
    if (size < kStateHeaderBytes) {
        in.fail("the state header at offset 0x0 needs %u bytes, the file has %u", kStateHeaderBytes, size);
        return false;
    }
    const u32 count = header.be_u32(36);
    // Dividing the space left avoids the overflow that 4 * count could have: a file of 52 bytes
    // leaves 12 after the header, room for at most 3 entries.
    if (count > (size - kStateHeaderBytes) / 4) {
        in.fail("%u substates at offset 0x24 do not fit in the file", count);
        return false;
    }
    // The header stays open while the records it refers to are restored and is finished at the end
    // of the method.
    in.start(image, SizeOf(count), 4);
    for (int i = 0; i < 4; ++i)
        m_reserved[i] = image[8 + i];

    // The bank image.
    m_bankImageSize = header.be_u32(28);
    void* bank = nullptr;
    const u32 bankOffset = header.be_u32(24);
    if (in.serialize_ptr(bank, bankOffset)) {
        // Rounded up to 16 bytes, so an image of 100 bytes claims 112, and the padding must fit in
        // the file too.
        const u64 storage = (u64{m_bankImageSize} + 15) & ~u64{15};
        if (m_bankImageSize == 0 || storage > size) {
            in.fail("the bank image at offset 0x%X (0x%X bytes) does not fit in the file", bankOffset,
                    m_bankImageSize);
        } else {
            in.start(bank, unsigned(storage), 16);
            in.finish(bank);
        }
    } else if (bank) {
        // Names and substate records may be shared, but the bank image must be a block of its own.
        in.fail("the bank image at offset 0x%X lies inside another record", bankOffset);
    }
    m_pBankImage = in.ok() ? bank : nullptr;
    m_bankImageOffset = bankOffset;

    // The substates; a record named by two entries is restored once.
    std::map<u32, unsigned> seen;
    m_substates.assign(count, Substate{});
    for (u32 i = 0; i < count && in.ok(); ++i) {
        const u32 offset = header.be_u32(kStateHeaderBytes + 4 * i);
        void* at = nullptr;
        const bool fresh = in.serialize_ptr(at, offset);
        if (!in.ok()) break;
        if (!at) {
            in.fail("substate %u has no record", i);
            break;
        }
        // A record met before is fine only if it was met as a substate. An offset that is known to
        // the stream but not listed in `seen` points into some other kind of record.
        if (!fresh) {
            auto earlier = seen.find(offset);
            if (earlier == seen.end()) {
                in.fail("the record of substate %u at offset 0x%X lies inside another record", i, offset);
                break;
            }
            // Both entries then share the same operation and name pointer.
            m_substates[i] = m_substates[earlier->second];
            continue;
        }
        in.start(at, kSubstateBytes, 4);
        if (!in.ok()) break;
        seen.emplace(offset, i);
        const Serialize::Record record(image, offset, kSubstateBytes);
        Substate& substate = m_substates[i];
        in << Serialize::Link<Operation>(substate.operation, record.be_u32(4));
        substate.nameLength = record.be_u32(12);
        substate.name = RestoreStateName(in, record.be_u32(8), substate.nameLength, offset);
        // Keeps the pair consistent: without a name the length is 0, whatever the file said.
        if (!substate.name) substate.nameLength = 0;
        in.finish(at);
    }
    // Checks the size of each task tree once everything is restored, so that evaluating a substate
    // later cannot build more tasks than the limit.
    for (u32 i = 0; i < count && in.ok(); ++i) {
        const Operation* operation = m_substates[i].operation;
        if (operation && operation->GetTaskBound() > Operation::kMaxTreeTasks)
            in.fail("substate %u (the operation at offset 0x%X) would build %u tasks or more (at most %u)", i,
                    operation->GetRecord().offset(), operation->GetTaskBound(), Operation::kMaxTreeTasks);
    }
    in.finish(image);
    if (in.ok()) return true;
    // Same order as in the destructor: the pointers into the graph go before the graph does.
    m_substates.clear();
    m_pBankImage = nullptr;
    m_graph.clear();
    return false;
}

bool State::Init() {
    m_nameIndex.clear();
    if (m_pBankImage) {
        PrismLoader::Ptr loader = PrismLoader::LoadFromMemory(m_pBankImage, m_bankImageSize, nullptr);
        if (!loader || !loader->mpLoader || !loader->mpLoader->GetHandle()) {
            DebugMsg("State %s: its bank image at offset 0x%X does not link\n", m_fileName.c_str(), m_bankImageOffset);
            return false;
        }
        int at = 0;
        Prism::DynamicLoader::Symbol symbol;
        // Only the first animation bank symbol is looked at.
        const bool found = loader->mpLoader->GetNextSymbol(Prism::DynamicLoader::AnimBankType, at, symbol);
        loader->mpLoader->Release();
        m_pBank = found ? PrismAnim::AnimBank::Find(symbol.address) : nullptr;
        if (!m_pBank) {
            DebugMsg(found ? "State %s: the animation bank of its bank image at offset 0x%X was refused\n"
                           : "State %s: its bank image at offset 0x%X holds no \"AnimationBank\"\n",
                     m_fileName.c_str(), m_bankImageOffset);
            return false;
        }
        // Kept only once the bank is found; on the failing paths the local pointer lets go of the
        // loader.
        m_loader = loader;
    }
    // When two substates share a name, the later index replaces the earlier one. Substates without
    // a name can be reached by index only.
    for (unsigned i = 0; i < m_substates.size(); ++i)
        if (m_substates[i].name) m_nameIndex[m_substates[i].name] = i;
    return true;
}

// --- substates -----------------------------------------------------------------------------------

unsigned int State::GetSubstateIndex(const char* name) const {
    // No name means substate 0, the same answer as for an unknown name, so callers cannot tell the
    // two apart.
    if (!name || !*name) return 0;
    auto found = m_nameIndex.find(name);
    if (found != m_nameIndex.end()) return found->second;
    // Lists the names that do exist, to help find a misspelled one.
    for (const auto& entry : m_nameIndex)
        PrismAnim::Print("substate: %s\n", entry.first.c_str());
    DebugMsg("Could not find substate: %s.\n", name);
    return 0;
}

Resource::Pointer<Task> State::EvalSubstate(unsigned int substate, Task* parent) {
    if (substate >= m_substates.size()) return {};
    // Holds a reference to this state for the whole evaluation.
    Resource::Pointer<State> self(this);
    Operation* operation = m_substates[substate].operation;
    Resource::Pointer<Task> task = operation ? operation->Eval(self, substate, parent) : Resource::Pointer<Task>();
    // Follows jumps until a task that is not one comes back. If substate 0 jumps to 3 and 3 jumps
    // to 5, the loop runs twice and ends with the task of 5. The limit stops substates that jump
    // to each other in a ring.
    for (unsigned jumps = 0; task && task->AsJump() && jumps < kMaxJumps; ++jumps) {
        const unsigned target = task->AsJump()->GetTarget();
        // A target out of range, or one without an operation, gives a null task, which ends the
        // loop.
        Operation* next = target < m_substates.size() ? m_substates[target].operation : nullptr;
        // The operation gets the index of the target, not of the substate first asked for, while
        // the parent stays the same.
        task = next ? next->Eval(self, target, parent) : Resource::Pointer<Task>();
    }
    return task;
}

Resource::Pointer<Task> State::FindAuthoredTransition(Task* task, unsigned int from, unsigned int to) {
    Resource::Pointer<State> self(this);
    // The first substate in table order whose operation accepts the pair is taken. It is evaluated
    // with `to` as the substate index, not its own index, and with `task` as the parent.
    for (const Substate& substate : m_substates)
        if (substate.operation && substate.operation->IsAuthoredTransition(from, to))
            return substate.operation->Eval(self, to, task);
    return {};
}

} // namespace Character
} // namespace Norv
