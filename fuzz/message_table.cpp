// Fuzz target: a user message table from three files of the input, through the table's load and
// every lookup, then each entry as a subtitle (its lines queued and shown) and as a pop-up line,
// with one drawn pass of the pop-up handler into the null back end. The input is two
// little-endian 16-bit sizes (the offsets file, the alias file), then the offsets file, the alias
// file and the strings file; each is placed alone with everything around it poisoned, so a read
// past any file is caught.

#include "fuzz/fuzz_popups.h"
#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "source/UserInterface/subtitles.h"
#include "source/UserInterface/usermessagetable.h"
#include "source/system/crc.h"
#include "tools/usermsg/usermsg_writer.h"

#include <vector>

namespace fuzz_message_table {

// Each file in its own placed buffer (distinct capacities: distinct buffers).
constexpr size_t kOffsetsCapacity = 0x10000 + 32;
constexpr size_t kAliasCapacity = 0x10000 + 64;
constexpr size_t kStringsCapacity = 0x40000;

std::vector<uint8_t> Pack(const tools::usermsg::Files& f) {
    ByteWriter w;
    w.put_le_u16(static_cast<u16>(f.offsets.size()));
    w.put_le_u16(static_cast<u16>(f.aliases.size()));
    w.put_bytes(f.offsets.data(), f.offsets.size());
    w.put_bytes(f.aliases.data(), f.aliases.size());
    w.put_bytes(f.strings.data(), f.strings.size());
    return w.take();
}

} // namespace fuzz_message_table

SHOOTER_FUZZ_TARGET(message_table, data, size) {
    using namespace fuzz_message_table;
    if (size < 4) return;
    const size_t offsetsSize = load_le_u16(data), aliasesSize = load_le_u16(data + 2);
    if (4 + offsetsSize + aliasesSize > size) return;
    const size_t stringsSize = size - 4 - offsetsSize - aliasesSize;
    if (stringsSize > kStringsCapacity) return;
    PopUpMessageHandler& handler = fuzz::popup_handler();
    fuzz::PlacedInput<kOffsetsCapacity> offsets(data + 4, offsetsSize);
    fuzz::PlacedInput<kAliasCapacity> aliases(data + 4 + offsetsSize, aliasesSize);
    fuzz::PlacedInput<kStringsCapacity> strings(data + 4 + offsetsSize + aliasesSize, stringsSize);

    CUserMessageTable& table = handler.m_subtitleTable;
    table.Unload();
    table.LoadFiles(reinterpret_cast<const char*>(strings.data()), u32(stringsSize),
                    reinterpret_cast<const char*>(offsets.data()), u32(offsetsSize),
                    aliasesSize ? reinterpret_cast<const char*>(aliases.data()) : nullptr, u32(aliasesSize), "fuzz");
    const int count = table.GetCount();
    (void)table.GetString(-1);
    (void)table.GetString(count);
    (void)table.GetStringFromCRC(0);
    (void)table.GetStringFromCRC(GetStringCRC("FIRST"));
    RestartSubtitles();
    for (int i = 0; i < count; ++i) {
        const char* text = table.GetString(i);
        if (!text || table.GetStringLength(i) <= 0) std::abort();
        DisplaySubtitle(i, CColor(255, 255, 255, 255));
        handler.AddPopUpMessage(text, static_cast<u8>(i % POPUP_PLACEMENTS), 10, 20, static_cast<u8>(i & 7), 1.0f,
                                22, 63, 86, 115, 255, (i % 5) - 1, static_cast<short>(i));
    }
    UpdateSubtitles(600.0f); // ten seconds: every queued line is shown, the first four go
    handler.PopUpMessageHandler_Loop(1.0f);
    GXFlush();
    handler.Clear();
    ShutdownSubtitles();
    table.Unload();
}

SHOOTER_FUZZ_SEEDS(message_table, seeds) {
    using namespace fuzz_message_table;
    seeds.add("prompts", Pack(tools::usermsg::write({{0, "FIRST", "^ONE TWO"},
                                                     {1, "SECOND", "^A line of forty-five characters, with a space."},
                                                     {3, "", "^Wait[2.5]Now\\nNext"}})));
    seeds.add("japanese", Pack(tools::usermsg::write(
                              {{0, "JP", "^\xE3\x81\x82\xE3\x80\x81\xE3\x81\x84\xE3\x80\x8C\xE3\x81\x86\xE3\x80\x82"}})));
    seeds.add("empty", Pack(tools::usermsg::write({})));
    for (const tools::usermsg::Hostile& h : tools::usermsg::hostile_tables()) seeds.add(h.name, Pack(h.files));
}
