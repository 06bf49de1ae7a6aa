// Writer of level property data files.
#include "tools/property/property_writer.h"

#include "tools/property/ai_points.h"
#include "tools/property/object_triggers.h"
#include "tools/script/level_script.h"

#include "platform/bytes.h"
#include "source/system/crc.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace tools::property {
namespace {

// Turns a PropertyFile description into the little-endian bytes of a level property file, builds
// the descriptions of the sample levels, and derives damaged images that a loader has to reject.
// write_property_file reserves the header, then lays down the blocks one after another; the
// strings and lists they point to are queued as Deferred entries and appended afterwards, when
// each waiting word gets its offset. Names are interned in one string table behind those, followed
// in version 13 by the area network. The builder functions append to a PropertyFile they share, so
// the order of their calls decides where records, classes and properties end up.
constexpr uint32_t kHeader = 112;

// A growing byte buffer addressed by offsets from the file's start. Callers keep offsets, not
// pointers, because each append may move the vector's storage. Blocks are reserved first and
// filled in later through the *_at writers, which never grow the buffer.
class Image {
public:
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }
    // Pads to a multiple of 4, appends zeroed space and returns where it starts. The zeros matter:
    // a field that nobody writes later reads as 0, which is how an absent offset is expressed. At
    // size 113, reserve(8) returns 116 and leaves the size at 124.
    uint32_t reserve(uint32_t bytes) {
        align();
        uint32_t at = size();
        m_bytes.resize(m_bytes.size() + bytes, 0);
        return at;
    }
    void align() {
        while (m_bytes.size() % 4) m_bytes.push_back(0);
    }
    void u8_at(uint32_t at, uint8_t v) { m_bytes.at(at) = v; }
    // at() is asked for the last byte of the value, so a word that would stick out past the end
    // throws std::out_of_range instead of writing half of itself. Stepping back then gives the
    // first byte.
    void u16_at(uint32_t at, uint16_t v) { store_le_u16(&m_bytes.at(at + 1) - 1, v); }
    void u32_at(uint32_t at, uint32_t v) { store_le_u32(&m_bytes.at(at + 3) - 3, v); }
    void f32_at(uint32_t at, float v) { u32_at(at, std::bit_cast<uint32_t>(v)); }
    // Appends the text and its terminator without aligning, so strings can be packed back to back;
    // a caller that needs an aligned start or end calls align() itself.
    uint32_t put_string(const std::string& s) {
        uint32_t at = size();
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        m_bytes.push_back(0);
        return at;
    }
    // Writes an aligned word list, the count first and the values behind it. An empty list still
    // takes one word, a count of 0, and so differs from no list at all, where the referring word
    // stays 0.
    uint32_t put_list(const std::vector<uint32_t>& values) {
        uint32_t at = reserve(4 + 4 * static_cast<uint32_t>(values.size()));
        u32_at(at, static_cast<uint32_t>(values.size()));
        for (size_t i = 0; i < values.size(); i++) u32_at(at + 4 + 4 * static_cast<uint32_t>(i), values[i]);
        return at;
    }
    // Hands the bytes over by moving them, so it comes last: the offsets given out before no
    // longer refer to anything in this Image.
    std::vector<uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

// Later writes: strings and lists go after the blocks; the word that refers to each is filled in then.
struct Deferred {
    uint32_t word;  // where the offset goes
    // 0 here makes the stored word an offset from the start of the file; a record's own address
    // makes it relative to that record.
    uint32_t base;  // what it is relative to
    bool isList;
    std::string text;
    std::vector<uint32_t> list;
    bool bare = false; // an array: the address of the words after the count
};

// Interns names: equal strings share one index, and indices follow the order of first use. Every
// index() call has to come before write(), as the table holds just the strings known at that
// moment.
class Strings {
public:
    int32_t index(const std::string& s) {
        // An empty name needs no entry, because index 0 stands for none.
        if (s.empty()) return 0;
        auto it = m_index.find(s);
        if (it != m_index.end()) return it->second;
        // Indices start at 1 to keep 0 free, so m_list[i] has index i + 1.
        int32_t i = static_cast<int32_t>(m_list.size()) + 1;
        m_index[s] = i;
        m_list.push_back(s);
        return i;
    }
    // The table: count, then offsets from its start; entry 0 is none.
    uint32_t write(Image& image) {
        // The count includes the empty entry 0. With two strings it is 3, the table takes 4 + 4 *
        // 3 = 16 bytes, and the first string begins at offset 16 from the table.
        const uint32_t count = static_cast<uint32_t>(m_list.size()) + 1;
        uint32_t at = image.reserve(4 + 4 * count);
        image.u32_at(at, count);
        for (size_t i = 0; i < m_list.size(); i++) {
            uint32_t s = image.put_string(m_list[i]);
            // The 8 skips the count and entry 0, which stays zero from reserve(). The stored
            // offset counts from the table's start, not the file's.
            image.u32_at(at + 8 + 4 * static_cast<uint32_t>(i), s - at);
        }
        image.align();
        return at;
    }

private:
    std::map<std::string, int32_t> m_index;
    std::vector<std::string> m_list;
};

// Fills one fixed record whose space the caller has reserved at `at`, and queues its strings and
// lists in `later`. Those are stored relative to the record, while a light's two arrays are
// relative to `arraysBase`: the record itself in the record list, 0 (the file's start) in the
// animated-light table. `size` goes into the size word and limits the extra bytes.
void write_fixed(Image& image, uint32_t at, const FixedRecord& r, uint32_t size, uint32_t arraysBase,
                 std::vector<Deferred>& later) {
    image.u32_at(at + 0x00, static_cast<uint32_t>(r.typeKey));
    image.u32_at(at + 0x04, size);
    image.u32_at(at + 0x08, static_cast<uint32_t>(r.layoutVersion));
    image.u32_at(at + 0x0C, static_cast<uint32_t>(r.kind));
    for (int i = 0; i < 3; i++) image.f32_at(at + 0x10 + 4 * i, r.position[i]);
    for (int i = 0; i < 4; i++) image.f32_at(at + 0x1C + 4 * i, r.orientation[i]);
    // The fields above end at 0x2C, which is the 44 bytes that every record has. A kind outside 1
    // to 14 has no layout here, and its record may be no longer than that, so writing must stop.
    if (r.kind < 1 || r.kind > 14) return;
    image.u16_at(at + 0x2C, static_cast<uint16_t>(r.proximityType));
    for (int i = 0; i < 3; i++) image.u16_at(at + 0x2E + 2 * i, static_cast<uint16_t>(r.proximity[i]));
    image.u8_at(at + 0x34, r.flagByte);
    image.u8_at(at + 0x35, r.team);
    image.u16_at(at + 0x36, static_cast<uint16_t>(r.typeFlags));
    image.u16_at(at + 0x38, static_cast<uint16_t>(r.id));
    image.u16_at(at + 0x3A, static_cast<uint16_t>(r.retriggerTime));
    image.u16_at(at + 0x3C, static_cast<uint16_t>(r.nonVisDestructTime));
    image.u32_at(at + 0x48, r.childType);
    image.u32_at(at + 0x50, r.childStartMethod);
    auto text = [&](uint32_t field, const std::optional<std::string>& s) {
        // Without a value nothing is queued and the word stays 0. The string's address is not
        // known yet, since more blocks follow this one, so only the place of the word is
        // remembered.
        if (s) later.push_back({at + field, at, false, *s, {}, false});
    };
    auto list = [&](uint32_t field, const std::optional<std::vector<uint32_t>>& l) {
        // A present but empty list is queued too and becomes a count of 0; only an absent one
        // leaves the word at 0.
        if (l) later.push_back({at + field, at, true, {}, *l, false});
    };
    text(0x40, r.script);
    list(0x44, r.group);
    text(0x4C, r.childScript);
    text(0x54, r.szChildStartMethod);
    for (int i = 0; i < 6; i++) list(0x58 + 4 * i, r.lists[i]);
    // The kind's own bytes start at 0x70, and those beyond the record's size are dropped. Kind 1
    // is 0x70 bytes long, so none of its extra bytes are written; kind 2, at 0x78, takes up to
    // eight.
    for (size_t i = 0; i < r.extra.size() && 0x70 + i < size; i++) image.u8_at(at + 0x70 + static_cast<uint32_t>(i), r.extra[i]);
    if (r.kind == 13) {
        // This runs after the extra bytes and replaces the third and fourth of them. The count
        // comes from lightValues alone, so lightWords should have the same length; no separate
        // count is stored for it.
        image.u16_at(at + 0x72, static_cast<uint16_t>(r.lightValues.size()));
        // Both arrays are bare: the reader gets the address of the first element and takes the
        // length from the count at 0x72.
        if (!r.lightWords.empty()) later.push_back({at + 0x74, arraysBase, true, {}, r.lightWords, true});
        std::vector<uint32_t> floats;
        for (float f : r.lightValues) floats.push_back(std::bit_cast<uint32_t>(f));
        if (!floats.empty()) later.push_back({at + 0x78, arraysBase, true, {}, floats, true});
    }
}

} // namespace

// Smallest size in bytes of a record of each kind, with the kind as the index. Kind 2 gives 0x78,
// which leaves 8 bytes after the shared 0x70; an unknown kind, negative ones included, falls back
// to the 44 common bytes.
uint32_t kind_layout(int32_t kind) {
    static const uint32_t sizes[] = {44, 0x70, 0x78, 176, 0x74, 0x74, 0x70, 0x74, 0x7C, 0x98, 0x8C, 0x88, 0x80, 124, 0x80};
    return kind >= 0 && kind <= 14 ? sizes[kind] : 44;
}

// Descriptors carry this CRC instead of the field's name, so a name must match to the letter what
// the reading side hashes.
uint32_t field_key(const std::string& name) {
    return GetStringCRC(name.c_str());
}

// Lays the file out in one pass over the blocks and a second over what they refer to. Besides the
// bytes it returns where each record, light, volume, class and property landed, which
// broken_property_files uses to find the words it changes.
Written write_property_file(const PropertyFile& file) {
    Image image;
    Written w;
    std::vector<Deferred> later;
    Strings strings;
    // Reserved first so that the header sits at offset 0. Its 112 bytes end right after the word
    // at 0x6C, and the words of blocks that are missing stay zero.
    image.reserve(kHeader);
    image.u32_at(0x00, static_cast<uint32_t>(file.version));

    // Poly paths: records, then their points.
    if (!file.polyPaths.empty()) {
        uint32_t at = image.reserve(12 * static_cast<uint32_t>(file.polyPaths.size()));
        image.u32_at(0x10, at);
        image.u32_at(0x14, static_cast<uint32_t>(file.polyPaths.size()));
        for (size_t i = 0; i < file.polyPaths.size(); i++) {
            const PolyPath& p = file.polyPaths[i];
            const uint32_t rec = at + 12 * static_cast<uint32_t>(i);
            image.u32_at(rec, static_cast<uint32_t>(p.id));
            image.u32_at(rec + 4, static_cast<uint32_t>(p.points.size()));
            std::vector<uint32_t> words;
            for (const auto& pt : p.points)
                for (float f : pt) words.push_back(std::bit_cast<uint32_t>(f));
            // The address is an offset from the file's start, and the point count is already in
            // the record, so the array goes in bare. A path without points keeps a 0 here.
            if (!words.empty()) later.push_back({rec + 8, 0, true, {}, words, true});
        }
    }
    if (!file.table20.empty()) {
        uint32_t at = image.reserve(4 * static_cast<uint32_t>(file.table20.size()));
        image.u32_at(0x20, at);
        image.u32_at(0x24, static_cast<uint32_t>(file.table20.size()));
        for (size_t i = 0; i < file.table20.size(); i++) image.u32_at(at + 4 * static_cast<uint32_t>(i), file.table20[i]);
    }
    // The record list.
    image.u32_at(0x2C, static_cast<uint32_t>(file.records.size()));
    for (const FixedRecord& r : file.records) {
        // A description may override the size, as the sample does for kind 15, which has no layout
        // of its own. For kinds 1 to 14 an override has to cover the shared 0x70 bytes, since
        // write_fixed fills them regardless.
        const uint32_t size = r.size ? *r.size : kind_layout(r.kind);
        // write_fixed fills the first 44 bytes of any record, so at least that much is reserved
        // even when the size word says less.
        const uint32_t at = image.reserve(std::max<uint32_t>(size, 44));
        // The header keeps just the first record's address; the others are reached by adding up
        // the size words. That is why strings and lists are deferred: anything placed between two
        // records would break the walk.
        if (w.recordAt.empty()) image.u32_at(0x28, at);
        w.recordAt.push_back(at);
        write_fixed(image, at, r, size, at, later);
    }
    if (!file.animLights.empty()) {
        const uint32_t at = image.reserve(124 * static_cast<uint32_t>(file.animLights.size()));
        image.u32_at(0x30, at);
        image.u32_at(0x34, static_cast<uint32_t>(file.animLights.size()));
        for (size_t i = 0; i < file.animLights.size(); i++) {
            const uint32_t rec = at + 124 * static_cast<uint32_t>(i);
            w.animAt.push_back(rec);
            // A copy, so that the kind can be set to 13 whatever the caller left in it. Without
            // that write_fixed would skip the light's arrays.
            FixedRecord light = file.animLights[i];
            light.kind = 13;
            // These lights have a fixed stride of 124 bytes, and their arrays count from the
            // file's start. Their strings and lists still count from the light's own address.
            write_fixed(image, rec, light, 124, 0, later);
        }
    }
    if (!file.volumes.empty()) {
        const uint32_t at = image.reserve(48 * static_cast<uint32_t>(file.volumes.size()));
        image.u32_at(0x38, at);
        image.u32_at(0x3C, static_cast<uint32_t>(file.volumes.size()));
        for (size_t i = 0; i < file.volumes.size(); i++) {
            const LightVolume& v = file.volumes[i];
            const uint32_t rec = at + 48 * static_cast<uint32_t>(i);
            w.volumeAt.push_back(rec);
            // Six floats fill the first 24 bytes, minimum corner first, then the maximum. The
            // planes' count and address follow, then the lights', then the priority, and the last
            // word of the 48 stays zero.
            for (int k = 0; k < 6; k++) image.f32_at(rec + 4 * k, v.bounds[k]);
            image.u32_at(rec + 0x18, static_cast<uint32_t>(v.planes.size()));
            image.u32_at(rec + 0x20, static_cast<uint32_t>(v.lights.size()));
            image.u32_at(rec + 0x28, static_cast<uint32_t>(v.priority));
            std::vector<uint32_t> planes, lights;
            for (const auto& p : v.planes)
                for (float f : p) planes.push_back(std::bit_cast<uint32_t>(f));
            for (const Light& l : v.lights) {
                lights.push_back(static_cast<uint32_t>(l.kind));
                // Three zero words after the kind put the direction at byte 16 of the light.
                for (int k = 0; k < 3; k++) lights.push_back(0);
                for (float f : l.direction) lights.push_back(std::bit_cast<uint32_t>(f));
                for (float f : l.colour) lights.push_back(std::bit_cast<uint32_t>(f));
                lights.push_back(std::bit_cast<uint32_t>(l.intensity));
                lights.push_back(0);
            }
            if (!planes.empty()) later.push_back({rec + 0x1C, 0, true, {}, planes, true});
            if (!lights.empty()) later.push_back({rec + 0x24, 0, true, {}, lights, true});
        }
    }
    // Flexible classes: descriptors sorted by signed key.
    image.u32_at(0x44, static_cast<uint32_t>(file.classes.size()));
    for (const ClassDef& c : file.classes) {
        // Sorting a copy leaves the caller's field order alone.
        std::vector<FieldDef> fields = c.fields;
        std::sort(fields.begin(), fields.end(), [](const FieldDef& a, const FieldDef& b) {
            // The comparison is signed, so a key such as 0x80000001 comes before 0x00000001.
            // Comparing the keys unsigned would put the same fields in a different order.
            return static_cast<int32_t>(field_key(a.name)) < static_cast<int32_t>(field_key(b.name));
        });
        // A 16-byte head and 12 bytes for each field: a class with three fields takes 52. Only its
        // own fields are listed; the parent is given by name through the string table.
        const uint32_t size = 16 + 12 * static_cast<uint32_t>(fields.size());
        const uint32_t at = image.reserve(size);
        // As with the records, the header points at the first class and the size word leads to the
        // next, so the classes must lie back to back.
        if (w.classAt.empty()) image.u32_at(0x40, at);
        w.classAt.push_back(at);
        image.u32_at(at, static_cast<uint32_t>(strings.index(c.name)));
        image.u32_at(at + 4, size);
        image.u32_at(at + 8, static_cast<uint32_t>(strings.index(c.parent)));
        image.u32_at(at + 12, static_cast<uint32_t>(fields.size()));
        for (size_t k = 0; k < fields.size(); k++) {
            const uint32_t d = at + 16 + 12 * static_cast<uint32_t>(k);
            image.u32_at(d, field_key(fields[k].name));
            image.u32_at(d + 4, static_cast<uint32_t>(fields[k].type));
            image.u32_at(d + 8, static_cast<uint32_t>(fields[k].offset));
        }
    }
    image.u32_at(0x4C, static_cast<uint32_t>(file.properties.size()));
    for (const PropertyDef& p : file.properties) {
        int32_t data = p.dataBytes;
        // The data area grows to hold the furthest value, so dataBytes is only a lower limit. It
        // is useful where a class has fields that the property leaves unset, which then read as 0.
        for (const Value& v : p.values) data = std::max(data, v.offset + 4);
        // 0x3C bytes of names, size and placement come before the data, which is rounded up to
        // whole words. A last value at offset 40 needs 44 bytes and gives 60 + 44 = 104; 41 bytes
        // of data would round up to the same.
        const uint32_t size = 0x3C + static_cast<uint32_t>((data + 3) & ~3);
        const uint32_t at = image.reserve(size);
        if (w.propertyAt.empty()) image.u32_at(0x48, at);
        w.propertyAt.push_back(at);
        image.u32_at(at, static_cast<uint32_t>(strings.index(p.name)));
        image.u32_at(at + 4, static_cast<uint32_t>(strings.index(p.cls)));
        image.u32_at(at + 8, size);
        for (int k = 0; k < 3; k++) {
            image.f32_at(at + 0x0C + 4 * k, p.right[k]);
            image.f32_at(at + 0x18 + 4 * k, p.front[k]);
            image.f32_at(at + 0x24 + 4 * k, p.up[k]);
            image.f32_at(at + 0x30 + 4 * k, p.position[k]);
        }
        for (const Value& v : p.values) {
            // A value's offset counts from the start of the data area, the same origin as a class
            // field's offset.
            const uint32_t word = at + 0x3C + static_cast<uint32_t>(v.offset);
            if (v.kind == Value::WORD) image.u32_at(word, v.word);
            if (v.kind == Value::STRING) image.u32_at(word, static_cast<uint32_t>(strings.index(v.text)));
            // Unlike a fixed record's lists, this one is addressed from the file's start. It keeps
            // its count, as the property has no other place for it.
            if (v.kind == Value::LIST) later.push_back({word, 0, true, {}, v.list, false});
        }
    }
    // What the blocks refer to.
    for (const Deferred& d : later) {
        // The previous item may be a string of odd length, and put_string does not align by
        // itself.
        image.align();
        const uint32_t at = d.isList ? image.put_list(d.list) : image.put_string(d.text);
        // A light's or a path's array is the list's words without the count.
        image.u32_at(d.word, at + (d.bare ? 4 : 0) - d.base);
    }
    image.align();
    // Comes after the classes and properties, whose names and string values fill the table through
    // index().
    w.stringTableAt = strings.write(image);
    image.u32_at(0x54, w.stringTableAt);
    // Only version 13 carries the area network; in any other version file.areaNetwork is ignored
    // and its six header words stay zero.
    if (file.version == 13) {
        std::vector<uint8_t> bytes = image.take();
        w.areaNetworkLayout = tools::ai::write_area_network(file.areaNetwork, bytes);
        // The header is patched through data() only after the network has been written, because
        // bytes added to the vector may have moved its storage. An empty part gets address 0
        // rather than the place where it would have been.
        store_le_u32(bytes.data() + 0x58, file.areaNetwork.areas.empty() ? 0 : w.areaNetworkLayout.areasAt);
        store_le_u32(bytes.data() + 0x5C, static_cast<uint32_t>(file.areaNetwork.areas.size()));
        store_le_u32(bytes.data() + 0x60, file.areaNetwork.vertices.empty() ? 0 : w.areaNetworkLayout.verticesAt);
        store_le_u32(bytes.data() + 0x64, static_cast<uint32_t>(file.areaNetwork.vertices.size()));
        store_le_u32(bytes.data() + 0x68, file.areaNetwork.partitions.empty() ? 0 : w.areaNetworkLayout.bspsAt);
        store_le_u32(bytes.data() + 0x6C, static_cast<uint32_t>(file.areaNetwork.partitions.size()));
        w.bytes = std::move(bytes);
        return w;
    }
    w.bytes = image.take();
    return w;
}

// A file that touches every branch of the writer: all fixed kinds, one unknown kind, animated
// lights, volumes, a class chain and each sort of property value. broken_property_files relies on
// its order, so changing what comes first here shifts the words it damages.
PropertyFile sample_property_file() {
    PropertyFile f;
    // The kind doubles as the index in f.records, so recordAt[13] is the light. Kind 15 lies just
    // past the known layouts.
    for (int32_t kind = 0; kind <= 15; kind++) {
        FixedRecord r;
        r.kind = kind;
        r.id = static_cast<int16_t>(100 + kind);
        r.position[0] = static_cast<float>(kind);
        r.proximity[0] = 32;
        r.flagByte = 0x81;
        r.team = 2;
        r.childType = 0xC0DE0000u + static_cast<uint32_t>(kind);
        r.script = "Script" + std::to_string(kind);
        r.group = std::vector<uint32_t>{0x00030105u, static_cast<uint32_t>(kind)};
        r.lists[0] = std::vector<uint32_t>{20, 21};
        // An empty list that is present, written as a count of 0, next to lists[1] to lists[4],
        // which are not set here.
        r.lists[5] = std::vector<uint32_t>{};
        // The subtraction is unsigned and wraps for kind 0 (44 - 112); the second condition ends
        // the loop before that can matter. Kind 2 gets the eight bytes 0x10 to 0x17.
        for (uint32_t i = 0; i < kind_layout(kind) - 0x70 && kind_layout(kind) > 0x70; i++)
            r.extra.push_back(static_cast<uint8_t>(0x10 + i));
        if (kind == 13) {
            r.script.reset();
            // Four bytes are enough: the rest of a light's layout holds its array addresses, and
            // the last two of the four are overwritten with the value count.
            r.extra.assign(4, 0);
            r.extra[0] = 1;
            r.lightWords = {0xFF0000FFu, 0x00FF00FFu};
            r.lightValues = {0.5f, 1.0f};
        }
        if (kind == 15) r.size = 48;
        f.records.push_back(r);
    }
    FixedRecord light;
    light.kind = 13;
    light.id = 7;
    light.proximity[0] = 160;
    light.extra = {1, 0, 0, 0};
    light.lightWords = {0x102030FFu, 0x405060FFu, 0x708090FFu};
    light.lightValues = {0.25f, 0.5f, 0.75f};
    f.animLights = {light, light};
    LightVolume v;
    v.planes = {{1, 0, 0, 5}, {0, 1, 0, 5}};
    Light ambient;
    ambient.kind = 1;
    Light directional;
    directional.kind = 2;
    directional.direction[2] = -1;
    v.lights = {ambient, directional};
    v.priority = 3;
    f.volumes = {v, LightVolume{}};
    // Each class lists its own fields at offsets that carry on from its parent: Base takes 0 to
    // 11, Middle 12 to 19, Leaf 20 to 39. Middle appears a second time with one more field, so one
    // name index is shared by two class records.
    f.classes = {
        {"Base", "", {{"ID", 1, 0}, {"Group", 6, 4}, {"Grand", 4, 8}}},
        {"Middle", "Base", {{"Speed", 4, 12}, {"Enabled", 5, 16}}},
        {"Leaf", "Middle", {{"Name", 2, 20}, {"Model", 8, 24}, {"Kind", 7, 28}, {"Other", 9, 32}, {"Count", 3, 36}}},
        {"Middle", "Base", {{"Speed", 4, 12}, {"Enabled", 5, 16}, {"Late", 1, 40}}},
    };
    PropertyDef p;
    p.name = "LeafOne";
    p.cls = "Leaf";
    p.position[0] = 1, p.position[1] = 2, p.position[2] = 3;
    // One value for each field of Leaf and its parents, by offset, and one at 40 for the field
    // that only the second Middle has.
    p.values = {{Value::WORD, 0, 42, {}, {}},
                {Value::LIST, 4, 0, {}, {0x00030105u, 9}},
                {Value::WORD, 8, std::bit_cast<uint32_t>(2.5f), {}, {}},
                {Value::WORD, 12, std::bit_cast<uint32_t>(-1.5f), {}, {}},
                {Value::WORD, 16, 1, {}, {}},
                {Value::STRING, 20, 0, "Hello", {}},
                {Value::STRING, 24, 0, "art\\models/crate.v2.mdl", {}},
                {Value::WORD, 28, 3, {}, {}},
                {Value::STRING, 32, 0, "", {}},
                {Value::WORD, 36, 77, {}, {}},
                {Value::WORD, 40, 5, {}, {}}};
    PropertyDef q;
    q.name = "MiddleOne";
    q.cls = "Middle";
    q.values = {{Value::WORD, 0, 9, {}, {}}, {Value::WORD, 4, 0, {}, {}}};
    // Makes room up to the field at offset 40, although the values given end at 8.
    q.dataBytes = 44;
    f.properties = {p, q};
    f.polyPaths = {{5, {{0, 0, 0}, {1, 1, 1}}}};
    f.table20 = {kHeader, 0};
    return f;
}

// The 32 bytes that begin the data of the flexible trigger classes here. A class that adds fields
// of its own starts them at offset 32, as sample_gun_class does.
std::vector<FieldDef> trigger_volume_fields() {
    return {{"ID", 1, 0},           {"VolumeType", 1, 4}, {"Radius", 4, 8}, {"CylinderBottom", 4, 12},
            {"CylinderTop", 4, 16}, {"BoxX", 4, 20},      {"BoxY", 4, 24},  {"BoxZ", 4, 28}};
}

// Lighting for the first room, one ambient and one directional light, limited by the bounds alone
// since no planes are set. second_level_properties takes it over and replaces only the bounds.
LightVolume sample_room_light_volume() {
    LightVolume room;
    for (int i = 0; i < 3; i++) room.bounds[i] = kSampleLightVolumeMin[i], room.bounds[3 + i] = kSampleLightVolumeMax[i];
    Light ambient;
    ambient.kind = 1;
    ambient.colour[0] = ambient.colour[1] = ambient.colour[2] = 0.3f;
    Light sun;
    sun.kind = 2;
    // A directional light's direction is where its light comes from: above, and behind the
    // player's start, so that what the player faces at the start is lit.
    sun.direction[0] = 0.0f, sun.direction[1] = -0.6f, sun.direction[2] = 0.8f;
    sun.colour[0] = 1.0f, sun.colour[1] = 0.9f, sun.colour[2] = 0.8f;
    room.lights = {ambient, sun};
    room.priority = 1;
    return room;
}

namespace {

// The float's bits as a word, since a value's word field is an integer: 1.0f becomes 0x3F800000.
uint32_t real_word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The mounted guns' class: its name is the guns' child script, which registers the gun under the
// link in "MMGLink"; "TriggerClass" names the trigger script that makes the gun.
ClassDef sample_gun_class(std::vector<FieldDef> fields) {
    // The offsets go on from 32, so the fields passed in must be the 32 bytes of
    // trigger_volume_fields. sample_gun writes its values at these same offsets, and the two have
    // to be changed together.
    fields.insert(fields.end(), {{"eRuntimeBinding", 7, 32}, {"ChildType", 7, 36}, {"MaxVerticleAngle", 4, 40},
                                 {"MaxHorizontalAngle", 4, 44}, {"Turret", 5, 48}, {"MuzzleFlashScale", 4, 52},
                                 {"MuzzleParticle", 7, 56}, {"TriggerClass", 2, 60}, {"MMGLink", 1, 64}});
    return {tools::script::kSampleGunClass, "", fields};
}

// A mounted gun at `at` facing along the ground direction `facing` (a unit vector).
PropertyDef sample_gun(const char* name, int32_t id, int32_t link, const float at[3], const float facing[2]) {
    PropertyDef gun;
    gun.name = name;
    gun.cls = tools::script::kSampleGunClass;
    for (int i = 0; i < 3; i++) gun.position[i] = at[i];
    gun.front[0] = facing[0], gun.front[1] = facing[1], gun.front[2] = 0.0f;
    // The right axis is the facing turned a quarter clockwise as seen from above: facing (0, 1)
    // gives right (1, 0), and facing (1, 0) gives (0, -1). If `facing` is not of unit length, both
    // axes are scaled.
    gun.right[0] = facing[1], gun.right[1] = -facing[0], gun.right[2] = 0.0f;
    // The volume fields at 4 to 28 are not given and stay zero. The last value, at 64, stretches
    // the data to at least 68 bytes.
    gun.values = {{Value::WORD, 0, static_cast<uint32_t>(id), {}, {}},
                  {Value::WORD, 32, 1, {}, {}},
                  {Value::WORD, 36, kSampleGunChildType, {}, {}},
                  {Value::WORD, 40, real_word(kSampleGunPitchLimit), {}, {}},
                  {Value::WORD, 44, real_word(kSampleGunYawLimit), {}, {}},
                  {Value::WORD, 48, 0, {}, {}},
                  {Value::WORD, 52, real_word(1.0f), {}, {}},
                  {Value::WORD, 56, 0, {}, {}},
                  {Value::STRING, 60, 0, tools::script::kSampleGunTriggerClass, {}},
                  {Value::WORD, 64, static_cast<uint32_t>(link), {}, {}}};
    return gun;
}

} // namespace

// Builds level 1_1. The lists assigned outright (records, volumes, classes, properties) come
// before the add_ helpers, because a later assignment would throw away what they appended.
// sample_level_prop_tree takes the same `ambush` flag and needs the same value for its references
// to fit this file.
PropertyFile sample_level_properties(bool ambush) {
    PropertyFile f;
    FixedRecord mechanic;
    mechanic.kind = 2;
    mechanic.id = 1;
    mechanic.position[0] = 2, mechanic.position[1] = -3;
    mechanic.proximity[0] = 32;
    mechanic.extra = {10, 1, 0, 0, 0x78, 0x56, 0x34, 0x12}; // 10 hit points, one dump
    FixedRecord waypoint;
    waypoint.kind = 5;
    waypoint.id = 2;
    waypoint.position[0] = -2, waypoint.position[1] = 4;
    waypoint.extra = {0x80, 0, 0, 0};
    // An animated light between the player's start and the soldier that scripts switch on by its
    // id 7 (the script name keeps it dark at the level's start): it lights the soldier's front.
    FixedRecord scripted;
    scripted.kind = 13;
    scripted.id = 7;
    scripted.position[0] = 0, scripted.position[1] = 2, scripted.position[2] = 0.5f;
    scripted.proximity[0] = 96; // 6 units
    scripted.script = "SampleLight";
    scripted.extra = {1, 0, 0, 0}; // looping
    scripted.lightWords = {0xFFFFF0FFu};
    scripted.lightValues = {1.0f};
    f.records = {mechanic, waypoint, scripted};
    f.volumes = {sample_room_light_volume()};
    FixedRecord lamp;
    lamp.kind = 13;
    lamp.id = 3;
    lamp.position[2] = 3;
    // At the same scale as the light above, 16 steps to a unit, this is 10 units.
    lamp.proximity[0] = 160;
    lamp.extra = {1, 0, 0, 0}; // looping
    lamp.lightWords = {0xFFE0C0FFu, 0xC0A080FFu};
    lamp.lightValues = {1.0f, 0.5f};
    f.animLights = {lamp};
    // Every flexible trigger class carries the volume fields at the same data offsets.
    const std::vector<FieldDef> volumeFields = trigger_volume_fields();
    f.classes = {{"SampleScript", "", volumeFields}};
    PropertyDef trigger;
    trigger.name = "SampleScript01";
    trigger.cls = "SampleScript";
    auto real = [](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    };
    // A tall cylinder around the place where the player stands when the level starts.
    trigger.values = {{Value::WORD, 0, 10, {}, {}},
                      {Value::WORD, 4, 1, {}, {}},
                      {Value::WORD, 8, real(kSampleTriggerRadius), {}, {}},
                      {Value::WORD, 12, real(-100.0f), {}, {}},
                      {Value::WORD, 16, real(100.0f), {}, {}},
                      {Value::WORD, 20, real(0.0f), {}, {}},
                      {Value::WORD, 24, real(0.0f), {}, {}},
                      {Value::WORD, 28, real(0.0f), {}, {}}};
    f.properties = {trigger};
    // Player 0's start for the level start (save point 0): standing on the first room's floor under
    // the origin, facing +y. Its child script is the player's script.
    add_object_triggers(f, {player_start(0, 0, 0.0f, 0.0f, kSampleStartZ, kSamplePlayerScript)});
    // The prop ahead of the player's start and the tank ahead on the left: their trigger scripts ask
    // for them when they start.
    ObjectTrigger prop;
    prop.name = "SamplePropTrigger01";
    prop.childScript = kSamplePropScript;
    prop.triggerScript = kSamplePropTriggerScript;
    prop.binding = 1;
    prop.childType = GetStringCRC(kSamplePropObject);
    prop.hitPoints = 10.0f;
    prop.position[0] = kSamplePropAt[0], prop.position[1] = kSamplePropAt[1], prop.position[2] = kSamplePropAt[2];
    // The tank starts as a copy of the finished prop, so any prop field not set again below
    // carries over to it, including ones added later.
    ObjectTrigger tank = prop;
    tank.name = "SampleTankTrigger01";
    tank.childScript = kSampleTankScript;
    tank.triggerScript = kSampleTankTriggerScript;
    tank.binding = 0;
    tank.childType = GetStringCRC(kSampleTankObject);
    tank.hitPoints = 200.0f;
    tank.position[0] = kSampleTankAt[0], tank.position[1] = kSampleTankAt[1], tank.position[2] = kSampleTankAt[2];
    // Facing the player's start: its gun points along -y.
    tank.right[0] = -1.0f, tank.front[1] = -1.0f;
    // The soldiers' tank: an AI object of another team this close to cover point A would spoil its
    // cover for them.
    tank.team = kSampleSoldierTeam;
    add_object_triggers(f, {prop, tank});
    // A mounted machine gun on a tripod ahead and to the right of the start, facing +y (limits of
    // 25 degrees up and down and 60 to each side), and its mounted-gun way point a step behind it,
    // where its gunner stands ("MMGLink" 1, "Team" 0, running "SampleGunPoint"); the gun runs no
    // script of its own.
    f.classes.push_back(sample_gun_class(volumeFields));
    f.classes.push_back(gun_way_point_class(volumeFields));
    constexpr float kAhead[2] = {0.0f, 1.0f};
    PropertyDef gun = sample_gun("MG42Gun01", 20, kSampleGunLink, kSampleGunPosition, kAhead);
    GunWayPoint wayPoint;
    wayPoint.name = "MG42Gun01Gunner";
    wayPoint.id = 21;
    // The same link as the gun's "MMGLink" pairs the two; the ids 20 and 21 are separate.
    wayPoint.link = kSampleGunLink;
    wayPoint.team = 0;
    wayPoint.triggerClass = tools::script::kSampleGunPointClass;
    wayPoint.position[0] = kSampleGunPosition[0], wayPoint.position[1] = kSampleGunPosition[1] - 1.0f;
    wayPoint.position[2] = kSampleStartZ;
    f.properties.push_back(gun);
    f.properties.push_back(gun_way_point(wayPoint));
    add_save_point_start(f);
    add_sample_spawner(f);
    f.polyPaths.push_back(sample_patrol_path());
    add_hard_save_point(f);
    add_sample_cover_points(f);
    add_blast_trigger(f);
    if (ambush) add_ambush(f);
    // The AI's walkable ground: the first room's floor and compartment 2's.
    f.version = 13;
    f.areaNetwork = tools::ai::sample_level_network();
    return f;
}

PolyPath sample_patrol_path() {
    PolyPath path;
    path.id = kSamplePatrolPathId;
    // The patrol points give only x and y, so the floor's height is filled in as z.
    for (const auto& p : kSamplePatrolPoints) path.points.push_back({p[0], p[1], kSampleRoomFloorZ});
    return path;
}

void add_save_point_start(PropertyFile& file) {
    ObjectTrigger start = player_start(0, kSampleSavePointId, 0.0f, 0.0f, kSampleStartZ, kSamplePlayerScript);
    // The level start comes from the same helper and keeps the name it was given there, so this
    // one gets its own name and trigger script.
    start.name = "SavePointStart01";
    start.triggerScript = kSampleSavePointScript;
    add_object_triggers(file, {start});
}

namespace {

// A soldier spawner at `at`, facing -y (towards the player's start), with the sample soldier's setup.
ObjectTrigger sample_spawner(const char* name, const float at[3]) {
    ObjectTrigger spawner;
    spawner.name = name;
    spawner.childScript = kSampleSoldierScript;
    spawner.triggerScript = kSampleSpawnerTriggerScript;
    spawner.binding = 3;
    spawner.childType = GetStringCRC(kSampleSoldierObject);
    spawner.hitPoints = kSampleSoldierHitPoints;
    spawner.team = kSampleSoldierTeam;
    spawner.reactionDelay = kSampleSoldierReactionDelay;
    spawner.trackingDelay = kSampleSoldierTrackingDelay;
    spawner.accuracy = kSampleSoldierAccuracy;
    spawner.weapons[0] = GetStringCRC(tools::script::kSampleSoldierRifle);
    for (int i = 0; i < 3; i++) spawner.position[i] = at[i];
    // A half turn, both axes together, as for the tank.
    spawner.right[0] = -1.0f, spawner.front[1] = -1.0f;
    return spawner;
}

} // namespace

void add_sample_spawner(PropertyFile& file) {
    add_object_triggers(file, {sample_spawner("SampleSpawner01", kSampleSoldierAt)});
}

namespace {

// A flexible trigger of its own class `cls` (volume fields only, added once): a cylinder of
// `radius` standing at `at`, from the floor to above the player's head.
void add_cylinder_trigger(PropertyFile& file, const std::string& name, const std::string& cls, const float at[3],
                          float radius) {
    auto real = [](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    };
    // The same volume fields at the same offsets as every other flexible trigger class.
    const std::vector<FieldDef> volumeFields = trigger_volume_fields();
    file.classes.push_back({cls, "", volumeFields});
    PropertyDef trigger;
    trigger.name = name;
    trigger.cls = cls;
    for (int i = 0; i < 3; i++) trigger.position[i] = at[i];
    // The id is 30 for all triggers made here and does not tell them apart; the trigger number
    // does.
    trigger.values = {{Value::WORD, 0, 30, {}, {}},
                      {Value::WORD, 4, 1, {}, {}},
                      {Value::WORD, 8, real(radius), {}, {}},
                      {Value::WORD, 12, real(0.0f), {}, {}},
                      {Value::WORD, 16, real(3.0f), {}, {}},
                      {Value::WORD, 20, real(0.0f), {}, {}},
                      {Value::WORD, 24, real(0.0f), {}, {}},
                      {Value::WORD, 28, real(0.0f), {}, {}}};
    // The property must be the last thing added, since callers work out its trigger number from
    // the list sizes right after the call.
    file.properties.push_back(trigger);
}

} // namespace

void add_hard_save_point(PropertyFile& file) {
    add_cylinder_trigger(file, "SavePoint02Trigger", kSampleSaveTriggerScript, kSampleSaveTriggerAt,
                         kSampleSaveTriggerRadius);
    ObjectTrigger start = player_start(0, kSampleHardSavePointId, kSampleHardSaveStartAt[0], kSampleHardSaveStartAt[1],
                                       kSampleHardSaveStartAt[2], kSamplePlayerScript);
    start.name = "SavePointStart02";
    add_object_triggers(file, {start});
}

void add_blast_trigger(PropertyFile& file) {
    add_cylinder_trigger(file, "BlastTrigger01", kSampleBlastTriggerScript, kSampleBlastTriggerAt,
                         kSampleBlastTriggerRadius);
}

void add_coop_ammo_trigger(PropertyFile& file) {
    add_cylinder_trigger(file, "AmmoTrigger01", tools::script::kSampleAmmoTriggerClass, kSampleCoopAmmoAt, 0.3f);
}

void add_lead_trigger(PropertyFile& file) {
    add_cylinder_trigger(file, "LeadTrigger01", kSampleLeadTriggerScript, kSampleLeadTriggerAt,
                         kSampleLeadTriggerRadius);
}

// The second gun with its way point, a second soldier, and the trigger that belongs to them.
void add_ambush(PropertyFile& file) {
    // The gun's class is in the file already (sample_level_properties adds it with the first gun).
    file.properties.push_back(sample_gun("MG42Gun02", 22, kSampleGun2Link, kSampleGun2Position, kSampleGun2Facing));
    GunWayPoint wayPoint;
    wayPoint.name = "MG42Gun02Gunner";
    wayPoint.id = 23;
    wayPoint.link = kSampleGun2Link;
    wayPoint.team = 0;
    wayPoint.triggerClass = tools::script::kSampleGunPointClass;
    // This gun does not face +y, so the gunner's place and facing are given outright instead of
    // stepping back along y as for the first gun.
    for (int i = 0; i < 3; i++) wayPoint.position[i] = kSampleGun2PointAt[i];
    wayPoint.facing[0] = kSampleGun2Facing[0], wayPoint.facing[1] = kSampleGun2Facing[1];
    file.properties.push_back(gun_way_point(wayPoint));
    add_object_triggers(file, {sample_spawner("SampleSpawner02", kSampleSoldier2At)});
    add_cylinder_trigger(file, "AmbushTrigger01", kSampleAmbushTriggerScript, kSampleAmbushTriggerAt,
                         kSampleAmbushTriggerRadius);
}

// Returns the new trigger's number, which add_tutorial_trigger_ref takes for the prop tree.
unsigned add_tutorial_trigger(PropertyFile& file) {
    add_cylinder_trigger(file, "TutorialTrigger01", kSampleTutorialTriggerScript, kSampleTutorialTriggerAt,
                         kSampleTutorialTriggerRadius);
    // The trigger table holds the fixed records first, then the properties.
    return static_cast<unsigned>(file.records.size() + file.properties.size() - 1);
}

unsigned add_coop_exit_trigger(PropertyFile& file) {
    return add_exit_trigger(file, kSampleExitTriggerAt, kSampleExitTriggerRadius);
}

// Shared by the co-op level and level 1_11, which differ only in place and radius. The returned
// number holds as long as no fixed record is added afterwards.
unsigned add_exit_trigger(PropertyFile& file, const float at[3], float radius) {
    add_cylinder_trigger(file, "ExitTrigger01", tools::script::kSampleExitTriggerClass, at, radius);
    return static_cast<unsigned>(file.records.size() + file.properties.size() - 1);
}

// Builds level 1_11 and, unless `numbers` is null, reports the trigger numbers that
// second_level_prop_tree needs for its references.
PropertyFile second_level_properties(SecondLevelTriggers* numbers) {
    PropertyFile f;
    LightVolume light = sample_room_light_volume();
    for (int i = 0; i < 3; i++) light.bounds[i] = kSecondRoomMin[i], light.bounds[3 + i] = kSecondRoomMax[i];
    f.volumes = {light};
    add_object_triggers(f, {player_start(0, 0, 0.0f, 0.0f, kSampleStartZ, kSamplePlayerScript),
                            sample_spawner("SampleSpawner01", kSecondSoldierAt)});
    // Gives the number of the property added last, so it has to be called straight after each add,
    // before anything else is appended.
    const auto number = [&f] { return static_cast<unsigned>(f.records.size() + f.properties.size() - 1); };
    add_cylinder_trigger(f, "WakeTrigger01", kSampleAmbushTriggerScript, kSecondWakeAt, kSecondWakeRadius);
    const unsigned wake = number();
    add_cylinder_trigger(f, "HealthTrigger01", tools::script::kSampleHealthTriggerClass, kSecondHealthAt, kSecondHealthRadius);
    const unsigned health = number();
    const unsigned exit = add_exit_trigger(f, kSecondExitAt, kSecondExitRadius);
    if (numbers) *numbers = {wake, health, exit};
    // The AI's walkable ground: the level's floor without the corridor's walls.
    const float w = kSecondCorridorHalfWidth, y0 = kSecondCorridorY[0], y1 = kSecondCorridorY[1];
    f.version = 13;
    f.areaNetwork = tools::ai::build_area_network(tools::ai::rect_with_holes(
            {kSecondRoomMin[0], kSecondRoomMin[1], kSecondRoomMax[0], kSecondRoomMax[1]},
            {{kSecondRoomMin[0], y0, -w, y1}, {w, y0, kSecondRoomMax[0], y1}}, kSecondFloorZ));
    return f;
}

// Returns damaged copies of the sample file, each with text expected in the loader's complaint.
// Nearly all change one word of a good image, so that a single check is put to the test.
std::vector<BrokenProperty> broken_property_files() {
    const PropertyFile sample = sample_property_file();
    const Written good = write_property_file(sample);
    std::vector<BrokenProperty> out;
    // Works on a fresh copy each time, so the damage does not add up from one case to the next.
    // `at` is an offset from the file's start.
    auto poke = [&](const std::string& what, uint32_t at, uint32_t value, const std::string& message) {
        std::vector<uint8_t> bytes = good.bytes;
        store_le_u32(bytes.data() + at, value);
        out.push_back({what, bytes, message});
    };
    const uint32_t size = static_cast<uint32_t>(good.bytes.size());
    {
        std::vector<uint8_t> bytes(good.bytes.begin(), good.bytes.begin() + 100);
        out.push_back({"a short header", bytes, "shorter than its 112-byte header"});
    }
    poke("the record list past the file", 0x28, size + 8, "header offset");
    // An offset equal to the size still lies within the file's limits, but no record fits there,
    // so a different check has to catch it than in the case above.
    poke("the record list at the end of the file", 0x28, size, "record");
    poke("a negative record count", 0x2C, 0xFFFFFFFFu, "negative record count");
    // The walk runs on into the blocks after the list: whichever check fails first names it.
    poke("too many records", 0x2C, 100000, "");
    poke("a record size of 0", good.recordAt[1] + 4, 0, "below 44");
    // 0x70 is above the 44-byte minimum but short of the 176 that kind 3 needs, so only the check
    // by kind can find it.
    poke("a record below its kind's layout", good.recordAt[3] + 4, 0x70, "below its kind's layout");
    poke("a record past the file", good.recordAt[2] + 4, size, "past the end");
    // The word counts from the record's start, so the file size as a value always lands past the
    // end.
    poke("a record's list past the file", good.recordAt[1] + 0x44, size, "list");
    poke("a record's string past the file", good.recordAt[1] + 0x40, size + 100, "string");
    poke("an animated light's values past the file", good.recordAt[13] + 0x78, size, "animated light");
    // This address counts from the file's start: 4 bytes are left there, while the light has three
    // words.
    poke("a listed animated light's words past the file", good.animAt[0] + 0x74, size - 4, "animated light");
    poke("a light volume's planes past the file", good.volumeAt[0] + 0x1C, size - 8, "planes");
    poke("a light volume's lights past the file", good.volumeAt[0] + 0x24, size - 8, "lights");
    poke("a negative light count", good.volumeAt[0] + 0x20, 0xFFFFFFFFu, "lights");
    poke("the string table at the end of the file", 0x54, size, "string table");
    poke("a string table entry past the file", good.stringTableAt + 8, size, "string");
    // Class 0 has three fields in 52 bytes; 1000 descriptors would need 16 + 12000.
    poke("a class's descriptors past its record", good.classAt[0] + 12, 1000, "class");
    // The offset word of Leaf's first descriptor. Sorting decides which field that is, but 4000 is
    // beyond the property's data for any of them.
    poke("a descriptor's data past a property", good.classAt[2] + 16 + 8, 4000, "descriptor");
    poke("a property's size past the file", good.propertyAt[0] + 8, size, "property");
    // 0x40000000 entries of 4 bytes make 2^32, which wraps to 0 in 32-bit arithmetic, so a size
    // check done in 32 bits would let it through.
    poke("the offset table past the file", 0x24, 0x40000000u, "offset table");
    poke("poly path points past the file", 0x10, size, "poly paths");
    {
        // A string whose terminator is the last byte, then cut off.
        std::vector<uint8_t> bytes = good.bytes;
        while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
        out.push_back({"an unterminated last string", bytes, "unterminated"});
    }
    {
        // poke works on the plain sample, so this case writes its own version 13 image with a
        // one-cell network and then raises the vertex count.
        PropertyFile v13 = sample;
        v13.version = 13;
        v13.areaNetwork = tools::ai::build_area_network(tools::ai::grid_areas(1, 1, 1.0f, 0.0f, 0.0f, 0.0f));
        std::vector<uint8_t> bytes = write_property_file(v13).bytes;
        store_le_u32(bytes.data() + 0x64, 1000000);
        out.push_back({"area network vertices past the file", bytes, "area network"});
    }
    // A record whose list starts at the next record's size word: it covers that record's offsets,
    // which the patch rewrites.
    poke("a list over another record's offsets", good.recordAt[1] + 0x44, good.recordAt[2] + 4 - good.recordAt[1],
         "overlaps");
    return out;
}

} // namespace tools::property
