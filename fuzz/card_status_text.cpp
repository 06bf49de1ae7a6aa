// Fuzz target: the card devices' texts from the disc. Input: a flags byte (bit 0: the text is a
// slot name, else a status format; bit 1: one argument, else two), two 32-bit little-endian
// arguments, then the text: for a status format bytes up to the first NUL, for a slot name 16-bit
// little-endian units up to the first 0 unit (plain or coded "$#!..."), each copied into a buffer of
// exactly its size. A format may only be filled with integer conversions within the arguments, into
// 512 bytes; a name is cut to its 1023 units. Nothing may read past the text or write past a buffer.

#include "fuzz/fuzz_support.h"
#include "source/SaveGame/mcdevice.h"
#include "tools/usermsg/sample_messages.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

SHOOTER_FUZZ_TARGET(card_status_text, data, size) {
    if (size < 9) return;
    const uint8_t flags = data[0];
    u32 args[2];
    for (int i = 0; i < 2; ++i)
        args[i] = u32(data[1 + 4 * i]) | u32(data[2 + 4 * i]) << 8 | u32(data[3 + 4 * i]) << 16 |
                  u32(data[4 + 4 * i]) << 24;
    data += 9;
    size -= 9;
    if (flags & 1) {
        size_t n = 0;
        while (2 * n + 1 < size && (data[2 * n] | data[2 * n + 1]) != 0)
            n++;
        std::unique_ptr<u16[]> name(new u16[n + 1]);
        for (size_t i = 0; i < n; ++i)
            name[i] = u16(data[2 * i] | data[2 * i + 1] << 8);
        name[n] = 0;
        static USTR_CHAR out[CMCDevice::NAME_UNITS + 1];
        CardSlotName(name.get(), out);
        if (USTR_length(out) > CMCDevice::NAME_UNITS) std::abort();
        return;
    }
    size_t n = 0;
    while (n < size && data[n] != 0)
        n++;
    std::unique_ptr<char[]> format(new char[n + 1]);
    std::memcpy(format.get(), data, n);
    format[n] = 0;
    char out[CMCDevice::STATUS_TEXT_BYTES];
    FormatCardStatus(format.get(), args, (flags & 2) ? 1 : 2, out, sizeof out);
    if (std::strlen(out) >= sizeof out) std::abort();
}

SHOOTER_FUZZ_SEEDS(card_status_text, seeds) {
    auto add = [&](const std::string& name, uint8_t flags, const std::vector<uint8_t>& text) {
        std::vector<uint8_t> bytes{flags, 12, 0, 0, 0, 0xFA, 0, 0, 0};
        bytes.insert(bytes.end(), text.begin(), text.end());
        seeds.add(name, bytes);
    };
    for (const tools::usermsg::Row& row : tools::usermsg::save_texts()) {
        const bool blocksOnly = row.number == tools::usermsg::kCardFreeBlocksText;
        if (!blocksOnly && (row.number < tools::usermsg::kCardForeignText || row.number > tools::usermsg::kCardMissingText))
            continue;
        add("status_" + std::to_string(row.number), blocksOnly ? 2 : 0,
            std::vector<uint8_t>(row.text.begin(), row.text.end()));
    }
    add("status_formats", 0, {'%', '0', '4', 'u', ' ', '%', '%', ' ', '%', 's', ' ', '%', 'X'});
    auto wide = [](const std::string& text) {
        std::vector<uint8_t> bytes;
        for (unsigned char c : text) {
            bytes.push_back(c);
            bytes.push_back(0);
        }
        return bytes;
    };
    add("name_plain", 1, wide("Slot A"));
    add("name_coded", 1, wide("$#!31,1,B"));
    add("name_long", 1, wide(std::string(1100, 'n')));
}
