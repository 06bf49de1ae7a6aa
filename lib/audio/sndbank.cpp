// The bank table: the bank check, adding a bank held in memory (its sample data into audio
// memory, its DSP timbres placed), header copies, removal, play and patch information.
#include "lib/audio/sndbank.h"
#include "lib/audio/sndplatform.h"
#include "lib/audio/sndutil.h"

#include "lib/system/thread.h"
#include "platform/bytes.h"
#include "platform/os/os.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps a table of sound banks whose index is the handle callers use. SNDbankadd checks an image,
// claims a slot, sends the sample data to audio memory and resolves the DSP timbres against the
// address it got there. A slot is free while its image is null and is marked busy during the
// transfer; SNDBANKI_valid refuses it in both cases. The table holds a pointer to the caller's
// image, not a copy, so that memory has to last until SNDbankheadercopy moves the header or
// SNDbankremove clears the slot. Later functions parse the image without checking it again.
int bankSlots() {
    return sndgs.banks != nullptr ? sndgs.opts.settings.maxbanks : 0;
}

// Gives SNDbankremove the void signature the restore hook needs, dropping its result.
void bankRemovalHook(int handle) {
    SNDbankremove(handle);
}

// Walks every timbre of every patch of a checked image. Generic patches ("GSTR") have no timbres:
// their tags are checked to a different end, so they are never parsed as timbres.
template <typename Fn> void bankEachTimbre(BANKVER5* image, Fn fn) {
    const SNDBANKINFO info = SNDBANKI_info(image);
    for (u32 i = 0; i < info.patches; i++) {
        auto* patch = static_cast<TAGGEDPATCH*>(SNDBANKI_getppatch(image, static_cast<int>(i)));
        if (patch == nullptr || std::memcmp(patch->id, "GSTR", 4) == 0) continue;
        void* cursor = SNDI_firsttimbre(patch);
        // SNDI_parsetimbre moves the cursor on and tells whether another timbre follows, so the
        // last one is still passed to `fn` before the loop ends.
        for (int more = 1; more;) {
            SNDIPATCHHEADER h;
            more = SNDI_parsetimbre(&cursor, &h);
            fn(static_cast<int>(i), h);
        }
    }
}

// Blocks the caller until the transfer is done, yielding between polls. SNDbankadd leaves its
// critical section before it gets here, so other threads can go on meanwhile.
void bankDownloadWait(const u8* from, u32 to, u32 bytes) {
    const int key = SNDPLATFORM_download(0x200, from, to, static_cast<int>(bytes));
    while (!SNDPLATFORM_downloadcomplete(key))
        THREAD_yield(1);
}

// Copies `bytes` bytes to audio memory in pieces, waiting for each transfer. Transfers move whole
// 32-byte blocks, so a last piece that ends inside a block goes through a padded copy rather than
// reading past the image (the audio-memory block has room for the padding).
void bankDownload(const u8* from, u32 to, u32 bytes) {
    // For 100 bytes, 96 go directly from the image and the last 4 through the padded block.
    const u32 whole = bytes & ~31u;
    for (u32 done = 0; done < whole;) {
        const u32 n = std::min<u32>(whole - done, SNDBANK_TRANSFERBYTES);
        bankDownloadWait(from + done, to + done, n);
        done += n;
    }
    if (whole < bytes) {
        // The transfer reads this static buffer, so it must be complete before the next call fills
        // it again; bankDownloadWait sees to that.
        alignas(32) static u8 tail[32];
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, from + whole, bytes - whole);
        bankDownloadWait(tail, to + whole, sizeof tail);
    }
}

} // namespace

// Reads the big-endian patch count at byte 6 and the three words from byte 8 on. The first 20
// bytes must be readable, which SNDBANKI_checkbank tests before it calls this.
SNDBANKINFO SNDBANKI_info(const void* image) {
    const u8* b = static_cast<const u8*>(image);
    return SNDBANKINFO{load_be_u16(b + 6), load_be_u32(b + 8), load_be_u32(b + 12), load_be_u32(b + 16)};
}

// --- the check ------------------------------------------------------------------------------------

int SNDBANKI_checkbank(const void* image, u32 bytes, const char* name, bool headerOnly) {
    const u8* b = static_cast<const u8*>(image);
    auto refuse = [&](const char* what, u64 at) {
        OSReport("%s: sound bank of %u bytes: %s (offset %llu); refused\n", name, bytes, what,
                 static_cast<unsigned long long>(at));
        return SND_ERR_REFUSED;
    };
    if (b == nullptr || bytes < SNDBANK_FIXEDBYTES) return refuse("shorter than its 20-byte header", 0);
    const SNDBANKINFO info = SNDBANKI_info(b);
    // The sum is done in 64 bits so it cannot wrap. Three patches need 20 + 12 = 32 bytes, and the
    // header must be at least that long.
    const u64 table = SNDBANK_FIXEDBYTES + 4ull * info.patches;
    if (info.header < table) return refuse("the header size leaves no room for the patch offsets", 8);
    if (info.header > bytes) return refuse("the header size runs past the image", 8);
    // With headerOnly the sample data may be absent, as in an image that holds just the header, so
    // its range is not tested.
    if (!headerOnly && (info.data > 0 || info.dataoffset > 0) &&
        static_cast<u64>(info.header) + info.dataoffset + info.data > bytes)
        return refuse("the sample data runs past the image", 12);
    const u8* end = b + info.header;
    u32 firstoffset = 0;
    for (u32 i = 0; i < info.patches; i++) {
        const u64 word = SNDBANK_FIXEDBYTES + 4ull * i;
        const u32 offset = load_be_u32(b + word);
        // A zero offset marks an empty entry; SNDBANKI_getppatch returns null for it.
        if (offset == 0) continue;
        // Offsets count from their own word, not from the start of the image: the word of patch 1
        // is at 24, so an offset of 40 leads to 64.
        const u64 at = word + offset;
        // At least five bytes of the patch must lie in the header, and it may not begin inside the
        // offset table.
        if (offset >= 0x80000000u || at < table || at + 5 > info.header)
            return refuse("a patch offset points outside the header", word);
        if (SNDI_checkpatch(b + at, end, name) != 0) return refuse("a patch is refused", at);
        // DSP timbres: their data placed as the bank's resolution will place it, inside the block.
        void* cursor = SNDI_firsttimbre(reinterpret_cast<TAGGEDPATCH*>(const_cast<u8*>(b + at)));
        if (std::memcmp(b + at, "GSTR", 4) == 0) continue;
        for (int more = 1; more;) {
            SNDIPATCHHEADER h;
            more = SNDI_parsetimbre(&cursor, &h);
            if ((h.renderflags & SND_RENDER_DSP) == 0) continue;
            // The first DSP timbre with a nonzero offset sets the base against which it and the
            // later ones are checked, across all patches of the bank.
            if (firstoffset == 0) firstoffset = static_cast<u32>(h.chanoffset[0]);
            if (SNDPLATFORM_checktimbre(&h, static_cast<int>(firstoffset), info.data) != 0)
                return refuse("a DSP timbre's data lies outside the sample data", at);
        }
    }
    return 0;
}

// --- the table ------------------------------------------------------------------------------------

int SNDBANKI_valid(int handle) {
    // A bad or empty handle and a busy bank get different codes, so a caller can tell that a bank
    // is still loading.
    if (handle < 0 || handle >= bankSlots() || sndgs.banks[handle].image == nullptr) return SND_ERR_BADHANDLE;
    if (sndgs.banks[handle].busy) return SND_ERR_BUSY;
    return 0;
}

// Null means an index out of range or an empty entry. The negative test comes first, since the
// cast would turn -1 into a large number.
void* SNDBANKI_getppatch(BANKVER5* image, int index) {
    const SNDBANKINFO info = SNDBANKI_info(image);
    if (index < 0 || static_cast<u32>(index) >= info.patches) return nullptr;
    u8* word = reinterpret_cast<u8*>(image) + SNDBANK_FIXEDBYTES + 4 * index;
    const u32 offset = load_be_u32(word);
    return offset == 0 ? nullptr : word + offset;
}

// 0 stands for an unusable or busy handle as well as for a bank without sample data.
unsigned SNDBANKI_aramaddress(int handle) {
    return SNDBANKI_valid(handle) == 0 ? sndgs.banks[handle].aramaddr : 0;
}

int SNDbankadd(int* handle, BANKVER5* image, unsigned bytes) {
    // The hook is set on every call, even if the bank is then refused.
    sndgs.restorehookarg = bankRemovalHook;
    if (SNDBANKI_checkbank(image, bytes, "SNDbankadd") != 0) {
        *handle = SND_ERR_REFUSED;
        return SND_ERR_REFUSED;
    }
    SNDSYS_entercritical();
    int slot = -1;
    for (int i = 0; i < bankSlots() && slot < 0; i++)
        if (sndgs.banks[i].image == nullptr) slot = i;
    if (slot < 0) {
        SNDSYS_leavecritical();
        *handle = SND_ERR_NOVOICE;
        return SND_ERR_NOVOICE;
    }
    const SNDBANKINFO info = SNDBANKI_info(image);
    SNDBANKSLOT& b = sndgs.banks[slot];
    // Image and busy are set in the same critical section as the search, so no other add can pick
    // the slot and nobody can play the bank while the transfer runs outside the section.
    b.image = image;
    b.busy = 1;
    b.bytes = info.header;
    b.aramaddr = 0;
    SNDSYS_leavecritical();
    if (info.data > 0) {
        // The extra 48 bytes cover the padding of the last transfer, which is at most 31 bytes.
        const u32 aram = SNDPLATFORM_memalloc(0x200, static_cast<int>(info.data + 48));
        if (aram == 0) {
            OSReport("SNDbankadd: no room for %u bytes of sample data in audio memory\n", info.data);
            SNDSYS_entercritical();
            // An empty record has a null image, which makes the slot free again.
            b = SNDBANKSLOT{};
            SNDSYS_leavecritical();
            *handle = SND_ERR_NOMEMORY;
            return SND_ERR_NOMEMORY;
        }
        bankDownload(reinterpret_cast<u8*>(image) + info.header + info.dataoffset, aram, info.data);
        SNDSYS_entercritical();
        b.aramaddr = aram;
        // Starts at 0 and is shared by all patches of the bank, so that they are resolved against
        // one common base.
        int firstoffset = 0;
        for (u32 i = 0; i < info.patches; i++)
            if (auto* patch = static_cast<TAGGEDPATCH*>(SNDBANKI_getppatch(image, static_cast<int>(i))))
                if (std::memcmp(patch->id, "GSTR", 4) != 0)
                    SNDBANKI_asyncresolvepatch(0x200, patch, reinterpret_cast<char*>(uintptr_t{aram}),
                                               &firstoffset);
        SNDSYS_leavecritical();
    }
    // Cleared last: from here on SNDBANKI_valid accepts the bank, so its address and timbres must
    // be in place.
    b.busy = 0;
    *handle = slot;
    return info.data > 0 || info.dataoffset > 0 ? 7 : 8;
}

int SNDbankheadersize(int handle) {
    // A busy bank is reported as a bad handle too, because the two codes are folded into one.
    if (SNDBANKI_valid(handle) != 0) return SND_ERR_BADHANDLE;
    return static_cast<int>(SNDBANKI_info(sndgs.banks[handle].image).header);
}

// The destination must hold SNDbankheadersize bytes and outlive the bank, as the table points to
// it from now on. The patch offsets still work after the move because they are relative to their
// own words.
int SNDbankheadercopy(void* destination, int handle) {
    if (SNDBANKI_valid(handle) != 0 || destination == nullptr) return SND_ERR_BADHANDLE;
    SNDSYS_entercritical();
    SNDBANKSLOT& b = sndgs.banks[handle];
    // memmove allows the destination to overlap the image, for example when the header is shifted
    // within one buffer.
    std::memmove(destination, b.image, SNDBANKI_info(b.image).header);
    b.image = destination;
    SNDSYS_leavecritical();
    return 0;
}

// Reports the entries from last to first and leaves the count at 0, so a second call on the same
// header does nothing. Entries numbered SND_MAXUSERDATA or higher are counted down without a
// callback.
void SNDBANKI_userdatacallback(SNDIPATCHHEADER* h, int kind) {
    while (h->userdatacount > 0) {
        h->userdatacount--;
        if (h->userdatacount < SND_MAXUSERDATA)
            SNDI_userdatacallback(kind, h->userdata[h->userdatacount], h->userdatalen[h->userdatacount], 0);
    }
}

// A handle of -1 removes every bank that is loaded and passes over those still busy.
int SNDbankremove(int handle) {
    if (handle == -1) {
        for (int i = 0; i < bankSlots(); i++)
            if (SNDBANKI_valid(i) == 0) SNDbankremove(i);
        return 0;
    }
    if (SNDBANKI_valid(handle) != 0) return SND_ERR_BADHANDLE;
    SNDSYS_entercritical();
    for (int s = 0; s < sndgs.numvoices; s++) {
        const CHANPUB& c = sndgs.chanpub[s];
        // Voices of the bank are stopped before its audio memory is released, since they play from
        // it. Channel slots are skipped because stopping goes through the master's handle.
        if (c.state != 0 && c.master == -1 && c.bank == handle && c.handle >= 0) SNDstop(c.handle);
    }
    SNDBANKSLOT& b = sndgs.banks[handle];
    auto* image = static_cast<BANKVER5*>(b.image);
    // The callbacks need the patch headers, so they run while the image is still in the table.
    bankEachTimbre(image, [](int, SNDIPATCHHEADER& h) { SNDBANKI_userdatacallback(&h, 2); });
    if (b.aramaddr != 0) SNDPLATFORM_memfree(0x200, b.aramaddr);
    b = SNDBANKSLOT{};
    SNDSYS_leavecritical();
    return 0;
}

int SNDBANK_play(int handle, int index, SNDPLAYOPTS* opts) {
    if (SNDBANKI_valid(handle) != 0) return SND_ERR_BADHANDLE;
    auto* image = static_cast<BANKVER5*>(sndgs.banks[handle].image);
    auto* patch = static_cast<TAGGEDPATCH*>(SNDBANKI_getppatch(image, index));
    // An empty entry and an index out of range are both answered with the bad-handle code.
    if (patch == nullptr) return SND_ERR_BADHANDLE;
    return SNDBANKI_playpatch(image, patch, handle, index, opts);
}

int SNDBANK_patchinfo(int handle, int index, SNDSAMPLEFORMAT* format, SNDSAMPLEATTR* attr,
                      SNDSAMPLEDESC* desc) {
    if (SNDBANKI_valid(handle) != 0) return SND_ERR_BADHANDLE;
    auto* image = static_cast<BANKVER5*>(sndgs.banks[handle].image);
    auto* patch = static_cast<TAGGEDPATCH*>(SNDBANKI_getppatch(image, index));
    if (patch == nullptr) return SND_ERR_BADHANDLE;
    SNDSYS_entercritical();
    // SNDI_patchtohdr needs somewhere to put this flag; it is not passed on to the caller.
    unsigned char generic = 0;
    SNDI_patchtohdr(reinterpret_cast<uintptr_t>(image), patch, format, attr, desc, &generic);
    SNDI_freeattrblocks(attr);
    SNDSYS_leavecritical();
    return 0;
}
