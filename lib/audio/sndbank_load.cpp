// The asynchronous bank loader: a bank read from a file in pieces through four buffers of the
// caller's work area, its header into memory the caller's callback gives, its sample data into
// audio memory, without blocking. The first phase (open, the first piece, the memory) runs as a
// server client on the game's main thread; the second as a 100 Hz client on the driver thread.
#include "lib/audio/sndbank.h"
#include "lib/audio/sndplatform.h"
#include "lib/audio/sndutil.h"

#include "lib/system/filesys.h"
#include "platform/bytes.h"
#include "platform/os/os.h"

#include <algorithm>
#include <cstring>

SNDBANKLOADER sndbas = {nullptr, 100, 0};

namespace {

// A bank slot's image while an asynchronous load has reserved it.
void* const kBankLoadReserved = reinterpret_cast<void*>(uintptr_t{1});

void bankLoadService();
void bankLoadPoll();

SNDBANKREADSLOT& bankLoadSlot(SNDBANKLOAD* r, u32 counter) {
    return r->reads[counter % SNDBANK_LOADSLOTS];
}

void bankLoadFail(SNDBANKLOAD* r, int result) {
    if (sndbas.result == 0) sndbas.result = result;
    r->abort = 1;
}

// Step 1: ends the reads that finished, in issue order. A read that brought fewer bytes than asked
// loses data: the load fails.
void bankLoadCompleteReads(SNDBANKLOAD* r) {
    while (r->completed != r->issued) {
        SNDBANKREADSLOT& s = bankLoadSlot(r, r->completed);
        if (s.state != SNDBANKREAD_ISSUED) break;
        const int status = FILESYS_opstatus(s.read);
        if (status == FILESYS_STATUS_PENDING) break;
        const intptr_t got = FILESYS_completeop(s.read);
        s.read = 0;
        r->completed++;
        // The first read asks for a whole piece before the bank's size is known: a small bank
        // brings less (its length is checked against the header once that is read).
        const bool firstPiece = r->service && r->completed == 1 && got >= SNDBANK_FIXEDBYTES;
        if (status == FILESYS_STATUS_DONE && (got == static_cast<intptr_t>(s.length) || (firstPiece && got > 0))) {
            s.length = static_cast<u32>(got);
            s.state = SNDBANKREAD_DONE;
        } else {
            s.state = SNDBANKREAD_FREE;
            OSReport("SNDBANK_asyncload: a read of %u bytes brought %ld; the load fails\n", s.length,
                     static_cast<long>(status == FILESYS_STATUS_DONE ? got : -1));
            bankLoadFail(r, SND_ERR_FILE);
        }
    }
}

// Step 2: the header's bytes from completed pieces into header memory.
void bankLoadCopyHeader(SNDBANKLOAD* r) {
    while (r->headerleft > 0 && r->finished != r->completed) {
        SNDBANKREADSLOT& s = bankLoadSlot(r, r->finished);
        if (s.state != SNDBANKREAD_DONE) break;
        const u32 n = std::min(r->headerleft, s.length);
        std::memcpy(r->headermemory + static_cast<size_t>(r->finished) * r->piece, s.buffer, n);
        r->headerleft -= n;
        if (n < s.length && r->sampleleft > 0) {
            r->headertaken = n; // the rest of this piece is the first sample data
        } else {
            s.state = SNDBANKREAD_FREE;
            r->handed++;
            r->finished++;
        }
    }
}

// Step 3: transfers into audio memory that completed.
void bankLoadCompleteTransfers(SNDBANKLOAD* r) {
    while (r->finished != r->handed) {
        SNDBANKREADSLOT& s = bankLoadSlot(r, r->finished);
        if (s.state != SNDBANKREAD_SENDING || !SNDPLATFORM_downloadcomplete(s.transfer)) break;
        s.state = SNDBANKREAD_FREE;
        s.transfer = -1;
        r->finished++;
    }
}

// Step 4: completed pieces on to audio memory, at most four in flight.
void bankLoadIssueTransfers(SNDBANKLOAD* r) {
    while (r->headerleft == 0 && r->sampleleft > 0 && static_cast<u16>(r->handed - r->finished) < SNDBANK_LOADSLOTS) {
        SNDBANKREADSLOT& s = bankLoadSlot(r, r->handed);
        if (s.state != SNDBANKREAD_DONE) break;
        const u32 n = std::min(s.length - r->headertaken, r->sampleleft);
        s.transfer = SNDPLATFORM_download(0x200, s.buffer + r->headertaken, r->aram + r->aramissued, static_cast<int>(n));
        r->aramissued += n;
        r->sampleleft -= n;
        r->headertaken = 0;
        s.state = SNDBANKREAD_SENDING;
        r->handed++;
    }
}

// Step 5: reads of the next pieces into free buffers, at most four outstanding.
void bankLoadIssueReads(SNDBANKLOAD* r) {
    while (static_cast<u16>(r->issued - r->completed) < SNDBANK_LOADSLOTS) {
        SNDBANKREADSLOT& s = bankLoadSlot(r, r->issued);
        if (s.state != SNDBANKREAD_FREE) break;
        const u64 offset = static_cast<u64>(r->issued) * r->piece;
        if (offset >= r->total) break;
        const u32 n = static_cast<u32>(std::min<u64>(r->piece, r->total - offset));
        const FILEOP op = FILESYS_read(static_cast<FILEHANDLE>(r->file), static_cast<u32>(r->fileoffset + offset),
                                       s.buffer, static_cast<int>(n), sndbas.priority, nullptr);
        if (op == 0) break; // no operation slot free: again at the next step
        s.read = op;
        s.length = n;
        s.state = SNDBANKREAD_ISSUED;
        r->issued++;
    }
}

void bankLoadStep(SNDBANKLOAD* r) {
    bankLoadCompleteReads(r);
    if (r->abort) return;
    bankLoadCopyHeader(r);
    bankLoadCompleteTransfers(r);
    bankLoadIssueTransfers(r);
    bankLoadIssueReads(r);
}

void bankLoadEnd(SNDBANKLOAD* r) {
    if (r->service) iSNDserverremoveclient(bankLoadService);
    if (r->polling) SNDSYS_remove100hzclient(bankLoadPoll);
    r->service = 0;
    r->polling = 0;
    sndbas.current = nullptr;
}

// The abort step: waits for what is in flight, closes the file, gives the slot back.
void bankLoadAbort(SNDBANKLOAD* r) {
    bankLoadCompleteReads(r);
    for (SNDBANKREADSLOT& s : r->reads)
        if (s.state == SNDBANKREAD_SENDING && SNDPLATFORM_downloadcomplete(s.transfer)) s.state = SNDBANKREAD_FREE;
    for (const SNDBANKREADSLOT& s : r->reads)
        if (s.state == SNDBANKREAD_ISSUED || s.state == SNDBANKREAD_SENDING) return;
    if (r->open != 0) {
        if (FILESYS_opstatus(r->open) == FILESYS_STATUS_PENDING) return;
        const int status = FILESYS_opstatus(r->open);
        const intptr_t handle = FILESYS_completeop(r->open);
        r->open = 0;
        if (status == FILESYS_STATUS_DONE && handle != 0) {
            r->file = reinterpret_cast<void*>(handle);
            r->opened = 1;
        }
    }
    if (r->opened && !r->closed) {
        r->close = FILESYS_close(static_cast<FILEHANDLE>(r->file), sndbas.priority, nullptr);
        r->closed = 1;
    }
    if (r->close != 0) {
        if (FILESYS_opstatus(r->close) == FILESYS_STATUS_PENDING) return;
        FILESYS_completeop(r->close);
        r->close = 0;
    }
    if (r->aram != 0) SNDPLATFORM_memfree(0x200, r->aram);
    r->aram = 0;
    if (r->slot >= 0 && sndgs.banks != nullptr) sndgs.banks[r->slot] = SNDBANKSLOT{};
    if (sndbas.result == 0) sndbas.result = SND_ERR_REFUSED;
    bankLoadEnd(r);
}

// The loaded bank into its slot: checked, its timbres placed.
void bankLoadResolve(SNDBANKLOAD* r) {
    if (SNDBANKI_checkbank(r->headermemory, r->header, "SNDBANK_asyncload", true) != 0) {
        bankLoadFail(r, SND_ERR_REFUSED);
        bankLoadAbort(r);
        return;
    }
    SNDBANKSLOT& b = sndgs.banks[r->slot];
    b.image = r->headermemory;
    b.aramaddr = r->aram;
    b.bytes = r->header;
    r->aram = 0;
    if (r->data > 0) {
        auto* image = reinterpret_cast<BANKVER5*>(r->headermemory);
        int firstoffset = 0;
        for (u32 i = 0; i < SNDBANKI_info(image).patches; i++)
            if (auto* patch = static_cast<TAGGEDPATCH*>(SNDBANKI_getppatch(image, static_cast<int>(i))))
                if (std::memcmp(patch->id, "GSTR", 4) != 0)
                    SNDBANKI_asyncresolvepatch(0x200, patch, reinterpret_cast<char*>(uintptr_t{b.aramaddr}),
                                               &firstoffset);
    }
    b.busy = 0;
    bankLoadEnd(r);
}

// The second phase, every 100 Hz tick on the driver thread (the lock is held).
void bankLoadPoll() {
    SNDBANKLOAD* r = sndbas.current;
    if (r == nullptr) return;
    if (r->abort) {
        bankLoadAbort(r);
        return;
    }
    bankLoadStep(r);
    if (r->abort) {
        bankLoadAbort(r);
        return;
    }
    if (r->headerleft == 0 && r->sampleleft == 0 && !r->closed) {
        r->close = FILESYS_close(static_cast<FILEHANDLE>(r->file), sndbas.priority, nullptr);
        r->closed = r->close != 0;
    }
    if (!r->closed || r->finished != r->handed || r->headerleft != 0 || r->sampleleft != 0) return;
    if (FILESYS_opstatus(r->close) == FILESYS_STATUS_PENDING) return;
    FILESYS_completeop(r->close);
    r->close = 0;
    bankLoadResolve(r);
}

// The first phase, from the library's per-frame service on the main thread.
void bankLoadService() {
    SNDSYS_entercritical();
    SNDBANKLOAD* r = sndbas.current;
    if (r == nullptr || !r->service) {
        SNDSYS_leavecritical();
        return;
    }
    if (r->abort) {
        bankLoadAbort(r);
        SNDSYS_leavecritical();
        return;
    }
    if (!r->opened) {
        const int status = FILESYS_opstatus(r->open);
        if (status == FILESYS_STATUS_PENDING) {
            SNDSYS_leavecritical();
            return;
        }
        const intptr_t handle = FILESYS_completeop(r->open);
        r->open = 0;
        if (status != FILESYS_STATUS_DONE || handle == 0) {
            OSReport("SNDBANK_asyncload: the bank file cannot be opened\n");
            bankLoadFail(r, SND_ERR_FILE);
            bankLoadAbort(r);
            SNDSYS_leavecritical();
            return;
        }
        r->file = reinterpret_cast<void*>(handle);
        r->opened = 1;
        r->total = r->piece; // the first piece, whatever the bank's size: its header says
        bankLoadIssueReads(r);
    }
    // The first piece starts with the bank's fixed header.
    bankLoadCompleteReads(r);
    SNDBANKREADSLOT& first = r->reads[0];
    if (r->abort) {
        bankLoadAbort(r);
        SNDSYS_leavecritical();
        return;
    }
    if (first.state != SNDBANKREAD_DONE) {
        SNDSYS_leavecritical();
        return;
    }
    const SNDBANKINFO info = SNDBANKI_info(first.buffer);
    const u64 total = static_cast<u64>(info.header) + info.data;
    if (info.header < SNDBANK_FIXEDBYTES + 4ull * info.patches || total > 0x7fffffffu) {
        OSReport("SNDBANK_asyncload: a bank header of %u bytes with %u patches and %u bytes of sample data; "
                 "refused\n",
                 info.header, info.patches, info.data);
        bankLoadFail(r, SND_ERR_REFUSED);
        bankLoadAbort(r);
        SNDSYS_leavecritical();
        return;
    }
    r->header = r->headerleft = info.header;
    r->data = r->sampleleft = info.data;
    r->total = static_cast<u32>(total);
    if (first.length < std::min<u32>(r->piece, r->total)) {
        OSReport("SNDBANK_asyncload: the bank file ends after %u bytes, its header says %u\n", first.length, r->total);
        bankLoadFail(r, SND_ERR_FILE);
        bankLoadAbort(r);
        SNDSYS_leavecritical();
        return;
    }
    first.length = std::min(first.length, r->total); // bytes after the bank are not its own
    r->headermemory = static_cast<u8*>(r->allocate(static_cast<int>(info.header)));
    if (r->headermemory == nullptr) {
        OSReport("SNDBANK_asyncload: no memory for a %u-byte bank header\n", info.header);
        bankLoadFail(r, SND_ERR_NOMEMORY);
        bankLoadAbort(r);
        SNDSYS_leavecritical();
        return;
    }
    if (info.data > 0) {
        r->aram = SNDPLATFORM_memalloc(0x200, static_cast<int>(info.data + 64));
        if (r->aram == 0) {
            OSReport("SNDBANK_asyncload: no room for %u bytes of sample data in audio memory\n", info.data);
            bankLoadFail(r, SND_ERR_NOMEMORY);
            bankLoadAbort(r);
            SNDSYS_leavecritical();
            return;
        }
    }
    iSNDserverremoveclient(bankLoadService);
    r->service = 0;
    bankLoadStep(r);
    SNDSYS_add100hzclient(bankLoadPoll);
    r->polling = 1;
    SNDSYS_leavecritical();
}

} // namespace

int SNDBANKI_piecesize(int workBytes) {
    const int piece = std::min((workBytes - 460) / 4, SNDBANK_MAXPIECE);
    return piece > 0 ? piece & ~63 : 0;
}

int SNDBANK_asyncload(const char* file, int offset, void* work, int workBytes, SNDBANKALLOCFN allocate) {
    if (sndbas.current != nullptr) return SND_ERR_BUSY;
    int slot = -1;
    for (int i = 0; sndgs.banks != nullptr && i < sndgs.opts.settings.maxbanks && slot < 0; i++)
        if (sndgs.banks[i].image == nullptr) slot = i;
    if (slot < 0) {
        OSReport("SNDBANK_asyncload: no bank slot is free for %s\n", file ? file : "(none)");
        return SND_ERR_NOVOICE;
    }
    int piece = SNDBANKI_piecesize(workBytes);
    u8* base = static_cast<u8*>(work);
    auto buffer = [&](int i) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(base) + 268 + static_cast<uintptr_t>(i) * (piece + 64);
        return reinterpret_cast<u8*>(at & ~uintptr_t{63});
    };
    // The last buffer keeps 32 bytes after it: transfers are whole 32-byte units.
    if (piece > 0 && buffer(3) + piece + 32 > base + workBytes) piece -= 64;
    if (work == nullptr || allocate == nullptr || file == nullptr || piece < 64) return SND_ERR_NOMEMORY;

    auto* r = static_cast<SNDBANKLOAD*>(work);
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    sndbas.result = 0;
    r->allocate = allocate;
    r->fileoffset = static_cast<u32>(offset);
    r->piece = static_cast<u16>(piece);
    r->slot = static_cast<s16>(slot);
    for (int i = 0; i < SNDBANK_LOADSLOTS; i++) {
        r->reads[i].transfer = -1;
        r->reads[i].buffer = buffer(i);
    }
    r->open = FILESYS_open(file, FILE_MODE_READ, sndbas.priority, nullptr);
    if (r->open == 0) return SND_ERR_FILE;

    SNDSYS_entercritical();
    sndgs.banks[slot] = SNDBANKSLOT{kBankLoadReserved, 0, 1, 0};
    sndbas.current = r;
    iSNDserveraddclient(bankLoadService);
    r->service = 1;
    SNDSYS_leavecritical();
    bankLoadService();
    return sndbas.current == r ? slot : (sndbas.result != 0 ? sndbas.result : slot);
}

int SNDBANK_asyncdone() {
    if (sndbas.current != nullptr) return 0;
    return sndbas.result == 0 ? 1 : sndbas.result;
}

void SNDBANK_asyncabort() {
    SNDSYS_entercritical();
    if (sndbas.current != nullptr) sndbas.current->abort = 1;
    SNDSYS_leavecritical();
}

void SNDBANK_asyncpriority(int priority) {
    SNDSYS_entercritical();
    SNDBANKLOAD* r = sndbas.current;
    if (r != nullptr) {
        // The operations in flight: the open, the close, then the reads in ring order from the
        // slot after the one the next read will use.
        u32 ops[2 + SNDBANK_LOADSLOTS];
        int n = 0;
        if (r->open != 0) ops[n++] = r->open;
        if (r->close != 0) ops[n++] = r->close;
        for (int k = 1; k <= SNDBANK_LOADSLOTS; k++) {
            const SNDBANKREADSLOT& s = r->reads[(r->issued + k) % SNDBANK_LOADSLOTS];
            if (s.state == SNDBANKREAD_ISSUED && s.read != 0) ops[n++] = s.read;
        }
        const bool raising = priority < sndbas.priority; // smaller numbers go first
        for (int i = 0; i < n; i++)
            FILESYS_priorityop(ops[raising ? i : n - 1 - i], priority);
    }
    sndbas.priority = priority;
    SNDSYS_leavecritical();
}

void SNDBANKI_hostreset() {
    sndbas = SNDBANKLOADER{nullptr, 100, 0};
}
