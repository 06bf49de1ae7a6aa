// The bif data writer.
#include "tools/script/bif_writer.h"

#include "lib/system/big.h"
#include "platform/bytes.h"
#include "source/system/crc.h"

#include <cctype>
#include <stdexcept>

namespace tools::script {

// Collects named rows and serialises them, little-endian, as bif data. A name is looked up without
// regard to case and gets the index of its row; an unseen name is appended, while a known one
// keeps its counts until set_counts changes them. write_bif stores the rows in the order given,
// with the name reduced to a CRC, and broken_bifs builds damaged variants on top of it.
uint16_t BifTable::row(const std::string& name, int16_t pop, int16_t args) {
    for (size_t i = 0; i < m_rows.size(); i++)
        if (BIG_stricmp(m_rows[i].name.c_str(), name.c_str()) == 0) return static_cast<uint16_t>(i);
    if (m_rows.size() >= 0xFFFF) throw std::runtime_error("bif table full");
    m_rows.push_back({name, pop, args});
    return static_cast<uint16_t>(m_rows.size() - 1);
}

void BifTable::set_counts(const std::string& name, int16_t pop, int16_t args) {
    for (BifRow& row : m_rows)
        if (BIG_stricmp(row.name.c_str(), name.c_str()) == 0) {
            row.pop = pop;
            row.args = args;
        }
}

uint32_t bif_name_crc(const std::string& name) {
    // Folding to upper case gives names that differ only in case the same CRC, in keeping with the
    // table's lookup.
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return GetStringCRC(upper.c_str());
}

std::vector<uint8_t> write_bif(const std::vector<BifRow>& rows, const BifOptions& options) {
    // The fill length below is this difference, so it must not drop under zero.
    if (options.rowOffset < BS_BIF_HEADER_SIZE) throw std::runtime_error("bif rows overlap the header");
    ByteWriter w;
    w.put_le_u32(0);
    w.put_le_s32(options.version);
    w.put_le_s32(options.checkWord);
    // countDelta alters only the stored count; the rows written stay the same.
    w.put_le_u32(static_cast<uint32_t>(static_cast<int32_t>(rows.size()) + options.countDelta));
    w.put_le_u32(options.rowOffset);
    w.put_fill(options.rowOffset - BS_BIF_HEADER_SIZE);
    for (const BifRow& r : rows) {
        w.put_le_u32(0); // the function, written by the binding
        w.put_le_u32(bif_name_crc(r.name));
        w.put_le_s16(0);
        w.put_le_s16(r.pop);
        w.put_le_s16(r.args);
        w.put_le_u16(0);
    }
    return w.take();
}

std::vector<BrokenBif> broken_bifs(const std::vector<BifRow>& rows) {
    if (rows.empty()) throw std::runtime_error("broken bif files need a row");
    std::vector<BrokenBif> out;
    BifOptions more;
    more.countDelta = 1;
    out.push_back({"a row past the end of the file", write_bif(rows, more), "the rows run past the end"});
    BifOptions negative;
    // With three rows the delta is -4, so the stored count is -1.
    negative.countDelta = -static_cast<int32_t>(rows.size()) - 1;
    out.push_back({"a negative row count", write_bif(rows, negative), "negative row count"});
    BifOptions huge;
    // Brings the stored count to 0x7FFFFFFF, still positive, but at 16 bytes a row the total no
    // longer fits in 32 bits.
    huge.countDelta = 0x7FFFFFFF - static_cast<int32_t>(rows.size());
    out.push_back({"a count whose rows overflow", write_bif(rows, huge), "the rows run past the end"});
    std::vector<uint8_t> far = write_bif(rows);
    // Byte 16 holds the row offset. It is patched afterwards because write_bif would otherwise
    // fill the data up to that offset.
    store_le_u32(far.data() + 16, 0xFFFFFFF0u);
    out.push_back({"rows far past the file", far, "the rows run past the end"});
    BifOptions odd;
    odd.rowOffset = BS_BIF_HEADER_SIZE + 2;
    out.push_back({"rows off the word grid", write_bif(rows, odd), "not on the word grid"});
    std::vector<uint8_t> header = write_bif(rows);
    header.resize(BS_BIF_HEADER_SIZE - 1);
    out.push_back({"a truncated header", header, "shorter than its 20-byte header"});
    return out;
}

} // namespace tools::script
