// The package reader: structure checks, the load steps, the header, libraries, resources, the
// object chunks and the target lists. Object, script and response tags are in
// fepackagereader_tags.cpp.
#include "source/FEEngine/fepackagereader.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felistbox.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace fe_package_reader {

// Chunk tags are read big-endian and compared with these values, while sizes and fields are
// little-endian. The tags that end in a byte above 0x7F belong to chunks that hold further chunks.
constexpr u32 kRootTag = FEChunkTag('F', 'E', 'n', '\xE7');
constexpr u32 kHeaderTag = FEChunkTag('P', 'k', 'H', 'd');
constexpr u32 kTypeSizesTag = FEChunkTag('T', 'y', 'p', 'S');
constexpr u32 kLibraryNamesTag = FEChunkTag('L', 'i', 'b', 'L');
constexpr u32 kLibraryRefsTag = FEChunkTag('L', 'i', 'b', 'R');
constexpr u32 kResourcesTag = FEChunkTag('R', 'e', 's', '\xCC');
constexpr u32 kResourceNamesTag = FEChunkTag('R', 's', 'N', 'm');
constexpr u32 kResourceRequestsTag = FEChunkTag('R', 's', 'R', 'q');
constexpr u32 kObjectsTag = FEChunkTag('O', 'b', 'j', '\xCC');
constexpr u32 kButtonCountTag = FEChunkTag('B', 'u', 't', 'n');
constexpr u32 kObjectTag = FEChunkTag('F', 'O', 'b', '\xEA');
constexpr u32 kObjectDataTag = FEChunkTag('O', 'b', 'j', 'D');
constexpr u32 kScriptTag = FEChunkTag('S', 'c', 'r', 'p');
constexpr u32 kObjectResponsesTag = FEChunkTag('M', 's', 'g', 'R');
constexpr u32 kPackageResponsesTag = FEChunkTag('P', 'k', 'g', 'R');
constexpr u32 kTargetsTag = FEChunkTag('T', 'a', 'r', 'g');

constexpr u32 kMinVersion = 0x20000;
constexpr size_t kHeaderFields = 24; // payload bytes before the package name
// Six 32-bit words, the second of which is the offset of the name.
constexpr size_t kRequestSize = 24;
constexpr size_t kLibraryRefSize = 12;

// A tag's bytes, printable: others as \xNN.
void tag_text(char* out, size_t outSize, u32 tag, int bytes) {
    size_t n = 0;
    // An escape takes four characters, and the terminator needs one more, hence the margin of 5.
    // Four escaped bytes need 17 characters in all.
    for (int i = bytes - 1; i >= 0 && n + 5 < outSize; --i) {
        const u8 c = static_cast<u8>(tag >> (8 * i));
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            out[n++] = static_cast<char>(c);
        else
            n += static_cast<size_t>(std::snprintf(out + n, outSize - n, "\\x%02X", c));
    }
    out[n] = 0;
}

} // namespace fe_package_reader

// The current object goes first, because DestroyCurrentObject still reaches into the package's
// button map. After a successful Load the package pointer is null here, since the caller has it.
FEPackageReader::~FEPackageReader() {
    DestroyCurrentObject();
    if (m_scriptIsNew) delete m_script;
    delete m_package;
}

// --- failures ----------------------------------------------------------------------------------

bool FEPackageReader::Fail(const char* what) {
    // Only the first failure is kept, so a general message from a caller cannot replace the
    // precise one from deeper down. The result is false so that callers can return it directly.
    if (!m_error[0]) std::snprintf(m_error, sizeof m_error, "%s", what);
    return false;
}

bool FEPackageReader::Fail(const FEChunkRef& where, bool isTag, const char* format, ...) {
    if (m_error[0]) return false;
    char tag[24];
    // Tags are two bytes wide and chunk tags four, so the same value prints differently for each.
    fe_package_reader::tag_text(tag, sizeof tag, where.tag, isTag ? 2 : 4);
    char what[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    std::snprintf(m_error, sizeof m_error, "%s \"%s\" at offset %zu: %s", isTag ? "tag" : "chunk", tag,
                  where.offset, what);
    return false;
}

// Must come before reading the fixed fields of a tag, since its declared size may be smaller than
// they are.
bool FEPackageReader::Need(const FEChunkRef& tag, size_t need) {
    if (tag.size >= need) return true;
    return Fail(tag, true, "%zu bytes, shorter than its %zu-byte fields", tag.size, need);
}

// --- structure ---------------------------------------------------------------------------------

bool FEPackageReader::NextChunk(size_t& pos, size_t end, FEChunkRef& out) {
    // Filled in before the checks so that a failure can report the offset.
    out = FEChunkRef{0, pos, pos + 8, 0};
    if (end - pos < 8) {
        out.tag = end - pos >= 4 ? m_file.be_u32(pos) : 0;
        return Fail(out, false, "header past the end of its parent");
    }
    out.tag = m_file.be_u32(pos);
    out.size = m_file.le_u32(pos + 4);
    // Compared with the space that remains, so a huge size cannot overflow a sum.
    if (out.size > end - out.payload) return Fail(out, false, "%zu bytes past the end of its parent", out.size);
    pos = out.End();
    return true;
}

// The same walk as NextChunk with a 4-byte header: a 16-bit tag and a 16-bit size, so a payload
// has at most 65535 bytes.
bool FEPackageReader::NextTag(size_t& pos, size_t end, FEChunkRef& out) {
    out = FEChunkRef{0, pos, pos + 4, 0};
    if (end - pos < 4) {
        out.tag = end - pos >= 2 ? m_file.be_u16(pos) : 0;
        return Fail(out, true, "header past the end of its parent");
    }
    out.tag = m_file.be_u16(pos);
    out.size = m_file.le_u16(pos + 2);
    if (out.size > end - out.payload) return Fail(out, true, "%zu bytes past the end of its parent", out.size);
    pos = out.End();
    return true;
}

// Records the direct children only; what lies inside each is checked by the step that reads it.
// Returned pointers from FindChild lead into this list and do not outlive a refill.
bool FEPackageReader::CheckChildren(const FEChunkRef& parent) {
    m_children.clear();
    for (size_t pos = parent.payload; pos < parent.End();) {
        FEChunkRef child;
        if (!NextChunk(pos, parent.End(), child)) return false;
        m_children.push_back(child);
    }
    return true;
}

// With duplicate tags the first chunk in the file is used.
const FEChunkRef* FEPackageReader::FindChild(u32 tag) const {
    for (const FEChunkRef& child : m_children)
        if (child.tag == tag) return &child;
    return nullptr;
}

// Guards the string offsets taken from the file: null when the start lies outside the range or no
// terminator comes before its end. The result points into the loaded data and must be copied to
// outlive it.
const char* FEPackageReader::Name(size_t at, size_t end) const {
    if (at >= end || end > m_file.size()) return nullptr;
    const u8* start = m_file.data() + at;
    return std::memchr(start, 0, end - at) ? reinterpret_cast<const char*>(start) : nullptr;
}

// Stops at the first zero unit, ignores an odd last byte and always adds a terminator. Five bytes
// without a zero unit give two units and the final 0.
void FEPackageReader::WideText(const FEChunkRef& tag, std::vector<s16>& out) const {
    out.clear();
    for (size_t i = 0; i + 1 < tag.size; i += 2) {
        const u16 unit = m_file.le_u16(tag.payload + i);
        if (unit == 0) break;
        out.push_back(static_cast<s16>(unit));
    }
    out.push_back(0);
}

// --- the load ----------------------------------------------------------------------------------

FEPackage* FEPackageReader::Load(const void* data, unsigned long size, FEGameInterface* gameInterface,
                                 FEEngine* engine, bool keepObjectNames, bool keepScriptNames, bool asLibrary) {
    m_file = ByteView(data, data ? size : 0);
    m_game = gameInterface;
    m_engine = engine;
    m_keepObjectNames = keepObjectNames;
    m_keepScriptNames = keepScriptNames;
    m_asLibrary = asLibrary;

    // The header comes first because it creates the package that the later steps fill.
    bool ok = engine ? ReadHeaderChunk() : Fail("no engine");
    if (ok) {
        ReadTypeSizes();
        // The order matters: the reference step looks at the library names read before it, and the
        // target lists look up objects that must already be in the package. The first failure
        // skips the rest.
        ok = ReadReferencedPackagesChunk() && ReadLibraryRefsChunk() && ReadResourceChunk() && ReadObjectChunk() &&
             ReadPackageResponseChunk() && ReadMessageTargetListChunk();
    }
    if (ok) {
        // Set before Startup, so the flag is already right while the package starts up.
        m_package->isLibrary = asLibrary;
        if (!m_package->Startup(gameInterface)) ok = Fail("the game could not load the package's resources");
    }
    if (!ok) {
        // Printed before the cleanup because the file name belongs to the package deleted below.
        // If the header failed, there is no package yet.
        DebugMsg("FEPackageReader: \"%s\": %s\n", m_package && m_package->fileName ? m_package->fileName : "(package)",
                 m_error);
        DestroyCurrentObject();
        if (m_scriptIsNew) delete m_script;
        // The pointers are cleared after deletion so that the destructor does not delete them
        // again.
        m_script = nullptr;
        m_scriptIsNew = false;
        delete m_package;
        m_package = nullptr;
        return nullptr;
    }
    FEPackage* package = m_package;
    // Ownership passes to the caller.
    m_package = nullptr;
    return package;
}

bool FEPackageReader::ReadHeaderChunk() {
    using namespace fe_package_reader;
    // Eight bytes are the root's tag and size. The file may be longer than the root chunk says;
    // what follows it is not read.
    if (m_file.size() < 8 || m_file.be_u32(0) != kRootTag)
        return Fail(FEChunkRef{m_file.size() >= 4 ? m_file.be_u32(0) : 0, 0, 8, 0}, false, "not a package file");
    m_root = FEChunkRef{kRootTag, 0, 8, m_file.le_u32(4)};
    if (m_root.size > m_file.size() - 8) return Fail(m_root, false, "%zu bytes past the end of the file", m_root.size);
    if (!CheckChildren(m_root)) return false;
    if (m_children.empty() || m_children[0].tag != kHeaderTag)
        return Fail(m_children.empty() ? m_root : m_children[0], false, "the first chunk is not PkHd");
    const FEChunkRef& header = m_children[0];
    if (header.size < kHeaderFields) return Fail(header, false, "shorter than its fields");
    const u32 version = U32(header.payload);
    if (version < kMinVersion) return Fail(header, false, "version 0x%X is below 0x20000", version);
    const char* name = Name(header.payload + kHeaderFields, header.End());
    const u32 fileNameOffset = U32(header.payload + 16);
    // The offset counts from the end of the fixed fields, not from the chunk. If the package name
    // is "Menu", it fills bytes 24 to 28 and a file name right behind it has offset 5.
    const char* fileName = Name(header.payload + kHeaderFields + fileNameOffset, header.End());
    if (!name || !fileName) return Fail(header, false, "a name without its terminator inside the chunk");
    // Created only after every header check has passed, so a bad header leaves nothing to undo.
    m_package = FE_NEW(FEPackage);
    m_package->SetName(name);
    m_package->SetFilename(fileName);
    return true;
}

void FEPackageReader::ReadTypeSizes() {
    if (const FEChunkRef* sizes = FindChild(fe_package_reader::kTypeSizesTag)) {
        m_typeSizes = sizes->payload;
        // Each entry is a type and its size, 8 bytes together. A leftover is ignored: 20 bytes
        // give two entries.
        m_typeSizeCount = sizes->size / 8;
    }
}

// Searches the table in the file and gives 0 for a type that is not listed, or when the chunk is
// absent.
unsigned long FEPackageReader::GetTypeSize(unsigned long type) const {
    for (size_t i = 0; i < m_typeSizeCount; ++i)
        if (U32(m_typeSizes + 8 * i) == type) return U32(m_typeSizes + 8 * i + 4);
    return 0;
}

// --- libraries ---------------------------------------------------------------------------------

bool FEPackageReader::ReadReferencedPackagesChunk() {
    const FEChunkRef* names = FindChild(fe_package_reader::kLibraryNamesTag);
    if (!names) return true;
    if (names->size < 4) return Fail(*names, false, "shorter than its count");
    const u32 count = U32(names->payload);
    // Dividing the space avoids overflow in 4 * count. A payload of 20 bytes has room for at most
    // 4 offsets after the count.
    if (count > (names->size - 4) / 4) return Fail(*names, false, "a count of %u its payload cannot hold", count);
    for (u32 i = 0; i < count; ++i) {
        // Name offsets count from the start of the payload, so they include the count and the
        // offset table.
        const char* name = Name(names->payload + U32(names->payload + 4 + 4 * size_t{i}), names->End());
        if (!name) return Fail(*names, false, "name %u without its terminator inside the chunk", i);
        auto* node = FE_NEW(FENode);
        node->SetName(name);
        m_package->libraryNames.AddTail(node);
    }
    // Runs after all names are read, so a malformed name fails before any library is loaded.
    for (FENode* node = m_package->libraryNames.GetHead(); node; node = static_cast<FENode*>(node->next))
        if (!LoadLibrary(*names, node->GetName())) return false;
    return true;
}

// Makes sure one library is loaded, and may come back here through the reader of that library for
// the libraries it names itself. The shared state is the engine's stack of hashes of the libraries
// now loading.
bool FEPackageReader::LoadLibrary(const FEChunkRef& names, const char* libraryName) {
    const u32 hash = FEHashUpper(libraryName);
    if (FEPackage* library = m_engine->FindLibraryPackage(hash)) {
        // A library that is already loaded is shared; level goes up by one for each further
        // package that names it.
        ++library->level;
        return true;
    }
    FEEngine& engine = *m_engine;
    // Stops endless recursion: if A names B and B names A, the hash of A is still on the stack
    // when B asks for it.
    for (s32 i = 0; i < engine.loadingLibraryCount; ++i)
        if (engine.loadingLibraries[i] == hash)
            return Fail(names, false, "library \"%s\" is reached again through its own libraries", libraryName);
    // Also keeps the push below inside the engine's fixed array.
    if (engine.loadingLibraryCount >= FE_MAX_LIBRARY_NESTING)
        return Fail(names, false, "library \"%s\" nests deeper than %d libraries", libraryName, FE_MAX_LIBRARY_NESTING);
    unsigned char* data = nullptr;
    bool owns = false;
    unsigned long size = 0;
    unsigned char* bytes = m_game ? m_game->GetPackageData(libraryName, &data, owns, size) : nullptr;
    if (!bytes) return Fail(names, false, "library \"%s\" is not available", libraryName);
    // Pushed before the nested load and popped straight after it, whether it succeeded or not, so
    // the stack matches the nesting again.
    engine.loadingLibraries[engine.loadingLibraryCount++] = hash;
    FEPackage* library = engine.LoadPackage(bytes, size, true);
    --engine.loadingLibraryCount;
    // The data is released only when the game handed over ownership, and before the result is
    // checked, so a failed load releases it too.
    if (owns) delete[] bytes;
    if (!library) return Fail(names, false, "library \"%s\" failed to load", libraryName);
    m_game->PackageWasLoaded(library);
    // This first user counts as 1. The library joins the list only once it has loaded completely.
    library->level = 1;
    engine.AddToLibraryList(library);
    return true;
}

bool FEPackageReader::ReadLibraryRefsChunk() {
    const FEChunkRef* refs = FindChild(fe_package_reader::kLibraryRefsTag);
    if (!refs) {
        // The chunk may be absent only when no libraries are named.
        if (m_package->libraryNames.GetNumElements() == 0) return true;
        return Fail(m_root, false, "libraries are named but there is no LibR chunk");
    }
    if (refs->size % fe_package_reader::kLibraryRefSize)
        return Fail(*refs, false, "%zu bytes, not a multiple of 12", refs->size);
    // Three words per reference, so 36 bytes give three references.
    const size_t count = refs->size / fe_package_reader::kLibraryRefSize;
    m_package->SetNumLibraryRefs(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = refs->payload + 12 * i;
        m_package->libraryRefs[i] = {U32(at), U32(at + 4), U32(at + 8)};
    }
    return true;
}

// --- resources ---------------------------------------------------------------------------------

bool FEPackageReader::ReadResourceChunk() {
    using namespace fe_package_reader;
    const FEChunkRef* res = FindChild(kResourcesTag);
    if (!res) return Fail(m_root, false, "there is no Res\\xCC chunk");
    FEChunkRef names, requests;
    size_t pos = res->payload;
    // The tests against the end tell a missing chunk from a damaged one. When NextChunk itself
    // fails, its message was stored first and is the one reported.
    if (pos == res->End() || !NextChunk(pos, res->End(), names) || names.tag != kResourceNamesTag ||
        pos == res->End() || !NextChunk(pos, res->End(), requests) || requests.tag != kResourceRequestsTag ||
        pos != res->End())
        return Fail(*res, false, "does not hold exactly RsNm then RsRq");
    if (requests.size < 4) return Fail(requests, false, "shorter than its count");
    const u32 count = U32(requests.payload);
    if (count > (requests.size - 4) / kRequestSize)
        return Fail(requests, false, "a count of %u its payload cannot hold", count);
    m_package->resourceCount = static_cast<s32>(count);
    // Without requests the name block and the table are not allocated at all.
    if (count == 0) return true;

    char* block = static_cast<char*>(FE_ALLOC(names.size + 1)); // never empty
    // The copy is skipped for an empty chunk, which has no bytes to take.
    if (names.size) std::memcpy(block, m_file.data() + names.payload, names.size);
    m_package->resourceNames = block;
    auto* table = static_cast<FEResourceRequest*>(FE_ALLOC(count * sizeof(FEResourceRequest)));
    m_package->resources = table;
    for (u32 i = 0; i < count; ++i) {
        // The table starts after the 4-byte count, so request 2 begins at payload byte 52.
        const size_t at = requests.payload + 4 + kRequestSize * i;
        const u32 nameOffset = U32(at + 4);
        if (!Name(names.payload + nameOffset, names.End()))
            return Fail(requests, false, "request %u names no terminated name inside RsNm", i);
        // The name was checked in the file, and the same offset is valid in the copied block. The
        // table points into that block, so the block must live as long as the table.
        table[i] = {U32(at), block + nameOffset, U32(at + 8), U32(at + 12), U32(at + 16), U32(at + 20)};
    }
    return true;
}

// --- objects -----------------------------------------------------------------------------------

bool FEPackageReader::ReadObjectChunk() {
    using namespace fe_package_reader;
    // Two passes: the first checks the chunk structure and counts, the second builds the objects.
    // A broken chunk header at this level therefore fails before any object exists.
    const FEChunkRef* objects = FindChild(kObjectsTag);
    if (!objects) return Fail(m_root, false, "there is no Obj\\xCC chunk");

    // Check every chunk and count the objects that the button count must not exceed.
    size_t first = objects->End();
    u32 objectCount = 0, buttonCount = 0;
    FEChunkRef buttons;
    for (size_t pos = objects->payload; pos < objects->End();) {
        FEChunkRef chunk;
        if (!NextChunk(pos, objects->End(), chunk)) return false;
        // While first equals the end, no object chunk has been met. Up to then other chunks are
        // skipped, except for the button count; from the first object on, every chunk counts as an
        // object, whatever its tag.
        if (first == objects->End() && chunk.tag != kObjectTag) {
            if (chunk.tag == kButtonCountTag) {
                if (chunk.size < 4) return Fail(chunk, false, "shorter than its count");
                buttonCount = U32(chunk.payload);
                buttons = chunk;
            }
            continue;
        }
        if (first == objects->End()) first = chunk.offset;
        ++objectCount;
    }
    // Limits the size of the button map to what the file really contains.
    if (buttonCount > objectCount)
        return Fail(buttons, false, "a count of %u buttons above the %u object chunks", buttonCount, objectCount);
    m_package->buttonMap.SetCount(buttonCount);

    // When no object chunk was found, first is the end and the loop does not run.
    for (size_t pos = first; pos < objects->End();) {
        FEChunkRef chunk;
        NextChunk(pos, objects->End(), chunk); // checked above
        if (!ReadOneObject(chunk)) return false;
    }
    return true;
}

// Reads the parts of one object in file order into the m_ members that the tag readers share. They
// are reset here so that nothing carries over from the object before. On failure the half-built
// object stays in m_object, and Load destroys it.
bool FEPackageReader::ReadOneObject(const FEChunkRef& chunk) {
    using namespace fe_package_reader;
    m_object = nullptr;
    m_parent = nullptr;
    m_libraryInstance = false;
    m_followOns.clear();
    m_listColumn = m_listRow = m_listCell = -1;
    for (size_t pos = chunk.payload; pos < chunk.End();) {
        FEChunkRef sub;
        if (!NextChunk(pos, chunk.End(), sub)) return false;
        bool ok = true;
        switch (sub.tag) {
        case kObjectDataTag:
            ok = ReadObjectTags(sub);
            break;
        case kScriptTag:
            ok = ReadScriptTags(sub);
            break;
        case kObjectResponsesTag:
            ok = ReadMessageResponseTags(sub, Level::Object);
            break;
        default:
            // Chunks with other tags are skipped without an error.
            break;
        }
        if (!ok) return false;
    }
    FinishObject();
    return true;
}

void FEPackageReader::FinishObject() {
    FEObject* object = m_object;
    // A chunk that produced no object adds nothing to the package.
    if (!object) return;
    if (FEListBox* box = object->AsListBox())
        box->RecalculateCummulative();
    else if (FECodeListBox* codeBox = object->AsCodeListBox())
        codeBox->FillAllCells();

    // Resolved only now, because a script may name one that comes later in the chunk. A hash of 0
    // means no follow-on.
    for (const FollowOn& f : m_followOns)
        f.script->nextScript = f.hash ? object->FindScript(f.hash) : nullptr;
    m_followOns.clear();

    // Every object plays a script: one without "Init" gets an empty one.
    FEScript* init = object->FindScript(FE_SCRIPT_INIT_HASH);
    if (!init) {
        init = new FEScript;
        // Either way the script must carry the Init hash or the name that stands for it, as
        // lookups go by hash.
        if (m_keepScriptNames)
            init->SetName("Init");
        else
            init->nameHash = FE_SCRIPT_INIT_HASH;
        object->scripts.AddTail(init);
    }
    object->SetCurrentScript(init);
    init->currentTime = 0;
    // A library's objects are only ever copied: their values come with each instance's update.
    if (!m_asLibrary)
        for (s32 i = 0; i < init->trackCount; ++i) {
            FEKeyTrack& track = init->tracks[i];
            // Gives the data block its values at time 0 before the first update. A track that does
            // not fit the block is left out, as it would write past the end.
            if (track.FitsDataBlock(object->dataSize)) FEKeyInterp(&track, 0, object->data + track.GetByteOffset());
        }

    // From here the list owns the object, so m_object is cleared below; otherwise a later cleanup
    // would delete it a second time.
    if (m_parent)
        m_parent->children.AddTail(object);
    else
        m_package->objects.AddTail(object);
    m_object = nullptr;
}

void FEPackageReader::DestroyCurrentObject() {
    if (!m_object) return;
    FEButtonMap& map = m_package->buttonMap;
    // Button entries that point to the object are emptied before it is deleted, or the map would
    // keep dangling pointers. The follow-on list is dropped as well, since it points to the
    // object's scripts.
    for (u32 i = 0; i < map.count; ++i)
        if (map.buttons[i] == m_object) map.buttons[i] = nullptr;
    m_followOns.clear();
    delete m_object;
    m_object = nullptr;
    m_libraryInstance = false;
}

// --- package responses and target lists --------------------------------------------------------

bool FEPackageReader::ReadPackageResponseChunk() {
    const FEChunkRef* responses = FindChild(fe_package_reader::kPackageResponsesTag);
    // A package without this chunk is valid.
    return !responses || ReadMessageResponseTags(*responses, Level::Package);
}

bool FEPackageReader::ReadMessageTargetListChunk() {
    const FEChunkRef* targets = FindChild(fe_package_reader::kTargetsTag);
    if (!targets) return true;
    // Index of the list that the next "Mt" tag fills.
    u32 next = 0;
    for (size_t pos = targets->payload; pos < targets->End();) {
        FEChunkRef tag;
        if (!NextTag(pos, targets->End(), tag)) return false;
        if (tag.tag == FETagCode('T', 'c')) {
            if (!Need(tag, 4)) return false;
            const u32 count = U32(tag.payload);
            // Each list needs at least an "Mt" tag of 8 bytes.
            if (count > targets->size / 8) return Fail(tag, true, "a count of %u lists its chunk cannot hold", count);
            // A repeated count tag discards the lists read so far and starts again at the first.
            delete[] m_package->targetLists;
            m_package->targetLists = count ? FE_NEW_ARRAY(FEMsgTargetList, count) : nullptr;
            m_package->targetListCount = count;
            next = 0;
        } else if (tag.tag == FETagCode('M', 't')) {
            if (!Need(tag, 4)) return false;
            // Lists beyond the announced count are skipped, not treated as an error.
            if (next >= m_package->targetListCount) continue;
            FEMsgTargetList& list = m_package->targetLists[next++];
            list.message = U32(tag.payload);
            // The message is followed by GUIDs until fewer than 4 bytes remain. A 12-byte tag
            // holds the message and two targets; a GUID that is not found is left out of the list.
            for (size_t at = tag.payload + 4; at + 4 <= tag.End(); at += 4)
                if (FEObject* object = m_package->FindObjectByGUID(U32(at))) list.AppendTarget(object);
        }
    }
    return true;
}
