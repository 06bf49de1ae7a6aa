// The world object's compartment streamer: the head request's states, the read callbacks and
// cancellation.
//
// A request walks: 0 get a buffer (free, or evicted from a release-pending compartment), 1 destroy
// the evicted compartment, 2-6 the `.cpt` image (open, 64 KB reads from the callback, close), 7-11
// the `.rtc` light cache (into the separate light-cache buffer when there is one), 12 build the
// compartment, 13-17 the `.cdb` database over the light cache, 18 link it in. 19 waits for what a
// cancelled request still has in flight, 20 gives back what it held.
#include "source/object/worldobject.h"

#include "platform/bytes.h"
#include "source/compartment/compartment.h"
#include "source/system/debugmsg.h"

#include <algorithm>

CCompartment* WorldNewCompartment();
void WorldDeleteCompartment(CCompartment* compartment);

namespace {

u8* WorldAlignUp(u8* p, uintptr_t align) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<u8*>((at + align - 1) & ~(align - 1));
}

// The light cache stays in the streaming buffer, which the world object owns.
void WorldKeepLightCache(void*) {}

} // namespace

int CWorldObject::ms_stepLimit = 0;

void CWorldObject::ServiceDataStreamer(float ticks) {
    (void)ticks;
    SRequest* request = m_pRequestHead;
    if (!request) return;
    // The head request advances until a state has to wait or the request is finished.
    const int limit = ms_stepLimit > 0 ? ms_stepLimit : 4 * NUM_STATES;
    for (int step = 0; step < limit && m_pRequestHead == request; ++step)
        if (!StepRequest(request)) break;
}

// Stops a request that cannot go on: a message, then whatever it holds goes back (state 19, 20).
void CWorldObject::FailRequest(SRequest* request, const char* why) {
    DebugMsg("ERROR: compartment %d cannot be loaded: %s\n", request->index, why);
    request->cancelled = true;
    request->state = (request->op || request->file) ? RS_CANCEL_WAIT : RS_CANCEL_DONE;
}

void CWorldObject::RefuseFile(SRequest* request, void (*name)(int, char*), const char* why) {
    char file[NAME_SIZE] = {};
    name(request->index, file);
    file[NAME_SIZE - 1] = 0;
    DebugMsg("ERROR: compartment %d: %s: %s\n", request->index, file, why);
    FailRequest(request, why);
    ms_pfnRefused(file, why);
}

bool CWorldObject::OpenFile(SRequest* request, void (*name)(int, char*)) {
    char file[NAME_SIZE] = {};
    name(request->index, file);
    file[NAME_SIZE - 1] = 0;
    const FILEOP op = ms_fileSystem.open(file, FILE_MODE_READ, STREAM_PRIORITY, request);
    if (!op) return false; // no operation slot: try again next frame
    request->opKind = OP_OPEN;
    request->op = op;
    return true;
}

// Takes the result of the open in flight: 1 opened, 0 still pending, -1 no file.
static int WorldTakeOpen(CWorldObject::SRequest* request) {
    const CWorldObject::SFileSystem& fs = CWorldObject::ms_fileSystem;
    const int status = fs.opstatus(request->op);
    if (status == FILESYS_STATUS_PENDING) return 0;
    const intptr_t handle = fs.completeop(request->op);
    request->op = 0;
    request->opKind = CWorldObject::OP_NONE;
    if (status != FILESYS_STATUS_DONE || !handle) return -1;
    request->file = reinterpret_cast<FILEHANDLE>(handle);
    return 1;
}

// Waits for the close the callback issued (or issues it): true once the file is closed.
static bool WorldTakeClose(CWorldObject::SRequest* request) {
    const CWorldObject::SFileSystem& fs = CWorldObject::ms_fileSystem;
    if (!request->op && request->file) {
        const FILEOP op = fs.close(request->file, CWorldObject::STREAM_PRIORITY, request);
        if (!op) return false;
        request->op = op;
        request->opKind = CWorldObject::OP_CLOSE;
        request->file = nullptr;
    }
    if (request->op) {
        if (fs.opstatus(request->op) == FILESYS_STATUS_PENDING) return false;
        fs.completeop(request->op);
        request->op = 0;
        request->opKind = CWorldObject::OP_NONE;
    }
    return true;
}

// Begins reading the file whose size in the table is `tableSize` at the write position; false when
// it does not fit in what is left of the area.
static bool WorldBeginFile(CWorldObject::SRequest* request, int tableSize) {
    request->fileStart = request->writePos;
    request->offset = 0;
    request->tableSize = static_cast<u32>(tableSize);
    request->fileSize = request->tableSize;
    return request->writePos <= request->limit &&
           static_cast<size_t>(tableSize) <= static_cast<size_t>(request->limit - request->writePos);
}

bool CWorldObject::StartRead(SRequest* request, FILE_CALLBACK callback) {
    const u32 left = request->fileSize - request->offset;
    const int length = static_cast<int>(std::min<u32>(CHUNK_SIZE, left));
    const FILEOP op = ms_fileSystem.read(request->file, request->offset, request->fileStart + request->offset,
                                         length, STREAM_PRIORITY, request);
    if (!op) return false;
    request->chunk = length;
    request->op = op;
    request->opKind = OP_READ;
    ms_fileSystem.callbackop(op, callback);
    return true;
}

void CWorldObject::ReadChunkCallbackCPT(FILEOP op, int status, void* userData) {
    ReadChunk(op, status, static_cast<SRequest*>(userData), 4, RS_CLOSE_CPT);
}
void CWorldObject::ReadChunkCallbackRTC(FILEOP op, int status, void* userData) {
    ReadChunk(op, status, static_cast<SRequest*>(userData), CRtcFile::SIZE_OFFSET, RS_CLOSE_RTC);
}
void CWorldObject::ReadChunkCallbackCDB(FILEOP op, int status, void* userData) {
    ReadChunk(op, status, static_cast<SRequest*>(userData), 4, RS_CLOSE_CDB);
}

// Runs on the file system's thread when a read ends: counts the bytes, then reads the next chunk or
// closes the file. A cancelled request only lets go of the operation (state 19 waits for that).
void CWorldObject::ReadChunk(FILEOP op, int status, SRequest* request, u32 sizeWordOffset, int closingState) {
    const intptr_t bytes = ms_fileSystem.completeop(op);
    // An immediate cancellation may have let go of this read already, and the request been reused.
    if (request->op != op) return;
    request->op = 0;
    request->opKind = OP_NONE;
    if (request->cancelled) return;
    if (status != FILESYS_STATUS_DONE || bytes <= 0 || bytes > request->chunk) {
        DebugMsg("ERROR: compartment %d: a read failed at offset %u (status %d, %ld bytes)\n", request->index,
                 request->offset, status, static_cast<long>(bytes));
        request->cancelled = true;
        request->state = RS_CANCEL_WAIT;
        return;
    }
    const u32 before = request->offset;
    request->offset += static_cast<u32>(bytes);
    // The image's size word, once it has arrived, may only shorten the read.
    if (before <= sizeWordOffset && request->offset >= sizeWordOffset + 4) {
        const u32 word = load_be_u32(request->fileStart + sizeWordOffset);
        if (word != 0 && word <= request->tableSize) request->fileSize = word;
    }
    const u32 counted = std::min<u32>(request->offset, request->fileSize) - std::min(before, request->fileSize);
    request->owner->m_progress = request->owner->m_progress + float(counted) / float(request->fileSize);
    request->writePos = request->fileStart + std::min(request->offset, request->fileSize);
    const int readState = closingState - 2;
    if (request->offset >= request->fileSize) {
        const FILEOP close = ms_fileSystem.close(request->file, STREAM_PRIORITY, request);
        if (close) {
            request->op = close;
            request->opKind = OP_CLOSE;
            request->file = nullptr;
        }
        request->state = closingState;
        return;
    }
    FILE_CALLBACK callback = closingState == RS_CLOSE_CPT   ? ReadChunkCallbackCPT
                             : closingState == RS_CLOSE_RTC ? ReadChunkCallbackRTC
                                                            : ReadChunkCallbackCDB;
    request->state = readState + 1;
    if (!request->owner->StartRead(request, callback)) request->state = readState;
}

bool CWorldObject::StepRequest(SRequest* request) {
    switch (request->state) {
    case RS_GET_BUFFER: {
        if (u8* buffer = TakeBuffer()) {
            request->buffer = buffer;
        } else {
            SNode* node = m_pLoadedHead;
            while (node && !node->compartment->m_bReleasePending)
                node = node->next;
            if (!node && m_numBuffers == 0) { // no buffer will ever come back
                FailRequest(request, "this level has no compartment buffer");
                return true;
            }
            if (!node) {
                DebugMsg("** Waiting for a compartment slot! **\n");
                return false;
            }
            CCompartment* evicted = node->compartment;
            request->buffer = static_cast<u8*>(evicted->m_pBuffer);
            request->evicting = true;
            request->compartment = evicted;
            evicted->SetDrawEnabled(false);
            RemoveVolumes(*evicted);
        }
        request->writePos = request->buffer;
        request->limit = request->buffer + m_stride;
        request->state = RS_EVICT;
        return true;
    }
    case RS_EVICT:
        if (request->evicting && request->compartment) {
            UnlinkLoaded(request->compartment);
            WorldDeleteCompartment(request->compartment);
            request->compartment = nullptr;
        }
        request->evicting = false;
        request->state = RS_OPEN_CPT;
        return true;

    case RS_OPEN_CPT: {
        request->writePos = WorldAlignUp(request->writePos, 128);
        request->visualStart = request->writePos;
        const int size = GetVisualSize(request->index);
        if (size <= 0) {
            FailRequest(request, "the level has no such compartment");
            return true;
        }
        if (!WorldBeginFile(request, size)) {
            FailRequest(request, "its image does not fit in a compartment buffer");
            return true;
        }
        if (!OpenFile(request, GetCptFilename)) return false;
        request->state = RS_WAIT_OPEN_CPT;
        return true;
    }
    case RS_WAIT_OPEN_CPT: {
        const int opened = WorldTakeOpen(request);
        if (opened == 0) return false;
        if (opened < 0) {
            RefuseFile(request, GetCptFilename, "the file cannot be opened");
            return true;
        }
        request->state = RS_READ_CPT;
        return true;
    }
    case RS_READ_CPT:
        request->state = RS_READING_CPT;
        if (!StartRead(request, ReadChunkCallbackCPT)) {
            request->state = RS_READ_CPT;
            return false;
        }
        return true;
    case RS_READING_CPT:
    case RS_READING_RTC:
    case RS_READING_CDB:
        return false;
    case RS_CLOSE_CPT:
        if (!WorldTakeClose(request)) return false;
        request->visualSize = request->fileSize;
        // The light cache follows the image on a boundary it can be read at: an image of a length
        // that is not a multiple of 4 (cut short on the disc) must be refused as the image, not
        // make its sound light cache unreadable.
        request->writePos = WorldAlignUp(request->writePos, 32);
        request->lightCacheStart = request->writePos;
        request->state = RS_OPEN_RTC;
        return true;

    case RS_OPEN_RTC: {
        if (GetRtcSize(request->index) <= 0) { // the table names no light cache
            request->state = RS_BUILD;
            return true;
        }
        if (!OpenFile(request, GetRtcFilename)) return false;
        request->state = RS_WAIT_OPEN_RTC;
        return true;
    }
    case RS_WAIT_OPEN_RTC: {
        const int opened = WorldTakeOpen(request);
        if (opened == 0) return false;
        if (opened < 0) { // a missing light cache is allowed
            request->state = RS_BUILD;
            return true;
        }
        if (m_pLightCache) {
            request->writePos = m_pLightCache;
            request->limit = m_pLightCache + m_lightCacheSize;
        }
        if (!WorldBeginFile(request, GetRtcSize(request->index))) {
            FailRequest(request, "its light cache does not fit in the buffer");
            return true;
        }
        request->state = RS_READ_RTC;
        return true;
    }
    case RS_READ_RTC:
        request->state = RS_READING_RTC;
        if (!StartRead(request, ReadChunkCallbackRTC)) {
            request->state = RS_READ_RTC;
            return false;
        }
        return true;
    case RS_CLOSE_RTC:
        if (!WorldTakeClose(request)) return false;
        request->rtc.SetArchiveBuffer(reinterpret_cast<char*>(request->fileStart), WorldKeepLightCache,
                                      request->fileSize);
        request->rtc.Dearchive();
        if (!request->rtc.IsUsable()) {
            RefuseFile(request, GetRtcFilename, "its light cache is refused");
            return true;
        }
        request->hasRtc = true;
        request->state = RS_BUILD;
        return true;

    case RS_BUILD: {
        CCompartment* compartment = WorldNewCompartment();
        if (!compartment) {
            FailRequest(request, "all four compartment storage slots are taken");
            return true;
        }
        request->compartment = compartment;
        compartment->m_pBuffer = request->buffer;
        const bool built = compartment->Init(request->index, reinterpret_cast<char*>(request->buffer),
                                             reinterpret_cast<CPTHeader*>(request->visualStart),
                                             request->visualSize, nullptr, 0, request->hasRtc ? &request->rtc : nullptr);
        if (!built) {
            RefuseFile(request, GetCptFilename, "its image is refused");
            return true;
        }
        // The database is read over the light cache: nothing may look at it again.
        compartment->DropLinkTables();
        request->rtc.DeallocateArchiveBuffer();
        request->writePos = request->lightCacheStart;
        request->limit = request->buffer + m_stride;
        request->state = RS_OPEN_CDB;
        return true;
    }

    case RS_OPEN_CDB: {
        request->writePos = WorldAlignUp(request->writePos, 16);
        request->collisionStart = request->writePos;
        const int size = GetCollisionSize(request->index);
        if (size <= 0) {
            FailRequest(request, "the level names no collision database for it");
            return true;
        }
        if (!WorldBeginFile(request, size)) {
            FailRequest(request, "its collision database does not fit in the buffer");
            return true;
        }
        if (!OpenFile(request, GetCdbFilename)) return false;
        request->state = RS_WAIT_OPEN_CDB;
        return true;
    }
    case RS_WAIT_OPEN_CDB: {
        const int opened = WorldTakeOpen(request);
        if (opened == 0) return false;
        if (opened < 0) {
            RefuseFile(request, GetCdbFilename, "the file cannot be opened");
            return true;
        }
        request->state = RS_READ_CDB;
        return true;
    }
    case RS_READ_CDB:
        request->state = RS_READING_CDB;
        if (!StartRead(request, ReadChunkCallbackCDB)) {
            request->state = RS_READ_CDB;
            return false;
        }
        return true;
    case RS_CLOSE_CDB:
        if (!WorldTakeClose(request)) return false;
        request->state = RS_FINISH;
        return true;

    case RS_FINISH: {
        CCompartment* compartment = request->compartment;
        if (!compartment->InitCDB(request->index, reinterpret_cast<char*>(request->buffer),
                                  reinterpret_cast<CDB*>(request->collisionStart), request->fileSize)) {
            RefuseFile(request, GetCdbFilename, "its collision database is refused");
            return true;
        }
        compartment->m_bReleasePending = false;
        LinkLoaded(compartment);
        AddVolumes(*compartment);
        request->compartment = nullptr;
        request->buffer = nullptr; // the compartment holds it now
        RemoveRequest(request);
        return false;
    }

    case RS_CANCEL_WAIT:
        if (request->op) {
            if (request->opKind == OP_READ) return false; // its callback lets go of it
            if (ms_fileSystem.opstatus(request->op) == FILESYS_STATUS_PENDING) return false;
            const int status = ms_fileSystem.opstatus(request->op);
            const intptr_t result = ms_fileSystem.completeop(request->op);
            if (request->opKind == OP_OPEN && status == FILESYS_STATUS_DONE && result)
                request->file = reinterpret_cast<FILEHANDLE>(result);
            request->op = 0;
            request->opKind = OP_NONE;
        }
        if (request->file) {
            const FILEOP op = ms_fileSystem.close(request->file, STREAM_PRIORITY, request);
            if (!op) return false;
            request->op = op;
            request->opKind = OP_CLOSE;
            request->file = nullptr;
            return true;
        }
        request->state = RS_CANCEL_DONE;
        return true;
    case RS_CANCEL_DONE:
        ReleaseRequest(request);
        RemoveRequest(request);
        return false;
    default:
        DebugMsg("ERROR: compartment request in unknown state %d; cancelling it\n", request->state);
        request->cancelled = true;
        request->state = RS_CANCEL_WAIT;
        return true;
    }
}

// --- cancelling ------------------------------------------------------------------------------------

// Inside the file system's atomic section: an open that has not completed is cancelled, one that has
// completed is closed; a read is cancelled. A close is left to finish (cancelling it would leave
// the file open for good); state 19 waits for it.
int CWorldObject::AtomicCancelRequest(int level, void* data) {
    (void)level;
    SRequest* request = static_cast<SRequest*>(data);
    const FILEOP op = request->op;
    if (!op) return 0;
    if (request->opKind == OP_OPEN) {
        const int status = ms_fileSystem.opstatus(op);
        if (status == FILESYS_STATUS_PENDING) {
            ms_fileSystem.cancelop(op);
            return 0;
        }
        const intptr_t handle = ms_fileSystem.completeop(op);
        request->op = 0;
        request->opKind = OP_NONE;
        if (status == FILESYS_STATUS_DONE && handle) {
            request->file = reinterpret_cast<FILEHANDLE>(handle);
            const FILEOP close = ms_fileSystem.close(request->file, STREAM_PRIORITY, request);
            if (close) {
                request->op = close;
                request->opKind = OP_CLOSE;
                request->file = nullptr;
            }
        }
        return 0;
    }
    if (request->opKind == OP_READ) ms_fileSystem.cancelop(op);
    return 0;
}

void CWorldObject::CancelRequest(SRequest* request) {
    if (request->cancelled) {
        DebugMsg("Request on file has already been cancelled, ignoring this cancellation.\n");
        return;
    }
    request->cancelled = true;
    if (!request->op) {
        if (request->file) {
            const FILEOP op = ms_fileSystem.close(request->file, STREAM_PRIORITY, request);
            if (op) {
                request->op = op;
                request->opKind = OP_CLOSE;
                request->file = nullptr;
            }
        }
    } else {
        ms_fileSystem.atomic(AtomicCancelRequest, 0, 0, request);
    }
    request->state = (request->op || request->file) ? RS_CANCEL_WAIT : RS_CANCEL_DONE;
}

void CWorldObject::CancelRequestImmediately(SRequest* request) {
    if (request->cancelled) {
        DebugMsg("CWorldObject::CancelRequestImmediately(): Request has already been cancelled, promoting to "
                 "immediate cancellation.\n");
    } else {
        DebugMsg("CWorldObject::CancelRequestImmediately(): Cancelling a request immediately.\n");
        CancelRequest(request);
    }
    // Wait for what is in flight; a read's callback lets go of its operation itself.
    for (int guard = 0; request->op && guard < 8; ++guard) {
        const FILEOP op = request->op;
        const int kind = request->opKind;
        const int status = ms_fileSystem.waitop(op);
        if (kind == OP_READ) {
            if (request->op == op) { // the callback has not run yet: it will find the request let go
                ms_fileSystem.completeop(op);
                request->op = 0;
                request->opKind = OP_NONE;
            }
            continue;
        }
        const intptr_t result = ms_fileSystem.completeop(op);
        request->op = 0;
        request->opKind = OP_NONE;
        if (kind == OP_OPEN && status == FILESYS_STATUS_DONE && result)
            request->file = reinterpret_cast<FILEHANDLE>(result);
    }
    if (request->file) {
        ms_fileSystem.closesync(request->file, STREAM_PRIORITY);
        request->file = nullptr;
    }
    ReleaseRequest(request);
    RemoveRequest(request);
}
