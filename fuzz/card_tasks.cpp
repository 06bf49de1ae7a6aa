// Fuzz target: the card library's rule-following tasks played by an input-driven game side, in
// step mode on cards written by the card tools. The input is
//   byte 0, 1  the cards in slots A and B (the card tools' variants, or an empty slot);
//   byte 2     bit 0: saves go through the temporary copy;
//   then one byte per frame: while no task runs, the task to start (start-game check, card
//   checks, load, save, delete or list; bit 3 slot B); while a prompt waits, the answer (an
//   option, or with bit 2 a message that names no option); otherwise from 0xC0 on a card fault
//   (a pull, a put-back, a foreign device, a pull during a write or a format, a failing call, a
//   space limit).
// Once the input runs out no task is started and no fault is made; every prompt is answered with
// "continue without saving" (or "cancel") where it is offered, else with its first option. Every
// run must end within a fixed number of frames, and with the temporary copy the save that was on
// the card must still load (unless the input chose to format or delete).

#include "fuzz/card_dir.h"
#include "fuzz/fuzz_support.h"
#include "lib/realmc/gcdriver.h"
#include "lib/realmc/gcinterface.h"
#include "lib/system/locale.h"
#include "platform/card/card_faults.h"
#include "platform/card/card_host.h"
#include "platform/os/host.h"
#include "source/game_logic/profile.h"
#include "tools/card/card_check.h"
#include "tools/card/card_prompts.h"
#include "tools/card/card_writer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_card_tasks {

constexpr const char* kTasksTemporaryName = "SHOOTER~TMP";
constexpr int kTasksFrameMs = 50;
constexpr int kTasksMaxTasks = 4;
// Frames a task may take once the input has run out: its prompts are answered at once and its
// progress prompts stay up a little over 3 seconds each.
constexpr int kTasksFramesAfterInput = 6000;

const char* const kTasksVariants[] = {"profile",        "formatted",       "full",        "unformatted",
                                      "corrupt-header", "corrupt-payload", "sectors-16k", "foreign-device",
                                      "encoding",       "foreign-files"};
constexpr int kTasksVariantCount = int(sizeof kTasksVariants / sizeof kTasksVariants[0]);

void tasks_check(bool ok) {
    if (!ok) std::abort();
}

// The cards' images, written once.
const std::vector<u8>& tasks_variant_image(int index) {
    static std::vector<std::vector<u8>> images = [] {
        std::vector<std::vector<u8>> all;
        for (const char* name : kTasksVariants)
            all.push_back(tools::card::write_variant(name));
        return all;
    }();
    return images[size_t(index)];
}

std::vector<u8> tasks_payload_of(const char* name) {
    auto profile = std::make_unique<SPlayerProfile>();
    tools::card::make_profile(name, profile.get());
    std::vector<u8> payload(PROFILE_PAYLOAD_BYTES);
    ProfileToCardPayload(*profile, payload.data());
    return payload;
}

// The game side of one run.
class TasksGame {
public:
    TasksGame(Realmc::Interface* lib, const u8* data, size_t size) : m_lib(lib), m_data(data), m_size(size) {
        m_old = tasks_payload_of("PLAYER1");
        m_new.assign(PROFILE_PAYLOAD_BYTES, 0x5A);
        m_buffer.assign(PROFILE_PAYLOAD_BYTES, 0);
    }

    // Plays the input, then lets the running task end. False when it did not end in time.
    bool play() {
        int after = 0;
        for (;;) {
            bool haveInput = m_at < m_size;
            if (haveInput) {
                u8 b = m_data[m_at++];
                if (!m_lib->IsBusy() && m_tasks < kTasksMaxTasks)
                    start_task(b);
                else if (m_pending)
                    answer(b);
                else if (b >= 0xC0)
                    fault(b);
            } else {
                if (m_pending) answer_by_default();
                if (!m_lib->IsBusy()) return true;
                if (++after > kTasksFramesAfterInput) return false;
            }
            frame();
        }
    }

    // With the temporary copy, the card's save (the old one, or a new one) loads.
    bool save_still_loads() {
        using namespace Realmc;
        platform::card_clear_faults();
        platform::card_insert(CARD_SLOT_A);
        tools::card::ProfileDescription profile(tools::card::kProfileFileName);
        m_lib->TrcLoadFile(CardID{0, FILE_CLASS_ORDINARY}, profile.info());
        m_verifyAny = true;
        m_size = m_at; // no more input
        m_lastCompletion = 0;
        for (int n = 0; n < kTasksFramesAfterInput; ++n) {
            if (m_pending) answer_by_default();
            frame();
            if (m_lastCompletion == MSG_TRC_LOAD) return m_lastResult == TRC_OK;
        }
        return false;
    }

    bool destructive() const { return m_destructive; }

private:
    void start_task(u8 b) {
        using namespace Realmc;
        CardID card{u16((b >> 3) & 1), FILE_CLASS_ORDINARY};
        static tools::card::ProfileDescription profile(tools::card::kProfileFileName);
        static tools::card::ProfileDescription all(FILENAME_ALL_FILES);
        ++m_tasks;
        switch (b % 7) {
        case 0: {
            StartGameInfo info{};
            info.file = all.info();
            info.blocksNeeded = 8;
            info.card = card;
            info.searchBothSlots = (b >> 4) & 1;
            info.temporaryName = m_temporary ? kTasksTemporaryName : nullptr;
            info.filesNeeded = 1;
            info.temporaryBlocksNeeded = 8;
            info.useTemporaryCopy = m_temporary;
            m_lib->TrcStartGame(info);
            break;
        }
        case 1:
            m_lib->TrcCardExists(card);
            break;
        case 2:
            m_lib->TrcGetCardInfo(card);
            break;
        case 3:
            m_lib->TrcLoadFile(card, profile.info());
            break;
        case 4:
            m_lib->TrcSaveFile(card, profile.info());
            break;
        case 5:
            m_destructive = true;
            m_lib->TrcDeleteFile(card, profile.info());
            break;
        default:
            m_lib->TrcListFiles(card, all.info());
            break;
        }
    }

    void answer(u8 b) {
        using namespace Realmc;
        m_pending = false;
        if (b & 4) {
            // Messages that name no option offered: the prompt must keep waiting.
            static const UserMessage strays[] = {UMSG_OPTION_4, UMSG_END_TIMER, UMSG_WRITE_DONE,
                                                 UserMessage(99)};
            m_lib->SendMessage(strays[(b >> 3) & 3], 0);
            m_pending = true;
            return;
        }
        int choice = b & 3;
        if (choice < m_optionCount) {
            if (m_options[choice] == TEXT_OPTION_FORMAT || m_options[choice] == TEXT_OPTION_DELETE)
                m_destructive = true;
            m_lib->SendMessage(UserMessage(UMSG_OPTION_1 + choice), 0);
        } else {
            m_lib->SendMessage(UserMessage(UMSG_OPTION_1 + choice), 0);
            m_pending = true; // not offered: still waiting
        }
    }

    void answer_by_default() {
        using namespace Realmc;
        int choice = 0;
        for (int i = 0; i < m_optionCount; ++i)
            if (m_options[i] == TEXT_OPTION_NO_SAVE || m_options[i] == TEXT_OPTION_CANCEL) choice = i;
        m_pending = false;
        m_lib->SendMessage(UserMessage(UMSG_OPTION_1 + choice), 0);
    }

    void fault(u8 b) {
        using platform::CardCall;
        s32 chan = (b >> 3) & 1;
        switch ((b >> 4) & 3) {
        case 0:
            if (b & 4)
                platform::card_insert(chan);
            else
                platform::card_remove(chan);
            break;
        case 1:
            if (b & 4)
                platform::card_insert_foreign(chan);
            else
                platform::card_pull_during(chan, CardCall::Format, 1, platform::CardTear((b & 3) % 3));
            break;
        case 2:
            platform::card_pull_during(chan, CardCall::Write, 1 + (b & 7), platform::CardTear((b & 3) % 3));
            break;
        default: {
            static const CardCall calls[] = {CardCall::Mount,  CardCall::Open,      CardCall::Close,
                                             CardCall::Write,  CardCall::Delete,    CardCall::Rename,
                                             CardCall::Create, CardCall::FreeBlocks};
            static const s32 results[] = {CARD_RESULT_IOERROR, CARD_RESULT_BROKEN, CARD_RESULT_NOPERM,
                                          CARD_RESULT_BUSY};
            if (b & 8)
                platform::card_limit_free(chan, b & 7, 1 + (b & 3));
            else
                platform::card_fail_next(chan, calls[b & 7], 1, results[(b >> 2) & 1]);
            break;
        }
        }
    }

    void frame() {
        using namespace Realmc;
        OSYieldThread(); // a pulled card's callback
        for (int pass = 0; pass < 3; ++pass)
            if (!GCInterface::RunCardStep()) break;
        Message* m = m_lib->GetMessage(kTasksFrameMs);
        if (!m) return;
        tasks_check(m->kind >= MSG_NONE && m->kind <= MSG_REQUEST_VERIFY);
        switch (m->kind) {
        case MSG_PROMPT:
            tasks_check(m->optionCount >= 0 && m->optionCount <= MESSAGE_OPTIONS);
            tasks_check(m->text != nullptr);
            tasks_check(Locale::GetWstrLength(m->text) < TEXT_UNITS);
            m_optionCount = m->optionCount;
            std::memcpy(m_options, m->optionIds, sizeof m_options);
            m_pending = m->optionCount > 0;
            break;
        case MSG_SPACE_QUESTION:
            m_lib->SendMessage(m_at < m_size && (m_data[m_at - 1] & 1) ? UMSG_OPTION_1 : UMSG_OPTION_2, 0);
            break;
        case MSG_OPEN:
            m_file = m->openFile;
            break;
        case MSG_REQUEST_READ:
            m_lib->Read(m_file, m_buffer.data(), int(m_buffer.size()));
            break;
        case MSG_READ:
            m_lib->SendMessage(UMSG_READ_DONE, 0);
            break;
        case MSG_REQUEST_WRITE:
            m_lib->Write(m_file, m_new.data(), int(m_new.size()));
            break;
        case MSG_WRITE:
            m_lib->SendMessage(UMSG_WRITE_DONE, 0);
            break;
        case MSG_REQUEST_VERIFY: {
            bool valid = m_buffer == m_new || m_buffer == m_old;
            if (!m_verifyAny && m_at < m_size) valid = valid && !(m_data[m_at - 1] & 0x80);
            m_lib->SendMessage(valid ? UMSG_DATA_VALID : UMSG_DATA_DAMAGED, 0);
            break;
        }
        case MSG_TRC_START_GAME:
        case MSG_TRC_CARD_EXISTS:
        case MSG_TRC_GET_CARD_INFO:
        case MSG_TRC_LOAD:
        case MSG_TRC_SAVE:
        case MSG_TRC_DELETE:
        case MSG_TRC_LIST:
            m_lastCompletion = m->kind;
            m_lastResult = m->result;
            tasks_check(m->result != RESULT_PENDING);
            break;
        default:
            break;
        }
    }

    Realmc::Interface* m_lib;
    const u8* m_data;
    size_t m_size;
    size_t m_at = 3;
    int m_tasks = 0;
    bool m_pending = false;
    int m_optionCount = 0;
    s32 m_options[Realmc::MESSAGE_OPTIONS] = {};
    bool m_destructive = false;
    bool m_verifyAny = false;
    s32 m_lastCompletion = 0;
    s32 m_lastResult = 0;
    Realmc::OpenFileDescriptor* m_file = nullptr;
    std::vector<u8> m_old, m_new, m_buffer;

public:
    u32 m_temporary = 0;
};

void put_tasks_card(s32 chan, u8 choice) {
    const std::string& dir = fuzz::card_dir("tasks");
    const char* file = chan == CARD_SLOT_B ? "/slot_b.card" : "/slot_a.card";
    int index = choice % (kTasksVariantCount + 1);
    if (index == kTasksVariantCount) {
        std::error_code ignored;
        std::filesystem::remove(dir + file, ignored);
        platform::card_remove(chan);
        return;
    }
    if (!tools::card::write_image_file(dir + file, tasks_variant_image(index))) std::abort();
    platform::card_insert(chan);
}

} // namespace fuzz_card_tasks

SHOOTER_FUZZ_TARGET(card_tasks, data, size) {
    using namespace Realmc;
    if (size < 3) return;
    const std::string& dir = fuzz::card_dir("tasks");
    platform::card_attach(dir);
    put_tasks_card(CARD_SLOT_A, data[0]);
    put_tasks_card(CARD_SLOT_B, data[1]);
    const bool oldSave = data[0] % (kTasksVariantCount + 1) == 0; // "profile": PLAYER1 holds a save

    static ConfigSettings config = tools::card::host_card_config();
    static std::vector<u8> prompts = tools::card::prompt_database();
    static void* db = LOCALE_create(prompts.data(), u32(prompts.size()), 1);
    GCDriver::mMounted = false;
    GCDriver::mIsCardPresent = false;
    GCInterface::SetStepMode(true);
    Interface* lib = Interface::CreateInstance(config);
    lib->SetTrcMessageFile(db);

    // The save configuration, as a start-game record would leave it.
    TasksGame game(lib, data, size);
    game.m_temporary = data[2] & 1;
    StartGameInfo record{};
    record.temporaryName = game.m_temporary ? kTasksTemporaryName : nullptr;
    record.useTemporaryCopy = game.m_temporary;
    record.temporaryBlocksNeeded = 8;
    GCInterface::mTaskTrcStartGame.SetInfo(record);

    tasks_check(game.play());
    if (game.m_temporary && oldSave && !game.destructive()) tasks_check(game.save_still_loads());
    tasks_check(lib->Release() == 0);
    platform::card_detach();
}

SHOOTER_FUZZ_SEEDS(card_tasks, seeds) {
    // Cards: 0 profile, 1 formatted, 2 full, 3 unformatted, 10 empty. Tasks: 0 start-game, 3 load,
    // 4 save, 5 delete, 6 list; +8 slot B.
    seeds.add("startup-profile", {0, 10, 0, 0});
    seeds.add("startup-empty-both", {10, 10, 0, 0, 0});
    seeds.add("startup-full-card-screen", {2, 10, 0, 0, 0, 0, 0, 0, 0, 2});
    seeds.add("save-direct", {0, 10, 0, 4, 0, 0, 1, 0, 0, 0, 0});
    seeds.add("save-temporary", {0, 10, 1, 4, 0, 0, 1, 0, 0, 0, 0});
    seeds.add("save-temporary-pulled", {0, 10, 1, 4, 0, 0, 1, 0, 0xA3, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0});
    seeds.add("save-temporary-rename-fails", {0, 10, 1, 4, 0, 0, 1, 0, 0xF5, 0, 0, 0, 0, 0, 0, 3, 4});
    seeds.add("load-then-save", {0, 1, 1, 3, 0, 0, 0, 0, 4, 0, 1, 0});
    seeds.add("unformatted-format", {3, 10, 0, 1, 0, 1, 0, 1, 0, 0, 0});
    seeds.add("delete-list", {0, 0, 0, 5, 0, 1, 0, 0, 6, 0, 14});
    seeds.add("stray-answers", {10, 10, 0, 1, 0x04, 0x0C, 0x14, 0x1C, 0x03, 0x01});
}
