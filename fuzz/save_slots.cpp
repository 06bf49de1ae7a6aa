// Fuzz target: a profile read from a card, shown in the save-slot list and listed by its name.
//
// The input's first byte is the length of a date format (the prompt table's text, from disc) that
// follows it; the rest is a profile's card bytes (cut or zero-filled to size). The profile, read
// through the card reader's repairs, becomes profile 0; every window of the slot list is refreshed
// with that format (levels, save points and times straight from the bytes), the save time of each
// slot is written as text, and the profile's name goes through the profile list's scan entry.

#include "fuzz/fuzz_support.h"
#include "source/UserInterface/popupmessages.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/profilescreens.h"
#include "source/shell/saveslotscreens.h"
#include "tests/support/message_tables.h"
#include "tools/card/card_writer.h"
#include "tools/usermsg/sample_messages.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_save_slots {

SCoreGameSettings& Record() {
    static SCoreGameSettings* const record = [] {
        auto* made = new SCoreGameSettings;
        made->TotalReset();
        return made;
    }();
    return *record;
}

PopUpMessageHandler& Prompts() {
    static PopUpMessageHandler* const handler = new PopUpMessageHandler(nullptr, nullptr, nullptr);
    g_pPopUpMessageHandler = handler;
    return *handler;
}

// The slot list without a package: every text lands nowhere, the reads of the slots are real.
class SlotList : public HandlerSaveSlotBase {};

std::vector<u8> Input(const std::string& format, const SPlayerProfile& profile) {
    std::vector<u8> out;
    out.push_back(static_cast<u8>(format.size()));
    out.insert(out.end(), format.begin(), format.end());
    std::vector<u8> bytes(PROFILE_CARD_BYTES);
    ProfileToCardBytes(profile, bytes.data());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

} // namespace fuzz_save_slots

SHOOTER_FUZZ_TARGET(save_slots, data, size) {
    using namespace fuzz_save_slots;
    if (size < 1 || size > 1u << 20) return;
    const size_t formatLength = data[0] < size - 1 ? data[0] : size - 1;
    const std::string format(reinterpret_cast<const char*>(data + 1), formatLength);

    // The prompt table with the input's date format (cut at its first NUL, as the table stores it).
    std::vector<tools::usermsg::Row> rows = tools::usermsg::save_texts();
    for (tools::usermsg::Row& r : rows)
        if (r.number == tools::usermsg::kDateFormatText) r.text = format.c_str();
    const shooter_test::MessageTableFiles files(rows);
    PopUpMessageHandler& prompts = Prompts();
    files.LoadInto(prompts.m_userMessageTable, false);

    static std::vector<u8> bytes(PROFILE_CARD_BYTES);
    std::fill(bytes.begin(), bytes.end(), 0);
    const size_t rest = size - 1 - formatLength;
    std::memcpy(bytes.data(), data + 1 + formatLength, rest < bytes.size() ? rest : bytes.size());
    SCoreGameSettings& record = Record();
    if (!ProfileFromCardBytes(bytes.data(), PROFILE_CARD_BYTES, record.profiles[0])) std::abort();
    SCoreGameSettings* previous = g_GameSettings.Data();
    g_GameSettings.SetData(&record);

    SlotList list;
    for (int offset = 0; offset <= HandlerSaveSlotBase::MAX_OFFSET; ++offset) {
        HandlerSaveSlotBase::SetSelection(offset % HandlerSaveSlotBase::NUM_ROWS, offset);
        list.Refresh();
    }
    for (const SSaveData& save : record.profiles[0].saveSlots) {
        const char* text = ToString(Timestamp{{save.timeStamp[0], save.timeStamp[1]}});
        if (std::strlen(text) > 255) std::abort();
    }
    HandlerSaveSlotBase::SetSelection(0, 0);

    static HandlerProfileSelect* const select = new HandlerProfileSelect;
    select->m_count = 0;
    select->Execute(record.profiles[0].name, 0);
    if (select->m_count != 1 || std::strlen(select->m_profiles[0].name) > 8) std::abort();

    prompts.m_userMessageTable.Unload();
    g_GameSettings.SetData(previous);
}

SHOOTER_FUZZ_SEEDS(save_slots, seeds) {
    using namespace fuzz_save_slots;
    auto profile = std::make_unique<SPlayerProfile>();
    tools::card::make_profile("SOLDIER", profile.get());
    seeds.add("empty", Input("%M %d %y %K:%0m %a", *profile));
    tools::card::make_save_slots(profile.get(), {{0, 1, 3, 4, 2004, 6, 6, 0, 5},
                                                 {7, 5, 2, 2, 2003, 12, 31, 23, 59, 59},
                                                 {19, 1, 9, 3, 1999, 13, 40, 31, 63, 63}});
    seeds.add("slots", Input("%M %d %y %K:%0m %a", *profile));
    seeds.add("directives", Input("%H%K%h%k%d%m%s%y%M%a%%%0H%0q%", *profile));
    seeds.add("long", Input(std::string(120, 'x') + "%M%M%M%M%M%M%M%M%M%M%M%M", *profile));
}
