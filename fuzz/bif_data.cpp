// Fuzz target: a level's bif file, served from the level archive that resource 1 names, bound by the
// built-ins' start-up; then every bound row (the first 64) is called through the built-in harness
// with argument words from the input, and a few frames of the script update deliver what the calls
// queued. The input is a little-endian u32 length, that many bytes of bif file, then the call words:
// per row one byte of argument count (0-7), then per argument a kind byte and a 4-byte word (kind 0
// the word as it is, 1 one of the two live objects, 2 a word of the registered scratch region, 3 a
// small int). Nothing may be read outside the file, the stack or the scratch region.

#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/triggerobject.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt_private.h"
#include "tests/support/builtin_harness.h"
#include "tools/level/level_writer.h"
#include "tools/lfc/lfc_writer.h"
#include "tools/script/bif_writer.h"
#include "tools/script/script_host.h"

#include <cstring>
#include <vector>

namespace fuzz_bif_data {

using Bytes = std::vector<uint8_t>;
using tools::script::BifRow;

constexpr int kMaxRows = 64;
constexpr int kMaxArgs = 7;
constexpr uint16_t kFuzzEvents[] = {41, 60, 77, 100};

u32 g_scratch[32]; // a counted list scripts could have built: registered read-only for the calls

// The level contents: resource 1 names "level.bif". Installed while the bif file is bound.
class FuzzContents {
public:
    FuzzContents() {
        Bytes bytes = tools::lfc::write({tools::level::bif_table_record("level.bif")});
        m_image = static_cast<u8*>(Pvx_alloc("fuzz contents", static_cast<int>(bytes.size()), 0));
        std::memcpy(m_image, bytes.data(), bytes.size());
        m_saved = g_toilet.contents;
        LevelFileTable table;
        if (!LevelFile_Load(m_image, static_cast<u32>(bytes.size()), "fuzz", &table)) std::abort();
        g_toilet.contents = table;
    }
    ~FuzzContents() {
        g_toilet.contents = m_saved;
        Pvx_free(m_image);
    }
    FuzzContents(const FuzzContents&) = delete;
    FuzzContents& operator=(const FuzzContents&) = delete;

private:
    u8* m_image = nullptr;
    LevelFileTable m_saved;
};

Bytes input(const Bytes& bif, const Bytes& calls) {
    ByteWriter w;
    w.put_le_u32(static_cast<u32>(bif.size()));
    w.put_bytes(bif.data(), bif.size());
    w.put_bytes(calls.data(), calls.size());
    return w.take();
}

// Calls for `rows` rows: each with `args` arguments of the given kind and word.
Bytes calls(int rows, int args, uint8_t kind, u32 word) {
    ByteWriter w;
    for (int r = 0; r < rows; r++) {
        w.put_u8(static_cast<uint8_t>(args));
        for (int a = 0; a < args; a++) {
            w.put_u8(kind);
            w.put_le_u32(word + static_cast<u32>(a));
        }
    }
    return w.take();
}

} // namespace fuzz_bif_data

SHOOTER_FUZZ_TARGET(bif_data, data, size) {
    if (size > 1u << 16) return;
    ByteCursor in(data, size);
    if (in.remaining() < 4) return;
    u32 length = in.le_u32();
    if (length > in.remaining()) length = static_cast<u32>(in.remaining());
    const u8* file = in.bytes(length);

    static TriggerObject triggers[2]; // below 4 GiB: scripts see their addresses
    {
        tools::script::ScriptHost host(16);
        if (!host.load_simple_recorder("Fuzz", std::vector<uint16_t>(std::begin(kFuzzEvents), std::end(kFuzzEvents))))
            std::abort();
        BSObject* objects[2] = {host.start("Fuzz", &triggers[0]), host.start("Fuzz", &triggers[1])};
        if (!objects[0] || !objects[1]) std::abort();
        triggers[0].m_pScriptObject = objects[0];
        triggers[1].m_pScriptObject = objects[0]; // the second object is the first one's child

        host.archive.put("level.bif", Bytes(file, file + length));
        FuzzContents contents;
        BSCleanUpBIFuncs();
        BSInitBIFuncs();
        g_scratch[0] = 3;
        BSRegisterScriptRegion(g_scratch, sizeof g_scratch, false, "fuzz scratch");

        const int rows = g_pNumBuiltInFunctions < kMaxRows ? g_pNumBuiltInFunctions : kMaxRows;
        for (int i = 0; i < rows && in.remaining() >= 1; i++) {
            const BuiltInFunctionStruct row = g_pBuiltInFunctions[i];
            const int n = in.byte() % (kMaxArgs + 1);
            std::vector<s32> args;
            for (int a = 0; a < n && in.remaining() >= 5; a++) {
                const u8 kind = in.byte();
                const u32 word = in.le_u32();
                switch (kind % 4) {
                case 0: args.push_back(static_cast<s32>(word)); break;
                case 1: args.push_back(static_cast<s32>(ptr32<BSObject>(objects[word % 2]).word())); break;
                case 2: args.push_back(static_cast<s32>(ptr32<u32>(&g_scratch[word % 32]).word())); break;
                default: args.push_back(static_cast<s32>(word % 256)); break;
                }
            }
            shooter_test::BuiltinHarness harness;
            harness.call(row.Function(), args, row.m_iPop, row.m_iArgs, objects[i % 2], nullptr, row.m_uCRC);
        }
        for (int frame = 0; frame < 4; frame++)
            host.tick(6.0f);
        BSUnregisterScriptRegion(g_scratch);
        BSCleanUpBIFuncs();
    }
    triggers[0] = TriggerObject{};
    triggers[1] = TriggerObject{};
}

SHOOTER_FUZZ_SEEDS(bif_data, seeds) {
    const std::vector<BifRow> rows = {
        {"SendEventSelf", 2, 2},        {"SendEvent", 3, 3},         {"SendEventImmediate", 3, 3},
        {"SendEventParent", 2, 2},      {"SendEventParentImmediate", 2, 2}, {"SendEventWeaponImmediate", 3, 3},
        {"SendEventDelayed", 4, 4},     {"RegisterTimerEvent", 3, 3}, {"RegisterMultipleTimerEvent", 3, 3},
        {"CancelTimerEvent", 1, 1},     {"SendMessage", 2, 2},       {"SendMessageViaProxy", 3, 3},
        {"SendMessages", 3, 3},         {"MatchGroup", 0, 1},        {"NoSuchBuiltIn", -1, 0}};
    const Bytes bif = tools::script::write_bif(rows);
    seeds.add("event_rows_raw_words", input(bif, calls(15, 4, 0, 0x10)));
    seeds.add("event_rows_objects", input(bif, calls(15, 4, 1, 0)));
    seeds.add("event_rows_lists", input(bif, calls(15, 4, 2, 0)));
    seeds.add("event_rows_small_ints", input(bif, calls(15, 4, 3, 40)));
    seeds.add("short_arguments", input(bif, calls(15, 1, 3, 60)));
    for (const tools::script::BrokenBif& b : tools::script::broken_bifs(rows)) {
        std::string name = "broken_" + b.what;
        for (char& c : name)
            if (c == ' ') c = '_';
        seeds.add(name, input(b.bytes, calls(2, 3, 3, 60)));
    }
}
