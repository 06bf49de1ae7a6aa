// The world object's memory (buffers, storage, pools), `Acquire`, release and lending.
#include "source/object/worldobject.h"

#include "source/ai_script/bsmessage.h"
#include "source/compartment/compartment.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

// --- compartment storage ---------------------------------------------------------------------------

// Four compartments in static storage: a slot is constructed when a load builds its compartment and
// destroyed, without freeing anything, when the compartment is released.
namespace {

// Raw bytes only, so no compartment is constructed at program start. The alignment of the array
// holds for each slot as well, because sizeof(CCompartment) is a multiple of its alignment.
alignas(CCompartment) unsigned char g_cmpStorage[CWorldObject::MAX_LOADED][sizeof(CCompartment)];

// Hands out the static slots and remembers which ones hold a live object. There is one factory for
// the program, so two world objects alive together would share its four slots.
class CCompartmentFactory {
public:
    // A compartment constructed in a free slot; null when all are taken.
    CCompartment* New() {
        for (int i = 0; i < CWorldObject::MAX_LOADED; ++i) {
            if (m_used[i]) continue;
            m_used[i] = true;
            ++m_inUse;
            // Placement new runs the constructor in the slot and allocates nothing, so the result
            // must go back through Delete and never to the delete operator.
            return new (g_cmpStorage[i]) CCompartment();
        }
        return nullptr;
    }
    // Finds the slot by address. A pointer that matches no slot in use, null included, falls
    // through the loop and changes nothing.
    void Delete(CCompartment* compartment) {
        for (int i = 0; i < CWorldObject::MAX_LOADED; ++i) {
            if (!m_used[i] || reinterpret_cast<CCompartment*>(g_cmpStorage[i]) != compartment) continue;
            // The destructor runs while the slot is still marked used, so New cannot hand out the
            // same bytes until it has finished.
            compartment->~CCompartment();
            m_used[i] = false;
            --m_inUse;
            return;
        }
    }
    int InUse() const { return m_inUse; }

private:
    bool m_used[CWorldObject::MAX_LOADED] = {};
    int m_inUse = 0;
};

CCompartmentFactory g_cmpFactory;

// Writes the first word of a free buffer (the link to the next) and reads it back.
void WorldSetBufferLink(u8* buffer, u8* next) {
    // The link takes the first sizeof(u8*) bytes of the buffer, so this may only be done once
    // nothing needs the buffer's contents. Copying bytes avoids treating file data as a pointer
    // object.
    std::memcpy(buffer, &next, sizeof next);
}
u8* WorldBufferLink(const u8* buffer) {
    u8* next = nullptr;
    std::memcpy(&next, buffer, sizeof next);
    return next;
}

void WorldPostScriptMessage(unsigned short message, int index) {
    // The index travels in the message's pointer-sized data argument as a plain number. It is not
    // an address and must not be dereferenced.
    BSSendMessage(message, nullptr, nullptr, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(index)));
}

bool WorldPrepareTable() {
    // Initialises only when needed, then asks again, because the second answer is what tells
    // whether the initialisation worked.
    if (!TLT_IsCompartmentReady()) TLT_InitCompartment();
    return TLT_IsCompartmentReady();
}

// Until the game installs what a refusal ends, the message the world wrote is all there is.
void WorldRefusedQuietly(const char*, const char*) {}

// The largest buffer size the sizing accepts: the level table comes from disc.
constexpr long long kWorldMaxBufferSize = 64ll * 1024 * 1024;
// Compartment indices the sizing walks at most (the table ends with the first missing image).
constexpr int kWorldMaxTableWalk = 4096;

} // namespace

// These two functions stand outside the unnamed namespace so that other source files can use the
// factory without seeing it.
CCompartment* WorldNewCompartment() {
    return g_cmpFactory.New();
}
void WorldDeleteCompartment(CCompartment* compartment) {
    g_cmpFactory.Delete(compartment);
}

int CWorldObject::GetStorageInUse() {
    return g_cmpFactory.InUse();
}

// --- hooks -----------------------------------------------------------------------------------------

const CWorldObject::SFileSystem CWorldObject::kFileSystemCalls = {
    FILESYS_open,   FILESYS_read,       FILESYS_close,  FILESYS_closesync, FILESYS_opstatus,
    FILESYS_completeop, FILESYS_callbackop, FILESYS_cancelop, FILESYS_waitop, FILESYS_atomic,
};
CWorldObject::SFileSystem CWorldObject::ms_fileSystem = CWorldObject::kFileSystemCalls;
// The hooks below can be replaced, but those that prepare and size the table are read in the
// constructor, so a replacement must be installed before a world object is made.
void (*CWorldObject::ms_pfnPostMessage)(unsigned short, int) = WorldPostScriptMessage;

// The sizing calls these three without a null check, whereas PrepareCompartmentTable may be null,
// which skips the preparation.
int (*CWorldObject::GetVisualSize)(int) = GetVisualSizeFromIndex;
int (*CWorldObject::GetCollisionSize)(int) = GetCollisionSizeFromIndex;
int (*CWorldObject::GetRtcSize)(int) = GetRTCSizeFromIndex;
void (*CWorldObject::GetCptFilename)(int, char*) = CWorldObject::GetCptFilenameFromBigFile;
void (*CWorldObject::GetRtcFilename)(int, char*) = CWorldObject::GetRtcFilenameFromBigFile;
void (*CWorldObject::GetCdbFilename)(int, char*) = CWorldObject::GetCdbFilenameFromBigFile;
bool (*CWorldObject::PrepareCompartmentTable)() = WorldPrepareTable;
const char* CWorldObject::ms_pTableFile = szTLT_CompartmentFile;
void (*CWorldObject::ms_pfnRefused)(const char*, const char*) = WorldRefusedQuietly;
// Stays 0 until a construction gets as far as sizing its buffers. One that gives up earlier leaves
// the previous value here.
int CWorldObject::m_sCompartmentSize = 0;

void CWorldObject::GetCptFilenameFromBigFile(int index, char* name) {
    // The hook's signature carries no length, so whoever calls it must pass at least NAME_SIZE
    // characters.
    GetCompartmentCPTNameFromIndex(index, name, NAME_SIZE);
}
void CWorldObject::GetRtcFilenameFromBigFile(int index, char* name) {
    GetCompartmentRTCNameFromIndex(index, name, NAME_SIZE);
}
void CWorldObject::GetCdbFilenameFromBigFile(int index, char* name) {
    GetCompartmentCDBNameFromIndex(index, name, NAME_SIZE);
}

// --- construction ----------------------------------------------------------------------------------

CWorldObject::CWorldObject() : m_worldVolume(8) {
    // SNode has no default values, so this loop sets all three fields while it chains the nodes.
    // The request records have defaults and need only their links.
    for (int i = 0; i < MAX_LOADED; ++i) {
        m_nodes[i] = SNode{nullptr, i + 1 < MAX_LOADED ? &m_nodes[i + 1] : nullptr, nullptr};
    }
    m_pFreeNodes = &m_nodes[0];
    for (int i = 0; i < MAX_REQUESTS; ++i)
        m_requests[i].next = i + 1 < MAX_REQUESTS ? &m_requests[i + 1] : nullptr;
    m_pFreeRequests = &m_requests[0];
    AllocateBuffers();
}

// Sizes the streaming buffers from the whole compartment table and allocates them once. Each early
// return leaves the world without streaming buffers; the two that also clear m_bTableUsable make
// Acquire refuse the table instead of queueing loads.
void CWorldObject::AllocateBuffers() {
    if (PrepareCompartmentTable && !PrepareCompartmentTable()) {
        m_bTableUsable = false;
        DebugMsg("ERROR: the compartment table (%s) cannot be used; no compartment can stream in this level\n",
                 ms_pTableFile ? ms_pTableFile : "");
        return;
    }
    long long g = 0, h = 0, l = 0;
    int count = 0;
    for (int index = 0; index < kWorldMaxTableWalk; ++index) {
        const long long visual = GetVisualSize(index);
        // A negative image size marks the end of the table. For the other two files a negative
        // size just means there is none, and it counts as 0.
        if (visual < 0) break;
        const long long collision = std::max(0, GetCollisionSize(index));
        const long long rtc = std::max(0, GetRtcSize(index));
        // Three maxima over the table: g is the largest light cache, h the largest image plus
        // collision database, and l the largest image plus whichever of the two is bigger. The
        // last works because the database is later read over the light cache in the same space.
        g = std::max(g, rtc);
        h = std::max(h, visual + collision);
        l = std::max(l, visual + std::max(collision, rtc));
        ++count;
    }
    // A level with fewer than four compartments gets only as many buffers as it has compartments.
    const int n = std::min(count, MAX_BUFFERS);
    long long size = l;
    bool separateLightCache = false;
    // Shrinking n buffers from l to h saves n * (l - h) bytes and costs one shared buffer of g.
    // With four compartments of image 1000000, collision 200000 and light cache 500000, h is
    // 1200000 and l is 1500000, so 1200000 bytes are saved for 500000 and the separate buffer
    // wins.
    if (g < n * (l - h)) {
        size = h;
        separateLightCache = true;
    }
    const bool startUpLevel = g_GameSettings.GetCurrentMission() == 1 && g_GameSettings.GetCurrentLevel() == 16;
    // Raises small sizes to the minimum, except in the one level tested above, which keeps the
    // size its table gives. The 1200000 of the example becomes 1210000, and 1210144 once the slack
    // is added.
    if (!startUpLevel && size <= MIN_BUFFER_SIZE - 1) size = MIN_BUFFER_SIZE;
    // The sums are kept in long long so that huge sizes cannot wrap before this test. Below the
    // limit, four strides come to at most 268436032 bytes, which fits the int arithmetic that
    // follows.
    if (size > kWorldMaxBufferSize || g > kWorldMaxBufferSize) {
        DebugMsg("ERROR: the compartment table asks for a %lld-byte compartment buffer; no compartment can "
                 "stream in this level\n",
                 std::max(size, g));
        m_bTableUsable = false;
        return;
    }
    size += BUFFER_SLACK;
    m_stride = static_cast<int>(size);
    m_sCompartmentSize = m_stride;
    if (separateLightCache && g > 0) {
        m_pLightCache = static_cast<u8*>(
            Pvx_allocalign("source/object/world_object.cpp:386", static_cast<int>(g), 128, PVX_FLAG_CLASSALIGN));
        // The size stays 0 when the allocation fails, so pointer and size agree. The streaming
        // buffers are still allocated after that.
        m_lightCacheSize = m_pLightCache ? static_cast<int>(g) : 0;
        if (!m_pLightCache) DebugMsg("ERROR: no memory for the %lld-byte light-cache buffer\n", g);
    }
    // An empty table ends here with a stride but no buffers, and it still counts as usable.
    if (n == 0) return;
    m_pBuffers = static_cast<u8*>(Pvx_allocalign("CWorldObject::Buffers", n * m_stride, 16, PVX_FLAG_CLASSALIGN));
    if (!m_pBuffers) {
        DebugMsg("ERROR: no memory for %d compartment buffers of %d bytes\n", n, m_stride);
        return;
    }
    // Ownership and count are set only after the allocation succeeded; until then m_numBuffers is
    // 0 and Borrow finds no run to lend.
    m_bOwnsBuffers = true;
    m_numBuffers = n;
    m_pFreeBuffers = nullptr;
    // Each buffer is pushed on the front, so going from the last to the first leaves the list in
    // rising address order and the first TakeBuffer gets the lowest one.
    for (int i = n - 1; i >= 0; --i) {
        u8* buffer = m_pBuffers + static_cast<size_t>(i) * m_stride;
        WorldSetBufferLink(buffer, m_pFreeBuffers);
        m_pFreeBuffers = buffer;
    }
}

CWorldObject::~CWorldObject() {
    // The order matters: ReleaseAll and Return both write free-list links into the buffers, so the
    // block can be freed only after them. Return is needed because ReleaseAll does not touch lent
    // buffers.
    ReleaseAll();
    Return();
    if (m_bOwnsBuffers && m_pBuffers) Pvx_free(m_pBuffers);
    if (m_pLightCache) Pvx_free(m_pLightCache);
    m_pBuffers = m_pFreeBuffers = m_pLightCache = nullptr;
}

// --- buffers ---------------------------------------------------------------------------------------

u8* CWorldObject::TakeBuffer() {
    u8* buffer = m_pFreeBuffers;
    if (!buffer) return nullptr;
    // The link must be read before the buffer is handed out, since the first read from disc
    // overwrites it.
    m_pFreeBuffers = WorldBufferLink(buffer);
    ++m_buffersInUse;
    return buffer;
}

// Pushes the buffer on the front, so after some use the free list is no longer in address order.
// Giving the same buffer twice would make the list loop and spoil the in-use count.
void CWorldObject::GiveBuffer(u8* buffer) {
    if (!buffer) return;
    WorldSetBufferLink(buffer, m_pFreeBuffers);
    m_pFreeBuffers = buffer;
    --m_buffersInUse;
}

int CWorldObject::GetFreeBuffers() const {
    int count = 0;
    // The count bound ends the walk even if the chain loops, in which case the result is
    // MAX_BUFFERS + 1.
    for (const u8* b = m_pFreeBuffers; b && count <= MAX_BUFFERS; b = WorldBufferLink(b))
        ++count;
    return count;
}

void* CWorldObject::Borrow(int& size) {
    const long long stride = m_stride;
    // The product is formed in long long and clamped, because size is an int.
    if (size == -1) size = static_cast<int>(std::min<long long>(MAX_BUFFERS * stride, 0x7FFFFFFF));
    if (stride <= 0 || size <= 0 || size > MAX_BUFFERS * stride) {
        size = 0;
        return nullptr;
    }
    // Rounds up to whole buffers: with a stride of 1210144, a size of 2000000 needs 2.
    const int need = static_cast<int>((size + stride - 1) / stride);
    // The caller uses the buffers as one area: take the lowest run of `need` adjacent free ones.
    bool isFree[MAX_BUFFERS] = {};
    // Marks free buffers by their position in the block, because the order of the free list says
    // nothing about which ones are neighbours.
    for (const u8* b = m_pFreeBuffers; b; b = WorldBufferLink(b))
        isFree[(b - m_pBuffers) / m_stride] = true;
    int first = -1;
    // Tries each starting position from the lowest. With buffers 0, 2 and 3 free and two needed, 0
    // fails because 1 is taken, and 2 is chosen.
    for (int start = 0; start + need <= m_numBuffers && first < 0; ++start) {
        bool run = true;
        for (int k = start; k < start + need; ++k)
            run = run && isFree[k];
        if (run) first = start;
    }
    if (first < 0) {
        DebugMsg("CWorldObject::Borrow(): %d compartment buffers are not free; lending nothing\n", need);
        size = 0;
        return nullptr;
    }
    // Unchain the chosen buffers; the others stay free in their order.
    u8* order[MAX_BUFFERS] = {};
    int count = 0;
    for (u8* b = m_pFreeBuffers; b && count < MAX_BUFFERS; b = WorldBufferLink(b))
        order[count++] = b;
    u8* kept = nullptr;
    // Rebuilds the list by pushing on the front, so walking the saved order backwards keeps the
    // remaining buffers in the order they had.
    for (int i = count - 1; i >= 0; --i) {
        const int k = static_cast<int>((order[i] - m_pBuffers) / m_stride);
        if (k >= first && k < first + need) {
            // An empty slot is certain to exist, because there are as many slots as buffers can be
            // and a buffer leaves the free list when it is lent. Several loans may be open
            // together.
            for (u8*& slot : m_pLent)
                if (!slot) {
                    slot = order[i];
                    break;
                }
            ++m_buffersInUse;
        } else {
            WorldSetBufferLink(order[i], kept);
            kept = order[i];
        }
    }
    m_pFreeBuffers = kept;
    return m_pBuffers + static_cast<size_t>(first) * m_stride;
}

// Takes back the buffers of every open loan at once, so no borrower may use its area afterwards.
// Calling it with nothing lent does nothing.
void CWorldObject::Return() {
    for (u8*& slot : m_pLent) {
        if (!slot) continue;
        GiveBuffer(slot);
        slot = nullptr;
    }
}

// --- loaded list -----------------------------------------------------------------------------------

CWorldObject::SNode* CWorldObject::FindLoaded(int index) const {
    for (SNode* node = m_pLoadedHead; node; node = node->next)
        if (node->compartment->GetIndex() == index) return node;
    return nullptr;
}

CCompartment* CWorldObject::GetCompartment(int index) const {
    SNode* node = FindLoaded(index);
    return node ? node->compartment : nullptr;
}

CCompartment* CWorldObject::GetLoadedCompartment(int n) const {
    SNode* node = m_pLoadedHead;
    for (int i = 0; node && i < n; ++i) node = node->next;
    // A negative n skips the loop and leaves node at the head, so the sign has to be tested here
    // too.
    return n >= 0 && node ? node->compartment : nullptr;
}

// Appends at the tail, which is what gives GetLoadedCompartment its load order. On false nothing
// was linked, and the compartment still belongs to the caller.
bool CWorldObject::LinkLoaded(CCompartment* compartment) {
    SNode* node = m_pFreeNodes;
    if (!node) return false;
    m_pFreeNodes = node->next;
    node->compartment = compartment;
    node->next = nullptr;
    node->prev = m_pLoadedTail;
    if (m_pLoadedTail)
        m_pLoadedTail->next = node;
    else
        m_pLoadedHead = node;
    m_pLoadedTail = node;
    ++m_numLoaded;
    return true;
}

// Only takes the compartment off the list and frees its node. Its volumes, the object and its
// buffer are left to the caller; a compartment not in the list is ignored.
void CWorldObject::UnlinkLoaded(CCompartment* compartment) {
    for (SNode* node = m_pLoadedHead; node; node = node->next) {
        if (node->compartment != compartment) continue;
        if (node->prev)
            node->prev->next = node->next;
        else
            m_pLoadedHead = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            m_pLoadedTail = node->prev;
        node->prev = nullptr;
        node->compartment = nullptr;
        node->next = m_pFreeNodes;
        m_pFreeNodes = node;
        --m_numLoaded;
        return;
    }
}

// A compartment contributes one sub-volume, or two when it has an embedded database.
void CWorldObject::AddVolumes(CCompartment& compartment) {
    m_worldVolume.AddSubVolume(compartment.GetCDBObject());
    if (compartment.GetEmbeddedCDB()) m_worldVolume.AddSubVolume(compartment.GetEmbeddedCDBObject());
}

// Must run before the compartment is destroyed, because the databases it names are obtained from
// the compartment itself.
void CWorldObject::RemoveVolumes(CCompartment& compartment) {
    m_worldVolume.RemoveSubVolume(compartment.GetCDBObject());
    m_worldVolume.RemoveSubVolume(compartment.GetEmbeddedCDBObject());
}

IVolume* CWorldObject::GetLocalBoundingVolume(EVolumeType type) const {
    // Any type other than none gets the same world volume. The cast is there because the interface
    // returns a non-const pointer from a const method.
    if (type == VOLUME_TYPE_NONE) return nullptr;
    return const_cast<CWorldVolume*>(&m_worldVolume);
}

// --- acquiring -------------------------------------------------------------------------------------

void CWorldObject::Acquire(const SAcquireSet& set, bool reset, bool notify) {
    if (!m_bSharedLoaded) {
        char refused[NAME_SIZE] = "";
        const char* why = nullptr;
        if (!CCompartment::LoadShared(refused, sizeof refused, &why)) ms_pfnRefused(refused, why ? why : "refused");
        // Set even after a refusal, so the shared files are tried, and a refusal reported, once
        // per world object.
        m_bSharedLoaded = true;
    }
    if (reset) {
        m_loadCount = 0;
        m_progress = 0.0f;
    }
    for (int slot = 0; slot < MAX_IDS; ++slot)
        g_GameSettings.SetCurrentCompartmentID(slot, set.ids[slot]);
    auto inSet = [&set](int index) { return std::find(set.ids, set.ids + MAX_IDS, index) != set.ids + MAX_IDS; };

    for (SRequest* request = m_pRequestHead; request;) {
        // Taken before cancelling, since an immediate cancel puts the record on the free list and
        // its next link no longer leads along the queue.
        SRequest* next = request->next;
        if (!request->cancelled && !inSet(request->index)) {
            // A full queue needs its records back at once for the loads below. The count is read
            // again for each request, so after one immediate cancel the rest can go the gentler
            // way.
            if (m_numRequests < MAX_REQUESTS)
                CancelRequest(request);
            else
                CancelRequestImmediately(request);
        }
        request = next;
    }

    // Read after the cancelling above, so it cannot name a compartment that was just destroyed.
    // The head request is building or evicting this one, so its release mark is left alone.
    const CCompartment* busy = m_pRequestHead ? m_pRequestHead->compartment : nullptr;
    for (SNode* node = m_pLoadedHead; node; node = node->next) {
        CCompartment* compartment = node->compartment;
        if (compartment == busy) continue;
        const bool wanted = inSet(compartment->GetIndex());
        // Also clears the mark on a compartment that is wanted again before its buffer was needed.
        // The unwanted message is posted at each call for as long as such a compartment stays
        // loaded.
        compartment->m_bReleasePending = !wanted;
        if (!wanted) ms_pfnPostMessage(MSG_COMPARTMENT_UNWANTED, compartment->GetIndex());
    }

    // Without a usable table no wanted compartment can ever arrive: the table's file is refused
    // (once) and nothing is queued, rather than the level waiting for rooms for ever.
    if (!m_bTableUsable) {
        // A set of only negative entries needs no table, so it reports nothing and does not use up
        // the single report.
        const bool wantsAny = std::any_of(set.ids, set.ids + MAX_IDS, [](int index) { return index >= 0; });
        if (wantsAny && !m_bTableReported) {
            m_bTableReported = true;
            ms_pfnRefused(ms_pTableFile ? ms_pTableFile : "", "no compartment table can be read from it");
        }
        return;
    }
    for (int index : set.ids) {
        if (index < 0) continue; // an empty entry of the set
        if (FindLoaded(index)) {
            ms_pfnPostMessage(MSG_COMPARTMENT_WANTED, index);
            continue;
        }
        bool queued = false;
        // A cancelled request for the same index does not count, so a new one is queued behind it.
        // An index named twice in the set is found here the second time and loads once.
        for (SRequest* request = m_pRequestHead; request && !queued; request = request->next)
            queued = request->index == index && !request->cancelled;
        if (queued) {
            if (notify) ms_pfnPostMessage(MSG_COMPARTMENT_WANTED, index);
        } else if (StartLoadingCompartment(index)) {
            ms_pfnPostMessage(MSG_COMPARTMENT_WANTED, index);
        }
    }
}

bool CWorldObject::StartLoadingCompartment(int index) {
    // Makes room by dropping the first cancelled request right away. This counts on
    // CancelRequestImmediately to take the record off the queue and return it to the free list.
    if (m_numRequests >= MAX_REQUESTS) {
        SRequest* cancelled = m_pRequestHead;
        while (cancelled && !cancelled->cancelled)
            cancelled = cancelled->next;
        if (!cancelled) {
            DebugMsg("CWorldObject::StartLoadingCompartment(): %d requests are queued and none is cancelled; "
                     "compartment %d is not loaded\n",
                     m_numRequests, index);
            return false;
        }
        CancelRequestImmediately(cancelled);
    }
    SRequest* request = m_pFreeRequests;
    if (!request) return false;
    m_pFreeRequests = request->next;
    ResetRequest(*request);
    request->index = index;
    request->state = RS_GET_BUFFER;
    request->owner = this;
    request->prev = m_pRequestTail;
    if (m_pRequestTail)
        m_pRequestTail->next = request;
    else
        m_pRequestHead = request;
    m_pRequestTail = request;
    ++m_numRequests;
    // Counts loads queued since the last reset. Removing a request does not lower it.
    ++m_loadCount;
    return true;
}

// Forgets the buffer and compartment pointers without releasing them. They must already have been
// released or handed on, or the buffer would be lost to the free list.
void CWorldObject::ResetRequest(SRequest& request) {
    request.rtc.DeallocateArchiveBuffer();
    request.prev = request.next = nullptr;
    request.index = -1;
    request.state = RS_GET_BUFFER;
    request.file = nullptr;
    request.op = 0;
    request.evicting = false;
    request.cancelled = false;
    request.buffer = request.writePos = request.limit = request.lightCacheStart = nullptr;
    request.offset = request.fileSize = request.tableSize = 0;
    request.compartment = nullptr;
    request.visualStart = request.collisionStart = request.fileStart = nullptr;
    request.visualSize = 0;
    request.hasRtc = false;
    request.chunk = 0;
    request.opKind = OP_NONE;
    request.owner = nullptr;
}

void CWorldObject::RemoveRequest(SRequest* request) {
    // Unlinking comes first because ResetRequest clears both links.
    if (request->prev)
        request->prev->next = request->next;
    else
        m_pRequestHead = request->next;
    if (request->next)
        request->next->prev = request->prev;
    else
        m_pRequestTail = request->prev;
    ResetRequest(*request);
    request->next = m_pFreeRequests;
    m_pFreeRequests = request;
    --m_numRequests;
}

// Destroys what the request built or evicted and returns its buffer (state 20, immediate cancel).
void CWorldObject::ReleaseRequest(SRequest* request) {
    // Dropped first because the archive lies over the buffer that is given back below.
    request->rtc.DeallocateArchiveBuffer();
    if (!request->buffer) return;
    if (CCompartment* compartment = request->compartment) {
        // An evicted compartment may still be in the loaded list, while one being built is not.
        // Comparing the pointer as well as the index keeps another compartment with the same index
        // from being unlinked.
        if (FindLoaded(compartment->GetIndex()) && FindLoaded(compartment->GetIndex())->compartment == compartment) {
            RemoveVolumes(*compartment);
            UnlinkLoaded(compartment);
        }
        WorldDeleteCompartment(compartment);
        request->compartment = nullptr;
    }
    // Must follow the destruction of the compartment, because the free-list link overwrites the
    // start of the memory it was using.
    GiveBuffer(request->buffer);
    request->buffer = nullptr;
}

// Requests go first, since the head one may hold a compartment that is also in the loaded list.
// What is left there then belongs to no request.
void CWorldObject::ReleaseAll() {
    while (m_pRequestHead)
        CancelRequestImmediately(m_pRequestHead);
    while (SNode* node = m_pLoadedHead) {
        CCompartment* compartment = node->compartment;
        // Fetched before the compartment is destroyed; afterwards there would be no way to tell
        // which buffer it used.
        u8* buffer = static_cast<u8*>(compartment->m_pBuffer);
        RemoveVolumes(*compartment);
        UnlinkLoaded(compartment);
        WorldDeleteCompartment(compartment);
        GiveBuffer(buffer);
    }
}

void CWorldObject::HandleExplosion(const CExplosion& explosion) {
    // Compartments marked for release are still in this list, so they receive the explosion too.
    for (SNode* node = m_pLoadedHead; node; node = node->next)
        node->compartment->HandleExplosion(explosion);
}
