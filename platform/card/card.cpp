// The memory cards: two slots over host image files; calls run one at a time behind a console
// mutex, probes and faults use a host mutex that is never held across a wait.
#include "platform/card/card.h"

#include "platform/card/card_faults.h"
#include "platform/card/card_host.h"
#include "platform/card/card_image.h"
#include "platform/dvd/dvd.h"
#include "platform/os/host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace ci = card_image;

namespace {

// Compares exactly `n` characters and does not stop at a NUL, so both texts must have at least
// `n`. It is constexpr so that the static_assert below can check the codes while compiling.
constexpr bool same_text(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
static_assert(same_text(CARD_GAME_CODE, DVD_GAME_CODE, 4) && same_text(CARD_MAKER_CODE, DVD_MAKER_CODE, 2),
              "files on the card carry the running disc's codes");

// Sizes the per-call fault arrays in Slot, which are indexed by the CardCall value; Count
// therefore has to stay the last enumerator.
constexpr int kCalls = static_cast<int>(CardCall::Count);

// Fresh is a slot whose image file does not exist yet: a probe reports it as a card, and the first
// mount writes a formatted image and turns it into Card.
enum class Content { Empty, Card, Fresh, Foreign };

struct Slot {
    // Under Cards::mutex: what sits in the slot (probes, faults, pulls from any thread).
    Content content = Content::Empty;
    // Geometry for probes, kept apart from `header` because a probe holds just the host mutex
    // while `header` belongs to the call lock.
    u32 probeSectorSize = ci::kDefaultSectorSize;
    u32 probeSectorCount = ci::kDefaultSectorCount;
    // It starts at 1 and only goes up, so the 0 that close_image puts in imageGeneration never
    // matches a card in the slot.
    u64 generation = 1; // changes with every insertion and removal
    bool mounted = false;
    CARDCallback detach = nullptr;
    // The next failCount calls of a kind return failResult without doing their work; each such
    // call takes one off the count, and 0 means off.
    u32 failCount[kCalls] = {};
    s32 failResult[kCalls] = {};
    u32 pullAt[kCalls] = {}; // 1: the next call of the kind pulls the card; 0: off
    CardTear pullTear[kCalls] = {};
    // Caps on the free space and free entries that calls see; a negative value means no cap, while
    // 0 makes the card look full.
    s32 limitSectors = -1;
    s32 limitEntries = -1;
    bool fixedTime = false;
    u32 time = 0;

    // Under the call lock: the mounted image.
    int fd = -1;
    bool writable = false;
    // The generation the open image was mounted under. When it differs from `generation`, the
    // image belongs to a card that is no longer the one in the slot, and calls answer NOCARD.
    u64 imageGeneration = 0;
    ci::Header header;          // the image's, or the default geometry when it had none
    s32 state = CARD_RESULT_READY; // READY, BROKEN or ENCODING: what file calls answer
    ci::Directory dir;
    // Index (0 or 1) of the directory copy that `dir` matches on the card; commit writes the other
    // one and then switches this over.
    u32 activeCopy = 0;
};

// Lock order: a call takes callLock first and `mutex` after it, for short stretches. Taking
// callLock while holding `mutex` could deadlock against a running call.
struct Cards {
    std::mutex mutex;
    OSMutex callLock;
    std::once_flag initOnce;
    std::string directory;
    bool attached = false;
    OSTime sectorDelay = 0;
    Slot slots[CARD_NUM_CHANS];
};

Cards& cards() {
    static Cards* c = new Cards; // used by threads that may outlive exit's destructors
    return *c;
}

void ensure_init() {
    Cards& c = cards();
    // The OS mutex needs a run-time initialisation, and calls may arrive before CARDInit, so
    // CallScope comes through here as well; call_once makes the repeats harmless.
    std::call_once(c.initOnce, [&c] { OSInitMutex(&c.callLock); });
}

const char* slot_letter(s32 chan) {
    return chan == CARD_SLOT_B ? "B" : "A";
}

std::string image_path_locked(const Cards& c, s32 chan) {
    // An empty path stands for "no card directory"; probe_image_locked turns it into an empty
    // slot.
    if (!c.attached) return "";
    return c.directory + (chan == CARD_SLOT_B ? "/slot_b.card" : "/slot_a.card");
}

bool valid_chan(s32 chan, const char* who) {
    if (chan == CARD_SLOT_A || chan == CARD_SLOT_B) return true;
    host_error("%s: channel %d is not a card slot", who, static_cast<int>(chan));
    return false;
}

bool present(const void* p, const char* who, const char* what) {
    if (p) return true;
    host_error("%s: no %s", who, what);
    return false;
}

// --- host file helpers ---------------------------------------------------------------------------

// Moves all `n` bytes at `offset` of the file, whatever pieces the host takes them in.
bool move_at(int fd, u64 offset, u8* p, size_t n, bool writing) {
    while (n > 0) {
        ssize_t done = writing ? pwrite(fd, p, n, static_cast<off_t>(offset)) : pread(fd, p, n, static_cast<off_t>(offset));
        // A signal that interrupts the transfer before any byte moved is no error; the same piece
        // is tried again.
        if (done < 0 && errno == EINTR) continue;
        // Zero counts as failure too: a read that meets the end of the file would otherwise repeat
        // forever with `n` unchanged.
        if (done <= 0) return false;
        p += done;
        offset += u64(done);
        n -= size_t(done);
    }
    return true;
}

bool read_at(int fd, u64 offset, void* out, size_t n) {
    return move_at(fd, offset, static_cast<u8*>(out), n, false);
}

bool write_at(int fd, u64 offset, const void* data, size_t n) {
    return move_at(fd, offset, const_cast<u8*>(static_cast<const u8*>(data)), n, true);
}

bool flush(int fd) {
    while (fdatasync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Writes `bytes` to "<path>.new", flushes it, renames it over `path` and flushes the directory, so
// that `path` is always either the old image or the whole new one. `prefix` < bytes.size() writes
// only that much of the new file and keeps the old image (a card pulled mid-format).
bool replace_file(const std::string& path, const std::vector<u8>& bytes, size_t prefix = SIZE_MAX) {
    std::filesystem::path p(path);
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    // The temporary file sits in the same directory as the image, because rename can only replace
    // a file atomically within one file system.
    std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        host_error("card: cannot write %s: %s", temp.c_str(), strerror(errno));
        return false;
    }
    bool whole = prefix >= bytes.size();
    // The flush has to come before the rename; otherwise a host crash could leave `path` naming a
    // file whose bytes never reached the disk.
    bool ok = write_at(fd, 0, bytes.data(), whole ? bytes.size() : prefix) && flush(fd);
    close(fd);
    // A cut write ends here by request, so it returns false without a report; a real failure is
    // reported. In both cases the temporary file goes and the old image stays.
    if (!ok || !whole) {
        if (!ok) host_error("card: cannot write %s: %s", temp.c_str(), strerror(errno));
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        host_error("card: cannot replace %s: %s", path.c_str(), strerror(errno));
        unlink(temp.c_str());
        return false;
    }
    // Flushing the directory makes the rename itself durable. A failure here is ignored, since the
    // new image is already in place under `path`.
    int dirFd = open(p.parent_path().empty() ? "." : p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

// --- reading an image ---------------------------------------------------------------------------

struct Loaded {
    // Stays open when a later check fails, so whoever calls load_image owns it and must close it
    // whenever it is not negative.
    int fd = -1;
    bool writable = false;
    ci::Header header;
    // BROKEN is the starting answer, so each early return in load_image yields a broken card
    // unless it sets another state first.
    s32 state = CARD_RESULT_BROKEN;
    bool foreign = false;
    ci::Directory dir;
    u32 activeCopy = 0;
    std::string why; // why the card is broken
};

// Opens and checks the image at `path`. A file that is not a sound image is a broken card.
void load_image(const std::string& path, bool forWriting, Loaded* out) {
    *out = Loaded();
    // Even a card that fails its checks leaves with a directory that fits its header, here the
    // default geometry.
    ci::empty_directory(out->header.sectorCount, &out->dir);
    // Tries for write access first and falls back to read-only, so an image the host protects can
    // still be mounted and read; `writable` records which one succeeded.
    int fd = forWriting ? open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
    out->writable = fd >= 0;
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out->why = std::string("cannot open the image: ") + strerror(errno);
        return;
    }
    out->fd = fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out->why = "the image is not a regular file";
        return;
    }
    u8 head[ci::kHeaderBytes];
    ci::Header h;
    if (u64(st.st_size) < ci::kHeaderBytes || !read_at(fd, 0, head, sizeof head)) {
        out->why = "the image has no header";
        return;
    }
    // When the header does not decode, out->header keeps the default geometry, which is what
    // CARDFormat then uses for the new image.
    if (!ci::decode_header(ByteView(head, sizeof head), &h, &out->why)) return;
    if (h.device == ci::Device::Foreign) {
        out->foreign = true;
        out->state = CARD_RESULT_WRONGDEVICE;
        return;
    }
    // The header is stored before the state is judged, so an unformatted or broken card keeps its
    // own geometry for a later CARDFormat.
    out->header = h;
    ci::empty_directory(h.sectorCount, &out->dir);
    switch (h.state) {
    case ci::State::Formatted:
        break;
    case ci::State::Unformatted:
        out->why = "the card is not formatted";
        return;
    case ci::State::Broken:
        out->why = "the card is marked broken";
        return;
    case ci::State::EncodingMismatch:
        out->state = CARD_RESULT_ENCODING;
        out->why = "the card is formatted for another character encoding";
        return;
    }
    u64 size = ci::image_bytes(h);
    // The size must match exactly: a shorter file would lack sectors that the directory may name,
    // and a longer one contradicts its header.
    if (u64(st.st_size) != size) {
        out->why = "the image is " + std::to_string(st.st_size) + " bytes, its geometry needs " + std::to_string(size);
        return;
    }
    u32 bytes = ci::directory_bytes(h.sectorCount);
    // Both directory copies are fetched with one read starting at copy 0, which relies on copy 1
    // following it directly.
    std::vector<u8> copies(2 * size_t(bytes));
    if (!read_at(fd, ci::directory_offset(0, h.sectorCount), copies.data(), copies.size())) {
        out->why = "cannot read the directory";
        return;
    }
    if (!ci::read_directories(ByteView(copies.data(), bytes), ByteView(copies.data() + bytes, bytes), h.sectorCount,
                              &out->dir, &out->activeCopy, &out->why))
        return;
    // The one place that grants READY, reached after the header, state, file size and directory
    // have all been accepted.
    out->state = CARD_RESULT_READY;
}

// What a probe answers for the image at `path` (read when a card goes into the slot).
void probe_image_locked(Slot& s, const std::string& path, bool freshWhenMissing) {
    s.probeSectorSize = ci::kDefaultSectorSize;
    s.probeSectorCount = ci::kDefaultSectorCount;
    struct stat st;
    // A missing image makes a Fresh card only where the caller allows it and a directory is
    // attached; otherwise the slot is empty.
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        s.content = freshWhenMissing && !path.empty() ? Content::Fresh : Content::Empty;
        return;
    }
    // Set before the header is read: a file that cannot be opened or decoded still counts as a
    // card, with the default geometry, and it is the mount that finds it broken.
    s.content = Content::Card;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    u8 head[ci::kHeaderBytes];
    ci::Header h;
    if (read_at(fd, 0, head, sizeof head) && ci::decode_header(ByteView(head, sizeof head), &h, nullptr)) {
        if (h.device == ci::Device::Foreign) {
            s.content = Content::Foreign;
        } else {
            s.probeSectorSize = h.sectorSize;
            s.probeSectorCount = h.sectorCount;
        }
    }
    close(fd);
}

// --- slot state -----------------------------------------------------------------------------------

template <int Chan> void detach_interrupt(void* callback) {
    // The handler gets a single pointer, which the callback itself takes up, so the channel has to
    // come from the template argument.
    reinterpret_cast<CARDCallback>(callback)(Chan, CARD_RESULT_NOCARD);
}

// Takes the card out: a mounted card's detach callback is raised once, as an interrupt.
void pull_locked(Slot& s, s32 chan) {
    // Pulling from an empty slot changes nothing, not even the generation, so a second pull raises
    // no second callback.
    if (s.content == Content::Empty) return;
    s.content = Content::Empty;
    // The image file is left open here, because `fd` belongs to the call lock and a pull may come
    // from any thread. The changed generation and the cleared `mounted` are enough to stop later
    // calls, and the next one closes the file.
    ++s.generation;
    if (s.mounted) {
        s.mounted = false;
        if (s.detach)
            raise_interrupt(chan == CARD_SLOT_B ? detach_interrupt<CARD_SLOT_B> : detach_interrupt<CARD_SLOT_A>,
                            reinterpret_cast<void*>(s.detach));
        s.detach = nullptr;
    }
}

// Leaves `mounted`, the header and the directory as they are; callers that end a mount clear
// `mounted` themselves under the host mutex. Repeating it does no harm, since `fd` is then -1.
void close_image(Slot& s) {
    if (s.fd >= 0) close(s.fd);
    s.fd = -1;
    s.writable = false;
    s.imageGeneration = 0;
}

// The stored results, tears and time may keep old values, because nothing reads them while their
// count or flag is off.
void clear_faults_locked(Slot& s) {
    for (int i = 0; i < kCalls; ++i) {
        s.failCount[i] = 0;
        s.pullAt[i] = 0;
    }
    s.limitSectors = s.limitEntries = -1;
    s.fixedTime = false;
}

u32 now_seconds(const Slot& s) {
    if (s.fixedTime) return s.time;
    OSTime t = host_time();
    // Zero or negative ticks give 0, as the cast to u32 would turn a negative number of seconds
    // into a huge time.
    return t <= 0 ? 0 : static_cast<u32>(OSTicksToSeconds(t));
}

// What every call does first: the call lock, an injected failure, and the mount.
enum class Need { Nothing, Mount, Formatted };

// Holds the call lock from construction to destruction, so each call has the slot's image and
// directory to itself. The constructor settles the result in a fixed order: injected failure, then
// mount, then card state. Callers must check result() before they touch the slot's image.
class CallScope {
public:
    CallScope(CardCall call, s32 chan, Need need) : m_chan(chan) {
        ensure_init();
        Cards& c = cards();
        OSLockMutex(&c.callLock);
        Slot& s = c.slots[chan];
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            int k = static_cast<int>(call);
            // An injected failure wins over every other check, so it is used up even when the slot
            // is empty. Returning here still completes the constructor, so the destructor releases
            // the call lock as usual.
            if (s.failCount[k] > 0) {
                --s.failCount[k];
                m_result = s.failResult[k];
                return;
            }
            if (need == Need::Nothing) return;
            // Both conditions are needed: a pull clears `mounted`, while a remount that failed
            // after closing the old image leaves `mounted` set with imageGeneration at 0.
            if (!s.mounted || s.imageGeneration != s.generation) {
                m_result = CARD_RESULT_NOCARD;
                // An open file without a mount means the card was pulled; after a normal unmount
                // `fd` is already -1. The flag lets the file be closed below, outside the host
                // mutex.
                m_stale = s.fd >= 0 && !s.mounted;
            } else {
                m_generation = s.generation;
            }
        }
        if (m_stale) close_image(s); // the card was pulled: its image is let go by the next call
        // Need::Formatted passes on the BROKEN or ENCODING found at mount. Need::Mount does not,
        // which is how a broken card can still be formatted or unmounted.
        if (m_result == CARD_RESULT_READY && need == Need::Formatted) m_result = s.state;
    }
    ~CallScope() { OSUnlockMutex(&cards().callLock); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // CARD_RESULT_READY when the call may go on.
    s32 result() const { return m_result; }
    Slot& slot() const { return cards().slots[m_chan]; }
    s32 chan() const { return m_chan; }
    // False once the card was pulled out since the call began.
    bool still_in() const {
        Cards& c = cards();
        std::lock_guard<std::mutex> lock(c.mutex);
        // Reads the slot afresh under the host mutex, since a pull may come from another thread
        // while this call sleeps. m_generation is set only for calls that needed a mount.
        return c.slots[m_chan].generation == m_generation && c.slots[m_chan].mounted;
    }
    // An armed pull for this call: counts the call and answers whether it is the one.
    bool pull_armed(CardCall call, CardTear* tear) const {
        Cards& c = cards();
        std::lock_guard<std::mutex> lock(c.mutex);
        Slot& s = c.slots[m_chan];
        int k = static_cast<int>(call);
        // With pullAt at 2, the first call brings it to 1 and runs normally; the second brings it
        // to 0 and is the one cut. Once at 0, later calls pass untouched until the fault is armed
        // again.
        if (s.pullAt[k] == 0 || --s.pullAt[k] != 0) return false;
        *tear = s.pullTear[k];
        return true;
    }
    void pull() const {
        Cards& c = cards();
        std::lock_guard<std::mutex> lock(c.mutex);
        pull_locked(c.slots[m_chan], m_chan);
    }

private:
    s32 m_chan;
    s32 m_result = CARD_RESULT_READY;
    u64 m_generation = 0;
    bool m_stale = false;
};

// Returns a copy so that the host mutex is free again before transfer goes to sleep.
OSTime sector_delay() {
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.sectorDelay;
}

void free_space(const Slot& s, u32* sectors, u32* entries) {
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    *sectors = ci::free_sectors(s.dir);
    *entries = ci::free_entries(s.dir);
    // The caps can lower the real figures but never raise them, so CARDCreate can rely on finding
    // as many free sectors and entries as it was told.
    if (s.limitSectors >= 0 && u32(s.limitSectors) < *sectors) *sectors = u32(s.limitSectors);
    if (s.limitEntries >= 0 && u32(s.limitEntries) < *entries) *entries = u32(s.limitEntries);
}

// Writes `next` as the newer directory copy (over the older one) and flushes it.
// IOERROR (and a report) when the slot's image cannot be written.
s32 writable(const Slot& s) {
    if (s.writable) return CARD_RESULT_READY;
    // The letter comes from the position of `s` in cards().slots, so `s` has to be an element of
    // that array and not a copy.
    host_error("card: slot %s: the image is read-only; nothing written", slot_letter(s32(&s - cards().slots)));
    return CARD_RESULT_IOERROR;
}

// Callers change a copy of the directory and hand it over here. It gets the next serial and goes
// over the inactive copy, so a write that fails halfway leaves the active copy on the card intact.
s32 commit(Slot& s, ci::Directory next) {
    if (s32 r = writable(s)) return r;
    next.serial = s.dir.serial + 1;
    u32 copy = 1 - s.activeCopy;
    std::vector<u8> bytes(ci::directory_bytes(s.header.sectorCount));
    ci::encode_directory(next, s.header.sectorCount, bytes.data());
    if (!write_at(s.fd, ci::directory_offset(copy, s.header.sectorCount), bytes.data(), bytes.size()) || !flush(s.fd)) {
        host_error("card: cannot write the directory: %s", strerror(errno));
        return CARD_RESULT_IOERROR;
    }
    // Memory follows only after the flush succeeded; on any earlier return the slot still shows
    // the directory that is valid on the card.
    s.dir = std::move(next);
    s.activeCopy = copy;
    return CARD_RESULT_READY;
}

// A name the calls accept: 1-32 bytes.
s32 check_name(const char* name) {
    if (!name) {
        host_error("card: null file name");
        return CARD_RESULT_FATAL_ERROR;
    }
    // Looks at one byte more than the limit, which is enough to tell a 32-byte name from a longer
    // one without scanning an unterminated string further.
    size_t n = strnlen(name, CARD_FILENAME_MAX + 1);
    if (n > size_t(CARD_FILENAME_MAX)) return CARD_RESULT_NAMETOOLONG;
    return n == 0 ? CARD_RESULT_NOFILE : CARD_RESULT_READY;
}

bool ours(const ci::Entry& e) {
    return ci::same_codes(e, CARD_GAME_CODE, CARD_MAKER_CODE);
}

bool name_is(const ci::Entry& e, const char* name) {
    // A name that fills the whole field has no terminator, so the comparison has to end at
    // kNameBytes.
    return strncmp(e.name, name, ci::kNameBytes) == 0;
}

// Our file of that name, or -1.
s32 find_ours(const ci::Directory& dir, const char* name) {
    // The codes are part of the match: another game's file with the same name is passed over, so
    // it neither opens here nor blocks a create or rename.
    for (u32 i = 0; i < ci::kEntries; ++i)
        if (dir.entries[i].used && ours(dir.entries[i]) && name_is(dir.entries[i], name)) return s32(i);
    return -1;
}

bool valid_file_no(s32 fileNo, const char* who) {
    if (fileNo >= 0 && fileNo < CARD_MAX_FILE) return true;
    host_error("%s: file number %d out of range", who, static_cast<int>(fileNo));
    return false;
}

// The entry a call by number may change: our own file.
s32 own_entry(const Slot& s, s32 fileNo) {
    // The number indexes the table unchecked, so callers run valid_file_no first.
    const ci::Entry& e = s.dir.entries[fileNo];
    if (!e.used) return CARD_RESULT_NOFILE;
    return ours(e) ? CARD_RESULT_READY : CARD_RESULT_NOPERM;
}

void fill_file_info(const Slot& s, s32 chan, s32 fileNo, CARDFileInfo* fi) {
    const ci::Entry& e = s.dir.entries[fileNo];
    fi->chan = chan;
    fi->fileNo = fileNo;
    fi->offset = 0;
    fi->length = s32(u32(e.sectorCount) * s.header.sectorSize);
    // The first sector doubles as a mark of identity: open_entry compares it to notice that the
    // number now belongs to a different file.
    fi->iBlock = e.firstSector;
    fi->padding = 0;
}

// Frees the file's sectors in the map and blanks its entry in one commit, so both take effect
// together or not at all. The sectors' data stays on the card until CARDCreate clears them for a
// new file.
s32 free_file(Slot& s, s32 fileNo) {
    ci::Directory next = s.dir;
    for (u16 sector : ci::file_sectors(next, next.entries[fileNo]))
        next.map[sector] = ci::kFree;
    next.entries[fileNo] = ci::Entry();
    return commit(s, std::move(next));
}

// The open record's file, still on the card as it was opened.
s32 open_entry(const Slot& s, const CARDFileInfo* fi) {
    if (!valid_file_no(fi->fileNo, "card: open file record")) return CARD_RESULT_FATAL_ERROR;
    const ci::Entry& e = s.dir.entries[fi->fileNo];
    // File numbers are reused after a delete. A record whose number now names a file that starts
    // at another sector answers NOFILE instead of touching that file.
    if (!e.used || !ours(e) || e.firstSector != fi->iBlock) return CARD_RESULT_NOFILE;
    return CARD_RESULT_READY;
}

// Moves `length` bytes between `buffer` and the file at `offset`, sector by sector, with the test's
// delay before each sector. Stops with NOCARD when the card is pulled out meanwhile.
s32 transfer(const CallScope& call, const ci::Entry& e, u8* buffer, u32 length, u32 offset, bool writing) {
    // Expects a range already checked against the file's size, because the sector list is indexed
    // without a bound.
    Slot& s = call.slot();
    std::vector<u16> sectors = ci::file_sectors(s.dir, e);
    u32 size = s.header.sectorSize;
    OSTime delay = sector_delay();
    u32 done = 0;
    while (done < length) {
        u32 at = offset + done;
        u32 inSector = at % size;
        // A piece ends at the sector boundary, as the next sector may lie elsewhere in the image.
        // With 8192-byte sectors, 500 bytes at offset 8000 go as 192 bytes in the file's sector 0
        // and 308 in its sector 1.
        u32 piece = std::min(length - done, size - inSector);
        // The wait, and with it the check for a pulled card, happens only when a delay is set and
        // the caller runs on an OS thread.
        if (delay > 0 && OSGetCurrentThread()) {
            sleep_ticks(delay);
            if (!call.still_in()) {
                // The sectors written before the pull are flushed, so they are on the card just as
                // a real interruption would leave them.
                if (writing && done > 0) flush(s.fd);
                return CARD_RESULT_NOCARD;
            }
        }
        u64 where = ci::data_offset(s.header.sectorCount) + u64(sectors[at / size]) * size + inSector;
        bool ok = move_at(s.fd, where, buffer + done, piece, writing);
        if (!ok) {
            host_error("card: slot %s: cannot %s the image: %s", slot_letter(call.chan()),
                       writing ? "write" : "read", strerror(errno));
            return CARD_RESULT_IOERROR;
        }
        done += piece;
    }
    if (writing && length > 0 && !flush(s.fd)) return CARD_RESULT_IOERROR;
    return CARD_RESULT_READY;
}

s32 read_or_write(CARDFileInfo* fi, u8* buffer, s32 length, s32 offset, bool writing) {
    const char* who = writing ? "CARDWrite" : "CARDRead";
    // A null buffer is accepted when nothing is to be moved. A negative length also gets past this
    // test and is answered with LIMIT once the file is known.
    if (!present(fi, who, "file record") || (length > 0 && !present(buffer, who, "buffer")) || !valid_chan(fi->chan, who))
        return CARD_RESULT_FATAL_ERROR;
    CardCall kind = writing ? CardCall::Write : CardCall::Read;
    CallScope call(kind, fi->chan, Need::Formatted);
    if (call.result() != CARD_RESULT_READY) return call.result();
    Slot& s = call.slot();
    if (s32 r = open_entry(s, fi)) return r;
    const ci::Entry& e = s.dir.entries[fi->fileNo];
    u64 fileBytes = u64(e.sectorCount) * s.header.sectorSize;
    // The signs are tested first, so the conversions to u64 cannot wrap, and the 64-bit sum cannot
    // overflow. An access that ends exactly at the end of the file is allowed.
    if (offset < 0 || length < 0 || u64(offset) + u64(length) > fileBytes) return CARD_RESULT_LIMIT;
    if (writing) {
        if (s32 r = writable(s)) return r;
    }

    CardTear tear = CardTear::None;
    bool pulled = call.pull_armed(kind, &tear);
    // For 100 bytes, an unarmed call or a Whole tear moves 100, a Torn one 50, and any other tear
    // 0.
    u32 part = !pulled || tear == CardTear::Whole ? u32(length) : tear == CardTear::Torn ? u32(length) / 2 : 0;
    ci::Entry entry = e;
    s32 r = transfer(call, entry, buffer, part, u32(offset), writing);
    // A cut call answers NOCARD whatever the transfer returned. It also skips the commit below, so
    // a cut write may change data while the file's time stays old.
    if (pulled) {
        call.pull();
        return CARD_RESULT_NOCARD;
    }
    if (r != CARD_RESULT_READY || !writing) return r;
    // The data is flushed by transfer before the directory records the new time. A successful
    // write of zero bytes gets here as well and updates the time.
    ci::Directory next = s.dir;
    next.entries[fi->fileNo].time = now_seconds(s);
    return commit(s, std::move(next));
}

} // namespace

// --- host side ------------------------------------------------------------------------------------

void card_attach(const std::string& dir) {
    // Runs before the lock is taken, because card_detach locks the same non-recursive mutex. It
    // also clears all faults, so tests have to arm theirs after attaching.
    card_detach();
    if (dir.empty()) return; // no card directory: both slots stay empty
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.directory = dir;
    // Trailing slashes go because image_path_locked adds its own; the size test keeps a lone "/"
    // as it is.
    while (c.directory.size() > 1 && c.directory.back() == '/')
        c.directory.pop_back();
    c.attached = true;
    for (s32 chan = 0; chan < CARD_NUM_CHANS; ++chan) {
        Slot& s = c.slots[chan];
        ++s.generation;
        // Only slot A offers a new card when its image is missing; slot B without an image stays
        // empty.
        probe_image_locked(s, image_path_locked(c, chan), chan == CARD_SLOT_A);
    }
}

void card_detach() {
    ensure_init();
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Unlike a pull, this drops the detach callbacks without raising them.
    for (Slot& s : c.slots) {
        close_image(s);
        s.content = Content::Empty;
        s.mounted = false;
        s.detach = nullptr;
        ++s.generation;
        clear_faults_locked(s);
    }
    c.sectorDelay = 0;
    c.attached = false;
    c.directory.clear();
}

bool card_attached() {
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.attached;
}

std::string card_image_path(s32 chan) {
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Any other channel gives an empty string, with no error reported.
    return chan == CARD_SLOT_A || chan == CARD_SLOT_B ? image_path_locked(c, chan) : "";
}

std::string card_summary() {
    std::string text;
    for (s32 chan = 0; chan < CARD_NUM_CHANS; ++chan) {
        Content content;
        std::string path;
        {
            Cards& c = cards();
            std::lock_guard<std::mutex> lock(c.mutex);
            // The content and path are copied under the lock, and the image is read after
            // releasing it, so probes do not wait for the disk.
            content = c.slots[chan].content;
            path = image_path_locked(c, chan);
        }
        text += std::string(chan ? "; " : "") + "slot " + slot_letter(chan) + " ";
        if (content == Content::Empty) {
            text += "empty";
        } else if (content == Content::Foreign) {
            text += "foreign device";
        } else if (content == Content::Fresh) {
            text += "new card (formatted at first use)";
        } else {
            Loaded image;
            // Opens the file separately and read-only, so the summary tells what is on disk and
            // leaves a mounted slot's own state alone.
            load_image(path, false, &image);
            if (image.fd >= 0) close(image.fd);
            if (image.foreign) {
                text += "foreign device";
            } else if (image.state == CARD_RESULT_READY) {
                u32 files = ci::kEntries - ci::free_entries(image.dir);
                text += "formatted, " + std::to_string(image.header.sectorCount) + " sectors";
                if (image.header.sectorSize != ci::kDefaultSectorSize)
                    text += " of " + std::to_string(image.header.sectorSize) + " bytes";
                text += ", " + std::to_string(files) + (files == 1 ? " file" : " files");
            } else {
                text += (image.state == CARD_RESULT_ENCODING ? "unusable (" : "broken (") + image.why + ")";
            }
        }
    }
    return text;
}

// --- faults ----------------------------------------------------------------------------------------

void card_remove(s32 chan) {
    if (!valid_chan(chan, "card_remove")) return;
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    pull_locked(c.slots[chan], chan);
}

namespace {
// Puts the slot's card (its image, read again) or another device in the slot, after pulling out
// what was there.
void insert(s32 chan, bool foreign, const char* who) {
    if (!valid_chan(chan, who)) return;
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    Slot& s = c.slots[chan];
    // A mounted card that is being replaced is pulled first, so its detach callback is raised
    // before the new card counts as inserted.
    pull_locked(s, chan);
    // Needed in addition to the step in pull_locked, which an empty slot skips: from 5, replacing
    // a card gives 7 and filling an empty slot gives 6.
    ++s.generation;
    if (foreign)
        s.content = Content::Foreign;
    else
        probe_image_locked(s, image_path_locked(c, chan), chan == CARD_SLOT_A);
}
} // namespace

void card_insert(s32 chan) {
    insert(chan, false, "card_insert");
}

void card_insert_foreign(s32 chan) {
    insert(chan, true, "card_insert_foreign");
}

void card_fail_next(s32 chan, CardCall call, u32 count, s32 result) {
    if (!valid_chan(chan, "card_fail_next") || call >= CardCall::Count) return;
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Replaces whatever was armed before for this call; a count of 0 switches the fault off.
    c.slots[chan].failCount[static_cast<int>(call)] = count;
    c.slots[chan].failResult[static_cast<int>(call)] = result;
}

void card_pull_during(s32 chan, CardCall call, u32 n, CardTear tear) {
    if (!valid_chan(chan, "card_pull_during")) return;
    // These three are the calls that consult pull_armed; a count set for any other kind would
    // never run down.
    if (call != CardCall::Read && call != CardCall::Write && call != CardCall::Format) {
        host_error("card_pull_during: only reads, writes and formats can be cut");
        return;
    }
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.slots[chan].pullAt[static_cast<int>(call)] = n;
    c.slots[chan].pullTear[static_cast<int>(call)] = tear;
}

void card_limit_free(s32 chan, s32 sectors, s32 entries) {
    if (!valid_chan(chan, "card_limit_free")) return;
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.slots[chan].limitSectors = sectors;
    c.slots[chan].limitEntries = entries;
}

void card_fix_time(s32 chan, bool fixed, u32 seconds) {
    if (!valid_chan(chan, "card_fix_time")) return;
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.slots[chan].fixedTime = fixed;
    c.slots[chan].time = seconds;
}

void card_set_sector_delay(OSTime ticks) {
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.sectorDelay = ticks < 0 ? 0 : ticks;
}

void card_clear_faults() {
    Cards& c = cards();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (Slot& s : c.slots)
        clear_faults_locked(s);
    // Cards and mounts stay as they are; just the per-slot faults and the shared delay go back to
    // normal.
    c.sectorDelay = 0;
}

} // namespace platform

// --- the console interface -------------------------------------------------------------------------

using namespace platform;

void CARDInit() {
    ensure_init();
}

s32 CARDProbeEx(s32 chan, s32* memSize, s32* sectorSize) {
    if (!valid_chan(chan, "CARDProbeEx")) return CARD_RESULT_FATAL_ERROR;
    Cards& c = cards();
    // Takes no call lock, so a probe answers at once even while another thread is in a slow read
    // or write. That is why the injected failure is counted down here and not in a CallScope.
    std::lock_guard<std::mutex> lock(c.mutex);
    Slot& s = c.slots[chan];
    int k = static_cast<int>(CardCall::Probe);
    if (s.failCount[k] > 0) {
        --s.failCount[k];
        return s.failResult[k];
    }
    switch (s.content) {
    case Content::Empty:
        return CARD_RESULT_NOCARD;
    case Content::Foreign:
        return CARD_RESULT_WRONGDEVICE;
    case Content::Card:
    case Content::Fresh:
        break;
    }
    // The size is in megabits: 64 sectors of 8192 bytes are 4194304 bits, which the shift by 20
    // turns into 4. Both results are optional and stay untouched when the probe fails.
    if (memSize) *memSize = s32((u64(s.probeSectorCount) * s.probeSectorSize * 8) >> 20);
    if (sectorSize) *sectorSize = s32(s.probeSectorSize);
    return CARD_RESULT_READY;
}

s32 CARDMount(s32 chan, void* workArea, CARDCallback detachCallback) {
    if (!valid_chan(chan, "CARDMount") || !present(workArea, "CARDMount", "work area"))
        return CARD_RESULT_FATAL_ERROR;
    // Need::Nothing, because a mount is what the other calls require; the slot's content is
    // checked below instead.
    CallScope call(CardCall::Mount, chan, Need::Nothing);
    if (call.result() != CARD_RESULT_READY) return call.result();
    Cards& c = cards();
    Slot& s = call.slot();
    Content content;
    u64 generation;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        content = s.content;
        // Remembered so that a pull or swap during the file work, which runs without the host
        // mutex, can be noticed at the end.
        generation = s.generation;
        path = image_path_locked(c, chan);
    }
    if (content == Content::Empty) return CARD_RESULT_NOCARD;
    if (content == Content::Foreign) return CARD_RESULT_WRONGDEVICE;
    // The image is created only if it is still missing, so a file that appeared since the probe is
    // loaded and not overwritten.
    if (content == Content::Fresh && access(path.c_str(), F_OK) != 0) {
        std::vector<u8> image =
            ci::formatted_image(ci::kDefaultSectorSize, ci::kDefaultSectorCount, CARD_GAME_CODE, CARD_MAKER_CODE);
        if (!replace_file(path, image)) return CARD_RESULT_IOERROR;
        OSReport("card: slot %s: new formatted card written to %s\n", slot_letter(chan), path.c_str());
    }

    // Mounting again is allowed: the old file is closed first, and its imageGeneration of 0 makes
    // calls answer NOCARD if this mount then fails.
    close_image(s);
    Loaded image;
    load_image(path, true, &image);
    if (image.foreign) {
        // `foreign` is set only after the file was opened, so the descriptor is valid here without
        // a test.
        close(image.fd);
        return CARD_RESULT_WRONGDEVICE;
    }
    if (image.state != CARD_RESULT_READY)
        OSReport("card: slot %s: %s: %s\n", slot_letter(chan), path.c_str(), image.why.c_str());
    std::lock_guard<std::mutex> lock(c.mutex);
    // The image just read belongs to a card that has left the slot, so it is closed and nothing of
    // it is stored.
    if (s.generation != generation) { // pulled out while it was being read
        if (image.fd >= 0) close(image.fd);
        return CARD_RESULT_NOCARD;
    }
    s.content = Content::Card;
    s.probeSectorSize = image.header.sectorSize;
    s.probeSectorCount = image.header.sectorCount;
    s.fd = image.fd;
    s.writable = image.writable;
    s.header = image.header;
    s.state = image.state;
    s.dir = std::move(image.dir);
    s.activeCopy = image.activeCopy;
    s.imageGeneration = generation;
    s.mounted = true;
    s.detach = detachCallback;
    // BROKEN and ENCODING are returned with the card mounted all the same, so the caller can go on
    // to CARDFormat or CARDUnmount.
    return s.state;
}

s32 CARDCheck(s32 chan) {
    if (!valid_chan(chan, "CARDCheck")) return CARD_RESULT_FATAL_ERROR;
    // Reads nothing from the image; the answer is the state the last mount or format left in the
    // slot.
    CallScope call(CardCall::Check, chan, Need::Formatted);
    return call.result();
}

s32 CARDUnmount(s32 chan) {
    if (!valid_chan(chan, "CARDUnmount")) return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::Unmount, chan, Need::Mount);
    if (call.result() != CARD_RESULT_READY) return call.result();
    Slot& s = call.slot();
    {
        std::lock_guard<std::mutex> lock(cards().mutex);
        // Cleared under the host mutex before the file is closed, so a pull from now on finds no
        // mount and raises no callback.
        s.mounted = false;
        s.detach = nullptr;
    }
    close_image(s);
    return CARD_RESULT_READY;
}

s32 CARDGetSectorSize(s32 chan, u32* size) {
    if (!valid_chan(chan, "CARDGetSectorSize") || !present(size, "CARDGetSectorSize", "result"))
        return CARD_RESULT_FATAL_ERROR;
    // Need::Mount, so a broken card also answers, with its own geometry or the default one.
    CallScope call(CardCall::SectorSize, chan, Need::Mount);
    if (call.result() != CARD_RESULT_READY) return call.result();
    *size = call.slot().header.sectorSize;
    return CARD_RESULT_READY;
}

s32 CARDFreeBlocks(s32 chan, s32* bytesNotUsed, s32* filesNotUsed) {
    if (!valid_chan(chan, "CARDFreeBlocks")) return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::FreeBlocks, chan, Need::Formatted);
    if (call.result() != CARD_RESULT_READY) return call.result();
    u32 sectors, entries;
    free_space(call.slot(), &sectors, &entries);
    // The figure includes any cap set by card_limit_free, as it comes from free_space and not
    // straight from the directory.
    if (bytesNotUsed) *bytesNotUsed = s32(sectors * call.slot().header.sectorSize);
    if (filesNotUsed) *filesNotUsed = s32(entries);
    return CARD_RESULT_READY;
}

s32 CARDFormat(s32 chan) {
    if (!valid_chan(chan, "CARDFormat")) return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::Format, chan, Need::Mount);
    if (call.result() != CARD_RESULT_READY) return call.result();
    Slot& s = call.slot();
    std::string path = card_image_path(chan);
    // A card whose header could not be read gets the default geometry.
    std::vector<u8> image =
        ci::formatted_image(s.header.sectorSize, s.header.sectorCount, CARD_GAME_CODE, CARD_MAKER_CODE);
    CardTear tear = CardTear::None;
    bool pulled = call.pull_armed(CardCall::Format, &tear);
    // A Torn tear writes half of the temporary file, which replace_file then discards, so the old
    // image survives. With Whole the new image is in place, although the call still answers
    // NOCARD.
    size_t part = !pulled || tear == CardTear::Whole ? image.size() : tear == CardTear::Torn ? image.size() / 2 : 0;
    bool replaced = part > 0 && replace_file(path, image, part);
    if (pulled) {
        call.pull();
        return CARD_RESULT_NOCARD;
    }
    if (!replaced) return CARD_RESULT_IOERROR;
    // The new image is read back through the same checks as a mount, so the slot takes over a
    // state that a later mount would also find.
    Loaded loaded;
    load_image(path, true, &loaded);
    if (loaded.state != CARD_RESULT_READY) {
        host_error("card: slot %s: the new image does not read back: %s", slot_letter(chan), loaded.why.c_str());
        if (loaded.fd >= 0) close(loaded.fd);
        return CARD_RESULT_IOERROR;
    }
    // The old descriptor still refers to the file that was renamed over, so the slot has to move
    // to the one just opened. The generation stays, as it is the same card.
    if (s.fd >= 0) close(s.fd);
    s.fd = loaded.fd;
    s.writable = loaded.writable;
    s.header = loaded.header;
    s.state = CARD_RESULT_READY;
    s.dir = std::move(loaded.dir);
    s.activeCopy = loaded.activeCopy;
    return CARD_RESULT_READY;
}

s32 CARDCreate(s32 chan, const char* fileName, u32 size, CARDFileInfo* fileInfo) {
    if (!valid_chan(chan, "CARDCreate") || !present(fileInfo, "CARDCreate", "file record"))
        return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::Create, chan, Need::Formatted);
    if (call.result() != CARD_RESULT_READY) return call.result();
    // Checked inside the call, so an injected failure or a missing card is reported ahead of a bad
    // name.
    if (s32 r = check_name(fileName)) return r;
    Slot& s = call.slot();
    if (find_ours(s.dir, fileName) >= 0) return CARD_RESULT_EXIST;
    u32 freeSectors, freeEntries;
    free_space(s, &freeSectors, &freeEntries);
    if (freeEntries == 0) return CARD_RESULT_NOENT;
    // Rounds up to whole sectors, in 64 bits so that a size near the u32 limit does not wrap: with
    // 8192-byte sectors, 8193 bytes need 2. An empty file still gets one sector, as its entry must
    // name a first one.
    u64 needed = (u64(size) + s.header.sectorSize - 1) / s.header.sectorSize;
    if (needed == 0) needed = 1;
    if (needed > freeSectors) return CARD_RESULT_INSSPACE;
    if (s32 r = writable(s)) return r;

    ci::Directory next = s.dir;
    s32 fileNo = 0;
    // Needs no bound, because freeEntries above was not 0 and so an unused entry exists.
    while (next.entries[fileNo].used)
        ++fileNo;
    // The lowest free sectors, chained in order; their old bytes are cleared before the directory
    // names them.
    std::vector<u16> sectors;
    for (u32 i = 0; i < next.map.size() && sectors.size() < needed; ++i)
        if (next.map[i] == ci::kFree) sectors.push_back(u16(i));
    std::vector<u8> zeros(s.header.sectorSize, 0);
    for (size_t i = 0; i < sectors.size(); ++i) {
        // Each sector's map slot names the next one: for sectors 3, 5 and 6, slot 3 holds 5, slot
        // 5 holds 6 and slot 6 holds kEnd.
        next.map[sectors[i]] = i + 1 < sectors.size() ? sectors[i + 1] : ci::kEnd;
        u64 where = ci::data_offset(s.header.sectorCount) + u64(sectors[i]) * s.header.sectorSize;
        // A failure here leaves no trace in the directory: `next` is dropped, and the sectors
        // already cleared are still free.
        if (!write_at(s.fd, where, zeros.data(), zeros.size())) {
            host_error("card: slot %s: cannot write the image: %s", slot_letter(chan), strerror(errno));
            return CARD_RESULT_IOERROR;
        }
    }
    // The cleared sectors must be on disk before the commit, or a host crash could leave a valid
    // entry showing a deleted file's bytes.
    if (!flush(s.fd)) return CARD_RESULT_IOERROR;
    ci::Entry& e = next.entries[fileNo];
    e = ci::Entry();
    e.used = true;
    // Pads the rest of the field with zeros; a name that fills it is stored without a terminator,
    // which name_is allows for.
    strncpy(e.name, fileName, ci::kNameBytes);
    memcpy(e.gameCode, CARD_GAME_CODE, 4);
    memcpy(e.makerCode, CARD_MAKER_CODE, 2);
    e.time = now_seconds(s);
    e.firstSector = sectors[0];
    e.sectorCount = u16(sectors.size());
    // The caller's record is filled only after the directory is on the card, so a failed create
    // hands out no file.
    if (s32 r = commit(s, std::move(next))) return r;
    fill_file_info(s, chan, fileNo, fileInfo);
    return CARD_RESULT_READY;
}

s32 CARDOpen(s32 chan, const char* fileName, CARDFileInfo* fileInfo) {
    if (!valid_chan(chan, "CARDOpen") || !present(fileInfo, "CARDOpen", "file record"))
        return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::Open, chan, Need::Formatted);
    if (call.result() != CARD_RESULT_READY) return call.result();
    if (s32 r = check_name(fileName)) return r;
    s32 fileNo = find_ours(call.slot().dir, fileName);
    if (fileNo < 0) return CARD_RESULT_NOFILE;
    fill_file_info(call.slot(), chan, fileNo, fileInfo);
    return CARD_RESULT_READY;
}

s32 CARDFastOpen(s32 chan, s32 fileNo, CARDFileInfo* fileInfo) {
    if (!valid_chan(chan, "CARDFastOpen") || !valid_file_no(fileNo, "CARDFastOpen") ||
        !present(fileInfo, "CARDFastOpen", "file record"))
        return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::FastOpen, chan, Need::Formatted);
    if (call.result() != CARD_RESULT_READY) return call.result();
    // Unlike opening by name, a number can point at another game's file, which answers NOPERM.
    if (s32 r = own_entry(call.slot(), fileNo)) return r;
    fill_file_info(call.slot(), chan, fileNo, fileInfo);
    return CARD_RESULT_READY;
}

s32 CARDClose(CARDFileInfo* fileInfo) {
    if (!present(fileInfo, "CARDClose", "file record") || !valid_chan(fileInfo->chan, "CARDClose"))
        return CARD_RESULT_FATAL_ERROR;
    // Needs no mount, so a record can still be closed after its card was pulled. There is nothing
    // to write out, as each write is flushed before it returns.
    CallScope call(CardCall::Close, fileInfo->chan, Need::Nothing);
    if (call.result() != CARD_RESULT_READY) return call.result();
    // Marks the record as closed: valid_chan refuses channel -1, so a later read, write or second
    // close answers FATAL_ERROR.
    fileInfo->chan = -1;
    return CARD_RESULT_READY;
}

s32 CARDRead(CARDFileInfo* fileInfo, void* addr, s32 length, s32 offset) {
    return read_or_write(fileInfo, static_cast<u8*>(addr), length, offset, false);
}

s32 CARDWrite(CARDFileInfo* fileInfo, const void* addr, s32 length, s32 offset) {
    // The const is cast away just to share the code with reading; when writing, transfer does not
    // modify the buffer.
    return read_or_write(fileInfo, const_cast<u8*>(static_cast<const u8*>(addr)), length, offset, true);
}

s32 CARDDelete(s32 chan, const char* fileName) {
    if (!valid_chan(chan, "CARDDelete")) return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::Delete, chan, Need::Formatted);
    if (call.result() != CARD_RESULT_READY) return call.result();
    if (s32 r = check_name(fileName)) return r;
    s32 fileNo = find_ours(call.slot().dir, fileName);
    if (fileNo < 0) return CARD_RESULT_NOFILE;
    // Records still open on this file are not tracked; they find out at their next read or write,
    // when open_entry answers NOFILE for the blank entry.
    return free_file(call.slot(), fileNo);
}

s32 CARDFastDelete(s32 chan, s32 fileNo) {
    if (!valid_chan(chan, "CARDFastDelete") || !valid_file_no(fileNo, "CARDFastDelete"))
        return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::FastDelete, chan, Need::Formatted);
    if (call.result() != CARD_RESULT_READY) return call.result();
    if (s32 r = own_entry(call.slot(), fileNo)) return r;
    return free_file(call.slot(), fileNo);
}

s32 CARDRename(s32 chan, const char* oldName, const char* newName) {
    if (!valid_chan(chan, "CARDRename")) return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::Rename, chan, Need::Formatted);
    if (call.result() != CARD_RESULT_READY) return call.result();
    if (s32 r = check_name(oldName)) return r;
    if (s32 r = check_name(newName)) return r;
    Slot& s = call.slot();
    s32 fileNo = find_ours(s.dir, oldName);
    if (fileNo < 0) return CARD_RESULT_NOFILE;
    s32 other = find_ours(s.dir, newName);
    // Renaming a file to its own name succeeds without writing anything to the card.
    if (other == fileNo) return CARD_RESULT_READY;
    if (other >= 0) return CARD_RESULT_EXIST;
    // The file number and sectors stay the same, so records already open on the file keep working
    // under the new name.
    ci::Directory next = s.dir;
    memset(next.entries[fileNo].name, 0, ci::kNameBytes);
    strncpy(next.entries[fileNo].name, newName, ci::kNameBytes);
    return commit(s, std::move(next));
}

s32 CARDGetStatus(s32 chan, s32 fileNo, CARDStat* stat) {
    if (!valid_chan(chan, "CARDGetStatus") || !valid_file_no(fileNo, "CARDGetStatus") ||
        !present(stat, "CARDGetStatus", "status record"))
        return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::GetStatus, chan, Need::Formatted);
    if (call.result() != CARD_RESULT_READY) return call.result();
    const Slot& s = call.slot();
    const ci::Entry& e = s.dir.entries[fileNo];
    if (!e.used) return CARD_RESULT_NOFILE;
    // Files of other games may be looked at too, so own_entry is not used here; this attribute
    // alone hides a file, even from the game that owns it.
    if (e.attributes & CARD_ATTR_NO_PERMISSION) return CARD_RESULT_NOPERM;
    memset(stat, 0, sizeof *stat);
    memcpy(stat->fileName, e.name, ci::kNameBytes);
    stat->length = u32(e.sectorCount) * s.header.sectorSize;
    stat->time = e.time;
    memcpy(stat->gameName, e.gameCode, 4);
    memcpy(stat->company, e.makerCode, 2);
    stat->bannerFormat = e.bannerFormat;
    stat->attributes = e.attributes;
    stat->iconAddr = e.iconAddr;
    stat->iconFormat = e.iconFormat;
    stat->iconSpeed = e.iconSpeed;
    stat->commentAddr = e.commentAddr;
    return CARD_RESULT_READY;
}

s32 CARDSetStatus(s32 chan, s32 fileNo, const CARDStat* stat) {
    if (!valid_chan(chan, "CARDSetStatus") || !valid_file_no(fileNo, "CARDSetStatus") ||
        !present(stat, "CARDSetStatus", "status record"))
        return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::SetStatus, chan, Need::Formatted);
    if (call.result() != CARD_RESULT_READY) return call.result();
    Slot& s = call.slot();
    if (s32 r = own_entry(s, fileNo)) return r;
    u64 length = u64(s.dir.entries[fileNo].sectorCount) * s.header.sectorSize;
    // The icon data has to start inside the file, and the comment needs room for two 32-byte
    // texts: in an 8192-byte file it may start at 8128 at the latest. CARD_NO_ADDRESS skips the
    // check, and the 64-bit sum cannot wrap.
    if ((stat->iconAddr != CARD_NO_ADDRESS && stat->iconAddr >= length) ||
        (stat->commentAddr != CARD_NO_ADDRESS && u64(stat->commentAddr) + 2 * 32 > length))
        return CARD_RESULT_LIMIT;
    ci::Directory next = s.dir;
    ci::Entry& e = next.entries[fileNo];
    // Takes over these five fields alone; a name, length, time or attributes changed in the
    // caller's record are ignored.
    e.bannerFormat = stat->bannerFormat;
    e.iconAddr = stat->iconAddr;
    e.iconFormat = stat->iconFormat;
    e.iconSpeed = stat->iconSpeed;
    e.commentAddr = stat->commentAddr;
    return commit(s, std::move(next));
}

s32 CARDSetAttributes(s32 chan, s32 fileNo, u8 attr) {
    if (!valid_chan(chan, "CARDSetAttributes") || !valid_file_no(fileNo, "CARDSetAttributes"))
        return CARD_RESULT_FATAL_ERROR;
    CallScope call(CardCall::SetAttributes, chan, Need::Formatted);
    if (call.result() != CARD_RESULT_READY) return call.result();
    Slot& s = call.slot();
    if (s32 r = own_entry(s, fileNo)) return r;
    ci::Directory next = s.dir;
    // The byte is stored as given, without a check of its bits. Setting CARD_ATTR_NO_PERMISSION
    // makes CARDGetStatus refuse the file from then on.
    next.entries[fileNo].attributes = attr;
    return commit(s, std::move(next));
}
