// The package reader's tag families: object tags (with library instances and the kinds' own tags),
// script tags and response tags.
#include "source/FEEngine/fepackagereader.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felistbox.h"

#include <algorithm>

namespace fe_package_tags {

// Bounds the count an "Sh" tag announces; the tracks SelectFieldTrack inserts come on top of it.
constexpr u32 kMaxTracks = 256;
constexpr u32 kMaxTextLength = 0xFFFF; // units of a string's text buffer
// Caps what "TypS" may ask for, not the size the type library gives a kind.
constexpr u32 kMaxDataBlock = 0xFFFF;
constexpr u32 kMaxTrackIndex = FE_NUM_TRACK_INDICES - 1;
// Sizes no screen needs, refused so that a small file cannot make the load or every frame work
// through millions of cells.
constexpr u64 kMaxListCells = 65536;      // a list box's grid
constexpr u64 kMaxCodeListCells = 4096;   // a code list box's window
constexpr u64 kMaxCodeListUnits = 1 << 20; // a code list box's string pool, in units
// 4 + 4 + 4 + 2 bytes. The two bytes that follow in the format are not read, so a tag without them
// still passes.
constexpr size_t kObjectPropertiesSize = 14; // GUID, hash, flags, resource index
// A 4-byte tag header plus the 4-byte type that "Ri" must carry.
constexpr size_t kResponseTagSize = 8;       // the least an entry's "Ri" tag takes

// Usable as a case label because it is constexpr: tag('O', 't') is 0x4F74. The methods below have
// to qualify it, since their parameter or local named tag hides the short name.
constexpr u32 tag(char a, char b) {
    return FETagCode(a, b);
}

} // namespace fe_package_tags

// --- objects -----------------------------------------------------------------------------------

u32 FEPackageReader::DataBlockSize(u32 type) const {
    // A type the library does not know starts from the base size. "TypS" can only enlarge a block:
    // for a kind of 84 bytes, a request of 100 gives 100 and a request of 40 still gives 84.
    const FETypeNode* kind = m_engine->typeLib.FindType(type);
    const u32 kindSize = kind ? static_cast<u32>(kind->GetDataSize()) : static_cast<u32>(FE_BASE_DATA_SIZE);
    // Clamped while still an unsigned long, so the cast to u32 below cannot cut off high bits.
    const unsigned long asked = std::min<unsigned long>(GetTypeSize(type), fe_package_tags::kMaxDataBlock);
    return std::max(kindSize, static_cast<u32>(asked));
}

// The caller owns the result; ProcessObjectTag parks it in m_object, where it stays the reader's
// until it is placed in the tree.
FEObject* FEPackageReader::CreateObject(unsigned long type) {
    FEObject* object;
    switch (type) {
    case FE_Image: object = FE_NEW(FEImage); break;
    case FE_String: object = FE_NEW(FEString); break;
    case FE_List: object = FE_NEW(FEListBox); break;
    case FE_Group: object = FE_NEW(FEGroup); break;
    case FE_CodeList: {
        auto* box = FE_NEW(FECodeListBox);
        box->game = m_game;
        object = box;
        break;
    }
    case FE_Movie: object = FE_NEW(FEMovie); break;
    case FE_CBVImage: object = FE_NEW(FEColoredImage); break;
    case FE_AnimImage: object = FE_NEW(FEAnimImage); break;
    case FE_SimpleImage: object = FE_NEW(FESimpleImage); break;
    default: object = FE_NEW(FEObject); break; // models, effects and unknown kinds
    }
    // Set from the file's number for every class, so a plain FEObject made by the default branch
    // still tells which kind it stands for, and later type library lookups work on it.
    object->type = static_cast<u32>(type);
    // The block must have its final size before any "SA" word is copied into it or a track is
    // checked against it.
    object->SetDataSize(DataBlockSize(static_cast<u32>(type)));
    return object;
}

// Follows key to "LibR" record, record to loaded library, and GUID to object inside that library.
// Any link missing gives false with both outputs null, so callers need not tell the cases apart.
bool FEPackageReader::FindReferencedObject(unsigned long key, FEObject** object, FEPackage** package) {
    *object = nullptr;
    *package = nullptr;
    const FELibraryReference* ref = m_package->FindLibraryReference(key);
    FEPackage* library = ref ? m_engine->FindLibraryPackage(ref->libraryHash) : nullptr;
    FEObject* found = library ? library->FindObjectByGUID(ref->guid) : nullptr;
    if (!found) return false;
    *object = found;
    *package = library;
    return true;
}

// NextTag moves pos past each tag, so the loop ends at the chunk's end or at the first refused
// tag. An empty payload is accepted and leaves no object.
bool FEPackageReader::ReadObjectTags(const FEChunkRef& chunk) {
    for (size_t pos = chunk.payload; pos < chunk.End();) {
        FEChunkRef tag;
        if (!NextTag(pos, chunk.End(), tag) || !ProcessObjectTag(tag)) return false;
    }
    return true;
}

// Handles the tags common to all objects first, then hands the rest to the object's kind. Sizes
// and terminators of the common tags are checked even when there is no object, so a malformed tag
// is refused regardless of what came before it.
bool FEPackageReader::ProcessObjectTag(const FEChunkRef& tag) {
    switch (tag.tag) {
    case fe_package_tags::tag('O', 't'):
        if (!Need(tag, 4)) return false;
        DestroyCurrentObject(); // a second "Ot" replaces the first object
        // Type 0 leaves m_object null; the remaining tags of the object, its scripts and its
        // responses then have nothing to act on and are passed over.
        if (const u32 type = U32(tag.payload)) m_object = CreateObject(type);
        return true;
    case fe_package_tags::tag('O', 'n'): {
        const char* name = Name(tag.payload, tag.End());
        if (!name) return Fail(tag, true, "a name without its terminator inside the tag");
        if (m_object && m_keepObjectNames) m_object->SetName(name);
        return true;
    }
    case fe_package_tags::tag('O', 'P'):
        return ProcessObjectProperties(tag);
    case fe_package_tags::tag('P', 'A'): {
        if (!Need(tag, 4)) return false;
        const u32 guid = U32(tag.payload);
        // Consecutive objects with the same parent GUID search the package once, and a failed
        // lookup is remembered as null too. The separate flag is needed because a first GUID of 0
        // would otherwise equal the initial m_lastParentGuid and skip the search.
        if (!m_haveLastParent || guid != m_lastParentGuid) {
            m_lastParentLookup = m_package->FindObjectByGUID(guid);
            m_lastParentGuid = guid;
            m_haveLastParent = true;
        }
        // A parent that is no group leaves the object at the top level.
        m_parent = m_lastParentLookup ? m_lastParentLookup->AsGroup() : nullptr;
        return true;
    }
    case fe_package_tags::tag('S', 'A'):
        // Bounded by both the tag and the block: 80 bytes are 20 words, but a 68-byte block takes
        // only the first 17. A trailing part of a word is ignored.
        if (m_object)
            for (size_t i = 0; i < tag.size / 4 && i < m_object->dataSize / 4; ++i)
                m_object->SetData<u32>(static_cast<u32>(4 * i), U32(tag.payload + 4 * i));
        return true;
    default:
        break;
    }
    if (!m_object) return true;
    // The kind is settled before the tag is looked at, because kinds reuse codes: "Cc", "Cs" and
    // "Lv" carry different meanings for list boxes and code list boxes.
    if (FEImage* image = m_object->AsImage()) {
        if (tag.tag == fe_package_tags::tag('I', 'f')) {
            if (!Need(tag, 4)) return false;
            image->imageFlags = U32(tag.payload);
        }
        return true;
    }
    if (m_object->AsString()) return ProcessStringTag(tag);
    if (m_object->AsListBox()) return ProcessListBoxTag(tag);
    if (m_object->AsCodeListBox()) return ProcessCodeListBoxTag(tag);
    return true;
}

bool FEPackageReader::ProcessObjectProperties(const FEChunkRef& tag) {
    // Checked before the object test, so a short "OP" is refused even where its values would be
    // ignored.
    if (!Need(tag, fe_package_tags::kObjectPropertiesSize)) return false;
    if (!m_object) return true;
    m_object->guid = U32(tag.payload);
    m_object->nameHash = U32(tag.payload + 4);
    m_object->flags = U32(tag.payload + 8);
    m_object->resourceIndex = m_file.le_u16(tag.payload + 12);
    // The fields above must be stored first, since MakeLibraryInstance reads them from m_object.
    // It also replaces m_object, so no pointer to the old object may be held across this call.
    if ((m_object->flags & FE_OBJ_LIBRARY_INSTANCE) && !MakeLibraryInstance(tag)) return false;
    FEButtonMap& map = m_package->buttonMap;
    // Buttons take slots in file order, and those beyond the map's size are left out. This runs
    // after the instance is made, so the map gets the final object and a button flag inherited
    // from the library counts as well.
    if ((m_object->flags & FE_OBJ_BUTTON) && m_nextButton < map.count) map.buttons[m_nextButton++] = m_object;
    return true;
}

// Swaps the plain object built from "Ot" for a copy of a library object. For such an object the
// GUID in "OP" serves as the key into "LibR". Only the fields copied below pass from the temporary
// to the copy, so data block words meant for an instance have to follow "OP".
bool FEPackageReader::MakeLibraryInstance(const FEChunkRef& tag) {
    FEObject* const temporary = m_object;
    FEObject* source = nullptr;
    FEPackage* library = nullptr;
    if (!FindReferencedObject(temporary->guid, &source, &library)) {
        // Read out before DestroyCurrentObject frees the object it belongs to; the message still
        // needs it.
        const u32 guid = temporary->guid;
        DestroyCurrentObject();
        return Fail(tag, true, "library instance %08X names no object of a loaded library", guid);
    }
    // Tells the script reader to drop new scripts and the response reader to replace the library's
    // answers instead of adding to them.
    m_libraryInstance = true;
    // A union: the file can add flags to those of the library object but cannot clear one.
    temporary->flags |= source->flags;
    // A resource index in the file wins; the library's handle and user data are taken over only
    // when the file names none.
    if (temporary->resourceIndex == FE_NO_RESOURCE) {
        temporary->resourceHandle = source->resourceHandle;
        temporary->resourceUserData = source->resourceUserData;
    }
    // A group instance gets its children from the file; other kinds share the library's keys.
    FEGroup* group = source->AsGroup();
    FEObject* instance = group ? FE_NEW(FEGroup)(*group, false, true) : source->Clone(true);
    // From here the copy takes on the identity the file gave, so it is found under its own GUID
    // and name in this package.
    instance->SetName(temporary->name);
    instance->nameHash = temporary->nameHash;
    instance->guid = temporary->guid;
    instance->flags = temporary->flags;
    instance->resourceIndex = temporary->resourceIndex;
    instance->resourceHandle = temporary->resourceHandle;
    instance->resourceUserData = temporary->resourceUserData;
    // Freed only after the last field has been read from it.
    delete temporary;
    m_object = instance;
    // The copies' follow-ons are bound again by hash when the object chunk ends.
    for (auto* s = static_cast<FEScript*>(instance->scripts.head); s; s = static_cast<FEScript*>(s->next)) {
        // The hash is taken while nextScript is still set, then the pointer is cleared. Scripts
        // without a follow-on are entered with 0. A later "Sc" tag for the same script overwrites
        // its entry.
        SetFollowOn(s, s->nextScript ? s->nextScript->nameHash : 0);
        s->nextScript = nullptr;
    }
    return true;
}

// Called only for an object whose AsString is not null, so the pointer below needs no test.
bool FEPackageReader::ProcessStringTag(const FEChunkRef& tag) {
    FEString* string = m_object->AsString();
    switch (tag.tag) {
    case fe_package_tags::tag('S', 'L'): {
        const char* label = Name(tag.payload, tag.End());
        if (!label) return Fail(tag, true, "a label without its terminator inside the tag");
        // Labels are dropped together with object names, but only after the terminator check, so
        // the same files are refused whatever the setting.
        if (m_keepObjectNames) string->SetLabel(label);
        return true;
    }
    case fe_package_tags::tag('S', 'H'):
        if (!Need(tag, 4)) return false;
        string->labelHash = U32(tag.payload);
        string->flags |= FE_OBJ_CHANGED;
        return true;
    case fe_package_tags::tag('S', 'b'): {
        if (!Need(tag, 4)) return false;
        const u32 length = U32(tag.payload);
        // Checked before SetLength, so a four-byte tag cannot request a buffer out of proportion:
        // 65535 units pass, 65536 do not.
        if (length > fe_package_tags::kMaxTextLength)
            return Fail(tag, true, "a text buffer of %u units, above %u", length, fe_package_tags::kMaxTextLength);
        string->text.SetLength(length);
        return true;
    }
    case fe_package_tags::tag('S', 't'): {
        std::vector<s16> text;
        // The units are gathered in a local vector that is gone on return, so the string has to
        // hold its own copy after the assignment.
        WideText(tag, text);
        string->text = text.data();
        return true;
    }
    case fe_package_tags::tag('S', 'j'):
    case fe_package_tags::tag('S', 'l'):
    case fe_package_tags::tag('S', 'w'): {
        if (!Need(tag, 4)) return false;
        const u32 value = U32(tag.payload);
        if (tag.tag == fe_package_tags::tag('S', 'j'))
            string->justification = value;
        else if (tag.tag == fe_package_tags::tag('S', 'l'))
            string->sl = value;
        else
            string->sw = value;
        return true;
    }
    default:
        return true;
    }
}

bool FEPackageReader::ProcessListBoxTag(const FEChunkRef& tag) {
    FEListBox* box = m_object->AsListBox();
    // The cell the last "Cc" moved to, or the first one before that. It can be null, hence the
    // tests below; "Cr", "Cs" and "Ci" write through it.
    FEListBoxCell* cell = box->GetPCellData(box->currentColumn, box->currentRow);
    switch (tag.tag) {
    case fe_package_tags::tag('L', 'd'): {
        if (!Need(tag, 8)) return false;
        const u32 columns = U32(tag.payload), rows = U32(tag.payload + 4);
        // Multiplied in 64 bits because 65536 x 65536 would wrap to 0 in 32 bits and pass. A grid
        // of 256 x 256 is exactly at the limit and is accepted.
        if (u64{columns} * rows > fe_package_tags::kMaxListCells)
            return Fail(tag, true, "a grid of %u x %u cells, above %llu", columns, rows,
                        static_cast<unsigned long long>(fe_package_tags::kMaxListCells));
        box->SetNumColumns(columns);
        box->SetNumRows(rows);
        // The counters start at -1 because the tags that use them increment first, so the first
        // "Lc" writes column 0. Announcing a grid also starts the cell sequence over.
        m_listColumn = m_listRow = m_listCell = -1;
        box->currentColumn = box->currentRow = 0;
        return true;
    }
    case fe_package_tags::tag('L', 'c'):
    case fe_package_tags::tag('L', 'r'): {
        if (!Need(tag, 8)) return false;
        const bool column = tag.tag == fe_package_tags::tag('L', 'c');
        // Columns and rows count separately, so "Lc" and "Lr" tags may be mixed. The counter
        // advances even for an entry past the grid, which is then ignored.
        const s32 index = column ? ++m_listColumn : ++m_listRow;
        if (index < static_cast<s64>(column ? box->numColumns : box->numRows)) {
            FEListEntryData& entry = column ? box->columns[index] : box->rows[index];
            entry.size = F32(tag.payload);
            entry.extra = U32(tag.payload + 4);
        }
        return true;
    }
    case fe_package_tags::tag('C', 'c'):
        if (!Need(tag, 4)) return false;
        // The first "Cc" takes the counter from -1 to 0 and stays on the first cell; the second
        // makes it 1 and moves on. The other cell tags therefore have to follow the "Cc" of their
        // cell.
        if (++m_listCell > 0) box->IncrementCellByColumn();
        // Looked up again because the step above may have moved on; the pointer fetched at the top
        // of the method still names the previous cell.
        if (FEListBoxCell* next = box->GetPCellData(box->currentColumn, box->currentRow))
            next->color = static_cast<u32>(FEColor(U32(tag.payload)));
        return true;
    case fe_package_tags::tag('C', 'T'):
        if (!Need(tag, 4)) return false;
        box->SetCellType(U32(tag.payload));
        return true;
    case fe_package_tags::tag('C', 't'): {
        std::vector<s16> text;
        WideText(tag, text);
        box->SetCellString(text.data());
        return true;
    }
    case fe_package_tags::tag('C', 'r'):
        if (!Need(tag, 4)) return false;
        if (cell) {
            cell->resourceIndex = static_cast<s32>(U32(tag.payload));
            // Cleared together with the new index, so a handle belonging to another resource
            // cannot stay attached to the cell.
            cell->resourceHandle = cell->resourceUserData = 0;
        }
        return true;
    case fe_package_tags::tag('C', 's'):
        if (!Need(tag, 8)) return false;
        if (cell) cell->scale = FEPoint{F32(tag.payload), F32(tag.payload + 4)};
        return true;
    case fe_package_tags::tag('C', 'i'):
        if (!Need(tag, 16)) return false;
        // Four floats, which is why 16 bytes were demanded above even when there is no cell to
        // write to.
        if (cell)
            for (size_t i = 0; i < 4; ++i)
                cell->corners[i] = F32(tag.payload + 4 * i);
        return true;
    case fe_package_tags::tag('L', 's'):
        if (!Need(tag, 8)) return false;
        box->speedX = F32(tag.payload);
        box->speedY = F32(tag.payload + 4);
        return true;
    case fe_package_tags::tag('L', 'v'):
        if (!Need(tag, 8)) return false;
        box->viewWidth = F32(tag.payload);
        box->viewHeight = F32(tag.payload + 4);
        return true;
    case fe_package_tags::tag('L', 'w'):
        if (!Need(tag, 4)) return false;
        // Any nonzero word turns wrapping on.
        box->SetAutoWrap(U32(tag.payload) != 0);
        return true;
    default:
        return true;
    }
}

bool FEPackageReader::ProcessCodeListBoxTag(const FEChunkRef& tag) {
    FECodeListBox* box = m_object->AsCodeListBox();
    switch (tag.tag) {
    case fe_package_tags::tag('L', 'D'): {
        if (!Need(tag, 8)) return false;
        const u32 columns = U32(tag.payload), rows = U32(tag.payload + 4);
        // The product is taken in 64 bits so it cannot wrap: 64 x 64 is exactly 4096 and passes,
        // 65 x 64 is 4160 and is refused before anything is allocated.
        if (u64{columns} * rows > fe_package_tags::kMaxCodeListCells)
            return Fail(tag, true, "a window of %u x %u cells, above %llu", columns, rows,
                        static_cast<unsigned long long>(fe_package_tags::kMaxCodeListCells));
        box->Initialize(columns, rows);
        return true;
    }
    case fe_package_tags::tag('S', 'I'): {
        if (!Need(tag, 8)) return false;
        const u32 count = U32(tag.payload), length = U32(tag.payload + 4);
        // Limits the product, not each factor: 1024 strings of 1024 units reach the limit exactly,
        // and fewer but longer strings are equally acceptable.
        if (u64{count} * length > fe_package_tags::kMaxCodeListUnits)
            return Fail(tag, true, "a string pool of %u x %u units, above %llu", count, length,
                        static_cast<unsigned long long>(fe_package_tags::kMaxCodeListUnits));
        box->AllocateStrings(count, length);
        return true;
    }
    case fe_package_tags::tag('L', 'j'):
        if (!Need(tag, 4)) return false;
        // One tag covers the whole window, from cell 0,0 over all columns and rows, unlike a list
        // box, where styles are given cell by cell. The totals are read at this moment, so the
        // window's size must already be known.
        box->SetCellJustification(0, 0, U32(tag.payload), box->totalColumns, box->totalRows);
        return true;
    case fe_package_tags::tag('C', 'c'):
        if (!Need(tag, 4)) return false;
        box->SetCellColor(0, 0, U32(tag.payload), box->totalColumns, box->totalRows);
        return true;
    case fe_package_tags::tag('C', 's'):
        if (!Need(tag, 8)) return false;
        box->SetCellScale(0, 0, FEPoint{F32(tag.payload), F32(tag.payload + 4)}, box->totalColumns, box->totalRows);
        return true;
    case fe_package_tags::tag('L', 't'):
        if (!Need(tag, 4)) return false;
        // The set-up bit describes the box's own state, so it is kept from the box and masked out
        // of the file's word. A file that sets it has no effect on it; all other bits come from
        // the file.
        box->flags = (box->flags & FE_CLB_SET_UP) | (U32(tag.payload) & ~FE_CLB_SET_UP);
        return true;
    case fe_package_tags::tag('L', 'v'):
        if (!Need(tag, 8)) return false;
        box->layout[0] = U32(tag.payload);
        box->layout[1] = U32(tag.payload + 4);
        return true;
    default:
        return true;
    }
}

// --- scripts -----------------------------------------------------------------------------------

void FEPackageReader::SetFollowOn(FEScript* script, u32 hash) {
    // Keeps one entry per script, the last hash winning. Hashes are collected instead of bound at
    // once because the script they name may come later in the same object chunk.
    for (FollowOn& f : m_followOns)
        if (f.script == script) {
            f.hash = hash;
            return;
        }
    m_followOns.push_back({script, hash});
}

void FEPackageReader::DropNewScript() {
    // A script picked by "SI" belongs to the object's list and must not be deleted here; only one
    // made by "Sn" and not yet added is the reader's own.
    if (!m_scriptIsNew) return;
    // Has to run while m_script is still set, since the test compares against it. An entry left
    // behind would point to a deleted script when the follow-ons are bound.
    std::erase_if(m_followOns, [this](const FollowOn& f) { return f.script == m_script; });
    delete m_script;
    m_script = nullptr;
    m_scriptIsNew = false;
}

FEKeyTrack* FEPackageReader::CurrentTrack() const {
    // The current track is kept as an index, not a pointer, because SelectFieldTrack replaces the
    // track array. Null means no script, no selection, or an index outside the array, and callers
    // then ignore the tag.
    return m_script && m_track >= 0 && m_track < m_script->trackCount ? &m_script->tracks[m_track] : nullptr;
}

bool FEPackageReader::TrackFits(const FEKeyTrack& track) const {
    // Without an object there is no block to fit into, so the answer is false.
    return m_object && track.FitsDataBlock(m_object->dataSize);
}

bool FEPackageReader::ReadScriptTags(const FEChunkRef& chunk) {
    // Scripts of an object that was not created are passed over without reading their tags.
    if (!m_object) return true;
    // Nothing may carry over from the previous "Scrp" chunk: a stale m_script would receive this
    // chunk's tags, and stale counters would shift its tracks.
    m_script = nullptr;
    m_scriptIsNew = false;
    m_track = -1;
    m_trackCounter = -1;
    m_runningOffset = 0;
    for (size_t pos = chunk.payload; pos < chunk.End();) {
        FEChunkRef tag;
        if (!NextTag(pos, chunk.End(), tag) || !ProcessScriptTag(tag)) {
            // On failure the new script is in no list yet, so nobody else would free it. One found
            // by "SI" stays with its object.
            DropNewScript();
            return false;
        }
    }
    if (m_scriptIsNew) {
        // A library instance's scripts came with its copy: a new one in its file is dropped.
        if (m_libraryInstance) {
            DropNewScript();
        } else {
            // The object's list owns the script from here, and clearing the flag keeps
            // DropNewScript from deleting it a second time.
            m_object->scripts.AddTail(m_script);
            m_scriptIsNew = false;
        }
    }
    // Compared by hash, after the list is settled. The null test covers chunks without a script,
    // an unknown "SI" and the script just dropped for an instance.
    if (m_script && m_script->nameHash == FE_SCRIPT_INIT_HASH) m_object->SetCurrentScript(m_script);
    m_script = nullptr;
    return true;
}

bool FEPackageReader::ProcessScriptTag(const FEChunkRef& tag) {
    // "Sn" and "SI" choose the script and are handled first; every other tag needs one and is
    // ignored until a script has been chosen.
    switch (tag.tag) {
    case fe_package_tags::tag('S', 'n'): {
        const char* name = Name(tag.payload, tag.End());
        if (!name) return Fail(tag, true, "a name without its terminator inside the tag");
        // A second "Sn" in one chunk discards the script begun by the first, including its
        // follow-on entry.
        DropNewScript();
        m_script = new FEScript;
        m_scriptIsNew = true;
        if (m_keepScriptNames) m_script->SetName(name);
        m_trackCounter = -1;
        m_runningOffset = 0;
        m_track = -1;
        return true;
    }
    case fe_package_tags::tag('S', 'I'):
        if (!Need(tag, 4)) return false;
        DropNewScript();
        // May find nothing; the tags that follow are then skipped, not refused.
        m_script = m_object->FindScript(U32(tag.payload));
        m_track = -1;
        return true;
    default:
        break;
    }
    if (!m_script) return true;
    FEScript& script = *m_script;
    switch (tag.tag) {
    case fe_package_tags::tag('S', 'h'): {
        if (!Need(tag, 16)) return false;
        const u32 count = U32(tag.payload + 12);
        // Checked before SetTrackCount, so the array is never sized from an unchecked number.
        if (count > fe_package_tags::kMaxTracks)
            return Fail(tag, true, "a track count of %u, above %u", count, fe_package_tags::kMaxTracks);
        script.nameHash = U32(tag.payload);
        script.length = static_cast<s32>(U32(tag.payload + 4));
        script.flags = U32(tag.payload + 8);
        script.SetTrackCount(count);
        // Setting the count changes the array, so an earlier selection no longer holds; "FI" or
        // "Ti" has to select a track again.
        m_track = -1;
        return true;
    }
    case fe_package_tags::tag('S', 'l'):
        if (!Need(tag, 4)) return false;
        script.length = static_cast<s32>(U32(tag.payload));
        return true;
    case fe_package_tags::tag('S', 'f'):
        if (!Need(tag, 4)) return false;
        script.flags = U32(tag.payload);
        return true;
    case fe_package_tags::tag('S', 'c'):
        if (!Need(tag, 4)) return false;
        SetFollowOn(&script, U32(tag.payload));
        return true;
    case fe_package_tags::tag('F', 'I'):
        return ProcessTrackInfo(tag);
    case fe_package_tags::tag('T', 'i'):
        return SelectFieldTrack(tag);
    case fe_package_tags::tag('T', 't'):
    case fe_package_tags::tag('T', 'a'):
    case fe_package_tags::tag('T', 'o'): {
        if (!Need(tag, 1)) return false;
        FEKeyTrack* track = CurrentTrack();
        // No selected track, for instance after an "FI" past the count, makes these tags do
        // nothing.
        if (!track) return true;
        const u8 value = m_file.byte(tag.payload);
        if (tag.tag == fe_package_tags::tag('T', 't')) {
            track->interpType = value; // types other than 0, 1 and 3 stay unevaluated
        } else if (tag.tag == fe_package_tags::tag('T', 'a')) {
            track->interpAction = value;
        } else {
            // TrackFits judges the offset stored in the track, so the new value is put in first
            // and the old one restored if it is refused.
            const s32 old = track->dataOffset;
            track->dataOffset = static_cast<s32>(value);
            // Offsets above 127 words are refused even where the data block would be large enough,
            // the same limit ProcessTrackInfo applies.
            if (value > 127 || !TrackFits(*track)) {
                track->dataOffset = old;
                return Fail(tag, true, "a data offset of %u words outside the data block of %u bytes", value,
                            m_object->dataSize);
            }
        }
        return true;
    }
    case fe_package_tags::tag('T', 'b'): {
        FEKeyTrack* track = CurrentTrack();
        const size_t words = track ? track->paramSize / 4u : 0;
        // One time word plus the value: a track with a 12-byte parameter needs 16 bytes. Extra
        // bytes are ignored.
        if (!track || tag.size < 4 + 4 * words) return true; // a short record changes nothing
        track->baseKey.time = static_cast<s32>(U32(tag.payload));
        // The second bound keeps the write inside the key's value buffer whatever the parameter
        // size is. Words are stored little-endian again, so the buffer holds the file's bytes on
        // any host.
        for (size_t w = 0; w < words && w < FE_KEY_VALUE_SIZE / 4; ++w)
            store_le_u32(track->baseKey.value + 4 * w, U32(tag.payload + 4 + 4 * w));
        return true;
    }
    case fe_package_tags::tag('K', 'd'):
        ReadKeys(tag);
        return true;
    case fe_package_tags::tag('E', 'V'): {
        // Whole 12-byte records only: a tag of 30 bytes gives 2 events and the last 6 bytes are
        // ignored.
        const size_t count = tag.size / 12;
        if (count == 0) return true; // a short record changes nothing
        script.events.SetCount(static_cast<long>(count));
        for (size_t i = 0; i < count; ++i) {
            const size_t at = tag.payload + 12 * i;
            script.events.events[i] = {U32(at), static_cast<s32>(U32(at + 4)), U32(at + 8)};
        }
        return true;
    }
    default:
        return true;
    }
}

// Tracks made by "FI" carry no offset; each starts where the one before ended. Parameter sizes of
// 16, 12 and 4 bytes give offsets of 0, 4 and 7 words. "To" can move a track afterwards without
// affecting the running offset.
bool FEPackageReader::ProcessTrackInfo(const FEChunkRef& tag) {
    if (!Need(tag, 8)) return false;
    const u8 paramType = m_file.byte(tag.payload);
    const u8 paramSize = m_file.byte(tag.payload + 1);
    const s32 offset = m_runningOffset;
    ++m_trackCounter;
    m_runningOffset += paramSize / 4;
    // Deselected until the track has passed every check, so that after a track past the count the
    // following "Tt" or "Kd" tags cannot change the one before it.
    m_track = -1;
    if (m_trackCounter >= m_script->trackCount) return true; // past the count: not written
    // Tested before the track is written, so the array never holds a parameter type or size
    // outside these limits from this tag.
    if (paramType < FE_PARAM_INTEGER || paramType > FE_PARAM_COLOR)
        return Fail(tag, true, "track %d: parameter type %u outside 1-6", m_trackCounter, paramType);
    if (paramSize % 4 != 0 || paramSize > FE_KEY_VALUE_SIZE)
        return Fail(tag, true, "track %d: parameter size %u not a multiple of 4 up to 16", m_trackCounter, paramSize);
    FEKeyTrack& track = m_script->tracks[m_trackCounter];
    track.paramType = paramType;
    track.paramSize = paramSize;
    track.interpType = m_file.byte(tag.payload + 2);
    track.interpAction = m_file.byte(tag.payload + 3);
    // Only the low three bytes of the length word are used.
    track.length = static_cast<s32>(m_file.le_u24(tag.payload + 4));
    // The offset must be in the track before TrackFits can judge it. One beyond the limit is
    // stored as -1 and refused by the first half of the test below, without asking TrackFits.
    track.dataOffset = offset <= 127 ? offset : -1;
    if (offset > 127 || !TrackFits(track))
        return Fail(tag, true, "track %d: data offset of %d words outside the data block of %u bytes", m_trackCounter,
                    offset, m_object->dataSize);
    m_track = m_trackCounter;
    return true;
}

bool FEPackageReader::SelectFieldTrack(const FEChunkRef& tag) {
    if (!Need(tag, 2)) return false;
    const u32 index = m_file.le_u16(tag.payload);
    // Checked before the cast, so FindTrack only receives values the enumeration covers.
    if (index > fe_package_tags::kMaxTrackIndex) return Fail(tag, true, "track index %u outside 0-10", index);
    FEScript& script = *m_script;
    if (const FEKeyTrack* found = script.FindTrack(static_cast<FEKeyTrack_Indices>(index))) {
        // The distance from the start of the array turns the found pointer into the index m_track
        // needs.
        m_track = static_cast<s32>(found - script.tracks);
        return true;
    }
    // The script has no track for this field, so its shape comes from the type library entry for
    // the object's type. An unknown type and a field index the kind lacks are refused alike.
    const FETypeNode* kind = m_engine->typeLib.FindType(m_object->type);
    const FEFieldNode* field = kind ? kind->GetField(static_cast<unsigned long>(index)) : nullptr;
    if (!field) return Fail(tag, true, "track index %u past the fields of object type %u", index, m_object->type);

    // The track array one longer, the new track before the first at or past its offset.
    const s32 offset = field->offset / 4;
    const s32 n = script.trackCount;
    s32 at = 0;
    // With tracks at offsets 0, 4 and 7, a new one at 5 gets index 2, which keeps an ordered array
    // ordered.
    while (at < n && script.tracks[at].dataOffset < offset)
        ++at;
    FEKeyTrack* tracks = FE_NEW_ARRAY(FEKeyTrack, static_cast<size_t>(n) + 1);
    // i walks the new slots and j the old tracks, so the slot at the insertion point is left free.
    // With three tracks and at = 1, old 0, 1 and 2 go to 0, 2 and 3.
    for (s32 i = 0, j = 0; i <= n; ++i)
        if (i != at) tracks[i].CopyFrom(script.tracks[j++], false);
    // Freed only after every track has been copied out; pointers into the old array are invalid
    // from here.
    delete[] script.tracks;
    script.tracks = tracks;
    script.trackCount = n + 1;
    FEKeyTrack& track = tracks[at];
    track.paramType = static_cast<u8>(field->paramType);
    track.paramSize = static_cast<u8>(field->size);
    track.interpType = FE_INTERP_LINEAR;
    track.interpAction = FE_TRACK_HOLD;
    // The new track spans the script as its length stands now; a later "Sh" or "Sl" does not
    // change it here.
    track.length = script.length;
    track.dataOffset = offset;
    m_track = at;
    // The track is already part of the script at this point, so on refusal it is freed along with
    // the script.
    if (!TrackFits(track))
        return Fail(tag, true, "track index %u lies outside the data block of %u bytes", index, m_object->dataSize);
    return true;
}

void FEPackageReader::ReadKeys(const FEChunkRef& tag) {
    FEKeyTrack* track = CurrentTrack();
    if (!track) return;
    // Two measures are kept apart: words is what a key can store, record is the distance between
    // keys in the file. Reading by the parameter size keeps the records aligned even if a key held
    // fewer words.
    const size_t words = std::min<size_t>(track->paramSize / 4u, FE_KEY_VALUE_SIZE / 4);
    const size_t record = 4 + 4 * size_t{track->paramSize / 4u};
    // A 12-byte parameter makes a record 16 bytes, so a tag of 50 bytes holds 3 keys: the base key
    // and 2 delta keys, with 2 bytes ignored.
    const size_t count = tag.size / record;
    if (count == 0) return; // a short record changes nothing
    // A library instance may refer to the library's key list. It must let go of that before keys
    // are added, or the new keys would end up in the library's own track.
    if (track->deltaKeys.IsReference()) track->deltaKeys.ReferenceList(nullptr);
    const auto read = [&](FEKeyNode& key, size_t at) {
        key.time = static_cast<s32>(U32(at));
        for (size_t w = 0; w < words; ++w)
            store_le_u32(key.value + 4 * w, U32(at + 4 + 4 * w));
    };
    read(track->baseKey, tag.payload);
    for (size_t i = 1; i < count; ++i) {
        auto* key = new FEKeyNode;
        read(*key, tag.payload + record * i);
        // Added behind the tail, so the keys keep their order in the file.
        track->deltaKeys.AddNode(track->deltaKeys.GetTail(), key);
    }
}

// --- responses ---------------------------------------------------------------------------------

bool FEPackageReader::ReadMessageResponseTags(const FEChunkRef& chunk, Level level) {
    // Responses of an object that was not created are skipped; the package's own need no object.
    if (level == Level::Object && !m_object) return true;
    FEMinList& owner = level == Level::Object ? m_object->responses : m_package->responses;
    FEMessageResponse* list = nullptr;
    // Stands before the first entry, as "Ri" increments it before use, and goes back to -1 for
    // each new list.
    s64 index = -1;
    const auto entry = [&]() -> FEResponse* {
        // Null before the first "Mi", before the first "Ri", and for entries past the list's
        // count. Their values are dropped, though the tags are still checked for size.
        return list && index >= 0 && index < list->count ? &list->responses[index] : nullptr;
    };
    for (size_t pos = chunk.payload; pos < chunk.End();) {
        FEChunkRef tag;
        if (!NextTag(pos, chunk.End(), tag)) return false;
        switch (tag.tag) {
        case fe_package_tags::tag('M', 'i'): {
            if (!Need(tag, 4)) return false;
            const u32 message = U32(tag.payload);
            FEMessageResponse* existing =
                level == Level::Object && m_libraryInstance ? m_object->FindResponse(message) : nullptr;
            if (existing) {
                // Emptied but left in its place in the object's list, so it must not be added
                // again.
                existing->PurgeResponses(); // an instance's own answer replaces the library's
                list = existing;
            } else {
                list = new FEMessageResponse;
                list->message = message;
                // Added as soon as it is made, so a tag refused later in the chunk does not leave
                // the list without an owner.
                owner.AddTail(list);
            }
            index = -1;
            break;
        }
        case fe_package_tags::tag('M', 'C'): {
            if (!Need(tag, 4)) return false;
            const u32 count = U32(tag.payload);
            // A payload of 80 bytes has room for at most 10 "Ri" tags, so a count of 11 is refused
            // before SetCount allocates. The whole chunk is measured, not just what remains after
            // this tag.
            if (count > chunk.size / fe_package_tags::kResponseTagSize)
                return Fail(tag, true, "a count of %u responses its chunk cannot hold", count);
            // Entries are written only below this count, so "MC" has to come before the "Ri" tags
            // of its list.
            if (list) list->SetCount(count);
            break;
        }
        case fe_package_tags::tag('R', 'i'):
            if (!Need(tag, 4)) return false;
            // Advances even without a list or past the count, so values meant for a surplus entry
            // cannot overwrite the last valid one.
            ++index;
            if (FEResponse* r = entry()) r->type = static_cast<s32>(U32(tag.payload));
            break;
        case fe_package_tags::tag('R', 'u'):
            if (!Need(tag, 4)) return false;
            if (FEResponse* r = entry()) r->SetParam(U32(tag.payload));
            break;
        case fe_package_tags::tag('R', 's'): {
            const char* text = Name(tag.payload, tag.End());
            // Refused even when no entry would take the text, as with the other checks in this
            // loop.
            if (!text) return Fail(tag, true, "a text without its terminator inside the tag");
            if (FEResponse* r = entry()) r->SetParam(text);
            break;
        }
        case fe_package_tags::tag('R', 't'):
            if (!Need(tag, 4)) return false;
            if (FEResponse* r = entry()) r->target = static_cast<s32>(U32(tag.payload));
            break;
        default:
            break;
        }
    }
    return true;
}
