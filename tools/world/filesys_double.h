#pragma once
// A file system for the world object's streamer that completes operations only when told, for
// tests and benchmarks. Installing one (constructor) replaces `CWorldObject::ms_fileSystem`; the
// destructor puts the previous calls back. One at a time; the caller's thread only.
//
// Files are named byte strings. An open of a missing file fails; a read copies what the file holds
// from its offset (a read past the end fails); a cancelled operation ends with status -1 and copies
// nothing. Callbacks run inside `Complete...`, `cancelop` or `waitop` (which completes the operation
// it waits for), or at once from `callbackop` for an operation that has ended. Operation handles carry
// a serial, so a handle that was completed is never taken for a new one.

#include "lib/system/filesys.h"
#include "source/object/worldobject.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace tools::world {

class FileSystemDouble {
public:
    FileSystemDouble();
    ~FileSystemDouble();
    FileSystemDouble(const FileSystemDouble&) = delete;
    FileSystemDouble& operator=(const FileSystemDouble&) = delete;

    std::map<std::string, std::vector<u8>> files;
    // An open or read issued while this is set finds no free operation slot (answers 0).
    bool noSlots = false;
    // Reads of this file fail (status -2).
    std::string failReadsOf;

    // Ends the oldest pending operation; false when none is pending.
    bool CompleteNext();
    // Ends pending operations until none is left (at most `limit`); how many ended.
    int CompleteAll(int limit = 100000);
    int Pending() const;
    // Operations issued and not yet freed by `completeop`, and files open.
    int Live() const { return static_cast<int>(m_ops.size()); }
    int OpenFiles() const { return static_cast<int>(m_open.size()); }
    // Reads that copied bytes, and the bytes they copied.
    int Reads() const { return m_reads; }
    long long BytesRead() const { return m_bytesRead; }
    // Callbacks called with a cancelled status.
    int CancelledCallbacks() const { return m_cancelledCallbacks; }

private:
    enum Kind { KIND_OPEN, KIND_READ, KIND_CLOSE };
    struct Op {
        Kind kind;
        std::string name;
        int file = 0;
        u32 offset = 0;
        void* buffer = nullptr;
        int length = 0;
        void* userData = nullptr;
        FILE_CALLBACK callback = nullptr;
        bool callbackSet = false;
        int status = FILESYS_STATUS_PENDING;
        intptr_t result = 0;
    };

    static FileSystemDouble* s_pActive;
    static FILEOP Open(const char* name, int mode, int priority, void* userData);
    static FILEOP Read(FILEHANDLE handle, u32 offset, void* buffer, int length, int priority, void* userData);
    static FILEOP Close(FILEHANDLE handle, int priority, void* userData);
    static bool CloseSync(FILEHANDLE handle, int priority);
    static int OpStatus(FILEOP op);
    static intptr_t CompleteOp(FILEOP op);
    static void CallbackOp(FILEOP op, FILE_CALLBACK callback);
    static void CancelOp(FILEOP op);
    static int WaitOp(FILEOP op);
    static int Atomic(FILE_ATOMIC_FUNC function, int reserved, int level, void* data);

    FILEOP Issue(Op op);
    void End(FILEOP id, int status);
    void Carry(FILEOP id);

    CWorldObject::SFileSystem m_previous;
    std::map<FILEOP, Op> m_ops;
    std::deque<FILEOP> m_pending;
    std::map<int, std::string> m_open; // handle number -> file
    u32 m_serial = 1;
    int m_nextFile = 1;
    int m_reads = 0;
    long long m_bytesRead = 0;
    int m_cancelledCallbacks = 0;
};

} // namespace tools::world
