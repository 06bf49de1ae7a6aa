// Writer of front-end packages.

#include "tools/fng/fng_writer.h"

#include "platform/bytes.h"
#include "source/FEEngine/felist.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace tools::fng {

namespace fng_layout {

// Both checks run before the first byte is put, so a throw leaves `out` as it was. The 16-bit
// length counts the payload alone, not the four bytes of code and length ahead of it.
void put_tag(ByteWriter& out, const Tag& tag) {
    if (tag.code.size() != 2) throw std::invalid_argument(".fng tag code of other than two characters");
    if (tag.payload.size() > 0xFFFF) throw std::invalid_argument(".fng tag payload above 65535 bytes");
    out.put_bytes(tag.code.data(), 2);
    out.put_le_u16(static_cast<u16>(tag.payload.size()));
    out.put_bytes(tag.payload.data(), tag.payload.size());
}

// The length excludes the eight bytes of tag and size. Nested chunks are therefore built in their
// own writer first and passed here as a finished payload, once their size is known.
void put_chunk(ByteWriter& out, const std::string& tag, const std::vector<u8>& payload) {
    if (tag.size() != 4) throw std::invalid_argument(".fng chunk tag of other than four bytes");
    out.put_bytes(tag.data(), 4);
    out.put_le_u32(static_cast<u32>(payload.size()));
    out.put_bytes(payload.data(), payload.size());
}

// Tags are packed back to back with no count and no padding, so an empty list gives an empty
// payload.
std::vector<u8> tags_payload(const std::vector<Tag>& list) {
    ByteWriter out;
    for (const Tag& tag : list)
        put_tag(out, tag);
    return out.take();
}

// `bytes` must be a multiple of four: the vector gets bytes / 4 words while the copy moves the
// full byte count, so a remainder would run past its end. The words follow the order of the
// members in memory.
std::vector<u32> bits_of(const void* value, size_t bytes) {
    std::vector<u32> out(bytes / 4);
    std::memcpy(out.data(), value, bytes);
    return out;
}

// The time comes first, then the value words as they stand. A key with a three-word value takes 16
// bytes. The number of words isn't stored here, nor checked against the track's `paramSize`.
Payload key_words(const Key& key) {
    Payload p;
    p.u32v(key.time);
    for (u32 w : key.value)
        p.u32v(w);
    return p;
}

std::vector<Tag> script_tags(const Script& script) {
    std::vector<Tag> out;
    if (!script.name.empty()) out.push_back(Payload().cstr(script.name).tag("Sn"));
    if (script.select) out.push_back(Payload().u32v(*script.select).tag("SI"));
    // Tracks with `field` set go out as "Ti" instead of "FI" and are left out of this count. One
    // "FI" track among two "Ti" tracks gives 1, unless `trackCount` overrides it.
    u32 fiTracks = 0;
    for (const Track& t : script.tracks)
        if (!t.field) ++fiTracks;
    // The header needs the track count before the tracks are written, which is why they are
    // counted in a pass of their own. A set `nameHash` replaces the hash of the name.
    if (script.writeHeader)
        out.push_back(Payload()
                          .u32v(script.nameHash ? *script.nameHash : FEHashUpper(script.name.c_str()))
                          .u32v(script.length)
                          .u32v(script.flags)
                          .u32v(script.trackCount ? *script.trackCount : fiTracks)
                          .tag("Sh"));
    if (script.next) out.push_back(Payload().u32v(*script.next).tag("Sc"));
    // None of the tags below names its track; they belong to it purely by following its "Ti" or
    // "FI". Keep a track's tags together and after that opening tag.
    for (const Track& t : script.tracks) {
        if (t.field)
            out.push_back(Payload().u16v(*t.field).tag("Ti"));
        else
            out.push_back(Payload()
                              .u8v(t.paramType)
                              .u8v(t.paramSize)
                              .u8v(t.interpType)
                              .u8v(t.interpAction)
                              .u32v(t.length)
                              .tag("FI"));
        // These three test whether a value was given, not whether it is non-zero, so an explicit 0
        // is still written.
        if (t.setInterpType) out.push_back(Payload().u8v(*t.setInterpType).tag("Tt"));
        if (t.setInterpAction) out.push_back(Payload().u8v(*t.setInterpAction).tag("Ta"));
        if (t.setDataOffset) out.push_back(Payload().u8v(*t.setDataOffset).tag("To"));
        if (t.base) out.push_back(key_words(*t.base).tag("Tb"));
        // The keys share one tag without a count, so the payload limit in put_tag applies to them
        // together. With four-word values a key takes 20 bytes: 3276 keys (65520 bytes) fit and
        // 3277 throw.
        if (!t.keys.empty()) {
            Payload kd;
            for (const Key& k : t.keys)
                kd.raw(key_words(k).take());
            out.push_back(kd.tag("Kd"));
        }
    }
    // An event takes 12 bytes and the events share a single tag, so 5461 of them (65532 bytes) is
    // the most put_tag accepts.
    if (!script.events.empty()) {
        Payload ev;
        for (const Event& e : script.events)
            ev.u32v(e.message).u32v(static_cast<u32>(e.target)).u32v(e.time);
        out.push_back(ev.tag("EV"));
    }
    out.insert(out.end(), script.extraTags.begin(), script.extraTags.end());
    return out;
}

std::vector<Tag> response_tags(const std::vector<ResponseList>& lists) {
    std::vector<Tag> out;
    for (const ResponseList& list : lists) {
        out.push_back(Payload().u32v(list.message).tag("Mi"));
        // A set `count` changes just the number written; the loop below still writes the entries
        // actually in the list.
        out.push_back(Payload().u32v(list.count ? *list.count : static_cast<u32>(list.entries.size())).tag("MC"));
        for (const Response& r : list.entries) {
            // "Ri" opens a response, and the optional tags after it carry no index, so they must
            // come before the next "Ri".
            out.push_back(Payload().u32v(static_cast<u32>(r.type)).tag("Ri"));
            if (r.number) out.push_back(Payload().u32v(*r.number).tag("Ru"));
            if (r.text) out.push_back(Payload().cstr(*r.text).tag("Rs"));
            if (r.target) out.push_back(Payload().u32v(static_cast<u32>(*r.target)).tag("Rt"));
        }
    }
    return out;
}

// Returns a run of sibling chunks without an outer header; write() wraps the run in the object's
// own chunk.
std::vector<u8> object_chunk(const Object& o) {
    std::vector<Tag> data;
    data.push_back(Payload().u32v(o.type).tag("Ot"));
    if (!o.name.empty()) data.push_back(Payload().cstr(o.name).tag("On"));
    // This payload is 16 bytes: three 32-bit words, then two 16-bit ones, the last fixed at zero.
    // An unnamed object hands FEHashUpper a null pointer, whereas an unnamed script hands it an
    // empty string.
    data.push_back(Payload()
                       .u32v(o.guid)
                       .u32v(o.nameHash ? *o.nameHash : FEHashUpper(o.name.empty() ? nullptr : o.name.c_str()))
                       .u32v(o.flags)
                       .u16v(o.resourceIndex)
                       .u16v(0)
                       .tag("OP"));
    if (o.parent) data.push_back(Payload().u32v(*o.parent).tag("PA"));
    if (!o.initial.empty()) {
        Payload sa;
        for (u32 w : o.initial)
            sa.u32v(w);
        data.push_back(sa.tag("SA"));
    }
    // The kind tags share the "ObjD" chunk with the common tags and come after them, in the order
    // the caller gave.
    data.insert(data.end(), o.kindTags.begin(), o.kindTags.end());

    ByteWriter out;
    put_chunk(out, "ObjD", tags_payload(data));
    for (const Script& s : o.scripts)
        put_chunk(out, "Scrp", tags_payload(script_tags(s)));
    if (!o.responses.empty()) put_chunk(out, "MsgR", tags_payload(response_tags(o.responses)));
    for (const Chunk& c : o.extraChunks)
        put_chunk(out, c.tag, c.payload);
    return out.take();
}

} // namespace fng_layout

// --- payloads ----------------------------------------------------------------------------------

Payload& Payload::u8v(u8 v) {
    m_bytes.push_back(v);
    return *this;
}
// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
Payload& Payload::u16v(u16 v) {
    m_bytes.push_back(static_cast<u8>(v));
    m_bytes.push_back(static_cast<u8>(v >> 8));
    return *this;
}
// The low half goes first, so 0x11223344 is stored as 44 33 22 11.
Payload& Payload::u32v(u32 v) {
    return u16v(static_cast<u16>(v)).u16v(static_cast<u16>(v >> 16));
}
// Stores the bit pattern, not a converted number: 1.0f is 0x3F800000, stored as 00 00 80 3F.
Payload& Payload::f32v(f32 v) {
    return u32v(std::bit_cast<u32>(v));
}
Payload& Payload::cstr(std::string_view s) {
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    m_bytes.push_back(0);
    return *this;
}
// The terminator is a full 16-bit zero, so "AB" takes six bytes with it and four without. A
// surrogate pair goes out as its two units.
Payload& Payload::utf16(std::u16string_view s, bool terminate) {
    for (char16_t unit : s)
        u16v(unit);
    if (terminate) u16v(0);
    return *this;
}
Payload& Payload::raw(const std::vector<u8>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<u32> words(f32 v) {
    return {std::bit_cast<u32>(v)};
}
// Negative values keep their two's complement bits: -1 becomes 0xFFFFFFFF.
std::vector<u32> words(s32 v) {
    return {static_cast<u32>(v)};
}
std::vector<u32> words(const FEVector2& v) {
    return fng_layout::bits_of(&v, sizeof v);
}
std::vector<u32> words(const FEVector3& v) {
    return fng_layout::bits_of(&v, sizeof v);
}
std::vector<u32> words(const FEQuaternion& v) {
    return fng_layout::bits_of(&v, sizeof v);
}
std::vector<u32> words(const FEColor& v) {
    return fng_layout::bits_of(&v, sizeof v);
}

Script Script::Init(u32 length, u32 flags) {
    Script s;
    s.name = "Init";
    s.length = length;
    s.flags = flags;
    return s;
}

Object Object::Make(u32 type, std::string name, u32 guid, u32 flags) {
    Object o;
    o.type = type;
    o.name = std::move(name);
    o.guid = guid;
    o.flags = flags;
    return o;
}

std::vector<u8> payload_of(const std::vector<Tag>& tags) {
    return fng_layout::tags_payload(tags);
}

// The first two characters are left out of the hash, so "ABcd.fng" is hashed as "cd.fng". The size
// test matters because substr(2) throws on a one-character or empty view. The copy into a string
// supplies the terminating zero that a view doesn't promise.
u32 library_key(std::string_view fileName) {
    const std::string tail(fileName.size() >= 2 ? fileName.substr(2) : std::string_view{});
    return FEHashUpper(tail.c_str());
}

// --- the file ----------------------------------------------------------------------------------

std::vector<u8> write(const Package& p) {
    using namespace fng_layout;
    ByteWriter root;

    {
        Payload header;
        // Six words (24 bytes) precede the names. The fifth is the length of the package name with
        // its zero: "Menu" gives 5, and the file name then starts at byte 29.
        header.u32v(p.version).u32v(0).u32v(0).u32v(0).u32v(static_cast<u32>(p.name.size() + 1)).u32v(0);
        header.cstr(p.name).cstr(p.fileName);
        put_chunk(root, "PkHd", header.take());
    }
    if (!p.typeSizes.empty()) {
        Payload sizes;
        for (const auto& [type, size] : p.typeSizes)
            sizes.u32v(type).u32v(size);
        put_chunk(root, "TypS", sizes.take());
    }
    if (!p.libraries.empty()) {
        Payload names;
        names.u32v(static_cast<u32>(p.libraries.size()));
        // Offsets count from the start of the payload, so the first name lies past the count and
        // the offset table. For "a.fng" and "b.fng" they are 12 and 18. The step of size + 1 must
        // match what cstr() writes.
        u32 offset = 4 + 4 * static_cast<u32>(p.libraries.size());
        for (const std::string& name : p.libraries) {
            names.u32v(offset);
            offset += static_cast<u32>(name.size() + 1);
        }
        for (const std::string& name : p.libraries)
            names.cstr(name);
        put_chunk(root, "LibL", names.take());
    }
    // `writeLibraryRefs` makes the chunk appear even with no references, with an empty payload.
    if (!p.libraryRefs.empty() || p.writeLibraryRefs) {
        Payload refs;
        for (const LibraryReference& r : p.libraryRefs)
            refs.u32v(r.key).u32v(r.libraryHash).u32v(r.guid);
        put_chunk(root, "LibR", refs.take());
    }
    if (p.writeResources) {
        Payload names, requests;
        requests.u32v(static_cast<u32>(p.requests.size()));
        // Unlike the library offsets, these start at 0, because the names have a chunk to
        // themselves. With "a.tga" first, the second name is at 6. Names and requests are built in
        // the same pass to keep the offsets in step.
        u32 offset = 0;
        for (const Request& r : p.requests) {
            requests.u32v(r.word0).u32v(offset).u32v(r.type).u32v(r.word1).u32v(0).u32v(0);
            names.cstr(r.name);
            offset += static_cast<u32>(r.name.size() + 1);
        }
        ByteWriter res;
        put_chunk(res, "RsNm", names.take());
        put_chunk(res, "RsRq", requests.take());
        put_chunk(root, "Res\xCC", res.take());
    }
    if (p.writeObjects) {
        ByteWriter objects;
        u32 buttons = 0;
        for (const Object& o : p.objects)
            if (o.flags & 0x10000000u) ++buttons;
        // A set `buttonCount` replaces the number counted from the flag bit, and a final 0 leaves
        // the "Butn" chunk out altogether.
        if (p.buttonCount) buttons = *p.buttonCount;
        if (buttons) put_chunk(objects, "Butn", Payload().u32v(buttons).take());
        for (const Object& o : p.objects)
            put_chunk(objects, "FOb\xEA", object_chunk(o));
        put_chunk(root, "Obj\xCC", objects.take());
    }
    if (!p.responses.empty()) put_chunk(root, "PkgR", tags_payload(response_tags(p.responses)));
    // A set `targetCount` forces the chunk out even without lists, and is written in place of the
    // real number of lists.
    if (!p.targets.empty() || p.targetCount) {
        std::vector<Tag> targets;
        targets.push_back(Payload().u32v(p.targetCount ? *p.targetCount : static_cast<u32>(p.targets.size())).tag("Tc"));
        for (const TargetList& t : p.targets) {
            // The message is followed by its guids with no count, so their number shows only in
            // the tag's length: three guids make 16 bytes.
            Payload mt;
            mt.u32v(t.message);
            for (u32 guid : t.guids)
                mt.u32v(guid);
            targets.push_back(mt.tag("Mt"));
        }
        put_chunk(root, "Targ", tags_payload(targets));
    }
    for (const Chunk& c : p.extraChunks)
        put_chunk(root, c.tag, c.payload);

    // The root header carries the size of everything after it, so it is written last, around the
    // finished chunks. The last byte of its tag comes from the package.
    ByteWriter file;
    const char rootTag[4] = {'F', 'E', 'n', static_cast<char>(p.rootLastByte)};
    file.put_bytes(rootTag, 4);
    file.put_le_u32(static_cast<u32>(root.size()));
    file.put_bytes(root.bytes().data(), root.size());
    return file.take();
}

// --- kind tags ---------------------------------------------------------------------------------

namespace tags {
Tag image_flags(u32 flags) {
    return Payload().u32v(flags).tag("If");
}
// Tag codes differ by case alone in places: "SL" here and "Sl" in string_word_l are separate tags,
// as are "Ld" and "LD", or "Ct" and "CT".
Tag string_label(std::string_view label) {
    return Payload().cstr(label).tag("SL");
}
Tag string_label_hash(u32 hash) {
    return Payload().u32v(hash).tag("SH");
}
Tag string_buffer(u32 length) {
    return Payload().u32v(length).tag("Sb");
}
Tag string_text(std::u16string_view text) {
    return Payload().utf16(text).tag("St");
}
Tag string_justification(u32 bits) {
    return Payload().u32v(bits).tag("Sj");
}
Tag string_word_l(u32 v) {
    return Payload().u32v(v).tag("Sl");
}
Tag string_word_w(u32 v) {
    return Payload().u32v(v).tag("Sw");
}
Tag list_size(u32 columns, u32 rows) {
    return Payload().u32v(columns).u32v(rows).tag("Ld");
}
Tag list_column(f32 size, u32 extra) {
    return Payload().f32v(size).u32v(extra).tag("Lc");
}
Tag list_row(f32 size, u32 extra) {
    return Payload().f32v(size).u32v(extra).tag("Lr");
}
Tag cell_colour(u32 argb) {
    return Payload().u32v(argb).tag("Cc");
}
Tag cell_type(u32 type) {
    return Payload().u32v(type).tag("CT");
}
Tag cell_text(std::u16string_view text) {
    return Payload().utf16(text).tag("Ct");
}
Tag cell_resource(u32 index) {
    return Payload().u32v(index).tag("Cr");
}
Tag cell_scale(f32 x, f32 y) {
    return Payload().f32v(x).f32v(y).tag("Cs");
}
Tag cell_corners(f32 l, f32 t, f32 r, f32 b) {
    return Payload().f32v(l).f32v(t).f32v(r).f32v(b).tag("Ci");
}
Tag list_speed(f32 x, f32 y) {
    return Payload().f32v(x).f32v(y).tag("Ls");
}
// "Lv" is also the code of code_layout, and both payloads are eight bytes, but these are floats
// and those are integers. Neither code nor length tells them apart.
Tag list_view(f32 width, f32 height) {
    return Payload().f32v(width).f32v(height).tag("Lv");
}
// The flag is widened to a whole 32-bit word, 1 or 0.
Tag list_wrap(bool wrap) {
    return Payload().u32v(wrap ? 1 : 0).tag("Lw");
}
Tag code_size(u32 columns, u32 rows) {
    return Payload().u32v(columns).u32v(rows).tag("LD");
}
// script_tags uses "SI" too, with a single word in a script's chunk; this one holds two words.
Tag code_strings(u32 count, u32 length) {
    return Payload().u32v(count).u32v(length).tag("SI");
}
Tag code_justification(u32 bits) {
    return Payload().u32v(bits).tag("Lj");
}
Tag code_colour(u32 argb) {
    return Payload().u32v(argb).tag("Cc");
}
Tag code_scale(f32 x, f32 y) {
    return Payload().f32v(x).f32v(y).tag("Cs");
}
Tag code_flags(u32 flags) {
    return Payload().u32v(flags).tag("Lt");
}
Tag code_layout(u32 a, u32 b) {
    return Payload().u32v(a).u32v(b).tag("Lv");
}
} // namespace tags

} // namespace tools::fng
