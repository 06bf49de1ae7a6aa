// Skeleton data: loading a skeleton file, its joints, attach points and excluded joints, the cache
// by file name and the skinning palette.
#include "source/Character/skeleton.h"
#include "source/system/tlt.h"

#include "lib/prismanim/skeleton.h"
#include "lib/system/big.h"
#include "platform/bytes.h"
#include "source/display/rendervariable.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"

#include <cstring>
#include <new>

namespace Norv {
namespace Character {

namespace {

constexpr const char kSkinningBufferName[] = "PrismAnimationBuffer";

// Holds 69 matrices of 64 bytes, 4416 bytes in all. Its address is what gets registered, so it has
// to be static storage that never moves.
alignas(32) unsigned char g_skinningBuffer[SkeletonData::kSkinningMatrices * SkeletonData::kMatrixBytes];
bool g_skinningRegistered = false;
// One flag for all skeletons: after the first report, later wide skeletons are cut without a
// message, and `Shutdown` does not reset it.
bool g_reportedWideSkeleton = false;

// The cache by file name; it holds no reference.
std::map<std::string, SkeletonData*, SkeletonData::Compare>& SkeletonCache() {
    // Built on the first call. The pointers are plain ones, so an entry stays valid only because
    // `~SkeletonData` removes itself from here.
    static std::map<std::string, SkeletonData*, SkeletonData::Compare> cache;
    return cache;
}

// Copies element for element without transposing, so `m` must already have the palette's layout.
// Row 1, column 3 of matrix 2 lands at byte 2 * 64 + 16 + 12 = 156. The index is not checked here;
// callers keep it within 0 to 68.
void StoreSkinningMatrix(int index, const Prism::Transform& m) {
    unsigned char* out = g_skinningBuffer + index * SkeletonData::kMatrixBytes;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            store_be_f32(out + 16 * r + 4 * c, m.m[r][c]);
}

void RegisterSkinningBuffer() {
    // A graphics device that goes empties the whole symbol pool: the buffer is registered again then.
    bool found = false;
    // Our own flag is not enough: the loader must also still answer this very buffer. When both
    // hold, the matrices are left alone, so making another `SkeletonData` does not wipe a filled
    // palette.
    if (g_skinningRegistered &&
        Prism::DynamicLoader::GetRegisteredVar(kSkinningBufferName, found) == g_skinningBuffer && found)
        return;
    Prism::Transform identity;
    identity.BuildIdentity();
    // A new registration starts with identity in all slots, so no slot holds leftovers from
    // before.
    for (int i = 0; i < SkeletonData::kSkinningMatrices; ++i)
        StoreSkinningMatrix(i, identity);
    // A failed registration leaves the flag false, and the next `SkeletonData` made tries again.
    g_skinningRegistered = RegisterRenderVariable(kSkinningBufferName, g_skinningBuffer, sizeof g_skinningBuffer);
}

// The joint name of a "Bone" symbol: what follows its last '.'.
const char* JointName(const char* symbol) {
    // "a.b.JO_gun" gives "JO_gun"; a name without a dot is used whole, and one ending in a dot
    // gives an empty joint name.
    const char* dot = std::strrchr(symbol, '.');
    return dot ? dot + 1 : symbol;
}

// An alias and the joint it stands for when the skeleton has no attach point of that name.
struct AttachAlias {
    const char* attachPoint;
    const char* joint;
};
constexpr AttachAlias kAttachAliases[] = {
    {"head", "JO_helmet"}, {"VisionCone", "JO_eye_L"}, {"lt_hand", "JO_prop"}, {"rt_hand", "JO_gun"}};

// Joints left out of the bounding box when they are not the root.
constexpr const char* kBvExcludedJoints[] = {"JO_gun", "JO_prop"};

// Only asks whether the file is present; the size found is dropped. Without a level archive the
// answer is false.
bool InLevelArchive(const char* name) {
    u32 size = 0;
    const void* archive = TLT_GetLevelBigFile();
    return archive && BIG_findin(archive, TLT_GetLevelBigFileSize(), name, &size) != nullptr;
}

} // namespace

bool SkeletonData::Compare::operator()(const std::string& a, const std::string& b) const {
    // Only the common length is compared, so "JO_a" against "JO_ab" ties on 4 bytes and the size
    // decides. Without that last step the map would take the two names for the same key.
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = std::memcmp(a.data(), b.data(), n);
    return c != 0 ? c < 0 : a.size() < b.size();
}

Resource::Pointer<SkeletonData> SkeletonData::Alloc(const char* name) {
    if (!name) name = "";
    auto& cache = SkeletonCache();
    if (auto it = cache.find(name); it != cache.end()) return Resource::Pointer<SkeletonData>(it->second);
    SkeletonData* data = new (std::nothrow) SkeletonData(name);
    if (!data) {
        DebugMsg("SkeletonData: no memory for the skeleton \"%s\"\n", name);
        return {};
    }
    // Data without a skeleton is cached as well, so a bad file is not read and reported again
    // while somebody holds its data.
    cache[name] = data;
    data->m_cached = true;
    return Resource::Pointer<SkeletonData>(data);
}

void SkeletonData::Shutdown() {
    // Data that is still held outlives the cache. Dropping its flag keeps its destructor from
    // searching a cache it no longer belongs to; a later `Alloc` of the same name makes a second
    // object.
    for (auto& [name, data] : SkeletonCache())
        data->m_cached = false;
    SkeletonCache().clear();
    if (g_skinningRegistered) Prism::DynamicLoader::UnRegisterVar(kSkinningBufferName);
    // Makes the next `SkeletonData` register the palette again, which also resets it to identity.
    g_skinningRegistered = false;
}

Resource::Pointer<SkeletonData> SkeletonData::FromLoader(const char* name, PrismLoader::Ptr loader) {
    return Resource::Pointer<SkeletonData>(new (std::nothrow) SkeletonData(name ? name : "", loader));
}

SkeletonData::SkeletonData(const char* name) {
    RegisterSkinningBuffer();
    m_loader = PrismLoader::LoadFromFile(name, true);
    if (!m_loader) m_loader = PrismLoader::LoadFromFile(name, false);
    // A file found neither in the level archive nor on the disc leaves a data object without a
    // skeleton (bound, it gives a skeleton with no joints), and the level goes on; a file that is
    // there but cannot be read is refused below.
    if (!m_loader && !InLevelArchive(name) && !TLT_FileExists(name)) {
        // Returns before `Build`, whose refusal would call `TLT_FailLoad`; a missing file only
        // costs the joints.
        DebugMsg("SkeletonData: the skeleton file \"%s\" is neither in the level archive nor on the disc; "
                 "it has no joints\n",
                 name);
        return;
    }
    // The loader may still be null here, when the file exists but would not load. `Build` tests
    // for that first and refuses the file.
    Build(name);
}

SkeletonData::SkeletonData(const char* name, PrismLoader::Ptr loader) : m_loader(loader) {
    RegisterSkinningBuffer();
    Build(name);
}

void SkeletonData::Build(const char* name) {
    if (!m_loader || !m_loader->mpLoader) {
        DebugMsg("SkeletonData: the skeleton file \"%s\" cannot be loaded\n", name);
        TLT_FailLoad("ERROR: level file %s refused\n", name ? name : "(unnamed)");
        m_loader.Reset();
        return;
    }
    Prism::DynamicLoader* loader = m_loader->mpLoader;
    int at = 0;
    void* record = nullptr;
    const void* section = nullptr;
    unsigned sectionSize = 0;
    // A file without the symbol is only reported, not failed through `TLT_FailLoad`; the data
    // object stays, without joints.
    if (!loader->GetNextAddr(Prism::DynamicLoader::SkeletonType, at, record)) {
        DebugMsg("SkeletonData: \"%s\" holds no \"Skeleton\" symbol\n", name);
        m_loader.Reset();
        return;
    }
    if (!loader->GetSection(record, section, sectionSize)) {
        DebugMsg("SkeletonData: the \"Skeleton\" symbol of \"%s\" lies outside its sections\n", name);
        m_loader.Reset();
        return;
    }
    auto* skeleton = new (std::nothrow) PrismAnim::Skeleton;
    const ByteView image(section, sectionSize);
    // The record's distance from the start of its section, 0x40 when it begins 64 bytes in. The
    // subtraction is meaningful only because `GetSection` has just answered the section that holds
    // the record.
    const size_t offset = size_t(static_cast<const u8*>(record) - static_cast<const u8*>(section));
    if (!skeleton || !skeleton->Load(image, offset, name)) {
        DebugMsg("SkeletonData: the skeleton of \"%s\" is refused\n", name);
        TLT_FailLoad("ERROR: level file %s refused\n", name ? name : "(unnamed)");
        delete skeleton;
        m_loader.Reset();
        return;
    }
    // Set only after `Load` has succeeded, so a non-null pointer means a validated skeleton. Both
    // gathering steps read it, and the attach points look up joints, so the joints come first.
    m_pSkeleton = skeleton;
    GatherJoints(name);
    GatherAttachPoints();
    for (int bone = 0; bone < m_pSkeleton->GetNumBones(); ++bone)
        m_allBones.SetBone(bone, true);
    loader->Release();
}

SkeletonData::~SkeletonData() {
    if (m_cached) {
        auto& cache = SkeletonCache();
        // The object does not keep its name, so it finds its entry by address. Objects from
        // `FromLoader` never have the flag set and skip the search.
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (it->second == this) {
                cache.erase(it);
                break;
            }
    }
    delete m_pSkeleton;
}

void SkeletonData::GatherJoints(const char* name) {
    const Prism::DynamicLoader* loader = m_loader->mpLoader;
    const int count = m_pSkeleton->GetNumBones();
    Prism::DynamicLoader::Symbol symbol;
    for (int at = 0; loader->GetNextSymbol(Prism::DynamicLoader::BoneType, at, symbol);) {
        const char* symbolName = symbol.name ? symbol.name : "";
        const void* section = nullptr;
        unsigned size = 0;
        const u8* data = static_cast<const u8*>(symbol.address);
        // The section must hold all 4 bytes of the index, not just its first one, before it is
        // read.
        if (!data || !loader->GetSection(data, section, size) ||
            !ByteView(section, size).has(size_t(data - static_cast<const u8*>(section)), 4)) {
            DebugMsg("SkeletonData: \"%s\": the bone \"%s\" has no index inside the object; skipped\n", name,
                     symbolName);
            continue;
        }
        // Read as signed, so 0xFFFFFFFF becomes -1 and fails the range test below.
        const s32 index = s32(load_be_u32(data));
        if (index < 0 || index >= count) {
            DebugMsg("SkeletonData: \"%s\": the bone \"%s\" names bone %d of %d; skipped\n", name, symbolName,
                     int(index), count);
            continue;
        }
        // When two symbols end in the same joint name, the later one wins.
        m_joints[JointName(symbolName)] = index;
    }
    for (const char* joint : kBvExcludedJoints) {
        const int index = FindJoint(joint);
        // The test drops both a joint that is not there (-1) and the root (0).
        if (index > 0) m_bvExcluded.push_back(index);
    }
}

void SkeletonData::GatherAttachPoints() {
    for (const AttachAlias& alias : kAttachAliases) {
        // An attach point that already has an entry keeps it; the alias only fills a gap.
        if (m_attachPoints.count(alias.attachPoint)) continue;
        const int joint = FindJoint(alias.joint);
        // No entry is made for a missing joint, so `FindAttachPoint` answers -1 for that name.
        if (joint < 0) continue;
        m_attachPoints[alias.attachPoint] = {joint, int(m_pSkeleton->GetBone(joint).parent)};
    }
}

int SkeletonData::FindJoint(const char* name) const {
    if (!name) return -1;
    auto it = m_joints.find(name);
    return it == m_joints.end() ? -1 : it->second;
}

int SkeletonData::FindJoint(unsigned int id) const {
    // Works out the CRC of one name after another until one matches, so the cost grows with the
    // number of joints.
    for (const auto& [name, index] : m_joints)
        if (GetStringCRC(name.c_str()) == id) return index;
    return -1;
}

int SkeletonData::FindAttachPoint(const char* name) const {
    if (!name) return -1;
    auto it = m_attachPoints.find(name);
    return it == m_attachPoints.end() ? -1 : it->second.joint;
}

bool SkeletonData::IsJointBvExcluded(int joint) const {
    for (int excluded : m_bvExcluded)
        if (excluded == joint) return true;
    return false;
}

int SkeletonData::GetBoneCount() const {
    return m_pSkeleton ? m_pSkeleton->GetNumBones() : 0;
}

void SkeletonData::PrepForSkinning(const Prism::Transform* globals) const {
    if (!m_pSkeleton || !globals) return;
    // Sized for a full pose rather than for the palette, because the matrices of all bones are
    // computed before the count is cut.
    Prism::Transform skin[PrismAnim::MAX_POSE_BONES];
    m_pSkeleton->PoseGlobalToSkin(globals, skin, nullptr);
    int count = m_pSkeleton->GetNumBones();
    if (count > kSkinningMatrices) {
        if (!g_reportedWideSkeleton)
            DebugMsg("SkeletonData: a skeleton of %d bones is skinned with the first %d matrices only\n", count,
                     kSkinningMatrices);
        g_reportedWideSkeleton = true;
        // With 80 bones, matrices 0 to 68 are stored and those of bones 69 to 79 are dropped;
        // without the cut the store would run past the buffer.
        count = kSkinningMatrices;
    }
    // Slots from `count` up are not touched: after a skeleton of 20 bones, slots 20 to 68 still
    // hold what was there before.
    for (int i = 0; i < count; ++i)
        StoreSkinningMatrix(i, skin[i]);
}

const unsigned char* SkeletonData::SkinningBuffer() {
    return g_skinningBuffer;
}

bool SkeletonData::SkinningBufferRegistered() {
    return g_skinningRegistered;
}

} // namespace Character
} // namespace Norv
