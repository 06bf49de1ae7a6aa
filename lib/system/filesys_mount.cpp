// Mounted BIG archives: mounting (open, read the header, grow the buffer for a long header, check
// it), unmounting, and the lookup of entry names in the mounted archives.
//
// A mount is a chain of file operations issued by the file system itself: the mount operation is
// queued only when the archive is in memory (or has failed), so it reports the result of the chain.

#include "lib/system/big.h"
#include "lib/system/filesys_private.h"

#include <cstring>

namespace {

void free_record(BIGMOUNT_def* rec) {
    iFILE_mfree(rec->header);
    iFILE_mfree(rec);
}

// Starts the mount operation `id` with `error` and `archive` as its result; false when the caller
// has already completed it (then there is nobody to report to).
bool start_mount(FILEOP id, s32 error, HANDLE_def* archive) {
    FILEOPERATION_def* op;
    {
        FileLock lock;
        op = iFILE_findop(id);
        if (!op) return false;
        op->error = error;
        op->handle = archive;
    }
    iFILE_ExecCommand(op);
    return true;
}

// The mount failed: close the archive file again, free the record and report error 4.
void fail_mount(BIGMOUNT_def* rec, const char* why) {
    HANDLE_def* archive = rec->archive;
    OSReport("FILESYS_addbig: %s: %s\n", archive ? archive->name : "archive", why);
    if (archive && iFILE_validhandle(archive)) {
        closefile(archive);
        iFILE_freehandle(archive);
    }
    FILEOP id = rec->mountOp;
    free_record(rec);
    start_mount(id, FILE_ERR_MOUNT, nullptr);
}

int mount_priority(const BIGMOUNT_def* rec) {
    FileLock lock;
    FILEOPERATION_def* op = iFILE_findop(rec->mountOp);
    return op ? op->priority : sync_priority;
}

void mount_read_done(FILEOP readOp, int status, void* data);

// Reads `length` more header bytes after those already in the buffer.
void read_more(BIGMOUNT_def* rec, u32 length) {
    rec->asked = length;
    FILEOP op = FILESYS_read(rec->archive, rec->got, rec->header + rec->got, static_cast<int>(length),
                             mount_priority(rec), rec);
    if (!op) {
        fail_mount(rec, "no operation slot for the header read");
        return;
    }
    FILESYS_callbackop(op, mount_read_done);
}

void mount_read_done(FILEOP readOp, int status, void* data) {
    BIGMOUNT_def* rec = static_cast<BIGMOUNT_def*>(data);
    u32 n = static_cast<u32>(FILESYS_completeop(readOp));
    {
        FileLock lock;
        if (!iFILE_findop(rec->mountOp)) {
            // The caller completed the mount before it ended: nobody will take the archive.
            OSReport("FILESYS_addbig: %s: mount abandoned\n", rec->archive->name);
            closefile(rec->archive);
            iFILE_freehandle(rec->archive);
            free_record(rec);
            return;
        }
    }
    if (status != FILESYS_STATUS_DONE || n != rec->asked) {
        fail_mount(rec, "cannot read the header");
        return;
    }
    rec->got += n;
    u32 archiveSize = rec->archive->size;
    BigLayout layout;
    if (!BIG_layout(rec->header, rec->got, &layout)) {
        fail_mount(rec, "no BIG archive");
        return;
    }
    if (layout.headerSize > archiveSize) {
        fail_mount(rec, "header larger than the archive");
        return;
    }
    if (layout.headerSize > rec->headerSize) {
        // Grow the buffer to the header size by way of a temporary copy taken from the other end
        // of the heap, so that the final buffer takes the place of the first.
        int flags = rec->allocFlags;
        u8* tmp = static_cast<u8*>(iFILE_malloc("tmp bigfile buf", static_cast<int>(layout.headerSize),
                                                flags ^ FILE_TMP_FLAGS_FLIP));
        if (!tmp) {
            fail_mount(rec, "out of memory for the header");
            return;
        }
        std::memcpy(tmp, rec->header, rec->got);
        iFILE_mfree(rec->header);
        rec->header =
            static_cast<u8*>(iFILE_malloc("bigfile buf", static_cast<int>(layout.headerSize), flags));
        if (rec->header) std::memcpy(rec->header, tmp, rec->got);
        iFILE_mfree(tmp);
        if (!rec->header) {
            fail_mount(rec, "out of memory for the header");
            return;
        }
        rec->headerSize = layout.headerSize;
        read_more(rec, layout.headerSize - rec->got);
        return;
    }
    if (rec->got < layout.headerSize) {
        read_more(rec, layout.headerSize - rec->got);
        return;
    }
    if (!BIG_checkheader(rec->header, rec->got, archiveSize, rec->archive->name)) {
        fail_mount(rec, "malformed header");
        return;
    }
    rec->headerSize = layout.headerSize;
    {
        FileLock lock;
        rec->next = gFileDevice.mounted;
        gFileDevice.mounted = rec;
    }
    start_mount(rec->mountOp, FILE_ERR_NONE, rec->archive);
}

void mount_open_done(FILEOP openOp, int, void* data) {
    BIGMOUNT_def* rec = static_cast<BIGMOUNT_def*>(data);
    HANDLE_def* archive = reinterpret_cast<HANDLE_def*>(FILESYS_completeop(openOp));
    if (!archive) {
        fail_mount(rec, "cannot open the archive");
        return;
    }
    rec->archive = archive;
    rec->got = 0;
    u32 first = archive->size < FILE_MOUNT_BUFFER ? archive->size : FILE_MOUNT_BUFFER;
    if (first == 0) {
        fail_mount(rec, "empty file");
        return;
    }
    read_more(rec, first);
}

void unmount_close_done(FILEOP closeOp, int, void* data) {
    FILESYS_completeop(closeOp);
    start_mount(static_cast<FILEOP>(reinterpret_cast<uintptr_t>(data)), FILE_ERR_NONE, nullptr);
}

BIGMOUNT_def* find_by_name(const char* name) {
    for (BIGMOUNT_def* rec = gFileDevice.mounted; rec; rec = rec->next)
        if (std::strncmp(rec->archive->name, name, FILE_NAME_SIZE) == 0) return rec;
    return nullptr;
}

bool has_open_entries(const BIGMOUNT_def* rec) {
    for (int i = 0; i < gFileDevice.handleCount; i++) {
        const HANDLE_def* h = &gFileDevice.handles[i];
        if (h->inUse && h->kind == FILE_KIND_BIGENTRY && h->mount == rec) return true;
    }
    return false;
}

} // namespace

bool iFILE_searcharchives(HANDLE_def* handle, const char* archiveName, const char* entryName) {
    FileLock lock;
    for (BIGMOUNT_def* rec = gFileDevice.mounted; rec; rec = rec->next) {
        if (archiveName && std::strcmp(archiveName, rec->archive->name) != 0) continue;
        u32 offset = 0, size = 0;
        if (BIG_findentry(rec->header, rec->headerSize, rec->archive->size, entryName, 0, &offset, &size)) {
            handle->kind = FILE_KIND_BIGENTRY;
            handle->size = size;
            handle->mount = rec;
            handle->entryOffset = offset;
            return true;
        }
    }
    return false;
}

bool iFILE_mountuses(const HANDLE_def* handle) {
    FileLock lock;
    for (BIGMOUNT_def* rec = gFileDevice.mounted; rec; rec = rec->next)
        if (rec->archive == handle) return true;
    return false;
}

bool iFILE_isarchivehandle(const HANDLE_def* handle) {
    return iFILE_mountuses(handle);
}

void iFILE_unmountall() {
    FileLock lock;
    while (BIGMOUNT_def* rec = gFileDevice.mounted) {
        gFileDevice.mounted = rec->next;
        if (iFILE_validhandle(rec->archive)) {
            closefile(rec->archive);
            iFILE_freehandle(rec->archive);
        }
        free_record(rec);
    }
}

FILEOP FILESYS_addbig(const char* archive, int allocFlags, int priority, void* userData) {
    FILEOPERATION_def* op = iFILE_reserveop(FILE_CMD_MOUNT, priority, userData);
    if (!op) return 0;
    FILEOP id = iFILE_opid(op);
    if (!archive || std::strlen(archive) > BIG_NAME_MAX) {
        OSReport("FILESYS_addbig: archive name %s\n", archive ? "longer than 254 characters" : "missing");
        start_mount(id, FILE_ERR_MOUNT, nullptr);
        return id;
    }
    {
        FileLock lock;
        if (BIGMOUNT_def* rec = find_by_name(archive)) {
            HANDLE_def* handle = rec->archive;
            start_mount(id, FILE_ERR_NONE, handle);
            return id;
        }
    }
    BIGMOUNT_def* rec = static_cast<BIGMOUNT_def*>(iFILE_malloc(archive, sizeof(BIGMOUNT_def), allocFlags));
    u8* header = static_cast<u8*>(iFILE_malloc("bigfile buf", FILE_MOUNT_BUFFER, allocFlags));
    if (!rec || !header) {
        OSReport("FILESYS_addbig: %s: out of memory\n", archive);
        iFILE_mfree(header);
        iFILE_mfree(rec);
        start_mount(id, FILE_ERR_MOUNT, nullptr);
        return id;
    }
    std::memset(rec, 0, sizeof *rec);
    rec->header = header;
    rec->headerSize = FILE_MOUNT_BUFFER;
    rec->allocFlags = allocFlags;
    rec->mountOp = id;
    FILEOP open = FILESYS_open(archive, FILE_MODE_READ, priority, rec);
    if (!open) {
        free_record(rec);
        start_mount(id, FILE_ERR_MOUNT, nullptr);
        return id;
    }
    FILESYS_callbackop(open, mount_open_done);
    return id;
}

FILEOP FILESYS_delbig(FILEHANDLE archive, int priority, void* userData) {
    FILEOPERATION_def* op = iFILE_reserveop(FILE_CMD_UNMOUNT, priority, userData);
    if (!op) return 0;
    FILEOP id = iFILE_opid(op);
    FileLock lock;
    BIGMOUNT_def** at = &gFileDevice.mounted;
    while (*at && (*at)->archive != archive)
        at = &(*at)->next;
    BIGMOUNT_def* rec = *at;
    if (!rec || has_open_entries(rec)) {
        OSReport("FILESYS_delbig: %s\n",
                 rec ? "entries of the archive are still open" : "no such archive mounted");
        start_mount(id, FILE_ERR_UNMOUNT, nullptr);
        return id;
    }
    // Leave the list first: the close below refuses a mounted archive's own handle.
    *at = rec->next;
    FILEOP close = FILESYS_close(archive, priority, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    if (!close) {
        rec->next = *at;
        *at = rec;
        start_mount(id, FILE_ERR_UNMOUNT, nullptr);
        return id;
    }
    free_record(rec);
    FILESYS_callbackop(close, unmount_close_done);
    return id;
}
