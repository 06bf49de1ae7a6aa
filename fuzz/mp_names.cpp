// Fuzz target: the names and characters a profile from a memory card brings to the split-screen
// match screens. The input, cut or zero-filled to a profile's card size, is read as a profile; when
// it is accepted, its name, online name and favourites go through the match names table (as four
// players would add them, duplicates included), the favourites fill a list box whose texts are
// fitted to columns of every width with fake font metrics, and its preferred character is checked
// against the character locks. Every shown name must stay within the names' buffer.

#include "fuzz/fuzz_support.h"
#include "source/game_logic/profile.h"
#include "source/shell/listbox.h"
#include "source/shell/mpoptionsscreens.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_mp_names {

float TenPerCharacter(FEString*, const char* text) {
    return 10.0f * static_cast<float>(std::strlen(text));
}

void CheckName(const char* shown) {
    if (shown && strnlen(shown, mp_options::NAME_CHARS) >= mp_options::NAME_CHARS) std::abort();
}

} // namespace fuzz_mp_names

SHOOTER_FUZZ_TARGET(mp_names, data, size) {
    using namespace fuzz_mp_names;
    if (size > 1u << 20) return;
    std::vector<u8> bytes(PROFILE_CARD_BYTES, 0);
    std::memcpy(bytes.data(), data, size < bytes.size() ? size : bytes.size());
    static SPlayerProfile* const profile = new SPlayerProfile;
    if (!ProfileFromCardBytes(bytes.data(), PROFILE_CARD_BYTES, *profile)) return;

    mp_options::validProNames = 0;
    mp_options::AddName(profile->name);
    mp_options::AddName(profile->onlineName);
    mp_options::AddName(profile->name);
    mp_options::AddName(profile->favoriteNames[0]);
    mp_options::AddName(profile->favoriteNames[1]); // a fifth is refused
    for (int i = -1; i <= mp_options::NUM_NAMES; ++i)
        CheckName(mp_options::GetName(i));

    ListBox::s_measure = &TenPerCharacter;
    ListBox box(nullptr);
    for (int i = 0; i < PROFILE_FAVOURITES; ++i) {
        auto* row = new ListBox::Row;
        row->fields = {std::string(profile->favoriteNames[i], strnlen(profile->favoriteNames[i], PROFILE_ONLINE_NAME_SIZE))};
        row->id = i;
        box.AddRow(row);
    }
    for (int width = 0; width <= 200; width += 7) {
        for (int p = 0; p < box.GetNumRows(); ++p) {
            const std::string fitted = ListBox::Fit(nullptr, box.GetRowByIndex(p)->fields[0], width);
            if (fitted.size() > box.GetRowByIndex(p)->fields[0].size() + 3) std::abort();
        }
    }
    box.ScrollDown();
    box.Update();
    while (box.GetNumRows() > 0)
        box.RemoveRow(box.GetRowByIndex(0));

    const int character = static_cast<int>((profile->mpPreferences >> 16) & 0xFF);
    volatile bool unlocked = mp_options::IsSkinUnlocked(character % 30 + 1, -1) &&
                             mp_options::IsSkinUnlocked(character % 15 + 1, (character / 15) & 1);
    (void)unlocked;
}

SHOOTER_FUZZ_SEEDS(mp_names, seeds) {
    std::vector<u8> bytes(PROFILE_CARD_BYTES);
    auto profile = std::make_unique<SPlayerProfile>();
    profile->TotalReset();
    profile->SetName("SAM");
    std::strcpy(profile->onlineName, "SAM");
    std::strcpy(profile->favoriteNames[0], "SAM");
    std::strcpy(profile->favoriteNames[1], "AVERYLONGFAVOURI");
    std::strcpy(profile->favoriteNames[2], "SAM");
    profile->mpPreferences = 20u << 16;
    ProfileToCardBytes(*profile, bytes.data());
    seeds.add("duplicates", bytes);
    profile->TotalReset();
    profile->SetName("NINECHARS");
    ProfileToCardBytes(*profile, bytes.data());
    seeds.add("long-name", bytes);
}
