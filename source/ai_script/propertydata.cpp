// The level property data: validation, patch-up in place, load, reload and release.
#include "source/ai_script/propertydata.h"
#include "source/ai_script/proptree.h"

#include "platform/bytes.h"
#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/coverpoint.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_script/bsfile_private.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/flexprop.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/light.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

// Loads a level's property image, proves its offsets and counts, then turns the offsets into
// addresses inside the same buffer. LoadPropertyBPD takes the image through BPDValidate before
// PatchUpAllPropertyData and the area network import rewrite it, and keeps a copy of the result in
// s_patched. A later load that finds identical bytes at that address skips both steps and only
// rebuilds the objects that refer to the image. The globals here point into the loaded image, so
// FreePropertyMemory drops the structures built over it before it clears them.
BPDHeader* g_pBPDHeader = nullptr;
u8* g_pRawPropertyData = nullptr;
BPDLightVolume* g_pLightVolumes = nullptr;

namespace propertydata {
namespace {

constexpr u32 kHeaderSize = sizeof(BPDHeader);
constexpr u32 kLightVolumeSize = sizeof(BPDLightVolume);
constexpr u32 kLightSize = sizeof(BPDLight);
constexpr u32 kPlaneSize = sizeof(PropPlane4);
constexpr u32 kAnimLightSize = sizeof(KVT_animatedLight_Struct);
constexpr u32 kClassHeader = 16;
constexpr u32 kFieldSize = 12;
// Byte positions within a core record of the words that lead to counted lists. Together with the
// string positions below they have to cover the words PatchUpCore rewrites, because a word left
// out would be patched without a check.
constexpr u32 kListOffsetsInCore[] = {0x44, 0x58, 0x5C, 0x60, 0x64, 0x68, 0x6C};
constexpr u32 kStringOffsetsInCore[] = {0x40, 0x4C, 0x54};

// The image this module patched last and a copy of it as patched (kept up to date by the writes
// made since), so that the same image is never patched twice: an image at that address counts as
// patched only while every byte still matches, so a fresh file in its place is validated.
struct PatchedImage {
    const u8* image = nullptr;
    // Holds the bytes after patching, not those of the file, since the comparison on a later load
    // is made against an image already rewritten in place.
    std::vector<u8> copy;
};
PatchedImage s_patched;

// Checks an unpatched file. Besides offsets and counts it collects every word the patch-up will write
// (with the block that owns it) and every range read afterwards: a patched word may only lie inside
// its own block, so that no patch changes a count, a descriptor, a string or a list another block
// relies on.
class Validator {
public:
    Validator(const u8* image, u32 size, SBPDFault* fault) : m_view(image, size), m_image(image), m_size(size), m_fault(fault) {}

    bool run();

private:
    // Marks bytes that no patch may touch at all, such as strings and list contents. The overlap
    // check refuses any rewritten word inside such a range, whoever owns the word.
    static constexpr int kNoOwner = -1;
    // A half-open byte span measured from the start of the image. The ends are 64-bit so that a
    // 32-bit offset plus a 32-bit count times an element size cannot wrap round.
    struct Range {
        u64 begin, end;
        int owner;
    };

    // Returns false in every case so that a check can report and leave in one statement. Only the
    // first fault is recorded, the offset is capped to 32 bits, and a null fault pointer is
    // accepted.
    bool fail(const char* what, u64 offset) {
        if (m_fault && !m_failed) {
            m_fault->what = what;
            m_fault->offset = static_cast<u32>(std::min<u64>(offset, 0xFFFFFFFFu));
        }
        m_failed = true;
        return false;
    }
    // Compares by subtraction so that no sum can overflow: with a size of 100, offset 96 and 8
    // bytes, 8 is more than the 4 that remain and the test fails. An offset equal to the size
    // passes for zero bytes only.
    bool inside(u64 offset, u64 bytes) const { return offset <= m_size && bytes <= m_size - offset; }
    u32 u32_at(u64 offset) const { return m_view.le_u32(static_cast<size_t>(offset)); }
    s32 s32_at(u64 offset) const { return static_cast<s32>(u32_at(offset)); }
    s16 s16_at(u64 offset) const { return static_cast<s16>(m_view.le_u16(static_cast<size_t>(offset))); }

    // Gives each block its own number. Words and ranges recorded under the same number may
    // overlap, which is how a record can contain the words patched in it.
    int owner() { return m_nextOwner++; }
    // Notes a four-byte word that the loader will rewrite. Each word may be noted once only, since
    // overlaps() treats a second entry for the same place as two blocks sharing it.
    void patched(u64 at, int who) { m_words.push_back({at, at + 4, who}); }
    void reads(u64 at, u64 bytes, int who) { m_ranges.push_back({at, at + bytes, who}); }

    // An array of `count` elements of `bytes` at `offset` (word aligned); none when the count is 0.
    bool array(u64 offset, s64 count, u32 bytes, const char* what, u64 where) {
        if (count < 0) return fail(what, where);
        // An empty array's offset is still made an address: it must lie in the file too.
        if (count == 0) return offset <= m_size || fail(what, where);
        // Offset 0 is refused for a filled array because the patch-up leaves a zero word as null.
        // The product is taken in 64 bits, so a huge count fails the range test instead of
        // wrapping to a small size.
        if (offset == 0 || offset % 4 || !inside(offset, u64(count) * bytes)) return fail(what, where);
        return true;
    }
    bool string(u64 offset, const char* what, u64 where) {
        if (offset >= m_size) return fail(what, where);
        // The search stops at the end of the image, so an unterminated string is reported and not
        // read past. The range noted below includes the terminator, which a patch could otherwise
        // overwrite.
        const void* end = std::memchr(m_image + offset, 0, m_size - offset);
        if (!end) return fail(what, where);
        reads(offset, static_cast<const u8*>(end) - (m_image + offset) + 1, kNoOwner);
        return true;
    }
    // A list is a count word followed by that many words. A count of 3 therefore needs 16 bytes,
    // and the count itself must be inside the file before it is read.
    bool list(u64 offset, const char* what, u64 where) {
        if (offset % 4 || !inside(offset, 4)) return fail(what, where);
        const u64 count = u32_at(offset);
        if (!inside(offset, 4 + count * 4)) return fail(what, where);
        reads(offset, 4 + count * 4, kNoOwner);
        return true;
    }
    // The string of entry `index` of the raw string table, or null.
    const char* raw_string(s32 index) const {
        if (!m_table || index <= 0 || index >= m_tableCount) return nullptr;
        return reinterpret_cast<const char*>(m_image + m_table + u32_at(m_table + 4 + 4 * u64(index)));
    }

    bool header();
    bool poly_paths();
    bool table20();
    bool records();
    bool core(u64 record, u32 size, int who);
    bool anim_light_arrays(u64 light, u64 base, int who);
    bool anim_lights();
    bool light_volumes();
    bool string_table();
    bool flexible();
    bool area_network();
    bool partition_walks(u64 branchesAt, s32 count);
    bool overlaps();

    ByteView m_view;
    const u8* m_image;
    u32 m_size;
    SBPDFault* m_fault;
    bool m_failed = false;
    int m_nextOwner = 0;
    int m_headerOwner = 0;
    // Stays 0 until string_table() has proved that the entry array fits, and raw_string() returns
    // null while it is 0.
    u64 m_table = 0;
    s32 m_tableCount = 0;
    std::vector<Range> m_words;
    std::vector<Range> m_ranges;
};

// The order matters: header() sets the owner that area_network() reuses, string_table() must come
// before flexible() looks up names, and overlaps() needs the words and ranges gathered by all the
// others. The chain stops at the first failure.
bool Validator::run() {
    if (m_size < kHeaderSize) return fail("shorter than its 112-byte header", 0);
    // The structures are used in place as words, so the checks on offsets modulo 4 mean something
    // only if the image itself starts on a word boundary.
    if (reinterpret_cast<uintptr_t>(m_image) % 4) return fail("the image is not on the word grid", 0);
    return header() && poly_paths() && table20() && string_table() && records() && anim_lights() &&
           light_volumes() && flexible() && area_network() && overlaps();
}

// Checks only that each offset is within the file, and leaves the size of what it points to for
// the check of that section. The three offsets of the area network are left to area_network(),
// since they are rewritten for one version only.
bool Validator::header() {
    const int who = m_headerOwner = owner();
    reads(0, kHeaderSize, who);
    for (u32 at : {0x10u, 0x20u, 0x28u, 0x30u, 0x38u, 0x40u, 0x48u, 0x54u}) {
        // A zero offset stays null in the patch-up, so it is not noted as a rewritten word.
        if (!u32_at(at)) continue;
        if (u32_at(at) > m_size) return fail("a header offset points outside the file", at);
        patched(at, who);
    }
    return true;
}

// Each path has a point count at byte 4 and the file offset of its points at byte 8. Points take
// 12 bytes each, so a path of 5 points needs 60 bytes at that offset.
bool Validator::poly_paths() {
    const u32 at = u32_at(0x10);
    const s32 count = s32_at(0x14);
    if (!array(at, count, sizeof(BPDPolyPath), "poly paths outside the file", 0x10)) return false;
    reads(at, u64(std::max(count, 0)) * sizeof(BPDPolyPath), kNoOwner);
    for (s32 i = 0; i < count; i++) {
        const u64 path = at + u64(i) * sizeof(BPDPolyPath);
        if (!array(u32_at(path + 8), s32_at(path + 4), 12, "poly path points outside the file", path)) return false;
    }
    return true;
}

bool Validator::table20() {
    const u32 at = u32_at(0x20);
    const s32 count = s32_at(0x24);
    if (!array(at, count, 4, "the offset table lies outside the file", 0x20)) return false;
    const int who = owner();
    for (s32 i = 0; i < count; i++) {
        const u64 entry = at + 4 * u64(i);
        if (u32_at(entry) >= m_size) return fail("an offset table entry points outside the file", entry);
        // Mirrors offset_ptr(), which leaves a zero entry alone. A word noted here that is not
        // rewritten could make the overlap check refuse a good file.
        if (u32_at(entry)) patched(entry, who);
    }
    return true;
}

bool Validator::string_table() {
    const u32 at = u32_at(0x54);
    if (!at) return true;
    if (at % 4 || !inside(at, 4)) return fail("the string table lies outside the file", 0x54);
    const s32 count = s32_at(at);
    if (count < 0 || !inside(at, 4 + u64(count) * 4)) return fail("the string table's entries lie outside the file", at);
    // Set only after the entry array is known to fit, because raw_string() reads entries through
    // these two members without checking their place again.
    m_table = at;
    m_tableCount = count;
    const int who = owner();
    reads(at, 4 + u64(count) * 4, who);
    for (s32 i = 0; i < count; i++) {
        const u64 entry = at + 4 + 4 * u64(i);
        patched(entry, who);
        // Entry 0 is noted as rewritten but its string is not checked, in step with raw_string(),
        // which never resolves index 0.
        if (i > 0 && !string(at + u64(u32_at(entry)), "a string of the string table is outside the file or unterminated", entry))
            return false;
    }
    return true;
}

// Offsets in a core record count from the record, not from the file. A record at 0x400 with 0x80
// in its word at 0x40 has that string at 0x480. The target may lie beyond the record as long as it
// is in the file.
bool Validator::core(u64 record, u32 size, int who) {
    (void)size;
    for (u32 field : kStringOffsetsInCore) {
        const u32 offset = u32_at(record + field);
        if (!offset) continue;
        patched(record + field, who);
        if (!string(record + offset, "a record's string is outside the file or unterminated", record + field))
            return false;
    }
    for (u32 field : kListOffsetsInCore) {
        const u32 offset = u32_at(record + field);
        if (!offset) continue;
        patched(record + field, who);
        if (!list(record + offset, "a record's list lies outside the file", record + field)) return false;
    }
    return true;
}

// Serves both places where animated lights occur. The base is the record's own offset for a light
// stored as a record and 0 for one in the header's list, matching the bases PatchUpAnimLight is
// given.
bool Validator::anim_light_arrays(u64 light, u64 base, int who) {
    const s16 count = s16_at(light + 0x72);
    if (count < 0) return fail("an animated light's value count is negative", light + 0x72);
    for (u32 field : {0x74u, 0x78u}) {
        const u32 offset = u32_at(light + field);
        if (!offset) continue;
        patched(light + field, who);
        if (!array(base + offset, count, 4, "an animated light's values lie outside the file", light + field))
            return false;
        reads(base + offset, u64(count) * 4, kNoOwner);
    }
    return true;
}

// Records follow one another with no index, each giving its size at byte 4 and its kind at byte
// 12. A wrong size would misplace every later record, so it is checked before the cursor moves.
// The minimum size also means that the cursor advances on each turn.
bool Validator::records() {
    const u32 at = u32_at(0x28);
    const s32 count = s32_at(0x2C);
    if (count < 0) return fail("a negative record count", 0x2C);
    if (count > 0 && (at == 0 || at % 4)) return fail("the record list is outside the file", 0x28);
    u64 cursor = at;
    for (s32 i = 0; i < count; i++) {
        if (!inside(cursor, sizeof(xyzProperty_Struct))) return fail("a record lies outside the file", cursor);
        const u32 size = u32_at(cursor + 4);
        const s32 kind = s32_at(cursor + 12);
        if (size < sizeof(xyzProperty_Struct) || size % 4) return fail("a record's size is below 44 or off the word grid", cursor + 4);
        if (!inside(cursor, size)) return fail("a record runs past the end of the file", cursor + 4);
        if (kind >= KIND_CORE && kind <= BPD_KIND_LAST) {
            // The kind decides which structure the record is read as, so a size that suits the
            // base record may still be too small here.
            if (size < BPDKindLayoutSize(kind)) return fail("a record's size is below its kind's layout", cursor + 4);
            const int who = owner();
            reads(cursor, size, who);
            if (!core(cursor, size, who)) return false;
            if (kind == KIND_ANIMATED_LIGHT && !anim_light_arrays(cursor, cursor, who)) return false;
        } else {
            // Records of other kinds get no patch of their own, yet their bytes are noted so that
            // a word patched by another block cannot fall inside them.
            reads(cursor, size, owner());
        }
        cursor += size;
    }
    return true;
}

bool Validator::anim_lights() {
    const u32 at = u32_at(0x30);
    const s32 count = s32_at(0x34);
    // Only a zero offset skips the list, whatever the count says, because PatchUpAllPropertyData
    // tests the same word and not the count.
    if (!at) return true;
    if (!array(at, count, kAnimLightSize, "the animated-light list lies outside the file", 0x30)) return false;
    for (s32 i = 0; i < count; i++) {
        const u64 light = at + u64(i) * kAnimLightSize;
        const int who = owner();
        reads(light, kAnimLightSize, who);
        if (!anim_light_arrays(light, 0, who)) return false;
    }
    return true;
}

bool Validator::light_volumes() {
    const u32 at = u32_at(0x38);
    const s32 count = s32_at(0x3C);
    if (!at) return true;
    if (!array(at, count, kLightVolumeSize, "the light volumes lie outside the file", 0x38)) return false;
    for (s32 i = 0; i < count; i++) {
        const u64 volume = at + u64(i) * kLightVolumeSize;
        const int who = owner();
        reads(volume, kLightVolumeSize, who);
        const s32 planes = s32_at(volume + 0x18), lights = s32_at(volume + 0x20);
        if (!array(u32_at(volume + 0x1C), planes, kPlaneSize, "a light volume's planes lie outside the file", volume + 0x1C))
            return false;
        if (!array(u32_at(volume + 0x24), lights, kLightSize, "a light volume's lights lie outside the file", volume + 0x24))
            return false;
        // An offset is noted as rewritten only for a positive count, the same condition the
        // patch-up uses. With no planes the word keeps its file value.
        if (planes > 0) {
            patched(volume + 0x1C, who);
            reads(u32_at(volume + 0x1C), u64(planes) * kPlaneSize, kNoOwner);
        }
        if (lights > 0) {
            patched(volume + 0x24, who);
            reads(u32_at(volume + 0x24), u64(lights) * kLightSize, kNoOwner);
        }
    }
    return true;
}

// Works on the raw file, where classes and properties still refer to names by string table index.
// It has to follow the same class chains as the loader, since those chains decide which words of a
// property are lists to be patched.
bool Validator::flexible() {
    // Classes: their extents, then the name map as the loader will build it.
    const u32 classesAt = u32_at(0x40);
    const s32 numClasses = s32_at(0x44);
    if (numClasses < 0) return fail("a negative class count", 0x44);
    if (numClasses > 0 && (classesAt == 0 || classesAt % 4)) return fail("the classes lie outside the file", 0x40);
    std::map<std::string, u64> classByName;
    std::map<u64, s32> parentIndex;
    u64 cursor = classesAt;
    for (s32 i = 0; i < numClasses; i++) {
        if (!inside(cursor, kClassHeader)) return fail("a class lies outside the file", cursor);
        const s32 size = s32_at(cursor + 4), fields = s32_at(cursor + 12);
        if (fields < 0) return fail("a class's descriptor count is negative", cursor + 12);
        // The record must hold its 16-byte header and 12 bytes for each descriptor, so 3
        // descriptors need at least 52 bytes. That also keeps the cursor moving forward.
        if (size < 0 || u64(size) < kClassHeader + u64(fields) * kFieldSize || size % 4 || !inside(cursor, u64(size)))
            return fail("a class's descriptors lie outside the file or its record", cursor + 4);
        const int who = owner();
        reads(cursor, u64(size), who);
        // The words at bytes 0 and 8 hold the string indexes of the class's name and its parent's
        // name. Both are noted as rewritten, whether or not the index resolves to a string.
        patched(cursor, who);
        patched(cursor + 8, who);
        // If two classes have the same name, the later one replaces the earlier in the map. A
        // class whose name does not resolve is left out and cannot be found as a parent.
        if (const char* name = raw_string(s32_at(cursor))) classByName[name] = cursor;
        parentIndex[cursor] = s32_at(cursor + 8);
        cursor += u64(size);
    }
    // Gives the file offset of the parent class, or 0 when the name is missing or unknown. 0 can
    // serve as the end mark because the classes never start at offset 0.
    auto parent_of = [&](u64 cls) -> u64 {
        const char* name = raw_string(parentIndex[cls]);
        auto it = name ? classByName.find(name) : classByName.end();
        return it == classByName.end() ? 0 : it->second;
    };

    const u32 propsAt = u32_at(0x48);
    const s32 numProps = s32_at(0x4C);
    if (numProps < 0) return fail("a negative property count", 0x4C);
    if (numProps > 0 && (propsAt == 0 || propsAt % 4)) return fail("the properties lie outside the file", 0x48);
    cursor = propsAt;
    for (s32 i = 0; i < numProps; i++) {
        if (!inside(cursor, FLEXPROP_DATA_OFFSET)) return fail("a property lies outside the file", cursor);
        const s32 size = s32_at(cursor + 8);
        if (size < static_cast<s32>(FLEXPROP_DATA_OFFSET) || size % 4 || !inside(cursor, u64(size)))
            return fail("a property's size is below 60, off the word grid or past the file", cursor + 8);
        const int who = owner();
        reads(cursor, u64(size), who);
        patched(cursor, who);
        patched(cursor + 4, who);
        const char* className = raw_string(s32_at(cursor + 4));
        auto found = className ? classByName.find(className) : classByName.end();
        u64 cls = found == classByName.end() ? 0 : found->second;
        std::vector<u64> seen;
        std::vector<s32> listOffsets;
        // Climbs from the property's class through its parents, since inherited descriptors also
        // address this property's data. The list of classes seen ends a chain that loops back, and
        // the depth limit bounds the climb in any case.
        for (int depth = 0; cls && depth < FLEXPROP_MAX_CHAIN; depth++) {
            if (std::find(seen.begin(), seen.end(), cls) != seen.end()) break;
            seen.push_back(cls);
            const s32 fields = s32_at(cls + 12);
            for (s32 k = 0; k < fields; k++) {
                const u64 desc = cls + kClassHeader + u64(k) * kFieldSize;
                const s32 type = s32_at(desc + 4), offset = s32_at(desc + 8);
                // Descriptor offsets count from the start of the data area. With that area at byte
                // 60, an offset of 8 needs a property of at least 72 bytes, room for one whole
                // word.
                if (offset < 0 || u64(FLEXPROP_DATA_OFFSET) + u64(offset) + 4 > u64(size))
                    return fail("a class descriptor's data lies outside a property record", desc + 8);
                if (type != FLEX_LIST || offset % 4) continue;
                // A parent and a child class may both describe a list at the same offset. Noting
                // the word twice would make overlaps() refuse the file as if two blocks shared it.
                if (std::find(listOffsets.begin(), listOffsets.end(), offset) != listOffsets.end()) continue;
                listOffsets.push_back(offset);
                const u64 word = cursor + FLEXPROP_DATA_OFFSET + u64(offset);
                const u32 list_at = u32_at(word);
                if (!list_at) continue;
                patched(word, who);
                // This offset counts from the start of the file, unlike the lists of a core
                // record, which count from the record.
                if (!list(list_at, "a property's list lies outside the file", word)) return false;
            }
            cls = parent_of(cls);
        }
        cursor += u64(size);
    }
    return true;
}

// The area network (version 13): every array inside the file, each area's vertex-index and link
// lists as long as its counts, every vertex index, neighbour and list position in range, and every
// partition walk from the root ending within its branches (no cycle). The import rewrites the three
// header offsets, each area's two list offsets and each partition's branch offset.
bool Validator::area_network() {
    if (s32_at(0) != BPD_VERSION_AREA_NETWORK) return true;
    const u32 areasAt = u32_at(0x58), verticesAt = u32_at(0x60), bspsAt = u32_at(0x68);
    const s32 numAreas = s32_at(0x5C), numVertices = s32_at(0x64), numBsps = s32_at(0x6C);
    if (!array(areasAt, numAreas, sizeof(BPDPathFindingArea), "the area network's areas lie outside the file", 0x58) ||
        !array(verticesAt, numVertices, sizeof(PropVec3), "the area network's vertices lie outside the file", 0x60) ||
        !array(bspsAt, numBsps, sizeof(BPDPathFindingBSP), "the area network's partitions lie outside the file", 0x68))
        return false;
    // These words lie inside the header, so they take the header's owner number. With a new number
    // the overlap check would see them as foreign words in the header's range and refuse the file.
    for (u32 field : {0x58u, 0x60u, 0x68u})
        if (u32_at(field)) patched(field, m_headerOwner);
    reads(verticesAt, u64(numVertices) * sizeof(PropVec3), kNoOwner);
    for (s32 i = 0; i < numAreas; i++) {
        const u64 area = areasAt + u64(i) * sizeof(BPDPathFindingArea);
        const int who = owner();
        reads(area, sizeof(BPDPathFindingArea), who);
        // The vertex list holds the border and link entries together, so its length is the sum of
        // the two byte counts, 510 at most.
        const u32 borders = m_image[area + 4], links = m_image[area + 5], n = borders + links;
        const u32 indicesAt = u32_at(area + 8), linksAt = u32_at(area + 12);
        // Only an empty list may have no offset; any offset is rewritten, so it lies in the file.
        if ((n > 0 && !indicesAt) || indicesAt % 2 || !inside(indicesAt, 2 * u64(n)))
            return fail("an area's vertex list does not match its counts or lies outside the file", area + 8);
        if ((links > 0 && !linksAt) || linksAt % 2 || !inside(linksAt, 4 * u64(links)))
            return fail("an area's link list does not match its count or lies outside the file", area + 12);
        if (indicesAt) patched(area + 8, who);
        if (linksAt) patched(area + 12, who);
        reads(indicesAt, 2 * u64(n), kNoOwner);
        reads(linksAt, 4 * u64(links), kNoOwner);
        for (u32 k = 0; k < n; k++)
            if (m_view.le_u16(indicesAt + 2 * k) >= u32(numVertices))
                return fail("an area's vertex index is past the vertices", indicesAt + 2 * k);
        for (u32 k = 0; k < links; k++) {
            const u64 link = linksAt + 4 * u64(k);
            // Only the low 14 bits are the neighbour's index, so a stored 0xC005 names area 5. The
            // top two bits must be masked off before the comparison.
            if ((m_view.le_u16(link) & 0x3FFFu) >= u32(numAreas)) return fail("a link edge's neighbour is past the areas", link);
            // The two bytes are positions in this area's own vertex list, not indexes into the
            // shared vertices, so their limit is n.
            if (m_image[link + 2] >= n || m_image[link + 3] >= n)
                return fail("a link edge's list position is past its area's polygon", link + 2);
        }
    }
    for (s32 i = 0; i < numBsps; i++) {
        const u64 bsp = bspsAt + u64(i) * sizeof(BPDPathFindingBSP);
        const int who = owner();
        reads(bsp, sizeof(BPDPathFindingBSP), who);
        const u32 branchesAt = u32_at(bsp);
        const s32 count = s32_at(bsp + 4);
        if (count < 0) return fail("a partition's branch count is negative", bsp + 4);
        if ((count > 0 && !branchesAt) || branchesAt % 4 ||
            !inside(branchesAt, u64(count) * sizeof(BPDPathFindingBSPBranch)))
            return fail("a partition's branches do not match its count or lie outside the file", bsp);
        if (branchesAt) patched(bsp, who);
        reads(branchesAt, u64(count) * sizeof(BPDPathFindingBSPBranch), kNoOwner);
        if (!partition_walks(branchesAt, count)) return false;
    }
    return true;
}

// Every child above 0 names a branch of the array, and no walk from the root comes back to a branch
// it passed (a depth-first search that colours the branches on its path).
bool Validator::partition_walks(u64 branchesAt, s32 count) {
    if (count == 0) return true;
    // The path and done states are kept apart so that two parents may share a child. Meeting a
    // finished branch again is allowed, and only one still on the current path means a cycle.
    enum : u8 { kUnseen, kOnPath, kDone };
    std::vector<u8> colour(static_cast<size_t>(count), kUnseen);
    struct Step {
        s32 branch;
        int child; // 0 front next, 1 back next, 2 both done
    };
    std::vector<Step> path{{0, 0}};
    colour[0] = kOnPath;
    while (!path.empty()) {
        Step& step = path.back();
        if (step.child == 2) {
            colour[step.branch] = kDone;
            path.pop_back();
            continue;
        }
        // The two child words stand at bytes 16 and 20 of a branch, so child 1 of branch 2 is read
        // at two branch sizes plus 20.
        const u64 word = branchesAt + u64(step.branch) * sizeof(BPDPathFindingBSPBranch) + 16 + 4 * u64(step.child);
        // Advanced before any push, because push_back may move the vector's storage and leave the
        // reference to this step invalid.
        ++step.child;
        const s32 child = s32_at(word);
        // Zero and negative values end the walk on this side. Branch 0 is the root, so it can
        // never be reached as a child.
        if (child <= 0) continue;
        if (child >= count) return fail("a partition's child is past its branches", word);
        if (colour[child] == kOnPath) return fail("a partition's walk comes back to a branch it passed", word);
        if (colour[child] == kUnseen) {
            colour[child] = kOnPath;
            path.push_back({child, 0});
        }
    }
    return true;
}

// Sorts the rewritten words and tests them first against each other, then against every range
// noted as read. A word may lie in a range only when both have the same real owner.
bool Validator::overlaps() {
    std::sort(m_words.begin(), m_words.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    // Comparing neighbours is enough once the words are sorted, as all are four bytes long. Words
    // at 0x100 and 0x102 collide because the first ends at 0x104.
    for (size_t i = 1; i < m_words.size(); i++)
        if (m_words[i].begin < m_words[i - 1].end) return fail("two blocks share a word the loader rewrites", m_words[i].begin);
    for (const Range& r : m_ranges) {
        // The words no longer overlap at this point, so their ends are in ascending order too, and
        // a binary search can find the first word that ends after the range begins.
        auto it = std::lower_bound(m_words.begin(), m_words.end(), r.begin,
                                   [](const Range& w, u64 at) { return w.end <= at; });
        for (; it != m_words.end() && it->begin < r.end; ++it)
            if (it->owner != r.owner || r.owner == kNoOwner)
                return fail("a block overlaps a word another block's patch rewrites", it->begin);
    }
    return true;
}

// --- patch-up ------------------------------------------------------------------------------------

template <typename T> void offset_ptr(ptr32<T>& p, u8* base) {
    if (p.word()) p = reinterpret_cast<T*>(base + p.word());
}

} // namespace
} // namespace propertydata

// Gives the smallest size a record of this kind may have, which the validator compares with the
// size in the file. Kinds without a layout of their own get the size of the base record.
u32 BPDKindLayoutSize(s32 kind) {
    switch (kind) {
    case KIND_CORE: return sizeof(KVT_core_Struct);
    case KIND_MECHANIC: return sizeof(KVT_mechanic_Struct);
    case KIND_ENEMY: return sizeof(KVT_enemy_Struct);
    case KIND_POWERUP: return sizeof(KVT_powerup_Struct);
    case KIND_WAYPOINT: return sizeof(KVT_wayPoint_Struct);
    case KIND_PATHPOINT: return sizeof(KVT_core_Struct);
    case KIND_ENVMOD: return sizeof(KVT_envMod_Struct);
    case KIND_MECHANIC_ENVMOD: return sizeof(KVT_mechanicEnvMod_Struct);
    case KIND_PROJECTILE_GENERATOR: return sizeof(KVT_projectileGenerator_Struct);
    case KIND_PROJECTILE_TARGET: return sizeof(KVT_projectileGeneratorTarget_Struct);
    case KIND_CAMERA_SHAKER: return sizeof(KVT_cameraShaker_Struct);
    case KIND_PLAYER_PATH_CONTROLLER: return sizeof(KVT_playerPathController_Struct);
    case KIND_ANIMATED_LIGHT: return sizeof(KVT_animatedLight_Struct);
    case KIND_FOG_PARAMS: return sizeof(KVT_fogParams_Struct);
    default: return sizeof(xyzProperty_Struct);
    }
}

// Reads the image without changing it and must see the file before patching, since patched words
// would be taken for offsets. The fault pointer may be null, and it is written only on failure.
bool BPDValidate(const u8* image, u32 size, SBPDFault* fault) {
    if (!image) {
        if (fault) *fault = {"no file", 0};
        return false;
    }
    return propertydata::Validator(image, size, fault).run();
}

// All the offsets here are relative to the record itself, so the record's address is the base. It
// must run once per loaded file.
void PatchUpCore(KVT_core_Struct* core) {
    u8* base = reinterpret_cast<u8*>(core);
    propertydata::offset_ptr(core->script, base);
    propertydata::offset_ptr(core->group, base);
    propertydata::offset_ptr(core->childScript, base);
    propertydata::offset_ptr(core->szChildStartMethod, base);
    for (ptr32<u32>& list : core->messageLists)
        propertydata::offset_ptr(list, base);
}

void PatchUpAnimLight(KVT_animatedLight_Struct* light, u8* base) {
    propertydata::offset_ptr(light->colourTable, base);
    propertydata::offset_ptr(light->values, base);
}

// Expects a validated image in which the poly path, record and light volume offsets of the header
// are already addresses, since it follows the last two as pointers. Returns the number of bytes
// the records span, and must not run twice on one image.
int PatchUpAllPropertyData(BPDHeader* header) {
    u8* base = reinterpret_cast<u8*>(header);
    if (header->numTable20) {
        propertydata::offset_ptr(header->table20, base);
        for (s32 i = 0; i < header->numTable20; i++)
            propertydata::offset_ptr(header->table20.get()[i], base);
    }
    if (header->animLights.word()) {
        propertydata::offset_ptr(header->animLights, base);
        for (s32 i = 0; i < header->numAnimLights; i++)
            PatchUpAnimLight(&header->animLights.get()[i], base);
        // Registered only after the loop, so that the lights handed over already have addresses
        // for their tables.
        CLight::Register(header->animLights.get(), header->numAnimLights);
    }
    if (header->lightVolumes) {
        for (s32 i = 0; i < header->numLightVolumes; i++) {
            BPDLightVolume& v = header->lightVolumes.get()[i];
            if (v.numPlanes > 0) propertydata::offset_ptr(v.planes, base);
            if (v.numLights > 0) propertydata::offset_ptr(v.lights, base);
        }
    }
    u8* cursor = header->records.get();
    for (s32 i = 0; i < header->numRecords; i++) {
        auto* record = reinterpret_cast<xyzProperty_Struct*>(cursor);
        if (record->kind >= KIND_CORE && record->kind <= BPD_KIND_LAST) {
            PatchUpCore(reinterpret_cast<KVT_core_Struct*>(record));
            // An animated light record needs both patches: the core words first, then its two
            // value tables, with the record as base again.
            if (record->kind == KIND_ANIMATED_LIGHT)
                PatchUpAnimLight(reinterpret_cast<KVT_animatedLight_Struct*>(record), cursor);
        } else if (record->kind > BPD_KIND_LAST) {
            DebugMsg("Unknown property type\n");
        }
        // The step is taken for unknown kinds as well, so a record that is only reported does not
        // stop the ones after it from being patched.
        cursor += record->size;
    }
    propertydata::offset_ptr(header->properties, base);
    propertydata::offset_ptr(header->classes, base);
    propertydata::offset_ptr(header->stringTable, base);
    delete g_pStringTable;
    // Made before the classes and properties are loaded, because those blocks still hold string
    // table indexes for their names at this point.
    g_pStringTable = header->stringTable ? StringTable::Create(reinterpret_cast<char*>(header->stringTable.get())) : nullptr;
    FlexPropDatabase::LoadClasses(header->classes.get(), header->numClasses);
    FlexPropDatabase::LoadProperties(base, header->properties.get(), header->numProperties);
    return static_cast<int>(cursor - header->records.get());
}

namespace propertydata {
namespace {

// What every load and reload ends with.
void start_triggers() {
    CCoverPoint::ResetFieldCache();
    InitAllTriggers();
    ClearMGTriggerObjects();
    FindAllMGPointsInBPDFile();
    CBuddyLeadBehavior::CacheBuddyLeadTriggers();
    // Deregistered before they are registered again, as this function also runs on a reload, when
    // the earlier registrations may still stand.
    CMountedMachineGunBehavior::DeregisterMMGTriggers();
    CMountedMachineGunBehavior::RegisterMMGTriggers();
}

bool same_patched_image(const u8* image, u32 size) {
    // The address and size are compared first, so memcmp reads only as many bytes as the copy
    // holds. Before the first load the stored address is null and no image matches.
    return s_patched.image == image && s_patched.copy.size() == size &&
           std::memcmp(image, s_patched.copy.data(), size) == 0;
}

} // namespace
} // namespace propertydata

bool LoadPropertyBPD(const char* name, bool reload) {
    using namespace propertydata;
    // A reload with data present neither reads nor patches anything. It restores the trigger count
    // from the header, resets the spline paths and starts the triggers again over the same image.
    if (reload && g_pBPDHeader) {
        g_pNumTriggers = g_pBPDHeader->numRecords;
        g_aigAIFilterGlobalObject.ResetSplinePathManager(g_pBPDHeader, g_pBPDHeader->polyPaths.get(),
                                                         g_pBPDHeader->numPolyPaths);
        start_triggers();
        return true;
    }
    if (!name || !name[0]) {
        DebugMsg("LoadPropertyBPD: the level names no property data: no triggers\n");
        return false;
    }
    int size = 0;
    u8* image = static_cast<u8*>(BSFileLoad(name, &size));
    if (!image || size <= 0) {
        DebugMsg("LoadPropertyBPD: property data %s not found: no triggers\n", name);
        return false;
    }
    const u32 bytes = static_cast<u32>(size);
    // An image that is already patched must not go through validation, since its offset words now
    // hold addresses and would be refused as out of range.
    if (!same_patched_image(image, bytes)) {
        SBPDFault fault;
        if (!BPDValidate(image, bytes, &fault)) {
            TLT_FailLoad("ERROR: property data %s refused at offset 0x%X: %s\n", name, fault.offset,
                         fault.what.c_str());
            return false;
        }
        auto* header = reinterpret_cast<BPDHeader*>(image);
        // These three are patched here because PatchUpAllPropertyData does not do it and uses the
        // records and light volumes as pointers straight away.
        propertydata::offset_ptr(header->polyPaths, image);
        propertydata::offset_ptr(header->records, image);
        propertydata::offset_ptr(header->lightVolumes, image);
        g_pBPDHeader = header;
        // A file loaded before this one without being freed: its classes and properties lie in its
        // own image, which the triggers must no longer reach.
        FlexPropDatabase::UnloadClasses();
        FlexPropDatabase::UnloadProperties();
        PatchUpAllPropertyData(header);
        // The network's offsets are patched with the rest, before the patched copy is taken.
        if (header->version == BPD_VERSION_AREA_NETWORK)
            AIPathFinding::ImportAreaPathNodeNetwork(header);
        else
            AIPathFinding::ReleaseAreaPathNodeNetwork();
        s_patched.image = image;
        // Taken after the network import, the last step here that rewrites offsets. A copy made
        // earlier would differ from the image, and the next load would treat the patched image as
        // a new file.
        s_patched.copy.assign(image, image + bytes);
    } else {
        // Patched before: its string table object and the flexible maps are made again over it.
        auto* header = reinterpret_cast<BPDHeader*>(image);
        g_pBPDHeader = header;
        delete g_pStringTable;
        g_pStringTable = header->stringTable ? new StringTableImpl(reinterpret_cast<const u32*>(header->stringTable.get())) : nullptr;
        FlexPropDatabase::UnloadClasses();
        FlexPropDatabase::UnloadProperties();
        // Only lists the classes and properties, whose words are already addresses. LoadClasses
        // and LoadProperties are for an image still in file form.
        FlexPropDatabase::ListPatched(header->classes.get(), header->numClasses, header->properties.get(),
                                      header->numProperties);
        if (header->animLights) CLight::Register(header->animLights.get(), header->numAnimLights);
        if (header->version == BPD_VERSION_AREA_NETWORK)
            AIPathFinding::AttachAreaPathNodeNetwork(header);
        else
            AIPathFinding::ReleaseAreaPathNodeNetwork();
    }
    BPDHeader* header = g_pBPDHeader;
    g_pNumTriggers = header->numRecords;
    // The same address may be registered from an earlier load, so the old region is removed before
    // this one is added with its current size.
    BSUnregisterScriptRegion(image);
    BSRegisterScriptRegion(image, bytes, false, "property data");
    g_aigAIFilterGlobalObject.CreateSplinePathManager(header, header->polyPaths.get(), header->numPolyPaths);
    g_pLightVolumes = header->lightVolumes.get();
    g_pRawPropertyData = header->records.get();
    // Comes last, when the header, trigger count, records and light volumes all refer to this
    // image.
    start_triggers();
    return true;
}

// To be called after a write into the patched image, so that the copy follows it. Without it the
// next comparison would fail and the patched image would be validated as a file. A write that is
// not wholly inside the image is ignored.
void BPDImageWritten(const void* at, u32 bytes) {
    using propertydata::s_patched;
    const u8* p = static_cast<const u8*>(at);
    if (!s_patched.image || p < s_patched.image || p + bytes > s_patched.image + s_patched.copy.size()) return;
    std::memcpy(s_patched.copy.data() + (p - s_patched.image), p, bytes);
}

// Leaves s_patched as it is, so a later load that gets the same patched bytes at the same address
// can still recognise them. The image buffer itself is not released here.
void FreePropertyMemory() {
    ReleasePropBSPTree();
    g_aigAIFilterGlobalObject.ShutdownSplinePathManager();
    delete g_pStringTable;
    g_pStringTable = nullptr;
    FlexPropDatabase::UnloadClasses();
    FlexPropDatabase::UnloadProperties();
    ClearAllTriggers();
    ClearMGTriggerObjects();
    ClearPlayerStarts();
    AIPathFinding::ReleaseAreaPathNodeNetwork();
    // Needs the header pointer as the region's address, so it has to come before the pointer is
    // cleared.
    if (g_pBPDHeader) BSUnregisterScriptRegion(g_pBPDHeader);
    g_pBPDHeader = nullptr;
    g_pRawPropertyData = nullptr;
    g_pLightVolumes = nullptr;
}
