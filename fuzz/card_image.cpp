// Fuzz target: a memory-card image from the input (players can edit their card files), put in
// slot A and used as the game would: mounted and checked, the directory walked, every file of ours
// opened and read, then a file created, written and deleted. The device and the image reader must
// agree on whether the image is sound; a sound image must stay sound after the device wrote to it,
// and an image that is not sound must not be written at all.

#include "fuzz/card_dir.h"
#include "fuzz/fuzz_support.h"
#include "platform/card/card.h"
#include "platform/card/card_host.h"
#include "platform/card/card_image.h"
#include "platform/os/host.h"
#include "tools/card/card_writer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz_card_image {

namespace ci = platform::card_image;

void check(bool ok) {
    if (!ok) std::abort();
}

// Reads every file of ours through both ways of opening it.
void walk(u32 sectorSize) {
    std::vector<u8> buffer(sectorSize);
    for (s32 n = 0; n < CARD_MAX_FILE; ++n) {
        CARDStat st;
        s32 r = CARDGetStatus(CARD_SLOT_A, n, &st);
        check(r == CARD_RESULT_READY || r == CARD_RESULT_NOFILE || r == CARD_RESULT_NOPERM);
        CARDFileInfo fi;
        s32 opened = CARDFastOpen(CARD_SLOT_A, n, &fi);
        if (opened != CARD_RESULT_READY) continue;
        check(r == CARD_RESULT_READY && u32(fi.length) == st.length && st.length % sectorSize == 0);
        for (s32 at = 0; at < fi.length; at += s32(sectorSize))
            check(CARDRead(&fi, buffer.data(), s32(sectorSize), at) == CARD_RESULT_READY);
        check(CARDRead(&fi, buffer.data(), 1, fi.length) == CARD_RESULT_LIMIT);
        char name[CARD_FILENAME_MAX + 1] = {};
        std::memcpy(name, st.fileName, CARD_FILENAME_MAX);
        CARDFileInfo byName;
        if (CARDOpen(CARD_SLOT_A, name, &byName) == CARD_RESULT_READY) check(CARDClose(&byName) == CARD_RESULT_READY);
        check(CARDClose(&fi) == CARD_RESULT_READY);
    }
}

} // namespace fuzz_card_image

SHOOTER_FUZZ_TARGET(card_image, data, size) {
    if (size > 4u << 20) return;
    const std::string& dir = fuzz::card_dir("card");
    const std::string path = dir + "/slot_a.card";
    std::vector<u8> input(data, data + size);
    if (!tools::card::write_image_file(path, input)) std::abort();
    platform::card_attach(dir);

    ci::Image expected;
    bool sound = ci::read_image(ByteView(input), &expected, nullptr);
    bool foreign = sound && expected.header.device == ci::Device::Foreign;
    bool usable = sound && !foreign && expected.header.state == ci::State::Formatted;
    alignas(32) static u8 work[CARD_WORKAREA_SIZE];
    s32 mounted = CARDMount(CARD_SLOT_A, work, nullptr);
    if (foreign) {
        check(mounted == CARD_RESULT_WRONGDEVICE);
        return;
    }
    check((mounted == CARD_RESULT_READY) == usable);
    check(CARDCheck(CARD_SLOT_A) == mounted);

    if (!usable) {
        CARDFileInfo fi;
        check(CARDCreate(CARD_SLOT_A, "FUZZ", 1, &fi) == mounted);
        check(CARDUnmount(CARD_SLOT_A) == CARD_RESULT_READY);
        std::vector<u8> now;
        check(tools::card::read_image_file(path, &now) && now == input); // never written
        return;
    }

    u32 sectorSize = 0;
    check(CARDGetSectorSize(CARD_SLOT_A, &sectorSize) == CARD_RESULT_READY);
    walk(sectorSize);
    s32 freeBytes = 0, freeFiles = 0;
    check(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, &freeFiles) == CARD_RESULT_READY);
    check(u32(freeBytes) == ci::free_sectors(expected.dir) * sectorSize);

    CARDFileInfo fi;
    s32 created = CARDCreate(CARD_SLOT_A, "FUZZ", sectorSize + 1, &fi);
    if (created == CARD_RESULT_READY) {
        std::vector<u8> bytes(2 * sectorSize, 0xA5);
        check(CARDWrite(&fi, bytes.data(), s32(bytes.size()), 0) == CARD_RESULT_READY);
        s32 renamed = CARDRename(CARD_SLOT_A, "FUZZ", "FUZZ2"); // the card may hold a FUZZ2 of ours
        check(renamed == CARD_RESULT_READY || renamed == CARD_RESULT_EXIST);
        check(CARDDelete(CARD_SLOT_A, renamed == CARD_RESULT_READY ? "FUZZ2" : "FUZZ") == CARD_RESULT_READY);
    } else {
        check(created == CARD_RESULT_EXIST || created == CARD_RESULT_NOENT || created == CARD_RESULT_INSSPACE);
    }
    check(CARDUnmount(CARD_SLOT_A) == CARD_RESULT_READY);

    // What the device left reads back as sound, with the same files as before.
    std::vector<u8> now;
    ci::Image after;
    check(tools::card::read_image_file(path, &now) && ci::read_image(ByteView(now), &after, nullptr));
    for (u32 n = 0; n < ci::kEntries; ++n)
        check(after.dir.entries[n].used == expected.dir.entries[n].used);
}

SHOOTER_FUZZ_SEEDS(card_image, seeds) {
    // Small cards keep each input short; the profile needs 8 sectors.
    for (const tools::card::Variant& v : tools::card::variants())
        seeds.add(v.name, tools::card::write_variant(v.name, 10));
    tools::card::CardImageWriter w(ci::kDefaultSectorSize, 4);
    tools::card::CardFile f;
    f.name = "ONE";
    f.bytes.assign(100, 1);
    w.add(f);
    f.name = "TWO";
    f.sectors = 2;
    w.add(f);
    seeds.add("two-files", w.bytes());
}
