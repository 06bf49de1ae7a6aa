#pragma once
// The rule-following card tasks in step mode on card images, driven by the scripted game side
// (tests/realmc/card_script.h): the interface with the English prompt texts, the game's profile
// descriptions and payloads, the start-game record, and the save configuration.

#include "tests/realmc/realmc_fixture.h"

#include "lib/realmc/gcinterface.h"
#include "lib/system/locale.h"
#include "tests/realmc/card_script.h"
#include "tools/card/card_prompts.h"

#include <cstring>
#include <memory>
#include <string>

namespace realmc_test {

// Option ids (the option texts' ids).
constexpr s32 kRetry = TEXT_OPTION_RETRY;
constexpr s32 kNoSave = TEXT_OPTION_NO_SAVE;
constexpr s32 kCancel = TEXT_OPTION_CANCEL;
constexpr s32 kCardScreen = TEXT_OPTION_CARD_SCREEN;
constexpr s32 kFormat = TEXT_OPTION_FORMAT;
constexpr s32 kDelete = TEXT_OPTION_DELETE;
constexpr s32 kOverwrite = TEXT_OPTION_OVERWRITE;
constexpr s32 kContinue = TEXT_OPTION_CONTINUE;

constexpr const char* kTemporaryName = "SHOOTER~TMP";

class TrcTest : public card_test::CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        GCDriver::mMounted = false;
        GCDriver::mIsCardPresent = false;
        GCInterface::SetStepMode(true);
        m_config = tools::card::host_card_config();
        m_if = static_cast<GCInterface*>(Interface::CreateInstance(m_config));
        m_prompts = tools::card::prompt_database();
        m_db = LOCALE_create(m_prompts.data(), u32(m_prompts.size()), 1);
        m_if->SetTrcMessageFile(m_db);
        fresh_script();
    }
    void TearDown() override {
        m_script.reset();
        while (gInterface)
            gInterface->Release();
        GCInterface::SetStepMode(false);
        platform::card_clear_faults();
        CardTest::TearDown();
    }

    // A new game side (the old one's answers and records go).
    card_script::CardScript& fresh_script() {
        m_script = std::make_unique<card_script::CardScript>(m_if);
        m_script->buffer.resize(PROFILE_PAYLOAD_BYTES);
        return *m_script;
    }
    card_script::CardScript& script() { return *m_script; }

    // The profile payload of a profile named `name`.
    static std::vector<u8> payload_of(const char* name) {
        auto profile = std::make_unique<SPlayerProfile>();
        tools::card::make_profile(name, profile.get());
        std::vector<u8> payload(PROFILE_PAYLOAD_BYTES);
        ProfileToCardPayload(*profile, payload.data());
        return payload;
    }
    // A card holding the profile files named `names` (each profile named as its file); with
    // `freeSectors`, another game's file takes all sectors but that many.
    static std::vector<u8> card_with(std::initializer_list<const char*> names, int freeSectors = -1) {
        tools::card::CardImageWriter w;
        for (const char* name : names) {
            auto profile = std::make_unique<SPlayerProfile>();
            tools::card::make_profile(name, profile.get());
            w.add_profile(*profile);
        }
        const u32 free = tools::card::ci::free_sectors(w.directory());
        if (freeSectors >= 0 && u32(freeSectors) < free) {
            tools::card::CardFile other;
            other.name = "OTHERSAVE";
            std::memcpy(other.gameCode, "ZZZZ", 4);
            std::memcpy(other.makerCode, "ZZ", 2);
            other.bytes.assign(64, 0x5A);
            other.sectors = free - u32(freeSectors);
            w.add(other);
        }
        return w.bytes();
    }

    // The start-game record as the game fills it: any file name, the profile's size and pictures,
    // slot A first, both slots searched, one file.
    StartGameInfo start_record(bool temporaryCopy = false) {
        m_startFile = m_profile.info();
        m_startFile.name = FILENAME_ALL_FILES;
        StartGameInfo info{};
        info.file = m_startFile;
        BlockCalculator* calc = m_if->GetBlockCalculator();
        calc->Clear();
        calc->SetFileInfo(kSlotA, info.file);
        info.blocksNeeded = calc->GetResult();
        info.card = kSlotA;
        info.searchBothSlots = 1;
        info.temporaryName = temporaryCopy ? kTemporaryName : nullptr;
        info.filesNeeded = 1;
        info.temporaryBlocksNeeded = info.blocksNeeded;
        info.useTemporaryCopy = temporaryCopy ? 1 : 0;
        return info;
    }
    // Runs a start-game check with the record (the card in slot A must have room) to set the save
    // configuration; a fresh game side follows.
    void configure_saves(bool temporaryCopy) {
        m_if->TrcStartGame(start_record(temporaryCopy));
        ASSERT_EQ(fresh_script().space_answer(UMSG_OPTION_1).run(MSG_TRC_START_GAME), TRC_OK)
            << script().trace();
        fresh_script();
    }

    // Saves `payload` as PLAYER1 in slot A, overwriting without asking; the result.
    s32 save_profile(const std::vector<u8>& payload) {
        script().buffer = payload;
        script().answer(18, kOverwrite).answer(19, kContinue);
        m_if->TrcSaveFile(kSlotA, m_profile.info());
        return script().run(MSG_TRC_SAVE);
    }
    // Loads PLAYER1 from slot A with a fresh game side that checks the payload against
    // `expected`; the result (a damaged file is left with "continue without saving").
    s32 load_profile(const std::vector<u8>& expected) {
        card_script::CardScript& s = fresh_script();
        s.verify = [expected](const std::vector<u8>& got) { return got == expected; };
        s.answer(23, kContinue).answer(22, kNoSave).answer(25, kNoSave);
        m_if->TrcLoadFile(kSlotA, m_profile.info());
        return s.run(MSG_TRC_LOAD);
    }
    // Whether the slot's image holds a file named `name`.
    bool has_file(s32 chan, const char* name) {
        std::vector<u8> bytes;
        std::string why;
        return tools::card::extract_file(image(chan), name, &bytes, &why);
    }

    ConfigSettings m_config{};
    GCInterface* m_if = nullptr;
    std::vector<u8> m_prompts;
    void* m_db = nullptr;
    tools::card::ProfileDescription m_profile{tools::card::kProfileFileName};
    FileInfo m_startFile{};
    std::unique_ptr<card_script::CardScript> m_script;
};

} // namespace realmc_test
