#pragma once
// Front-end objects: everything a package shows. An object has a GUID (unique inside its package;
// a new object first takes the next value of `FEEngine::SysGUID`, and the package file then sets
// the real one), an optional name and its hash, a kind id (`type`, FEObjType), flags, a data block
// of animatable field values laid out by the type library (fetypelib.h), a link to a game resource,
// the message responses it answers, and its scripts, one of which is current and drives the data
// block every tick (FEPackage::UpdateObject).
//
// The data block comes from `ObjDataPool`, cleared when taken. Its size is whatever the package
// asked for, so every access goes through the bounds-checked helpers below; a field that does not
// fit is neither read (zero) nor written.
//
// Objects are made by the package reader or by `Clone` (library instances, group copies), live in
// their package's object list or a group's children, and die with them. Main thread only.

#include "source/FEEngine/feresponse.h"
#include "source/FEEngine/fescript.h"
#include "source/FEEngine/fetypelib.h"
#include "source/FEEngine/fewidestring.h"

#include <cstring>

// Object flags; all other bits are carried as they come from the file.
constexpr u32 FE_OBJ_NO_AUTO_NAVIGATION = 0x00080000; // pad directions never leave this button by themselves
constexpr u32 FE_OBJ_LIBRARY_INSTANCE = 0x00100000;   // the GUID keys a library reference
constexpr u32 FE_OBJ_CHANGED = 0x00400000;            // content changed outside its script
constexpr u32 FE_OBJ_COLOR_ANIMATING = 0x00800000;    // the colour track still moves
constexpr u32 FE_OBJ_TRANSFORM_ANIMATING = 0x01000000; // a colour, pivot, position, rotation or size track moves
constexpr u32 FE_OBJ_REDRAW = 0x02000000;             // summary: any of the three bits above
constexpr u32 FE_OBJ_NOT_SELECTABLE = 0x04000000;     // a disabled button
constexpr u32 FE_OBJ_BUTTON = 0x10000000;
constexpr u32 FE_OBJ_HIDE_WHEN_STOPPED = 0x80000000; // a group not drawn while execution is off
// The bits that make an object draw anew.
constexpr u32 FE_OBJ_CHANGE_BITS = FE_OBJ_CHANGED | FE_OBJ_COLOR_ANIMATING | FE_OBJ_TRANSFORM_ANIMATING;

constexpr u16 FE_NO_RESOURCE = 0xFFFF;

class FEGroup;
class FEListBox;
class FECodeListBox;

class FEObject : public FEMinNode {
public:
    // GUID from FEEngine::SysGUID (which then grows); no name, no data block, no resource.
    FEObject();
    // The copy that Clone makes: a new GUID; a zeroed data block of the source's size; type, flags,
    // render context and resource copied, resource user data 0; the name; every response list (texts
    // duplicated) and every script copied (with shareKeys the scripts' tracks borrow the source's keys); the
    // current script and every follow-on re-linked to the copies with the same name hashes.
    FEObject(const FEObject& source, bool shareKeys);
    ~FEObject() override;
    FEObject(const FEObject&) = delete;
    FEObject& operator=(const FEObject&) = delete;

    // A new object of the same kind made with the copy above.
    virtual FEObject* Clone(bool shareKeys);
    // The container kinds, asked this way rather than by the type id (which comes from the file).
    virtual FEGroup* AsGroup() { return nullptr; }
    virtual FEListBox* AsListBox() { return nullptr; }
    virtual FECodeListBox* AsCodeListBox() { return nullptr; }

    // Returns the old block and takes a zeroed one of size bytes (none for 0 and above 0xFFFF).
    void SetDataSize(unsigned long size);
    // Private copy and its FEHashUpper; null leaves no name and hash 0xFFFFFFFF.
    void SetName(const char* newName);
    const char* GetName() const { return name; }

    // The first script with that name hash, or null.
    FEScript* FindScript(unsigned long hash) const;
    // The object's response list for that message hash, or null.
    FEMessageResponse* FindResponse(unsigned long message) const;
    // Makes the script current and prepares its move-to tracks; its clock is left as it is.
    void SetCurrentScript(FEScript* script);
    // Nothing when restart is false and the script is already current; otherwise makes it current
    // with its clock at 0.
    void SetScript(FEScript* script, bool restart);
    // The same for the object's script with that hash; an unknown hash changes nothing.
    void SetScript(unsigned long hash, bool restart);
    // Clears the done bit of every track of the current script and points the first delta key of
    // each move-to track (interp type 3 or 4) from the track's base to the field's present value.
    void SetupMoveToTracks();
    // The three floats of the field of that index: in every script's track for it the base key
    // (set to value, or moved by it when relative; done bit cleared), then in the data block.
    void SetTrackValue(FEKeyTrack_Indices index, const FEVector3& value, bool relative);
    // Moves the object (types 256 and above are left alone) through SetTrackValue; marks it changed
    // unless the move is nil (every component within 1e-6).
    void SetPosition(const FEVector3& position, bool relative);
    // Byte offset of the field of that index in the data block; 0 for any other index.
    static u32 GetDataOffset(FEKeyTrack_Indices index);

    // Bounds-checked access to the data block.
    bool DataFits(u32 offset, u32 size) const { return data && offset <= dataSize && size <= dataSize - offset; }
    template <class T> T GetData(u32 offset) const {
        T v{};
        if (DataFits(offset, sizeof v)) std::memcpy(&v, data + offset, sizeof v);
        return v;
    }
    template <class T> void SetData(u32 offset, const T& v) {
        if (DataFits(offset, sizeof v)) std::memcpy(data + offset, &v, sizeof v);
    }
    FEColor GetColor() const { return GetData<FEColor>(0); }
    FEVector3 GetPosition() const { return GetData<FEVector3>(28); }

    u32 guid;
    u32 nameHash = 0; // 0 until a name is set; 0xFFFFFFFF for a null name
    char* name = nullptr;
    u32 type = 0; // FEObjType
    u32 flags = 0;
    u16 renderContext = 0;             // context of the group it was last drawn in; 0 at top level
    u16 resourceIndex = FE_NO_RESOURCE; // into the package's resource requests
    u32 resourceHandle = 0;
    u32 resourceUserData = 0;
    u8* data = nullptr; // dataSize bytes from ObjDataPool
    u32 dataSize = 0;
    FEMinList responses; // FEMessageResponse, one per message answered
    FEMinList scripts;   // FEScript
    FEScript* currentScript = nullptr;
};

class FEImage : public FEObject {
public:
    FEImage() { type = FE_Image; }
    FEImage(const FEImage& source, bool shareKeys) : FEObject(source, shareKeys), imageFlags(source.imageFlags) {}
    FEObject* Clone(bool shareKeys) override;

    u32 imageFlags = 0; // for the game's renderer
};

// An image with a colour at each corner ("CBV Image").
class FEColoredImage : public FEImage {
public:
    FEColoredImage() { type = FE_CBVImage; }
    FEColoredImage(const FEColoredImage& source, bool shareKeys) : FEImage(source, shareKeys) {}
    FEObject* Clone(bool shareKeys) override;
};

class FEAnimImage : public FEImage {
public:
    FEAnimImage() { type = FE_AnimImage; }
    FEAnimImage(const FEAnimImage& source, bool shareKeys) : FEImage(source, shareKeys) {}
    FEObject* Clone(bool shareKeys) override;
};

class FESimpleImage : public FEObject {
public:
    FESimpleImage() { type = FE_SimpleImage; }
    FESimpleImage(const FESimpleImage& source, bool shareKeys) : FEObject(source, shareKeys) {}
    FEObject* Clone(bool shareKeys) override;
};

class FEString : public FEObject {
public:
    FEString() { type = FE_String; }
    FEString(const FEString& source, bool shareKeys);
    ~FEString() override;
    FEObject* Clone(bool shareKeys) override;

    // Private copy of the label the localizer looks up, its hash (0xFFFFFFFF for null); marks the
    // object changed.
    void SetLabel(const char* newLabel);

    char* label = nullptr;
    u32 labelHash = 0xFFFFFFFF;
    FEWideString text;
    u32 justification = 0; // justification bits for the game's text renderer
    u32 sl = 0;            // the file's "Sl" and "Sw" words, stored for the game only
    u32 sw = 0;
};

class FEMovie : public FEObject {
public:
    FEMovie() { type = FE_Movie; }
    FEMovie(const FEMovie& source, bool shareKeys) : FEObject(source, shareKeys), movieClock(source.movieClock) {}
    FEObject* Clone(bool shareKeys) override;

    s32 movieClock = 0; // ticks, advanced while the package executes
};
