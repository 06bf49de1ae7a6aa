// Fuzz target: the card front end end to end, with the card library in step mode, on a card image
// from the input. Input:
//   byte 0     bit 0: the devices' own prompts are silenced; bit 1: a save follows the load;
//              bit 2: slot B holds the sample profile card (else it is empty)
//   byte 1     n, the length of the text that follows
//   n bytes    the text of the scan's message (1139) and of every status text (1138, 1143-1146)
//   the rest   the image of the card in slot A
// The run polls the devices (forced, then not), reads every status text, scans both slots, loads
// "PLAYER1" from slot A and may save it back. Prompts take their default replies. Every operation
// must end, a load that fails must leave the profile as it was, and the texts must stay within
// their buffers.

#include "fuzz/card_dir.h"
#include "fuzz/fuzz_console.h"
#include "fuzz/fuzz_support.h"
#include "lib/realmc/gcinterface.h"
#include "lib/system/locale.h"
#include "platform/card/card_faults.h"
#include "platform/card/card_host.h"
#include "source/SaveGame/mcdevice.h"
#include "source/SaveGame/memorycard_console.h"
#include "source/UserInterface/popupmessages.h"
#include "source/game_logic/profile.h"
#include "tools/card/card_prompts.h"
#include "tools/card/card_writer.h"
#include "tools/usermsg/sample_messages.h"
#include "tools/usermsg/usermsg_writer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_card_profile {

void profile_check(bool ok) {
    if (!ok) std::abort();
}

class Names : public CMemoryCard::ScanTask {
public:
    void Execute(const char* file, unsigned device) override {
        profile_check(file && std::strlen(file) <= size_t(CMemoryCardGC::NAME_CHARS) && device < 2);
    }
};

void run(const u8* data, size_t size) {
    const u8 flags = data[0];
    const size_t n = data[1];
    if (size < 2 + n) return;
    const std::string text(reinterpret_cast<const char*>(data + 2), n);
    const std::vector<u8> image(data + 2 + n, data + size);

    const std::string& dir = fuzz::card_dir("profile");
    platform::card_attach(dir);
    profile_check(tools::card::write_image_file(dir + "/slot_a.card", image));
    platform::card_insert(CARD_SLOT_A);
    if (flags & 4) {
        profile_check(tools::card::write_image_file(dir + "/slot_b.card", tools::card::write_variant("profile")));
        platform::card_insert(CARD_SLOT_B);
    } else {
        platform::card_remove(CARD_SLOT_B);
    }

    // The texts from the input, as the pop-up message table holds them.
    std::vector<tools::usermsg::Row> rows;
    for (int id : {1138, 1139, 1143, 1144, 1145, 1146})
        rows.push_back({id, "", text});
    const tools::usermsg::Files files = tools::usermsg::write(rows);
    static PopUpMessageHandler* handler = new PopUpMessageHandler(nullptr, nullptr, nullptr);
    g_pPopUpMessageHandler = handler;
    handler->m_userMessageTable.Unload();
    handler->m_userMessageTable.LoadFiles(reinterpret_cast<const char*>(files.strings.data()), u32(files.strings.size()),
                                          reinterpret_cast<const char*>(files.offsets.data()), u32(files.offsets.size()),
                                          nullptr, 0, "fuzz table");

    static const std::vector<u8> prompts = tools::card::prompt_database();
    static void* database = LOCALE_create(const_cast<u8*>(prompts.data()), u32(prompts.size()), 1);
    Realmc::GCInterface::SetStepMode(true);
    g_hMemoryCard = CMemoryCard::Alloc();
    CMemoryCardGC::Instance()->Library()->SetTrcMessageFile(database);
    g_hMemoryCard->SetQuiet(flags & 1);

    CMemoryCard::Device::Update(true);
    CMemoryCard::Device::Update(false);
    CMemoryCard::Device::ChangeOfState();
    for (unsigned i = 0; i < CMCDevice::GetCount(); ++i) {
        const s16* status = CMCDevice::GetDevice(i)->GetStatusText();
        int units = 0;
        while (status[units])
            ++units;
        profile_check(units < CMCDevice::STATUS_TEXT_BYTES);
    }
    Names names;
    g_hMemoryCard->ScanVisibly(names, -1);

    auto profile = std::make_unique<SPlayerProfile>();
    tools::card::make_profile("KEEP", profile.get());
    std::vector<u8> before(PROFILE_CARD_BYTES), after(PROFILE_CARD_BYTES);
    ProfileToCardBytes(*profile, before.data());
    const bool loaded = g_hMemoryCard->Load(tools::card::kProfileFileName, 0, *profile);
    ProfileToCardBytes(*profile, after.data());
    if (!loaded) profile_check(before == after);
    if (flags & 2) {
        const int saved = g_hMemoryCard->Save(*profile);
        profile_check(saved == 1 || saved == -1);
    }
    profile_check(!CMemoryCard::IsBusy());

    g_hMemoryCard->SetQuiet(false);
    g_hMemoryCard = nullptr;
    Realmc::GCInterface::SetStepMode(false);
    g_pPopUpMessageHandler = nullptr;
    handler->m_userMessageTable.Unload();
    platform::card_clear_faults();
    platform::card_detach();
}

} // namespace fuzz_card_profile

SHOOTER_FUZZ_TARGET(card_profile, data, size) {
    if (size < 2) return;
    fuzz::on_console([&] { fuzz_card_profile::run(data, size); });
}

SHOOTER_FUZZ_SEEDS(card_profile, seeds) {
    auto add = [&](const std::string& name, u8 flags, const std::string& text, const std::vector<u8>& image) {
        std::vector<uint8_t> bytes{flags, u8(text.size())};
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.insert(bytes.end(), image.begin(), image.end());
        seeds.add(name, bytes);
    };
    const std::string scan = "Checking %S...";
    add("profile", 4, scan, tools::card::write_variant("profile"));
    add("profile-saved-back", 2, "%d free blocks", tools::card::write_variant("profile"));
    add("profile-quiet", 1, "%s %n %999d", tools::card::write_variant("profile"));
    add("corrupt-payload", 0, scan, tools::card::write_variant("corrupt-payload"));
    add("foreign-files", 4, std::string(200, '%'), tools::card::write_variant("foreign-files"));
    add("unformatted", 3, scan, tools::card::write_variant("unformatted"));
}
