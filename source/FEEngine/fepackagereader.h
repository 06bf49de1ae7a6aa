#pragma once
// The front-end package reader: turns the bytes of one `.fng` file into an FEPackage (its object
// tree, scripts, responses, target lists, library references and resource requests), loads the
// library packages it names through the engine, asks the game to load its resources, and returns
// the finished package, or destroys everything it built and returns null. Only FEEngine::LoadPackage
// uses it (a reader on its stack per load; libraries load through nested readers). Main thread.
//
// The file is untrusted disc data read in place: every size, count, offset and terminator is
// checked against its parent and the buffer before it is followed, and a refused file gets one
// debug line naming the chunk or tag and its file offset. Nothing of the reader outlives Load; the
// package copies every name, text and table it keeps, so the caller may free the bytes afterwards.
//
// Format. Integers are little-endian; floats are the bits of little-endian 32-bit words; texts are
// NUL-terminated 8-bit or UTF-16LE. Two record shapes, packed without padding:
//   chunk  {4-byte tag, u32 payload size, payload}   (tags compared as the bytes stand)
//   tag    {2-byte tag, u16 payload size, payload}   (inside object, script, response and target
//                                                     payloads; a u8 field is a payload's first byte)
// The root chunk is 46 45 6E E7 ("FEn", 0xE7); its payload is a sequence of chunks:
//   "PkHd"  required, first: u32 version (at least 0x20000), 3 x u32, u32 file-name offset, u32;
//           then the package name (payload offset 24) and the file name (24 + file-name offset).
//   "TypS"  optional: {u32 object type, u32 data block size} records.
//   "LibL"  optional: u32 count, count x u32 name offsets (from the payload start), the names: the
//           library packages' file names from their third character (FEEngine::LibraryKey).
//   "LibR"  required when "LibL" names a library: {u32 key, u32 library key, u32 object GUID}.
//   "Res\xCC" required: exactly "RsNm" (a block of names) then "RsRq" (u32 count, count 24-byte
//           FEResourceRequest records whose second word is a name offset into "RsNm").
//   "Obj\xCC" required: "Butn" chunks (u32 button count, the last wins) before the first
//           "FOb\xEA"; from that one on every chunk is an object, parents before children. An
//           object holds "ObjD" (its tags, first), "Scrp" (one script each) and "MsgR" (responses).
//   "PkgR"  optional: the package's own responses.
//   "Targ"  optional: "Tc" u32 list count, then "Mt" {u32 message, u32 GUIDs...} per list.
// Child chunks other than "PkHd" are found by tag, in any order; unknown chunks and tags are
// skipped by their size.
//
// Object tags ("ObjD"): "Ot" u32 type (creates the object; 0 none), "On" name, "OP" {u32 GUID,
// u32 name hash, u32 flags, u16 resource index, 2 bytes}, "PA" u32 parent group GUID, "SA" u32
// words of the data block. Images: "If" u32. Strings: "SL" label, "SH" u32 label hash, "Sb" u32
// buffer length, "St" UTF-16LE text, "Sj"/"Sl"/"Sw" u32. Lists: "Ld" {columns, rows}, "Lc"/"Lr"
// {f32 size, u32 extra} per column and row, "Cc" u32 colour (starts the next cell), "CT" u32 cell
// type, "Ct" UTF-16LE text, "Cr" u32 resource index, "Cs" {f32, f32} scale, "Ci" 4 x f32 corners,
// "Ls" {f32, f32} scroll speeds, "Lv" {f32, f32} view size, "Lw" u32 wrap. Code lists: "LD"
// {columns, rows}, "SI" {count, length} strings, "Lj" u32 justification, "Cc" u32 colour, "Cs"
// {f32, f32} scale, "Lt" u32 flags, "Lv" {u32, u32} layout.
// Script tags ("Scrp"): "Sn" name (a new script), "SI" u32 hash (an existing one), "Sh" {u32 hash,
// u32 length, u32 flags, u32 track count}, "Sl" u32 length, "Sf" u32 flags, "Sc" u32 follow-on hash,
// "FI" {u8 param type, u8 param size, u8 interp type, u8 interp action, u32 length} (the next
// track), "Ti" u16 track index (the track for a field; added from the type library when missing),
// "Tt"/"Ta"/"To" u8 (interp type, action, data offset in words), "Tb" {u32 time, value words},
// "Kd" {u32 time, value words}... (base key, then delta keys), "EV" {u32 message, u32 target,
// u32 time}... events.
// Response tags ("MsgR", "PkgR"): "Mi" u32 message (a new list), "MC" u32 count, "Ri" u32 type
// (the next entry), "Ru" u32 number, "Rs" text, "Rt" u32 target.
//
// What a load refuses (null, everything built destroyed, libraries loaded on the way kept with
// their counts raised): a wrong root tag or first chunk; a version below 0x20000; a chunk or tag
// whose header or payload runs past its parent or the buffer; a name or offset without its
// terminator inside its payload ("PkHd" names, "LibL", request names, "On", "SL", "Sn", "Rs"); a
// count its payload cannot hold ("LibL", "RsRq", "MC", "Tc") or the file cannot justify ("Butn"
// above the object chunks that follow, a script's track count above 256, a text buffer above
// 0xFFFF units, a list box grid above 65536 cells, a code list box window above 4096 cells or
// its string pool above 2^20 units); a fixed-size tag shorter than its fields; a library that cannot be had from the
// game, fails to load, or is reached again through its own chain of libraries (or nests deeper
// than 16); "LibR" missing while libraries are named, or not a multiple of 12 bytes; "Res\xCC"
// missing or not exactly "RsNm" then "RsRq"; "Obj\xCC" missing; a library instance that cannot be
// resolved; a track that does not fit (param type outside 1-6, param size not a multiple of 4 or
// above 16, a data offset whose value lies outside the object's data block, "Ti" outside 0-10 or
// past the kind's fields); and a zero answer of the game's LoadResources.
// Tolerated: "St" and "Ct" texts without a terminator end at the tag's end; short "Tb", "Kd" and
// "EV" records change nothing; "Mt" GUIDs without an object are skipped; "SA" copies at most the
// block's words; "PA" naming no group puts the object at the top level; interp types other than
// 0, 1 and 3 are kept and left unevaluated; an object without an "Init" script gets an empty one.
//
// Data blocks are the kind's type-library size (68; images 84, CBV images 148, anim images 88),
// more when "TypS" asks for more, at most 0xFFFF bytes.

#include "platform/bytes.h"
#include "source/FEEngine/fepackage.h"

#include <cstddef>
#include <vector>

class FEGroup;

// A chunk or tag as found in the file: its tag, the file offset of its header, and its payload.
struct FEChunkRef {
    u32 tag = 0;         // a chunk's four bytes, or a tag's two, read big-endian (as they stand)
    size_t offset = 0;   // of the header
    size_t payload = 0;  // file offset of the payload
    size_t size = 0;     // of the payload
    size_t End() const { return payload + size; }
};

constexpr u32 FEChunkTag(char a, char b, char c, char d) {
    return (u32(u8(a)) << 24) | (u32(u8(b)) << 16) | (u32(u8(c)) << 8) | u32(u8(d));
}
constexpr u32 FETagCode(char a, char b) {
    return (u32(u8(a)) << 8) | u32(u8(b));
}

class FEPackageReader {
public:
    FEPackageReader() = default;
    ~FEPackageReader();
    FEPackageReader(const FEPackageReader&) = delete;
    FEPackageReader& operator=(const FEPackageReader&) = delete;

    // The new package, or null when the size bytes at data are not a loadable package.
    FEPackage* Load(const void* data, unsigned long size, FEGameInterface* gameInterface, FEEngine* engine,
                    bool keepObjectNames, bool keepScriptNames, bool asLibrary);
    // The data block size "TypS" gives a type, or 0.
    unsigned long GetTypeSize(unsigned long type) const;

private:
    enum class Level : u8 { Object, Package };

    // Structure.
    bool NextChunk(size_t& pos, size_t end, FEChunkRef& out);
    bool NextTag(size_t& pos, size_t end, FEChunkRef& out);
    bool CheckChildren(const FEChunkRef& parent);
    const FEChunkRef* FindChild(u32 tag) const;
    // Records the first failure (one debug line at the end of the load); always false.
    bool Fail(const FEChunkRef& where, bool isTag, const char* format, ...) __attribute__((format(printf, 4, 5)));
    bool Fail(const char* what);
    // True when a tag's payload holds need bytes; a failure otherwise.
    bool Need(const FEChunkRef& tag, size_t need);
    // A NUL-terminated name at a file offset, its terminator before end; null otherwise.
    const char* Name(size_t at, size_t end) const;
    // UTF-16LE units of a payload up to a terminator or its end.
    void WideText(const FEChunkRef& tag, std::vector<s16>& out) const;
    u32 U32(size_t at) const { return m_file.le_u32(at); }
    f32 F32(size_t at) const { return m_file.le_f32(at); }

    // The steps.
    bool ReadHeaderChunk();
    void ReadTypeSizes();
    bool ReadReferencedPackagesChunk();
    bool LoadLibrary(const FEChunkRef& names, const char* libraryName);
    bool ReadLibraryRefsChunk();
    bool ReadResourceChunk();
    bool ReadObjectChunk();
    bool ReadOneObject(const FEChunkRef& chunk);
    void FinishObject();
    bool ReadPackageResponseChunk();
    bool ReadMessageTargetListChunk();

    // Objects.
    FEObject* CreateObject(unsigned long type);
    bool FindReferencedObject(unsigned long key, FEObject** object, FEPackage** package);
    bool ReadObjectTags(const FEChunkRef& chunk);
    bool ProcessObjectTag(const FEChunkRef& tag);
    bool ProcessObjectProperties(const FEChunkRef& tag);
    bool MakeLibraryInstance(const FEChunkRef& tag);
    bool ProcessStringTag(const FEChunkRef& tag);
    bool ProcessListBoxTag(const FEChunkRef& tag);
    bool ProcessCodeListBoxTag(const FEChunkRef& tag);
    void DestroyCurrentObject();
    u32 DataBlockSize(u32 type) const;

    // Scripts.
    bool ReadScriptTags(const FEChunkRef& chunk);
    bool ProcessScriptTag(const FEChunkRef& tag);
    bool ProcessTrackInfo(const FEChunkRef& tag);
    bool SelectFieldTrack(const FEChunkRef& tag);
    void ReadKeys(const FEChunkRef& tag);
    bool TrackFits(const FEKeyTrack& track) const;
    FEKeyTrack* CurrentTrack() const;
    void SetFollowOn(FEScript* script, u32 hash);
    // Deletes a script made by "Sn" that is not in the object's list yet.
    void DropNewScript();

    // Responses.
    bool ReadMessageResponseTags(const FEChunkRef& chunk, Level level);

    // Load inputs.
    ByteView m_file;
    FEPackage* m_package = nullptr;
    FEGameInterface* m_game = nullptr;
    FEEngine* m_engine = nullptr;
    bool m_keepObjectNames = true;
    bool m_keepScriptNames = true;
    bool m_asLibrary = false;

    // Structure found by the checks.
    FEChunkRef m_root;
    std::vector<FEChunkRef> m_children; // the root's
    size_t m_typeSizes = 0;             // file offset of the "TypS" records
    size_t m_typeSizeCount = 0;

    // The object chunk being read.
    FEObject* m_object = nullptr;      // current object, owned until placed
    FEGroup* m_parent = nullptr;       // the group "PA" named
    u32 m_lastParentGuid = 0;
    FEObject* m_lastParentLookup = nullptr;
    bool m_haveLastParent = false;
    bool m_libraryInstance = false;
    u32 m_nextButton = 0;
    s32 m_listColumn = -1, m_listRow = -1, m_listCell = -1;
    struct FollowOn {
        FEScript* script;
        u32 hash;
    };
    std::vector<FollowOn> m_followOns; // "Sc" hashes, bound when the object chunk ends

    // The script being read.
    FEScript* m_script = nullptr;
    bool m_scriptIsNew = false; // made by "Sn": not yet in the object's list
    s32 m_trackCounter = -1;
    s32 m_runningOffset = 0;
    s32 m_track = -1; // index of the current track, or none

    // Failure.
    char m_error[192] = {};
};
