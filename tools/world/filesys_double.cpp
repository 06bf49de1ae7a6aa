/*
 * Simulates asynchronous file operations in memory. An open, read or close issued through the
 * function table becomes a record in `m_ops` and an entry in the `m_pending` queue, and is carried
 * out when the owner completes it or a wait forces it. Ending an operation takes it off the queue,
 * stores its status and runs its callback; the record stays until `CompleteOp` collects the
 * result. The table's functions are static and reach the instance through `s_pActive`, so they
 * need a live object.
 */
#include "tools/world/filesys_double.h"

#include <algorithm>
#include <cstring>

namespace tools::world {

FileSystemDouble* FileSystemDouble::s_pActive = nullptr;

namespace {
// File numbers start at 1 and are spaced 16 apart: file 1 becomes 0x100010, and `DoubleFile` gets
// 1 back from (0x100010 - 0x100000) / 16. The two must change together.
FILEHANDLE DoubleHandle(int file) {
    return reinterpret_cast<FILEHANDLE>(static_cast<intptr_t>(0x100000 + file * 16));
}
int DoubleFile(FILEHANDLE handle) {
    return static_cast<int>((reinterpret_cast<intptr_t>(handle) - 0x100000) / 16);
}
} // namespace

FileSystemDouble::FileSystemDouble() {
    m_previous = CWorldObject::ms_fileSystem;
    s_pActive = this;
    CWorldObject::ms_fileSystem = {Open,     Read,        Close,    CloseSync, OpStatus,
                                   CompleteOp, CallbackOp, CancelOp, WaitOp,    Atomic};
}

FileSystemDouble::~FileSystemDouble() {
    CWorldObject::ms_fileSystem = m_previous;
    s_pActive = nullptr;
}

FILEOP FileSystemDouble::Issue(Op op) {
    // The serial sits above the low byte, which holds the kind plus one: a first operation that is
    // an open gets 0x101, a read after it 0x202. The low byte is never zero, so no id equals the 0
    // that means no free slot.
    const FILEOP id = (m_serial++ << 8) | static_cast<u32>(op.kind + 1);
    m_ops[id] = std::move(op);
    m_pending.push_back(id);
    return id;
}

// Carries out a pending operation and ends it.
void FileSystemDouble::Carry(FILEOP id) {
    // `op` refers into `m_ops`, and the callback run by `End` may free that record. So each branch
    // stores its result before calling `End` and returns straight after it.
    Op& op = m_ops.at(id);
    switch (op.kind) {
    case KIND_OPEN: {
        if (!files.count(op.name)) {
            End(id, FILESYS_STATUS_FAILED);
            return;
        }
        const int file = m_nextFile++;
        m_open[file] = op.name;
        op.result = reinterpret_cast<intptr_t>(DoubleHandle(file));
        End(id, FILESYS_STATUS_DONE);
        return;
    }
    case KIND_READ: {
        auto open = m_open.find(op.file);
        // Checked when the read is carried out, not when it is issued, so a read still pending
        // when its file is closed fails.
        if (open == m_open.end() || open->second == failReadsOf) {
            End(id, FILESYS_STATUS_FAILED);
            return;
        }
        const std::vector<u8>& bytes = files[open->second];
        if (op.offset >= bytes.size() || op.length <= 0) {
            End(id, FILESYS_STATUS_FAILED);
            return;
        }
        // A read that starts inside the file but runs over its end is shortened: 32 bytes from
        // offset 90 of a 100-byte file copies 10, and the result is 10.
        const size_t n = std::min<size_t>(static_cast<size_t>(op.length), bytes.size() - op.offset);
        std::memcpy(op.buffer, bytes.data() + op.offset, n);
        ++m_reads;
        m_bytesRead += static_cast<long long>(n);
        op.result = static_cast<intptr_t>(n);
        End(id, FILESYS_STATUS_DONE);
        return;
    }
    case KIND_CLOSE:
        m_open.erase(op.file);
        op.result = 1;
        End(id, FILESYS_STATUS_DONE);
        return;
    }
}

void FileSystemDouble::End(FILEOP id, int status) {
    // Searched by id because a wait or a cancel can end an operation from the middle of the queue.
    // It goes before the callback runs, so a callback that completes further operations does not
    // meet this one again.
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), id), m_pending.end());
    Op& op = m_ops.at(id);
    op.status = status;
    if (op.callbackSet && op.callback) {
        if (status == FILESYS_STATUS_CANCELLED) ++m_cancelledCallbacks;
        // Copied out and cleared first: the callback may free the record through `CompleteOp`, and
        // clearing keeps it from being called a second time.
        FILE_CALLBACK callback = op.callback;
        void* userData = op.userData;
        op.callback = nullptr;
        callback(id, status, userData);
    }
}

bool FileSystemDouble::CompleteNext() {
    if (m_pending.empty()) return false;
    Carry(m_pending.front());
    return true;
}

int FileSystemDouble::CompleteAll(int limit) {
    int n = 0;
    // Operations that callbacks issue meanwhile join the queue and are completed too; `limit` ends
    // a chain in which each callback issues another.
    while (n < limit && CompleteNext())
        ++n;
    return n;
}

int FileSystemDouble::Pending() const {
    return static_cast<int>(m_pending.size());
}

FILEOP FileSystemDouble::Open(const char* name, int, int, void* userData) {
    if (s_pActive->noSlots) return 0;
    Op op{KIND_OPEN, name ? name : ""};
    op.userData = userData;
    return s_pActive->Issue(std::move(op));
}

FILEOP FileSystemDouble::Read(FILEHANDLE handle, u32 offset, void* buffer, int length, int, void* userData) {
    if (s_pActive->noSlots) return 0;
    Op op{KIND_READ, ""};
    op.file = DoubleFile(handle);
    op.offset = offset;
    op.buffer = buffer;
    op.length = length;
    op.userData = userData;
    return s_pActive->Issue(std::move(op));
}

FILEOP FileSystemDouble::Close(FILEHANDLE handle, int, void* userData) {
    if (s_pActive->noSlots) return 0;
    Op op{KIND_CLOSE, ""};
    op.file = DoubleFile(handle);
    op.userData = userData;
    return s_pActive->Issue(std::move(op));
}

bool FileSystemDouble::CloseSync(FILEHANDLE handle, int) {
    return s_pActive->m_open.erase(DoubleFile(handle)) != 0;
}

int FileSystemDouble::OpStatus(FILEOP id) {
    auto it = s_pActive->m_ops.find(id);
    return it == s_pActive->m_ops.end() ? FILESYS_STATUS_INVALID : it->second.status;
}

intptr_t FileSystemDouble::CompleteOp(FILEOP id) {
    auto it = s_pActive->m_ops.find(id);
    if (it == s_pActive->m_ops.end()) return 0;
    const intptr_t result = it->second.status == FILESYS_STATUS_DONE ? it->second.result : 0;
    // Freeing an operation that is still pending also drops it from the queue; otherwise `Carry`
    // would look up an id without a record and `at` would throw.
    s_pActive->m_pending.erase(std::remove(s_pActive->m_pending.begin(), s_pActive->m_pending.end(), id),
                               s_pActive->m_pending.end());
    s_pActive->m_ops.erase(it);
    return result;
}

void FileSystemDouble::CallbackOp(FILEOP id, FILE_CALLBACK callback) {
    auto it = s_pActive->m_ops.find(id);
    if (it == s_pActive->m_ops.end()) return;
    it->second.callback = callback;
    it->second.callbackSet = true;
    if (it->second.status != FILESYS_STATUS_PENDING && callback) {
        it->second.callback = nullptr;
        callback(id, it->second.status, it->second.userData);
    }
}

void FileSystemDouble::CancelOp(FILEOP id) {
    auto it = s_pActive->m_ops.find(id);
    if (it == s_pActive->m_ops.end() || it->second.status != FILESYS_STATUS_PENDING) return;
    s_pActive->End(id, FILESYS_STATUS_CANCELLED);
}

int FileSystemDouble::WaitOp(FILEOP id) {
    auto it = s_pActive->m_ops.find(id);
    if (it == s_pActive->m_ops.end()) return FILESYS_STATUS_INVALID;
    // Carries out this operation ahead of any older ones in the queue. The status is looked up
    // afresh afterwards because the callback may have freed the record, which gives the invalid
    // status.
    if (it->second.status == FILESYS_STATUS_PENDING) s_pActive->Carry(id);
    return OpStatus(id);
}

int FileSystemDouble::Atomic(FILE_ATOMIC_FUNC function, int, int level, void* data) {
    return function ? function(level, data) : 0;
}

} // namespace tools::world
