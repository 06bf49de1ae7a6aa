#pragma once
// The object type library: the layout of every object kind's data block.
//
// Each kind (`FETypeNode`, named, with an id) is a list of fields (`FEFieldNode`: name, parameter
// type, size, byte offset, default). The five common fields "Color", "Pivot", "Position",
// "Rotation" and "Size" fill 68 bytes; "Image" adds the corner texture coordinates "Upper Left" and
// "Lower Right" (84 bytes), "CBV Image" then the four corner colours (148), "Anim Image" then
// "Frame Number" (88). A field's position in its kind is the track index that animates it
// (`FEKeyTrack_Indices`); fields are reached by position with `FEMinList::FindNode`.
//
// The engine owns one library, started once (`Startup`) and never changed afterwards; the package
// reader asks it for the field a script's track drives. Main thread.

#include "source/FEEngine/femath.h"
#include "source/FEEngine/felist.h"

// Object kind ids.
enum FEObjType : s32 {
    FE_Image = 1,
    FE_String = 2,
    FE_Model = 3,
    FE_List = 4,
    FE_Group = 5,
    FE_CodeList = 6,
    FE_Movie = 7,
    FE_Effect = 8,
    FE_CBVImage = 9,
    FE_AnimImage = 10,
    FE_SimpleImage = 11,
};

// Data block sizes of the kinds.
constexpr s32 FE_BASE_DATA_SIZE = 68;
constexpr s32 FE_IMAGE_DATA_SIZE = 84;
constexpr s32 FE_CBV_IMAGE_DATA_SIZE = 148;
constexpr s32 FE_ANIM_IMAGE_DATA_SIZE = 88;

class FEFieldNode final : public FENode {
public:
    FEFieldNode(const char* fieldName, s32 type);
    ~FEFieldNode() override;
    FEFieldNode(const FEFieldNode&) = delete;
    FEFieldNode& operator=(const FEFieldNode&) = delete;

    // Frees the old default and keeps a copy of size bytes from value (nothing for size 0 or a
    // null value).
    void SetDefault(const void* value);

    s32 paramType;
    s32 size;       // FEKeyTypeSize[paramType]
    s32 offset = 0; // bytes before this field in the data block
    u8* defaultValue = nullptr;
};

class FETypeNode final : public FENode {
public:
    explicit FETypeNode(const char* kindName, s32 kindId = 0);
    ~FETypeNode() override = default; // the field list purges itself

    // Appends a field of that parameter type (no default) and recomputes the offsets; null, with
    // a debug message, for a type outside 0-6.
    FEFieldNode* AddField(const char* fieldName, long paramType);
    // Offset of each field = the sizes of the fields before it, in list order.
    void UpdateOffsets();
    // The field of that name (compared ignoring ASCII case), or null.
    FEFieldNode* GetField(const char* fieldName) const;
    FEFieldNode* GetField(unsigned long index) const {
        return static_cast<FEFieldNode*>(fields.FindNode(index));
    }
    // Bytes of the data block: the sum of the field sizes.
    s32 GetDataSize() const;

    FEMinList fields;
    s32 id;
};

class FETypeLib : public FEList {
public:
    // Builds the eleven kinds, in the order Image, CBV Image, Anim Image, Simple Image, String,
    // Model, Movie, Effect, List, Group, Code List, and appends them. True.
    bool Startup();
    // A new kind with the five common fields and their defaults (id 0, not in the library).
    static FETypeNode* CreateBaseObjectType(const char* name);
    // The same plus "Upper Left" and "Lower Right".
    static FETypeNode* CreateImageObjectType(const char* name);
    // The kind with that id, or null.
    FETypeNode* FindType(unsigned long id) const;
};
