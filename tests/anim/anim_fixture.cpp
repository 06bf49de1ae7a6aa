/*
 * Gives the animation tests simple kinds to install in the library, and a started library that is
 * watched while they run. The operations for a kind check a map's bounds, prepare it and construct
 * the object that answers for it; preparation and evaluation leave their trace in `gCounts`.
 * Allocation hooks around the real ones keep a ledger of the library's blocks, and a print sink
 * gathers its messages. Counts, ledger and text are globals that SetUp clears, so they describe
 * the current test alone.
 */
#include "tests/anim/anim_fixture.h"

#include "lib/prism/prism_memory.h"
#include "lib/prismanim/animprint.h"

#include <cstring>
#include <new>

namespace anim_test {

KindCounts gCounts;
HookLedger gLedger;

// The evaluation is recorded before the mask is looked at, so a call counts even if it writes no
// bone.
bool TestChannel::EvalSQT(float t, float* sqt, const BoneMask* mask) {
    gCounts.evaluated.push_back({this, t});
    const u8* map = mpMap->Bytes();
    const u32 n = load_be_u32(map + 8);
    for (u32 i = 0; i < n; ++i)
        if (InMask(mask, map[12 + i])) sqt[SQT_FLOATS * map[12 + i] + 8] = t;
    return true;
}

bool TestChannel::GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) {
    const u8* map = mpMap->Bytes();
    for (u32 i = load_be_u32(map + 8); i-- > 0;)
        AddAnimatedBone(mask, map[12 + i], count, lowest, highest);
    return true;
}

namespace {

// A container: a test channel whose map holds one child address.
class TestContainer : public TestChannel {
public:
    using TestChannel::TestChannel;
    bool GetAnimatedBonesAux(BoneMask*, int&, int&, int&) override { return false; }
    bool EvalSQT(float, float*, const BoneMask*) override { return false; }
};

// The kind is a template argument because the operation is handed nothing but the block.
template <int Kind> FnAnim* ConstructChannel(void* block) {
    return new (block) TestChannel(AnimTypeId::Type(Kind));
}

template <int Kind> FnAnim* ConstructContainer(void* block) {
    return new (block) TestContainer(AnimTypeId::Type(Kind));
}

bool CheckChannel(MapCheck& check) {
    const ByteView map = check.Map();
    const u32 n = map.be_u32(8);
    // The count means nothing if its own read ran out, so `ok` is asked first; the bones are read
    // only once `has` shows that all n fit from 12 on.
    if (!map.ok() || !map.has(12, n)) return check.Refuse("bone list runs past the image");
    for (u32 i = 0; i < n; ++i)
        if (!check.Bone(map.byte(12 + i), "bone")) return false;
    return true;
}

bool PrepareChannel(AnimBank&, const AnimMemoryMap* map) {
    gCounts.prepared.push_back(map);
    return true;
}

bool CheckContainer(MapCheck& check) {
    const ByteView map = check.Map();
    const u32 child = map.be_u32(8);
    if (!map.ok()) return check.Refuse("head runs past the image");
    return child == 0 || check.Child(child, "child");
}

bool PrepareContainer(AnimBank& bank, const AnimMemoryMap* map) {
    // Recorded before the child is prepared, so `prepared` lists a parent ahead of its child.
    gCounts.prepared.push_back(map);
    const u32 child = load_be_u32(map->Bytes() + 8);
    if (child == 0) return true;
    const auto* childMap = ptr32<const AnimMemoryMap>::from_word(child).get();
    (void)bank;
    return MemoryPoolManager::gMemoryManager->InitAnimMemoryMapAux(childMap);
}

template <int... Kinds> struct OpsTable {
    static constexpr KindOps channel[] = {
        {u32(sizeof(TestChannel)), ConstructChannel<Kinds>, CheckChannel, PrepareChannel}...};
    static constexpr KindOps container[] = {
        {u32(sizeof(TestContainer)), ConstructContainer<Kinds>, CheckContainer, PrepareContainer}...};
};
using AllKinds =
    OpsTable<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25>;

std::string gPrinted;

void Capture(const char* text) {
    gPrinted += text;
}

PrismInternal::MallocHook gSavedMalloc;
PrismInternal::FreeHook gSavedFree;

// The animation library labels all its blocks "PrismAnim ..."; the loader's tables (made once per
// program) are not its own.
bool Ours(const char* label) {
    return label && std::strncmp(label, "PrismAnim", 9) == 0;
}

void* LedgerMalloc(unsigned size, const char* label) {
    // A refused label gives null before the real hook is called, which lets a test play an
    // allocation failure.
    if (label && gLedger.refuse == label) return nullptr;
    void* block = gSavedMalloc(size, label);
    if (block && Ours(label)) gLedger.live[block] = size;
    return block;
}

void LedgerFree(void* block, unsigned size) {
    // The free hook gets no label, so presence in the ledger decides whose block it is. A wrong
    // size is reported, and the block is still freed.
    auto it = gLedger.live.find(block);
    if (it == gLedger.live.end()) {
        gSavedFree(block, size); // not one of the library's
        return;
    }
    if (it->second != size) ADD_FAILURE() << "a block of " << it->second << " bytes freed as " << size;
    gLedger.live.erase(it);
    gSavedFree(block, size);
}

} // namespace

// The table holds kinds 0 to 25, and `kind` is used directly as the index.
const KindOps* TestChannelOps(int kind) {
    return &AllKinds::channel[kind];
}

const KindOps* TestContainerOps(int kind) {
    return &AllKinds::container[kind];
}

size_t WriteTestChannel(tools::anim::BankWriter& w, u16 kind, const std::vector<u8>& bones) {
    const size_t at = w.add_head(kind, 0, 4);
    w.image().out().put_be_u32(u32(bones.size()));
    w.image().out().put_bytes(bones.data(), bones.size());
    return at;
}

size_t WriteTestContainer(tools::anim::BankWriter& w, u16 kind) {
    const size_t at = w.add_head(kind, 0, 4);
    w.image().put_null();
    return at;
}

LoadedBank::LoadedBank(const tools::anim::Image& image, const char* name)
    : m_image(std::make_unique<tools::anim::PlacedImage>(image)),
      m_bank(AnimBank::Construct(m_image->data(), m_image->view(), name)) {}

// The bank was built over the image's memory, so it is destroyed here, before the members release
// the image.
LoadedBank::~LoadedBank() {
    AnimBank::Destroy(m_bank);
}

void AnimTest::SetUp() {
    gPrinted.clear();
    gCounts = KindCounts();
    gLedger = HookLedger();
    SetPrintSink(Capture);
    // The hooks are swapped before InitInternal so that the ledger sees the library's first blocks
    // too.
    gSavedMalloc = PrismInternal::PrismMalloc;
    gSavedFree = PrismInternal::PrismFree;
    PrismInternal::PrismMalloc = LedgerMalloc;
    PrismInternal::PrismFree = LedgerFree;
    Initializer::InitInternal(kPool, true);
}

void AnimTest::TearDown() {
    // Shutdown runs with the ledger's hooks still in place, because the blocks it gives back must
    // be struck off before the check.
    Initializer::ShutdownInternal();
    EXPECT_TRUE(gLedger.live.empty()) << gLedger.live.size() << " blocks were not given back";
    PrismInternal::PrismMalloc = gSavedMalloc;
    PrismInternal::PrismFree = gSavedFree;
    SetPrintSink(nullptr);
}

std::string& AnimTest::Printed() {
    return gPrinted;
}

std::string AnimTest::TakePrinted() {
    std::string text;
    text.swap(gPrinted);
    return text;
}

} // namespace anim_test
