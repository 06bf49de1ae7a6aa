// BIG archive writer: the header (fixed part, directory, optional trailer), then each entry's data.

#include "tools/big/big_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tools::big {

namespace {

// Builds a BIG archive in memory in two passes: sizes and aligned offsets are worked out first,
// then the header, directory and data are filled into a buffer of the final length. Numbers go in
// big-endian through one helper that throws when a value is too wide, so a bad plan yields an
// exception and no archive. The file writer saves that same buffer, and the damage helper
// overwrites single fields of a finished form-2 archive or truncates it.
void put_be(std::vector<uint8_t>& out, size_t at, uint64_t value, uint32_t width, const char* what) {
    // Width 8 skips the test because shifting a 64-bit value by 64 is undefined. 0x10000 in 2
    // bytes leaves 1 after the shift and throws.
    if (width < 8 && value >> (8 * width))
        throw std::invalid_argument(std::string("BIG writer: ") + what + " does not fit its field");
    for (uint32_t i = 0; i < width; i++)
        out[at + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

struct Shape {
    uint32_t fixed, offsetWidth, sizeWidth;
};

// Picks the field widths that both the header sum and the directory loop rely on.
Shape shape_of(const Options& o) {
    switch (o.form) {
    case BIG_FORM_C0FB:
        return {BIG_FORM1_FIXED, BIG_FORM1_WIDTH, BIG_FORM1_WIDTH};
    case BIG_FORM_BIGF:
        return {BIG_FORM23_FIXED, BIG_FORM2_WIDTH, BIG_FORM2_WIDTH};
    case BIG_FORM_BIGW:
        if (o.width < 1 || o.width > 9)
            throw std::invalid_argument("BIG writer: form 3 width must be 1 to 9");
        // Sizes stop at 4 bytes while offsets may go on to 9: width 6 gives 6-byte offsets and
        // 4-byte sizes.
        return {BIG_FORM23_FIXED, static_cast<uint32_t>(o.width),
                static_cast<uint32_t>(o.width > 4 ? 4 : o.width)};
    default:
        throw std::invalid_argument("BIG writer: form must be 1, 2 or 3");
    }
}

} // namespace

std::vector<uint8_t> write(const std::vector<Entry>& entries, const Options& options, Layout* layout) {
    Shape s = shape_of(options);
    if (options.trailer && (options.trailerNumber < 0 || options.trailerNumber > 999))
        throw std::invalid_argument("BIG writer: trailer number must be 0 to 999");
    if (options.align == 0) throw std::invalid_argument("BIG writer: alignment must be at least 1");

    // Must count exactly what is written below, as the data starts from this sum. One form-2 entry
    // named "a" takes 16 + 4 + 4 + 1 + 1 = 26 bytes.
    uint64_t header = s.fixed;
    for (const Entry& e : entries)
        header += s.offsetWidth + s.sizeWidth + e.name.size() + 1;
    header += options.headerPad;
    if (options.trailer) header += BIG_TRAILER_SIZE;

    std::vector<uint64_t> offsets;
    uint64_t at = header;
    for (const Entry& e : entries) {
        // Rounds up to a multiple of the alignment: 26 with alignment 16 becomes 32, and 32 stays
        // 32.
        at = (at + options.align - 1) / options.align * options.align;
        offsets.push_back(at);
        at += e.data.size();
    }
    // Keeps every offset within 32 bits, which the layout's narrowing casts depend on.
    if (at > 0xFFFFFFFFu) throw std::invalid_argument("BIG writer: archive larger than 4 GiB");

    // Zero filling supplies the header pad, the alignment gaps and any header bytes not set below.
    std::vector<uint8_t> out(static_cast<size_t>(at), 0);
    if (options.form == BIG_FORM_C0FB) {
        out[0] = 0xC0;
        out[1] = 0xFB;
        if (header < BIG_FORM1_SIZE_BIAS) throw std::invalid_argument("BIG writer: header too small");
        // Form 1 stores the header size less a bias, in 2 bytes, so a long directory throws here.
        put_be(out, 2, header - BIG_FORM1_SIZE_BIAS, 2, "header size");
        put_be(out, 4, entries.size(), 2, "entry count");
    } else {
        out[0] = 'B';
        out[1] = 'I';
        out[2] = 'G';
        out[3] = options.form == BIG_FORM_BIGF ? 'F' : static_cast<uint8_t>('0' + options.width);
        put_be(out, 8, entries.size(), 4, "entry count");
        put_be(out, 12, header, 4, "header size");
    }

    size_t pos = s.fixed;
    for (size_t i = 0; i < entries.size(); i++) {
        const Entry& e = entries[i];
        // Offsets wider than four bytes keep their value in the last four; the rest stays zero.
        uint32_t lead = s.offsetWidth > 4 ? s.offsetWidth - 4 : 0;
        put_be(out, pos + lead, offsets[i], s.offsetWidth - lead, "entry offset");
        put_be(out, pos + s.offsetWidth, e.data.size(), s.sizeWidth, "entry size");
        pos += s.offsetWidth + s.sizeWidth;
        for (char c : e.name)
            out[pos++] = static_cast<uint8_t>(c);
        out[pos++] = 0;
        std::copy(e.data.begin(), e.data.end(), out.begin() + static_cast<ptrdiff_t>(offsets[i]));
    }
    if (options.trailer) {
        // The trailer takes the header's last bytes, after any pad.
        size_t t = static_cast<size_t>(header) - BIG_TRAILER_SIZE;
        out[t] = static_cast<uint8_t>(options.trailerLetter);
        // Three digits with leading zeros: 7 becomes "007".
        out[t + 1] = static_cast<uint8_t>('0' + options.trailerNumber / 100);
        out[t + 2] = static_cast<uint8_t>('0' + options.trailerNumber / 10 % 10);
        out[t + 3] = static_cast<uint8_t>('0' + options.trailerNumber % 10);
        put_be(out, t + 4, options.stamp, 4, "stamp");
    }
    if (layout) {
        layout->headerSize = static_cast<uint32_t>(header);
        layout->offsets.assign(offsets.begin(), offsets.end());
    }
    return out;
}

bool write_file(const std::string& path, const std::vector<Entry>& entries, const Options& options) {
    // Built before the file is opened, so a plan that throws leaves an existing file untouched.
    std::vector<uint8_t> bytes = write(entries, options);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so the file is closed even after a short write; it can also fail itself,
    // when buffered bytes cannot be flushed.
    return std::fclose(f) == 0 && ok;
}

// Each case changes one thing and leaves the other fields as they were, so a reader meets a single
// fault. Archives too short to hold a first entry's offset and size are left unchanged.
void damage(std::vector<uint8_t>& archive, Damage how) {
    // Form 2: the count at 8, the header size at 12, the first entry's offset and size at 16 and 20.
    if (archive.size() < BIG_FORM23_FIXED + 8) return;
    const uint32_t size = static_cast<uint32_t>(archive.size());
    switch (how) {
    case Damage::CutInHalf:
        archive.resize(archive.size() / 2);
        break;
    case Damage::CountTooLarge:
        put_be(archive, 8, 0xFFFFu, 4, "count");
        break;
    case Damage::HeaderPastTheEnd:
        put_be(archive, 12, size + 1, 4, "header size");
        break;
    case Damage::FirstOffsetPastEnd:
        put_be(archive, 16, size + 16, 4, "offset");
        break;
    case Damage::FirstSizePastEnd:
        put_be(archive, 20, 0x7FFFFFF0u, 4, "size");
        break;
    }
}

} // namespace tools::big
