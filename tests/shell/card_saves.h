#pragma once
// Memory cards for the shell's tests: a card directory attached for the test's life, and cards
// written with the card tools holding the profiles a test names. The card front end reads them
// through the card library. `CardDiscFiles` are the card texts the front end reads from the disc.

#include "platform/card/card_faults.h"
#include "platform/card/card_host.h"
#include "source/game_logic/profile.h"
#include "tests/devices/device_test.h"
#include "tools/card/card_prompts.h"
#include "tools/card/card_writer.h"

#include <memory>
#include <string>
#include <vector>

namespace shell_test {

// The card prompts and the card file's texts, as the sample disc holds them.
inline std::vector<std::pair<std::string, std::vector<u8>>> CardDiscFiles() {
    return {{"data/SaveGame/SaveGame.loc", tools::card::prompt_database()},
            {"data/SaveGame/sg_misc.loc", tools::card::card_file_database()}};
}

// A profile on a card: its name, its slot (0 A, 1 B), the cheats it has on, and whether its save
// data is damaged (its CRC does not match).
struct CardSave {
    std::string name;
    unsigned device = 0;
    u32 cheatsOn = 0;
    bool damaged = false;
};

inline CardSave DamagedSave(const char* name, unsigned device) {
    return {name, device, 0, true};
}

class CardSlots {
public:
    // Both slots start empty.
    CardSlots() {
        platform::card_attach(m_dir.path());
        Remove(0);
        Remove(1);
    }
    ~CardSlots() {
        platform::card_clear_faults();
        platform::card_detach();
    }
    CardSlots(const CardSlots&) = delete;
    CardSlots& operator=(const CardSlots&) = delete;

    // Puts a card in each slot of `slots` (bit 0 A, bit 1 B) holding the saves of that slot.
    void Put(unsigned slots, const std::vector<CardSave>& saves) {
        for (unsigned slot = 0; slot < 2; ++slot) {
            if (!(slots & (1u << slot))) continue;
            tools::card::CardImageWriter w;
            for (const CardSave& s : saves)
                if (s.device == slot) Add(w, s);
            m_dir.write(slot ? "slot_b.card" : "slot_a.card", w.bytes());
            platform::card_insert(s32(slot));
        }
    }
    void Remove(unsigned slot) { platform::card_remove(s32(slot)); }
    // The slot's image as it is now.
    std::vector<u8> Image(unsigned slot) const {
        std::vector<u8> bytes;
        tools::card::read_image_file(m_dir / (slot ? "slot_b.card" : "slot_a.card"), &bytes);
        return bytes;
    }

private:
    static void Add(tools::card::CardImageWriter& w, const CardSave& s) {
        auto profile = std::make_unique<SPlayerProfile>();
        profile->TotalReset();
        profile->SetName(s.name.c_str());
        profile->cheatsEarned = s.cheatsOn;
        profile->cheatsOn = s.cheatsOn;
        profile->SetOption(OPTION_PROFILE_NAMED, true);
        const int entry = w.add_profile(*profile);
        if (!s.damaged || entry < 0) return;
        // One byte of the profile changed after its CRC was taken.
        const u32 at = tools::card::card_file_checksum_offset(
                           {"", "", tools::card::game_banner(), {tools::card::game_icon()}}) + 4 + 100;
        const std::vector<u16> sectors =
            platform::card_image::file_sectors(w.directory(), w.directory().entries[entry]);
        const u32 size = w.header().sectorSize;
        w.sector(sectors[at / size])[at % size] ^= 0x5A;
    }

    device_test::TempDir m_dir;
};

} // namespace shell_test
