// User message table writer.
#include "tools/usermsg/usermsg_writer.h"

#include "platform/bytes.h"
#include "source/UserInterface/usermessagetable.h"

#include <algorithm>
#include <stdexcept>

namespace tools::usermsg {

// Turns rows into three parts: packed zero-terminated strings, a count followed by one 16-bit
// length per entry, and one alias word per entry. A first pass finds the largest number, so rows
// may come unsorted and with gaps; entries then go out in number order. No start positions are
// stored: an entry begins at the sum of the lengths before it, so strings and lengths must stay in
// step. hostile_tables calls write once for a good table and damages a fresh copy of it for each
// refused case.
Files write(const std::vector<Row>& rows) {
    int count = 0;
    for (const Row& row : rows) {
        if (row.number < 0) throw std::runtime_error("usermsg: a negative entry number");
        count = std::max(count, row.number + 1);
    }
    if (count > 0xFFFF) throw std::runtime_error("usermsg: more entries than a table holds");
    std::vector<const Row*> entries(static_cast<size_t>(count), nullptr);
    // When two rows share a number, the later one wins.
    for (const Row& row : rows) entries[static_cast<size_t>(row.number)] = &row;

    ByteWriter off, str;
    std::string als;
    off.put_le_u16(static_cast<uint16_t>(count));
    for (const Row* row : entries) {
        const std::string text = row ? row->text : std::string();
        // The stored length counts the terminator, so the longest text is 65534 bytes.
        if (text.size() + 1 > 0xFFFF) throw std::runtime_error("usermsg: a text longer than a length holds");
        off.put_le_u16(static_cast<uint16_t>(text.size() + 1));
        str.put_cstr(text.c_str());
        als += row && !row->alias.empty() ? row->alias : "-";
        als += "\r\n";
    }
    // Only a table without entries has written nothing here, since an empty text still adds its
    // terminator.
    if (str.size() == 0) str.put_fill(4);
    str.align(4);
    Files files;
    files.strings = str.take();
    files.offsets = off.take();
    files.aliases.assign(als.begin(), als.end());
    return files;
}

std::vector<Hostile> hostile_tables() {
    const std::vector<Row> rows = {{0, "FIRST", "one"}, {1, "SECOND", "two"}, {2, "THIRD", "three"}};
    const Files sound = write(rows);
    std::vector<Hostile> out;
    auto add = [&](const std::string& name, Files files, bool refused = true) {
        out.push_back({name, std::move(files), refused});
    };
    {
        Files f = sound;
        f.offsets.resize(UMT_COUNT_SIZE + 2 * UMT_LENGTH_SIZE); // the third length is missing
        add("count_past_offsets", f);
    }
    {
        Files f = sound;
        f.offsets.resize(1); // not even the count
        add("no_count", f);
    }
    {
        Files f = sound;
        ByteSpan(f.offsets).set_le_u16(UMT_COUNT_SIZE + 2 * UMT_LENGTH_SIZE, 0xFFF0); // the third runs off
        add("length_past_strings", f);
    }
    {
        Files f = sound;
        f.strings.resize(4 + 4 + 3); // "one", "two" and "thr" without its terminator
        add("cut_strings", f);
    }
    {
        Files f = sound;
        // The lengths become 3, 4, 6, so the later entries start a byte early too.
        ByteSpan(f.offsets).set_le_u16(UMT_COUNT_SIZE, 3); // "one" without its terminator
        add("entry_without_terminator", f);
    }
    {
        Files f = sound;
        ByteSpan(f.offsets).set_le_u16(UMT_COUNT_SIZE + UMT_LENGTH_SIZE, 0);
        add("zero_length", f);
    }
    {
        Files f = sound;
        // 65535 lengths and the count would need 131072 bytes; this file has 8.
        ByteSpan(f.offsets).set_le_u16(0, 0xFFFF);
        add("huge_count", f);
    }
    {
        Files f = write({{0, std::string(300, 'A'), "long"}, {1, "NEXT", "next"}});
        add("long_alias", f, false);
    }
    return out;
}

} // namespace tools::usermsg
