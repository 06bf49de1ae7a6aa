// Fuzz target: the card library over untrusted bytes. The first input byte chooses what the rest is:
//   0: a pattern (a length byte and its characters) and a card image, put in slot A and used
//      through the card driver: mounted, the directory walked, every file opened as the game's
//      profile (its header checked) and read through the sector buffer with seeks; then, through
//      the library's interface in step mode, a file search with the pattern;
//   1: a type string (a length byte and its characters) and a prompt database: every text formatted
//      with those types and arguments that match them, and turned into a prompt with options.
// Nothing may read outside the image or the database, and every driver result is one of its codes.

#include "fuzz/card_dir.h"
#include "fuzz/fuzz_support.h"
#include "lib/realmc/gcdriver.h"
#include "lib/realmc/gcinterface.h"
#include "lib/realmc/memvectors.h"
#include "lib/realmc/message.h"
#include "lib/realmc/prompts.h"
#include "lib/system/locale.h"
#include "platform/card/card_host.h"
#include "platform/os/host.h"
#include "tools/card/card_check.h"
#include "tools/card/card_prompts.h"
#include "tools/card/card_writer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz_card_driver {

using namespace Realmc;

void check(bool ok) {
    if (!ok) std::abort();
}

bool valid_result(s32 r) {
    return r >= DRV_READY && r <= DRV_OTHER;
}

GCDriver& driver() {
    static ConfigSettings config = tools::card::host_card_config();
    static GCDriver* d = [] {
        SetMemVectors(config.alloc, config.free); // the driver object lives in the library's memory
        return new GCDriver(&config);
    }();
    return *d;
}

void read_through(GCDriver& drv, OpenFileDescriptor* h) {
    static u8 buffer[70000];
    int done = -1;
    s32 r = drv.ReadFile(h, buffer, 5000, &done);
    check(valid_result(r) && done >= 0 && done <= 5000);
    check(valid_result(drv.Seek(h, 3, SEEK_FROM_END)));
    r = drv.ReadFile(h, buffer, int(sizeof buffer), &done);
    check(valid_result(r) && done >= 0 && done <= int(sizeof buffer));
    check(valid_result(drv.Seek(h, -100, SEEK_FROM_CURRENT)));
    r = drv.ReadFile(h, nullptr, 200, &done);
    check(valid_result(r) && done >= 0 && done <= 200);
}

// The library's search over the mounted card, one step at a time: every found file matches the
// pattern, and the search ends after at most one message per directory entry.
void search(const CardID& card, const std::string& pattern) {
    static ConfigSettings config = tools::card::host_card_config();
    GCInterface::SetStepMode(true);
    Interface* lib = Interface::CreateInstance(config);
    lib->Mount(card);
    int found = 0;
    bool done = false;
    for (int step = 0; step < 400 && !done; ++step) {
        GCInterface::RunCardStep();
        Message* m = lib->GetMessage(16);
        if (!m) continue;
        if (m->kind == MSG_MOUNT) {
            lib->FindFile(card, ROOT_DIRECTORY_NAME, pattern.c_str());
        } else if (m->kind == MSG_FOUND) {
            check(m->result == RESULT_OK && WildCardCompare(pattern.c_str(), m->foundFile.name) == 0);
            ++found;
        } else {
            check(m->kind == MSG_FIND_DONE);
            done = true;
        }
    }
    check(done && found <= GCDriver::DIRECTORY_ENTRIES);
    check(lib->Release() == 0);
}

void fuzz_card(const u8* data, size_t size) {
    if (size < 1) return;
    size_t patternLength = std::min<size_t>(data[0], size - 1);
    std::string pattern(reinterpret_cast<const char*>(data + 1), patternLength);
    if (pattern.find('\0') != std::string::npos) pattern.resize(pattern.find('\0'));
    if (pattern.size() >= size_t(NAME_BUFFER)) pattern.resize(NAME_BUFFER - 1); // as the search keeps it
    data += 1 + patternLength;
    size -= 1 + patternLength;
    const std::string& dir = fuzz::card_dir("driver");
    if (!tools::card::write_image_file(dir + "/slot_a.card", std::vector<u8>(data, data + size))) std::abort();
    platform::card_attach(dir);
    GCDriver& drv = driver();
    GCDriver::mMounted = false;
    const CardID card{0, FILE_CLASS_ORDINARY};

    check(valid_result(drv.CardExists(card)));
    s32 mounted = drv.Mount(card);
    check(valid_result(mounted));
    if (mounted == DRV_READY || mounted == DRV_BROKEN || mounted == DRV_ENCODING) {
        int blocks = 0, files = 0;
        check(valid_result(drv.GetFreeCardSpace(card, &blocks, &files)));
        std::vector<std::string> names;
        FindInfoStruct find{};
        for (s32 r = drv.FindFirst(card, &find); r == DRV_READY; r = drv.FindNext()) {
            check(find.name && std::strlen(find.name) <= CARD_FILENAME_MAX);
            names.push_back(find.name);
        }
        check(names.size() <= size_t(GCDriver::DIRECTORY_ENTRIES));
        for (const std::string& name : names) {
            tools::card::ProfileDescription profile(name);
            OpenFileDescriptor* h = nullptr;
            s32 r = drv.OpenFile(card, &profile.info(), OPEN_READ, &h);
            check(valid_result(r) && (r == DRV_READY) == (h != nullptr));
            if (h) {
                read_through(drv, h);
                check(drv.CloseFile(h) == DRV_READY);
            }
            // The same file without a header, found by number.
            const CardID shared{0, FILE_CLASS_SHARED};
            r = drv.OpenFile(shared, &profile.info(), OPEN_READ, &h);
            check(valid_result(r));
            if (h) {
                int done = 0;
                static u8 sector[8192];
                check(valid_result(drv.ReadFile(h, sector, int(sizeof sector), &done)));
                check(valid_result(drv.CloseFile(h)));
            }
        }
        check(drv.FindFreeFileDescriptor() != nullptr);
        check(valid_result(drv.Unmount(card)));
        search(card, pattern);
    }
    platform::card_detach();
}

void fuzz_prompts(const u8* data, size_t size) {
    if (size < 1) return;
    size_t typeCount = std::min<size_t>(data[0], size - 1);
    std::string types(reinterpret_cast<const char*>(data + 1), typeCount);
    if (types.find('\0') != std::string::npos) types.resize(types.find('\0'));
    size_t at = 1 + typeCount;
    // The game hands over a loaded, writable, 2-byte aligned image.
    std::vector<u16> image((size - at + 1) / 2 + 1, 0);
    std::memcpy(image.data(), data + at, size - at);
    void* db = LOCALE_create(image.data(), u32(size - at), 1);
    if (!db) return;

    static const u16 text[] = {u16('T'), u16('e'), u16('x'), u16('t'), 0};
    TextArgument args[TEXT_MAX_ARGUMENTS];
    for (int i = 0; i < TEXT_MAX_ARGUMENTS; ++i)
        args[i] = i < int(types.size()) && types[i] == 's' ? reinterpret_cast<TextArgument>(text) : -12345 * i;
    Locale locale;
    locale.SetTrcFile(db);
    for (int id = 0; id < 512; ++id) {
        const u16* s = locale.GetStringArgs(id, types.c_str(), args, TEXT_MAX_ARGUMENTS);
        if (s) check(Locale::GetWstrLength(s) < TEXT_UNITS);
        GCMessage m;
        m.locale = &locale;
        m.textId = id;
        m.argumentCount = MESSAGE_ARGUMENTS;
        std::copy(args, args + MESSAGE_ARGUMENTS, m.arguments);
        m.LC_SetOptions(id * 37, id % 8, types.c_str());
        check(m.optionCount >= 0 && m.optionCount <= MESSAGE_OPTIONS);
    }
}

} // namespace fuzz_card_driver

SHOOTER_FUZZ_TARGET(card_driver, data, size) {
    if (size < 1 || size > 4u << 20) return;
    if (data[0] == 0)
        fuzz_card(data + 1, size - 1);
    else if (data[0] == 1)
        fuzz_prompts(data + 1, size - 1);
}

SHOOTER_FUZZ_SEEDS(card_driver, seeds) {
    // Small cards keep each input short; the profile needs 8 sectors.
    for (const tools::card::Variant& v : tools::card::variants()) {
        std::vector<u8> bytes = {0, 1, '*'};
        std::vector<u8> image = tools::card::write_variant(v.name, 10);
        bytes.insert(bytes.end(), image.begin(), image.end());
        seeds.add(std::string("card-") + v.name, bytes);
    }
    std::vector<u8> pattern = {0, 9, 'P', '*', 'Y', '?', 'R', '*', '*', '1', '*'};
    std::vector<u8> image = tools::card::write_variant("profile", 10);
    pattern.insert(pattern.end(), image.begin(), image.end());
    seeds.add("card-pattern", pattern);
    std::vector<u8> prompts = {1, 7, 's', 's', 'd', 'd', 'c', 'p', 'd'};
    std::vector<u8> db = tools::card::prompt_database();
    prompts.insert(prompts.end(), db.begin(), db.end());
    seeds.add("prompts", prompts);
}
