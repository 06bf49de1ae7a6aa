#pragma once
// The world object: the one scene node that owns the level's streamed compartments.
//
// Memory. Everything is fixed at construction: up to four streaming buffers of one stride
// (`m_sCompartmentSize`) in one 16-aligned block, chained into a free list in address order; a
// separate light-cache buffer when that saves memory; four compartment storage slots (static); five
// request records and four loaded-list nodes. A compartment's `.cpt` image, then its `.rtc` light
// cache, then its `.cdb` collision database are read into its buffer 64 KB at a time; the `.cdb` is
// read over the light cache once the compartment has been built from it, so nothing reads a `.rtc`'s
// bytes after `CCompartment::Init` (its model loaders drop their link tables there).
//
// Streaming. `Acquire` names the four compartments wanted now: requests outside the set are
// cancelled, loaded compartments outside it are marked release-pending (and announced with script
// message 51) but stay drawn until a new load needs their buffer, and missing ones are queued
// (message 50). `BeginUpdate` advances the head request through its states as far as it can without
// waiting; it never blocks a frame. Reads stop at the smallest of the image's size word, the file's
// size in the compartment table and the room left; a file that does not fit, a missing `.cpt` or
// `.cdb`, a failed read, a full queue and full storage fail the request cleanly (a message, the buffer
// back, no compartment). A missing `.rtc` is allowed.
//
// Damaged files. A `.cpt`, `.rtc` or `.cdb` whose image is refused, a file that cannot be opened or
// read, a shared compartment file that is refused, and a compartment table that cannot be used (its
// archive refused, or sizes no buffer can hold) are handed to `ms_pfnRefused` with the file's name:
// the level cannot be played without them. The world itself only fails the request; the game decides
// what a refusal ends (the level load while it runs, else the program). A world without a usable table
// queues nothing, and a request never waits for a buffer that cannot exist.
//
// Threads. The file system's completion callbacks run on its thread, which never runs beside the game
// thread (one CPU); they touch only the head request's write position, offset, progress and state.
// Cancellation touches an operation in flight only inside `FILESYS_atomic`. Everything else runs on
// the game thread. The file system is reached through `ms_fileSystem` (the `FILESYS_` calls unless a
// test installs a double); script messages through `ms_pfnPostMessage`.

#include "lib/system/filesys.h"
#include "source/scene/scenenode.h"
#include "source/system/rtcfile.h"
#include "source/volume/world_volume.h"

class CCompartment;
class CExplosion;

class CWorldObject : public ISceneNode {
public:
    static constexpr int MAX_IDS = 4;
    static constexpr int MAX_BUFFERS = 4;
    static constexpr int MAX_LOADED = 4;
    static constexpr int MAX_REQUESTS = 5;
    static constexpr int CHUNK_SIZE = 0x10000;
    static constexpr int MIN_BUFFER_SIZE = 1210000;
    static constexpr int BUFFER_SLACK = 144;
    static constexpr int STREAM_PRIORITY = 10;
    static constexpr int NAME_SIZE = 128;
    static constexpr unsigned short MSG_COMPARTMENT_WANTED = 50;
    static constexpr unsigned short MSG_COMPARTMENT_UNWANTED = 51;

    struct SAcquireSet {
        int ids[MAX_IDS];
    };

    // The request states (see worldobject_stream.cpp).
    enum EState : int {
        RS_GET_BUFFER = 0,
        RS_EVICT = 1,
        RS_OPEN_CPT = 2,
        RS_WAIT_OPEN_CPT = 3,
        RS_READ_CPT = 4,
        RS_READING_CPT = 5,
        RS_CLOSE_CPT = 6,
        RS_OPEN_RTC = 7,
        RS_WAIT_OPEN_RTC = 8,
        RS_READ_RTC = 9,
        RS_READING_RTC = 10,
        RS_CLOSE_RTC = 11,
        RS_BUILD = 12,
        RS_OPEN_CDB = 13,
        RS_WAIT_OPEN_CDB = 14,
        RS_READ_CDB = 15,
        RS_READING_CDB = 16,
        RS_CLOSE_CDB = 17,
        RS_FINISH = 18,
        RS_CANCEL_WAIT = 19,
        RS_CANCEL_DONE = 20,
        NUM_STATES = 21,
    };

    // The file-system calls the streamer makes.
    struct SFileSystem {
        FILEOP (*open)(const char* name, int mode, int priority, void* userData);
        FILEOP (*read)(FILEHANDLE handle, u32 offset, void* buffer, int length, int priority, void* userData);
        FILEOP (*close)(FILEHANDLE handle, int priority, void* userData);
        bool (*closesync)(FILEHANDLE handle, int priority);
        int (*opstatus)(FILEOP op);
        intptr_t (*completeop)(FILEOP op);
        void (*callbackop)(FILEOP op, FILE_CALLBACK callback);
        void (*cancelop)(FILEOP op);
        int (*waitop)(FILEOP op);
        int (*atomic)(FILE_ATOMIC_FUNC function, int reserved, int level, void* data);
    };
    static const SFileSystem kFileSystemCalls; // the `FILESYS_` functions
    static SFileSystem ms_fileSystem;
    // Posts a script message with the compartment index as data (no sender, trigger or proxy).
    static void (*ms_pfnPostMessage)(unsigned short message, int index);

    // The level's compartment table: sizes (negative: no such file or compartment) and names.
    static int (*GetVisualSize)(int index);
    static int (*GetCollisionSize)(int index);
    static int (*GetRtcSize)(int index);
    static void (*GetCptFilename)(int index, char* name);
    static void (*GetRtcFilename)(int index, char* name);
    static void (*GetCdbFilename)(int index, char* name);
    static void GetCptFilenameFromBigFile(int index, char* name);
    static void GetRtcFilenameFromBigFile(int index, char* name);
    static void GetCdbFilenameFromBigFile(int index, char* name);
    // Makes sure the level's compartment table is ready (mounts the compartment archive); false when
    // it cannot be used. `ms_pTableFile` names the table's file in a refusal.
    static bool (*PrepareCompartmentTable)();
    static const char* ms_pTableFile;
    // A level file the world could not use: its name and why. Called on the game thread.
    static void (*ms_pfnRefused)(const char* file, const char* why);

    // Steps the head request may take in one `ServiceDataStreamer` (0: as many as it can without
    // waiting). Tests use 1 to stop in every state.
    static int ms_stepLimit;

    // The buffer stride of the last construction.
    static int m_sCompartmentSize;

    // One compartment load.
    struct SRequest {
        SRequest* prev = nullptr;
        SRequest* next = nullptr;
        int index = -1;
        volatile int state = RS_GET_BUFFER;
        FILEHANDLE file = nullptr;
        volatile FILEOP op = 0;
        bool evicting = false;
        volatile bool cancelled = false;
        u8* buffer = nullptr;          // the streaming buffer, null until state 0 found one
        u8* writePos = nullptr;        // where the next chunk goes
        u8* limit = nullptr;           // the end of the area being written
        u8* lightCacheStart = nullptr; // in the compartment buffer, after the image
        u32 offset = 0;                // in the file being read
        u32 fileSize = 0;              // bytes of the file being read that will be read
        u32 tableSize = 0;             // its size in the compartment table
        CCompartment* compartment = nullptr; // being built, or evicted
        u8* visualStart = nullptr;
        u8* collisionStart = nullptr;
        u32 visualSize = 0;
        bool hasRtc = false;
        u8* fileStart = nullptr;       // where the file being read begins
        int chunk = 0;                 // bytes asked of the read in flight
        int opKind = 0;                // what `op` is (EOpKind)
        CWorldObject* owner = nullptr;
        CRtcFile rtc;           // over the buffer, never owning it
    };
    enum EOpKind : int { OP_NONE = 0, OP_OPEN, OP_READ, OP_CLOSE };

    CWorldObject();
    ~CWorldObject() override;
    CWorldObject(const CWorldObject&) = delete;
    CWorldObject& operator=(const CWorldObject&) = delete;

    CWorldObject* AsWorldObject() override { return this; }
    const CWorldObject* AsWorldObject() const override { return this; }

    void Acquire(const SAcquireSet& set, bool reset, bool notify);

    // Co-op hop counts (the compartment tables of bsutil.h): fills g_pCptDistancesFromObjective with
    // each compartment's number of borders from `objective`, a breadth-first search over the
    // connection masks among ids 0 to count - 1 (a count above 32 is 32). `expected` is the mask of
    // the compartments the search must visit before it may stop; it also stops once nothing is left
    // to visit, and entries it does not reach keep their values. Nothing happens without connection
    // masks, for a count of 0 or less, or for an objective outside the counted ids.
    static void AssignCptDistancesFromObjective(int count, int objective, int expected);
    // The neighbours of `compartment` below `count` (at most 32) not yet in `*visited`, in increasing
    // order; each one's bit is set in `*visited` as it is added. `out` holds at most 32 ids; the
    // number written is returned. None without connection masks or for an id outside 0-31.
    static int GetAllNeighbours(int compartment, int count, u32* visited, int out[32]);
    void ReleaseAll();
    // Lends `size` bytes of streaming buffers (-1: four strides, and size is set to that): the
    // lowest address of the buffers taken. Null and size 0 when more than four strides are asked or
    // fewer buffers than needed are free.
    void* Borrow(int& size);
    void Return();
    CCompartment* GetCompartment(int index) const;
    // The `n`th loaded compartment in load order (0 first), or null past the last.
    CCompartment* GetLoadedCompartment(int n) const;
    void HandleExplosion(const CExplosion& explosion);

    // Queues a load; false (with a message) when five requests are queued and none is cancelled.
    bool StartLoadingCompartment(int index);
    void ServiceDataStreamer(float ticks);
    void CancelRequest(SRequest* request);
    void CancelRequestImmediately(SRequest* request);

    void BeginUpdate(float ticks) override;
    void Draw(CDrawContext& context) override;
    // Queues the pass that darkens the loaded compartments' ground under the view's listed character
    // shadows (render bin 6); nothing when none is listed.
    void DrawShadows(CDrawContext& context);
    static void ExecuteShadowPass(CDrawContext& context, u32* data);
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override { return GetLocalBoundingVolume(type); }
    bool IsVisible(CDrawContext& context) const override {
        (void)context;
        return true;
    }
    bool IsDrawEnabled() const override { return m_bDrawEnabled != 0; }
    void SetDrawEnabled(bool enabled) override { m_bDrawEnabled = enabled ? 1 : 0; }
    EClsnId GetCollisionId() const override { return static_cast<EClsnId>(0); }
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;

    // For the loading screen and tests.
    int GetQueuedRequests() const { return m_numRequests; }
    int GetLoadCount() const { return m_loadCount; }
    float GetProgress() const { return m_progress; }
    int GetNumLoaded() const { return m_numLoaded; }
    int GetNumBuffers() const { return m_numBuffers; }
    int GetBuffersInUse() const { return m_buffersInUse; }
    int GetFreeBuffers() const;
    const u8* GetBufferBlock() const { return m_pBuffers; }
    const u8* GetLightCacheBuffer() const { return m_pLightCache; }
    SRequest* GetHeadRequest() const { return m_pRequestHead; }
    const CWorldVolume& GetWorldVolume() const { return m_worldVolume; }
    // A database that is not streamed (a test world, a tool's level) joins or leaves the world
    // volume; it must stay alive while it is there. The extents follow at the next `BeginUpdate`.
    void AddResidentDatabase(const CCDBObject& cdb) { m_worldVolume.AddSubVolume(cdb); }
    void RemoveResidentDatabase(const CCDBObject& cdb) { m_worldVolume.RemoveSubVolume(cdb); }
    static int GetStorageInUse();

private:
    struct SNode {
        SNode* prev;
        SNode* next;
        CCompartment* compartment;
    };

    void AllocateBuffers();
    u8* TakeBuffer();
    void GiveBuffer(u8* buffer);
    SNode* FindLoaded(int index) const;
    bool LinkLoaded(CCompartment* compartment);
    void UnlinkLoaded(CCompartment* compartment);
    void AddVolumes(CCompartment& compartment);
    void RemoveVolumes(CCompartment& compartment);
    void RemoveRequest(SRequest* request);
    void ReleaseRequest(SRequest* request);
    void FailRequest(SRequest* request, const char* why);
    // Fails the request and reports the named file as refused.
    void RefuseFile(SRequest* request, void (*name)(int, char*), const char* why);
    static void ResetRequest(SRequest& request);
    bool StepRequest(SRequest* request);
    bool StartRead(SRequest* request, FILE_CALLBACK callback);
    bool OpenFile(SRequest* request, void (*name)(int, char*));
    static void ReadChunkCallbackCPT(FILEOP op, int status, void* userData);
    static void ReadChunkCallbackRTC(FILEOP op, int status, void* userData);
    static void ReadChunkCallbackCDB(FILEOP op, int status, void* userData);
    static void ReadChunk(FILEOP op, int status, SRequest* request, u32 sizeWordOffset, int closingState);
    static int AtomicCancelRequest(int level, void* data);

    // Streaming buffers.
    u8* m_pBuffers = nullptr;
    u8* m_pFreeBuffers = nullptr;
    int m_stride = 0;
    int m_numBuffers = 0;
    int m_buffersInUse = 0;
    bool m_bOwnsBuffers = false;

    // Loaded compartments.
    SNode* m_pLoadedHead = nullptr;
    SNode* m_pLoadedTail = nullptr;
    int m_numLoaded = 0;
    SNode* m_pFreeNodes = nullptr;
    SNode m_nodes[MAX_LOADED];

    // Requests.
    SRequest* m_pRequestHead = nullptr;
    SRequest* m_pRequestTail = nullptr;
    int m_numRequests = 0;
    SRequest* m_pFreeRequests = nullptr;
    SRequest m_requests[MAX_REQUESTS];

    CWorldVolume m_worldVolume;
    int m_bDrawEnabled = 1;
    int m_loadCount = 0;
    volatile float m_progress = 0.0f;
    bool m_bSharedLoaded = false;
    bool m_bTableUsable = true;   // the compartment table was ready and its sizes fit in memory
    bool m_bTableReported = false; // an unusable table has been reported once
    u8* m_pLightCache = nullptr;
    int m_lightCacheSize = 0;
    u8* m_pLent[MAX_BUFFERS] = {};
};
