// A sample package with every kind, tag, script and response, its library, and the broken
// variants the reader refuses.

#include "tools/fng/fng_writer.h"

#include "platform/bytes.h"
#include "source/FEEngine/felist.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tools::fng {

namespace fng_samples {

// Builds packages as in-memory values and serializes them through the writer, so that a reader can
// be checked against known input. One function fills a library, a second fills a package whose
// object 500 refers to that library, and a third returns broken files, each paired with the exact
// message expected for it. The broken files start from a one-object package, spoiled either in its
// fields before writing or in its bytes afterwards. Expected offsets are found by searching the
// finished bytes, so they follow the writer's layout instead of being fixed numbers.
constexpr u32 kButton = 0x10000000;
constexpr u32 kLibraryInstance = 0x00100000;

u32 hash(const char* name) {
    return FEHashUpper(name);
}

// Sets the field index and keys and leaves the rest of the track at its defaults. An empty key
// list is accepted, which the track index variants use to get a track with nothing but its index.
Track field_track(u16 field, std::vector<Key> keys) {
    Track t;
    t.field = field;
    t.keys = std::move(keys);
    return t;
}

// The file offset of the first occurrence of a serialized tag or chunk.
size_t offset_of(const std::vector<u8>& file, const std::vector<u8>& pattern) {
    // The first match wins, so a pattern must be specific enough not to occur earlier in the file.
    // A miss throws because it means the sample and the writer disagree, not that the reader
    // failed.
    const auto it = std::search(file.begin(), file.end(), pattern.begin(), pattern.end());
    if (it == file.end()) throw std::logic_error("fng sample: pattern not found");
    return static_cast<size_t>(it - file.begin());
}
// Must mirror the layout the writer gives a tag: the code, a 16-bit little-endian payload size,
// then the payload. A tag "Ot" holding one 32-bit value becomes 'O', 't', 4, 0 and four payload
// bytes.
std::vector<u8> tag_bytes(const Tag& tag) {
    std::vector<u8> out(tag.code.begin(), tag.code.end());
    out.push_back(static_cast<u8>(tag.payload.size()));
    out.push_back(static_cast<u8>(tag.payload.size() >> 8));
    out.insert(out.end(), tag.payload.begin(), tag.payload.end());
    return out;
}
// Copies exactly four bytes without a terminator, so the argument must have at least four. A
// chunk's size is left out of the pattern, which lets callers find it without knowing its length.
std::vector<u8> chunk_head(const char* tag) {
    return std::vector<u8>(tag, tag + 4);
}

// Makes the location prefix of an expected message. Callers pass non-printable tag bytes as
// visible escapes, so "FEn\\xE7" prints a backslash, x, E and 7. Only the prefix goes through the
// 64-byte buffer; the description is appended afterwards and can't be cut short.
std::string at(const char* kind, const char* tag, size_t offset, const std::string& what) {
    char text[64];
    std::snprintf(text, sizeof text, "%s \"%s\" at offset %zu: ", kind, tag, offset);
    return text + what;
}

// A package with one plain object and nothing else: the base of most variants.
Package minimal() {
    Package p;
    p.name = "Bad";
    p.fileName = "Bad.fng";
    p.objects.push_back(Object::Make(3, "Thing", 1));
    return p;
}

} // namespace fng_samples

Package sample_library() {
    using namespace fng_samples;
    Package lib;
    lib.name = "Lib";
    // The library's own name has the "D:" prefix, and library_key is given this same spelling,
    // while packages list the library as "Lib.fng".
    lib.fileName = "D:Lib.fng";
    lib.requests = {{0, "glow.tga", 1, 0}};
    Object glow = Object::Make(FE_Image, "Glow", 7);
    glow.resourceIndex = 0;
    Script init = Script::Init(200, 1);
    Track colour;
    colour.paramType = FE_PARAM_COLOR;
    colour.paramSize = 16;
    colour.length = 200;
    // The first key is the base and the later ones are offsets from it: alpha starts at 128 + 0
    // and reaches 128 + 127 = 255 at time 200.
    colour.keys = {{0, words(FEColor(255, 255, 255, 128))}, {0, words(FEColor(0, 0, 0, 0))},
                   {200, words(FEColor(0, 0, 0, 127))}};
    init.tracks = {colour};
    // The two scripts name each other by hash, so they form a cycle: Init leads to Pulse and Pulse
    // back to Init.
    init.next = hash("Pulse");
    Script pulse;
    pulse.name = "Pulse";
    pulse.length = 100;
    pulse.next = hash("Init");
    glow.scripts = {init, pulse};
    glow.responses = {{hash("Shine"), {{0, hash("Pulse")}}}};
    lib.objects = {glow};
    return lib;
}

Package sample_package() {
    using namespace fng_samples;
    Package p;
    p.name = "Sample";
    p.fileName = "Sample.fng";
    // Type 99 is declared here with a data size of 120 bytes because the object "Odd" below uses
    // it.
    p.typeSizes = {{FE_Image, 84}, {99, 120}};
    p.libraries = {"Lib.fng"};
    // Ties instance 500 of this package to object 7 of the library, which is "Glow". The first
    // number must equal the guid of the instance object below.
    p.libraryRefs = {{500, library_key("D:Lib.fng"), 7}};
    // Objects refer to these by position: resource index 0 is back.tga and 1 is title.gfn, so
    // reordering the list changes what they show.
    p.requests = {{0, "back.tga", 1, 0}, {0, "title.gfn", 2, 0}};

    Object panel = Object::Make(FE_Group, "Panel", 10);
    Script panelInit = Script::Init(100);
    // Base plus offsets again: x starts at 100 + 0 and ends at 100 + 10 = 110 at time 100, with y
    // staying at 50.
    panelInit.tracks = {field_track(FE_TRACK_POSITION, {{0, words(FEVector3{100, 50, 0})},
                                                        {0, words(FEVector3{0, 0, 0})},
                                                        {100, words(FEVector3{10, 0, 0})}})};
    panel.scripts = {panelInit};

    Object back = Object::Make(FE_Image, "Back", 11);
    back.parent = 10;
    back.resourceIndex = 0;
    back.kindTags = {tags::image_flags(3)};
    Script backInit = Script::Init(60);
    Track fade;
    fade.paramType = FE_PARAM_COLOR;
    fade.paramSize = 16;
    fade.length = 60;
    // The offset of -255 at time 0 brings alpha to 255 - 255 = 0, and the zero offset at 60
    // returns it to the base, so the image fades in. This also exercises negative colour
    // components.
    fade.keys = {{0, words(FEColor(40, 0, 0, 255))}, {0, words(FEColor(0, 0, 0, -255))},
                 {60, words(FEColor(0, 0, 0, 0))}};
    Track size;
    size.paramType = FE_PARAM_VECTOR3;
    size.paramSize = 12;
    size.setInterpType = 0;
    // This track has a base value but no further keys, so its size is constant.
    size.base = Key{0, words(FEVector3{1, 1, 1})};
    // The offset counts 4-byte words: 14 words is byte 56, and the 12-byte vector ends at byte 68,
    // inside the 84 bytes declared for images.
    size.setDataOffset = 14;
    backInit.tracks = {fade, size};
    // Each event holds a message, a target and a time. They are listed out of time order, 60
    // before 30, and the first falls exactly on the script's end.
    backInit.events = {{hash("Faded"), -1, 60}, {hash("Refresh"), 0, 30}};
    Script backOut;
    backOut.name = "Out";
    backOut.length = 40;
    backOut.flags = 2;
    backOut.next = hash("Init");
    back.scripts = {backInit, backOut};

    Object title = Object::Make(FE_String, "Title", 12, kButton);
    title.parent = 10;
    title.resourceIndex = 1;
    title.kindTags = {tags::string_label("TITLE"), tags::string_buffer(32), tags::string_text(u"Sample"),
                      tags::string_justification(2), tags::string_word_l(5), tags::string_word_w(6)};
    // The three responses to Pad_Accept cover different shapes: a number with an explicit target,
    // a text with no number, and a number alone.
    title.responses = {{hash("Pad_Accept"),
                        {{1, hash("Start"), std::nullopt, -1}, {513, std::nullopt, "Next.fng"}, {0, hash("Init")}}},
                       {hash("Refresh"), {{2, hash("Refreshed")}}}};

    // Guid 500 together with the instance flag makes this a reference to the library's "Glow",
    // resolved through libraryRefs.
    Object copy = Object::Make(FE_Image, "GlowCopy", 500, kLibraryInstance);
    Script copyInit;
    // The script is picked by hash and written without its header, the tag that would carry a
    // length, flags and track count. It therefore brings just its position track.
    copyInit.select = hash("Init");
    copyInit.writeHeader = false;
    copyInit.tracks = {field_track(FE_TRACK_POSITION, {{0, words(FEVector3{320, 224, 0})}})};
    copy.scripts = {copyInit};
    copy.responses = {{hash("Shine"), {{3, hash("Ping")}}}};

    Object list = Object::Make(FE_List, "List", 13);
    // Order matters here, since the cell tags carry no index. The grid size comes first, then two
    // columns and two rows, then the 2 x 2 = 4 cells, each opening with its colour tag. The later
    // cells leave out different tags, and resource 7 lies beyond this package's two requests.
    list.kindTags = {tags::list_size(2, 2),     tags::list_column(64, 1), tags::list_column(96, 2),
                     tags::list_row(20, 3),     tags::list_row(24, 4),    tags::cell_colour(0xFF102030),
                     tags::cell_type(1),        tags::cell_resource(0),   tags::cell_scale(2, 3),
                     tags::cell_corners(0, 0, 0.5f, 0.5f), tags::cell_colour(0x80FFFFFF), tags::cell_type(2),
                     tags::cell_text(u"B"),     tags::cell_colour(0xFFFFFFFF), tags::cell_resource(0xFFFFFFFF),
                     tags::cell_colour(0xFF000000), tags::cell_resource(7), tags::list_speed(2, 4),
                     tags::list_view(160, 44), tags::list_wrap(true)};

    Object code = Object::Make(FE_CodeList, "Code", 14);
    // The string pool holds 3 strings of 16 units each, 48 units in total.
    code.kindTags = {tags::code_size(1, 3),      tags::code_strings(3, 16), tags::code_justification(2),
                     tags::code_colour(0xFF00FF00), tags::code_scale(1.5f, 1.5f), tags::code_flags(0x0F),
                     tags::code_layout(7, 8)};

    Object odd = Object::Make(99, "Odd", 15);
    // Gives three words of starting data, 12 bytes, to a type whose declared size is 120.
    odd.initial = {0x3F800000, 2, 3};
    Object film = Object::Make(FE_Movie, "Film", 16);

    p.objects = {panel, back, title, copy, list, code, odd, film};
    // Both responses consist of an id alone, with no number, text or target.
    p.responses = {{hash("Pad_Back"), {{515}, {705}}}};
    // Lists guids, not types: 11 and 12 are "Back" and "Title", while no object in this package
    // has guid 99.
    p.targets = {{hash("Refresh"), {11, 12, 99}}};
    return p;
}

// Returns one entry per refusal, holding a name, the file's bytes, the libraries to serve with it
// and the full expected message. Each entry should contain a single fault that the reader meets
// first; otherwise a different message would come out. When a check is reworded or moved in the
// reader, the text here has to follow.
std::vector<HostileVariant> hostile_variants() {
    using namespace fng_samples;
    std::vector<HostileVariant> out;
    // The library map defaults to empty, so a variant that needs a library to get as far as its
    // fault must pass one.
    const auto add = [&](std::string name, std::vector<u8> bytes, std::string message,
                         std::map<std::string, std::vector<u8>> libraries = {}) {
        out.push_back({std::move(name), std::move(bytes), std::move(libraries), std::move(message)});
    };
    // Shared starting bytes; the blocks copy them before editing. The root's tag and size take the
    // first 8 bytes, so the PkHd chunk begins at offset 8.
    const std::vector<u8> base = write(minimal());
    const std::map<std::string, std::vector<u8>> library = {{"Lib.fng", write(sample_library())}};

    // The root and the header.
    {
        Package p = minimal();
        p.rootLastByte = 0xE6;
        add("root_tag", write(p), at("chunk", "FEn\\xE6", 0, "not a package file"));
    }
    {
        std::vector<u8> b = base;
        // Byte 11 is the last letter of the tag at offset 8, which turns PkHd into PkHx.
        b[11] = 'x';
        add("first_chunk", b, at("chunk", "PkHx", 8, "the first chunk is not PkHd"));
    }
    {
        Package p = minimal();
        p.version = 0x1FFFF;
        add("version", write(p), at("chunk", "PkHd", 8, "version 0x1FFFF is below 0x20000"));
    }
    {
        std::vector<u8> b = base;
        // Drops three bytes but leaves the root's size field alone, so the root still claims
        // base.size() - 8 bytes. The message quotes that claimed size, not the three missing
        // bytes.
        b.resize(b.size() - 3);
        add("root_past_file", b, at("chunk", "FEn\\xE7", 0, std::to_string(base.size() - 8) + " bytes past the end of the file"));
    }
    {
        std::vector<u8> b = base;
        b.resize(b.size() - 3);
        // The root size is corrected to the shortened file so that the root passes. The fault then
        // shows in the last chunk, Obj, whose own size still counts the three lost bytes.
        store_le_u32(b.data() + 4, static_cast<u32>(b.size() - 8));
        const size_t obj = offset_of(b, chunk_head("Obj\xCC"));
        add("chunk_past_parent", b,
            at("chunk", "Obj\\xCC", obj, std::to_string(load_le_u32(b.data() + obj + 4)) + " bytes past the end of its parent"));
    }
    {
        std::vector<u8> b = base;
        // Five bytes are too few for an 8-byte chunk header: a four-letter tag and one byte of its
        // size. The root size is then raised to include them, or they would lie outside the root.
        for (char c : std::string("ABCDE"))
            b.push_back(static_cast<u8>(c));
        store_le_u32(b.data() + 4, static_cast<u32>(b.size() - 8));
        add("chunk_header_past_parent", b, at("chunk", "ABCD", base.size(), "header past the end of its parent"));
    }
    {
        std::vector<u8> file = base;
        // Offset 12 holds PkHd's size, so the index is the root header, the chunk header and the
        // payload length, less one.
        file[8 + 8 + load_le_u32(file.data() + 12) - 1] = 'X'; // the file name's terminator ends the header
        add("header_name", file, at("chunk", "PkHd", 8, "a name without its terminator inside the chunk"));
    }

    // Libraries.
    {
        Package p = minimal();
        p.libraries = {"Lib.fng"};
        std::vector<u8> file = write(p);
        // The library is served here so that its absence can't be the reported reason.
        add("library_without_refs", file, at("chunk", "FEn\\xE7", 0, "libraries are named but there is no LibR chunk"),
            library);
        const size_t libl = offset_of(file, chunk_head("LibL"));
        std::vector<u8> unterminated = file;
        // Overwrites the last byte of the LibL payload, which is the terminator of its single
        // name.
        unterminated[libl + 8 + load_le_u32(file.data() + libl + 4) - 1] = 'X';
        add("library_name", unterminated, at("chunk", "LibL", libl, "name 0 without its terminator inside the chunk"));
        std::vector<u8> counted = file;
        // The count is the first word of the payload, just past the 8-byte chunk header.
        store_le_u32(counted.data() + libl + 8, 4);
        add("library_count", counted, at("chunk", "LibL", libl, "a count of 4 its payload cannot hold"));
        // With the reference added the package itself is complete, so the same bytes serve twice:
        // once with no library available and once with a library that lists itself.
        p.libraryRefs = {{1, library_key("D:Lib.fng"), 7}};
        std::vector<u8> served = write(p);
        add("library_missing", served,
            at("chunk", "LibL", offset_of(served, chunk_head("LibL")), "library \"Lib.fng\" is not available"));
        Package self = sample_library();
        self.libraries = {"Lib.fng"};
        self.libraryRefs = {{1, library_key("D:Lib.fng"), 7}};
        const std::vector<u8> selfBytes = write(self);
        add("library_cycle", served,
            at("chunk", "LibL", offset_of(selfBytes, chunk_head("LibL")),
               "library \"Lib.fng\" is reached again through its own libraries"),
            {{"Lib.fng", selfBytes}});
    }
    {
        Package p = minimal();
        // References are 12 bytes each, and 20 bytes leave 8 over after the first.
        p.extraChunks = {{"LibR", std::vector<u8>(20, 0)}};
        std::vector<u8> file = write(p);
        add("library_refs_size", file, at("chunk", "LibR", offset_of(file, chunk_head("LibR")), "20 bytes, not a multiple of 12"));
    }
    {
        Package p = minimal();
        p.libraries = {"Lib.fng"};
        // Points instance 500 at object 99, while the served library holds only object 7. The
        // message prints 500 in hexadecimal as 000001F4.
        p.libraryRefs = {{500, library_key("D:Lib.fng"), 99}};
        p.objects.push_back(Object::Make(FE_Image, "Copy", 500, kLibraryInstance));
        std::vector<u8> file = write(p);
        // Rebuilds the instance's property tag byte for byte. The payload must be included in the
        // search because the first object has an OP tag too; a difference from what the writer
        // emits makes offset_of throw.
        const Tag op = Payload().u32v(500).u32v(hash("Copy")).u32v(kLibraryInstance).u16v(0xFFFF).u16v(0).tag("OP");
        add("unresolved_instance", file,
            at("tag", "OP", offset_of(file, tag_bytes(op)), "library instance 000001F4 names no object of a loaded library"),
            library);
    }

    // Resources.
    {
        Package p = minimal();
        p.writeResources = false;
        add("no_resources", write(p), at("chunk", "FEn\\xE7", 0, "there is no Res\\xCC chunk"));
        Payload requests;
        requests.u32v(0);
        Payload res;
        // Both chunks are present and well formed but in reverse order. The writer's own resource
        // chunk stays switched off, so this hand-built one is the one found.
        res.raw(std::vector<u8>{'R', 's', 'R', 'q', 4, 0, 0, 0}).raw(requests.take());
        res.raw(std::vector<u8>{'R', 's', 'N', 'm', 0, 0, 0, 0});
        p.extraChunks = {{"Res\xCC", res.take()}};
        std::vector<u8> file = write(p);
        add("resources_order", file,
            at("chunk", "Res\\xCC", offset_of(file, chunk_head("Res\xCC")), "does not hold exactly RsNm then RsRq"));
        Package q = minimal();
        q.writeObjects = false;
        add("no_objects", write(q), at("chunk", "FEn\\xE7", 0, "there is no Obj\\xCC chunk"));
    }
    {
        Package p = minimal();
        p.requests = {{0, "a.tga", 1, 0}, {0, "b.tga", 1, 0}};
        std::vector<u8> file = write(p);
        const size_t names = offset_of(file, chunk_head("RsNm"));
        const size_t requests = offset_of(file, chunk_head("RsRq"));
        std::vector<u8> unterminated = file;
        // Spoils the terminator of the last name, so request 0 still reads correctly and request 1
        // is the one reported.
        unterminated[names + 8 + load_le_u32(file.data() + names + 4) - 1] = 'X';
        add("request_name", unterminated, at("chunk", "RsRq", requests, "request 1 names no terminated name inside RsNm"));
        std::vector<u8> counted = file;
        store_le_u32(counted.data() + requests + 8, 3);
        add("request_count", counted, at("chunk", "RsRq", requests, "a count of 3 its payload cannot hold"));
    }

    // Objects.
    {
        Package p = minimal();
        p.buttonCount = 2;
        std::vector<u8> file = write(p);
        add("button_count", file,
            at("chunk", "Butn", offset_of(file, chunk_head("Butn")), "a count of 2 buttons above the 1 object chunks"));
    }
    {
        std::vector<u8> b = base;
        const Tag ot = Payload().u32v(3).tag("Ot");
        const size_t pos = offset_of(b, tag_bytes(ot));
        // Sets the little-endian size to bytes 0 and 1, which is 0 + 1 * 256 = 256.
        b[pos + 2] = 0;
        b[pos + 3] = 1;
        add("tag_past_parent", b, at("tag", "Ot", pos, "256 bytes past the end of its parent"));
    }
    // Appends the object after the plain one and expects the error at the given tag. That tag's
    // bytes must not occur earlier in the file, or the expected offset would point at the wrong
    // place.
    const auto with_object = [&](const char* name, Object object, const Tag& bad, const std::string& what) {
        Package p = minimal();
        p.objects.push_back(std::move(object));
        std::vector<u8> file = write(p);
        add(name, file, at("tag", bad.code.c_str(), offset_of(file, tag_bytes(bad)), what));
    };
    {
        Object o = Object::Make(3, "", 2);
        const Tag on = Payload().raw({'a', 'b', 'c'}).tag("On");
        o.kindTags = {on};
        with_object("object_name", o, on, "a name without its terminator inside the tag");
    }
    {
        Object o = Object::Make(3, "", 2);
        // The fields add up to 4 + 4 + 2 = 10 bytes. The unusual first value also keeps the
        // pattern distinct from the other property tags.
        const Tag op = Payload().u32v(0x0BADF00D).u32v(1).u16v(2).tag("OP");
        o.extraChunks = {{"ObjD", payload_of({op})}};
        with_object("short_properties", o, op, "10 bytes, shorter than its 14-byte fields");
    }
    {
        Object o = Object::Make(FE_String, "S", 2);
        const Tag sl = Payload().raw({'L', 'A', 'B'}).tag("SL");
        o.kindTags = {sl};
        with_object("label", o, sl, "a label without its terminator inside the tag");
        // 0x10000 is 65536, the first size above the limit.
        const Tag sb = tags::string_buffer(0x10000);
        o.kindTags = {sb};
        with_object("text_buffer", o, sb, "a text buffer of 65536 units, above 65535");
    }
    {
        Object o = Object::Make(3, "R", 2);
        const Tag rs = Payload().raw({'N', 'e', 'x', 't'}).tag("Rs");
        Payload msgr;
        // The count of 1 matches the one response that follows, leaving the missing terminator in
        // the last tag as the sole fault.
        for (const Tag& t : {Payload().u32v(1).tag("Mi"), Payload().u32v(1).tag("MC"), Payload().u32v(513).tag("Ri"), rs})
            msgr.raw(tag_bytes(t));
        o.extraChunks = {{"MsgR", msgr.take()}};
        with_object("response_text", o, rs, "a text without its terminator inside the tag");
        o.extraChunks.clear();
        // The third member replaces the written count: one response is stored, but 100000 are
        // announced.
        o.responses = {{1, {{1}}, 100000}};
        with_object("response_count", o, Payload().u32v(100000).tag("MC"), "a count of 100000 responses its chunk cannot hold");
    }

    // Sizes no screen needs (a window of millions of cells once kept a load busy for seconds).
    {
        Object list = Object::Make(FE_List, "L", 2);
        // 300 x 300 is 90000 cells, although neither side alone exceeds the limit.
        const Tag grid = tags::list_size(300, 300);
        list.kindTags = {grid};
        with_object("list_grid", list, grid, "a grid of 300 x 300 cells, above 65536");
        Object code = Object::Make(FE_CodeList, "C", 2);
        const Tag window = tags::code_size(1, 5439491);
        code.kindTags = {window};
        with_object("code_window", code, window, "a window of 1 x 5439491 cells, above 4096");
        const Tag strings = tags::code_strings(4096, 4096);
        // A valid window goes first so that the reader gets as far as the string pool, whose 4096
        // x 4096 is 16777216 units.
        code.kindTags = {tags::code_size(1, 8), strings};
        with_object("code_strings", code, strings, "a string pool of 4096 x 4096 units, above 1048576");
    }

    // Scripts and tracks.
    const auto with_script = [&](const char* name, Script script, const Tag& bad, const std::string& what) {
        Object o = Object::Make(3, "Animated", 2);
        o.scripts = {std::move(script)};
        with_object(name, std::move(o), bad, what);
    };
    {
        Script s;
        const Tag sn = Payload().raw({'I', 'n'}).tag("Sn");
        s.writeHeader = false;
        s.extraTags = {sn};
        with_script("script_name", s, sn, "a name without its terminator inside the tag");
    }
    {
        Script s = Script::Init(10);
        s.trackCount = 257;
        // The pattern is the script's hash, length, flags and track count, so it must agree with
        // the Init(10) script above.
        with_script("track_count", s, Payload().u32v(hash("Init")).u32v(10).u32v(0).u32v(257).tag("Sh"),
                    "a track count of 257, above 256");
    }
    const auto fi = [](u8 type, u8 size) {
        Track t;
        t.paramType = type;
        t.paramSize = size;
        return t;
    };
    // The tag expected from a track made by fi. Its last three values must match what the writer
    // emits for a track's defaults, or the search fails.
    const auto fi_tag = [](u8 type, u8 size) {
        return Payload().u8v(type).u8v(size).u8v(1).u8v(0).u32v(0).tag("FI");
    };
    {
        Script s = Script::Init(10);
        s.tracks = {fi(7, 16)};
        with_script("param_type", s, fi_tag(7, 16), "track 0: parameter type 7 outside 1-6");
        s.tracks = {fi(4, 6)};
        with_script("param_size", s, fi_tag(4, 6), "track 0: parameter size 6 not a multiple of 4 up to 16");
        // Five colours run past a plain object's 68 bytes.
        s.tracks = {fi(6, 16), fi(6, 16), fi(6, 16), fi(6, 16), fi(5, 16)};
        with_script("running_offset", s, Payload().u8v(5).u8v(16).u8v(1).u8v(0).u32v(0).tag("FI"),
                    "track 4: data offset of 16 words outside the data block of 68 bytes");
        Track moved = fi(4, 12);
        // 15 words is byte 60, and 12 more bytes reach 72, four past the block. One word less
        // would just fit.
        moved.setDataOffset = 15;
        s.tracks = {moved};
        with_script("data_offset", s, Payload().u8v(15).tag("To"),
                    "a data offset of 15 words outside the data block of 68 bytes");
        s.tracks = {field_track(11, {})};
        with_script("track_index", s, Payload().u16v(11).tag("Ti"), "track index 11 outside 0-10");
        // Index 7 is within the general range of 0-10, so it passes the check used just above and
        // fails on the object type's own fields.
        s.tracks = {field_track(7, {})};
        with_script("track_field", s, Payload().u16v(7).tag("Ti"), "track index 7 past the fields of object type 3");
    }

    // Target lists.
    {
        Package p = minimal();
        // Announces 1000 lists although the package has none, so the count can't fit the chunk
        // that holds it.
        p.targetCount = 1000;
        std::vector<u8> file = write(p);
        add("target_count", file,
            at("tag", "Tc", offset_of(file, tag_bytes(Payload().u32v(1000).tag("Tc"))), "a count of 1000 lists its chunk cannot hold"));
    }
    return out;
}

} // namespace tools::fng
