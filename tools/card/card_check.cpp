// Card images through the card library's driver.
#include "tools/card/card_check.h"

#include "lib/realmc/gcdriver.h"
#include "platform/bytes.h"
#include "platform/card/card_host.h"
#include "source/SaveGame/memorycard_console.h"
#include "source/game_logic/profile.h"
#include "tools/card/card_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace tools::card {

namespace {

// Checks a memory card image by running it through the card library's driver and writes a readable
// report. check_image saves the image as a file in a new temporary directory, attaches that
// directory as the card, mounts it, and then opens, reads and verifies the files that carry this
// program's codes. ProfileDescription supplies the file information the driver calls take, and
// host_alloc and host_free give the driver its memory. The order matters: attach, mount, use,
// unmount, detach, and only then delete the directory.
void* host_alloc(const char*, int size, int alignment, int, int) {
    if (size <= 0) size = 1;
    // aligned_alloc needs an alignment the platform supports, so small or zero requests are raised
    // to the size of a pointer. Larger ones are passed on and must be powers of two.
    size_t align = alignment >= int(sizeof(void*)) ? size_t(alignment) : sizeof(void*);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at
    // alignment 32 become 128.
    size_t bytes = (size_t(size) + align - 1) / align * align;
    return std::aligned_alloc(align, bytes);
}

void host_free(void* block) {
    std::free(block);
}

} // namespace

Realmc::ConfigSettings host_card_config() {
    return Realmc::ConfigSettings{host_alloc, host_free, nullptr, nullptr};
}

ProfileDescription::ProfileDescription(const std::string& name)
    : m_name(name), m_banner(game_banner()), m_icon(game_icon()) {
    // The structures filled here hold pointers into this object's own name, banner and icon, so
    // the object must stay alive and in place while the driver uses info().
    m_bannerInfo.format = Realmc::PICTURE_RGB5A3;
    m_bannerInfo.data = m_banner.data();
    m_iconInfo.count = 1;
    m_iconInfo.data = m_icon.data();
    m_iconInfo.format = Realmc::PICTURE_RGB5A3;
    m_info.name = m_name.c_str();
    m_info.dataSize = PROFILE_PAYLOAD_BYTES;
    m_info.comment1 = kGameTitle;
    m_info.comment1Length = s32(std::strlen(kGameTitle));
    m_info.comment2 = m_name.c_str();
    m_info.comment2Length = s32(m_name.size());
    m_info.icons = &m_iconInfo;
    m_info.banner = &m_bannerInfo;
}

const char* driver_result_name(s32 result) {
    // Indexed directly by the driver's result code, so the order must follow those codes from
    // ready up to DRV_OTHER.
    static const char* const names[] = {"ready",          "busy",          "wrong device",
                                        "no card",        "no such file",  "input/output error",
                                        "broken",         "file exists",   "no directory entry left",
                                        "not enough space", "no permission", "beyond the file's limit",
                                        "name too long",  "another encoding", "cancelled",
                                        "fatal error",    "other"};
    // Negative codes and codes past DRV_OTHER give "?" instead of reading outside the table.
    return result >= 0 && result <= Realmc::DRV_OTHER ? names[result] : "?";
}

bool check_image(const std::vector<u8>& image, std::string* text) {
    text->clear();
    std::string pattern = (std::filesystem::temp_directory_path() / "mkcard-check-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
    // zero.
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (!mkdtemp(dir.data())) {
        *text = "cannot make a temporary directory\n";
        return false;
    }
    std::string path = std::string(dir.data()) + "/slot_a.card";
    bool ok = write_image_file(path, image);
    if (!ok) *text = "cannot write " + path + "\n";

    char line[256];
    // A failed write skips the card work but still reaches the directory's removal at the end.
    if (ok) {
        platform::card_attach(dir.data());
        Realmc::ConfigSettings config = host_card_config();
        Realmc::GCDriver driver(&config);
        const Realmc::CardID card{0, Realmc::FILE_CLASS_ORDINARY};
        s32 mounted = driver.Mount(card);
        std::snprintf(line, sizeof line, "card: mount %s (%d)\n", driver_result_name(mounted), int(mounted));
        *text += line;
        ok = mounted == Realmc::DRV_READY;
        if (ok) {
            struct Found {
                std::string name;
                u32 length;
            };
            // The matching files are collected first, so the directory search is over before any
            // of them is opened.
            std::vector<Found> ours;
            Realmc::FindInfoStruct find{};
            // FindNext takes no arguments and refills the structure given to FindFirst, so find
            // has to outlive the loop. The name is copied into a string because the next step
            // overwrites it.
            for (s32 r = driver.FindFirst(card, &find); r == Realmc::DRV_READY; r = driver.FindNext())
                if (std::memcmp(find.gameCode, CARD_GAME_CODE, 4) == 0 && std::memcmp(find.makerCode, CARD_MAKER_CODE, 2) == 0)
                    ours.push_back({find.name, find.length});
            // A mounted card with no matching files is reported but does not fail the check.
            if (ours.empty()) *text += "no files of this program\n";
            for (const Found& f : ours) {
                // A save cut off before its temporary copy was closed leaves the copy without its
                // comment address: it holds no save, and the game deletes it before its next save.
                // The profile it was to replace is still on the card, whole.
                CARDStat stat{};
                if (f.name == CMemoryCardGC::TEMPORARY_NAME &&
                    driver.GetFileStatus(card, f.name.c_str(), &stat) == Realmc::DRV_READY &&
                    stat.commentAddr == CARD_NO_ADDRESS) {
                    std::snprintf(line, sizeof line,
                                  "%-32s %3u blocks: the temporary copy of a save that was cut off (holds no save; "
                                  "the game deletes it before its next save)\n",
                                  f.name.c_str(), f.length / driver.SectorSize());
                    *text += line;
                    // Skipping leaves ok as it was, so a cut-off copy alone does not fail the
                    // card.
                    continue;
                }
                ProfileDescription description(f.name);
                u32 dataOffset = 0;
                u32 blocks = driver.GetFileBlocks(card, &description.info(), &dataOffset);
                Realmc::OpenFileDescriptor* handle = nullptr;
                s32 opened = driver.OpenFile(card, &description.info(), Realmc::OPEN_READ, &handle);
                // The payload read whole and verified as the game loads it.
                std::string payload = "not read";
                // Stays false unless the payload is both read whole and accepted, so a file that
                // cannot be opened is reported as "not read".
                bool payloadOk = false;
                if (opened == Realmc::DRV_READY && handle) {
                    std::vector<u8> bytes(PROFILE_PAYLOAD_BYTES);
                    int done = 0;
                    s32 read = driver.ReadFile(handle, bytes.data(), int(bytes.size()), &done);
                    auto profile = std::make_unique<SPlayerProfile>();
                    // The byte count is checked as well as the result, so a read that reports
                    // ready but delivers too little is not passed on for verification.
                    if (read != Realmc::DRV_READY || done != int(bytes.size())) {
                        payload = std::string("unreadable (") + driver_result_name(read) + ")";
                    } else if (!ProfileFromCardPayload(bytes.data(), u32(bytes.size()), *profile)) {
                        // The version comes straight from the big-endian payload bytes, because
                        // the profile failed to load and cannot supply it.
                        std::snprintf(line, sizeof line, "damaged (version %u)",
                                      unsigned(load_be_u32(bytes.data() + PROFILE_PAYLOAD_VERSION_AT)));
                        payload = line;
                    } else {
                        std::snprintf(line, sizeof line, "ok, version %u, profile \"%s\"",
                                      unsigned(load_be_u32(bytes.data() + PROFILE_PAYLOAD_VERSION_AT)), profile->name);
                        payload = line;
                        payloadOk = true;
                    }
                }
                if (handle) driver.CloseFile(handle);
                // The buffer can be reused here because payload already holds its own copy of the
                // text.
                std::snprintf(line, sizeof line, "%-32s %3u blocks (a profile takes %u, payload at %u): header %s (%d)",
                              f.name.c_str(), f.length / driver.SectorSize(), blocks, dataOffset,
                              opened == Realmc::DRV_READY ? "ok" : driver_result_name(opened), int(opened));
                *text += line;
                *text += ", payload " + payload + "\n";
                // One bad file makes the whole result false, but the loop goes on so that the
                // report covers the remaining files too.
                ok = ok && opened == Realmc::DRV_READY && payloadOk;
            }
            driver.Unmount(card);
        }
        platform::card_detach();
    }
    std::error_code ignored;
    // The error_code form does not throw, and a failed removal does not change the result of the
    // check.
    std::filesystem::remove_all(dir.data(), ignored);
    return ok;
}

} // namespace tools::card
