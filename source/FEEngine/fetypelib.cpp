// The object kinds, their fields and defaults.
#include "source/FEEngine/fetypelib.h"

#include "source/FEEngine/fealloc.h"
#include "source/system/debugmsg.h"

#include <cstring>
#include <strings.h>

// --- FEFieldNode -------------------------------------------------------------------------------

FEFieldNode::FEFieldNode(const char* fieldName, s32 type)
    : paramType(type), size(type >= 0 && type < FE_NUM_PARAM_TYPES ? FEKeyTypeSize[type] : 0) {
    // An unknown type leaves size at 0, which SetDefault takes as nothing to store.
    SetName(fieldName);
}

FEFieldNode::~FEFieldNode() {
    Pvx_free(defaultValue);
}

void FEFieldNode::SetDefault(const void* value) {
    // The old default goes first, so value must not point into it. A null value therefore clears
    // the default.
    Pvx_free(defaultValue);
    defaultValue = nullptr;
    if (size == 0 || !value) return;
    defaultValue = static_cast<u8*>(FE_ALLOC(static_cast<size_t>(size)));
    std::memcpy(defaultValue, value, static_cast<size_t>(size));
}

// --- FETypeNode --------------------------------------------------------------------------------

FETypeNode::FETypeNode(const char* kindName, s32 kindId) : id(kindId) {
    SetName(kindName);
}

FEFieldNode* FETypeNode::AddField(const char* fieldName, long paramType) {
    // Checked before the node is made, so a rejected type leaves the list and its offsets
    // untouched.
    if (paramType < 0 || paramType >= FE_NUM_PARAM_TYPES) {
        DebugMsg("FETypeNode::AddField: %s has no parameter type %ld\n", fieldName ? fieldName : "(null)",
                 paramType);
        return nullptr;
    }
    auto* field = FE_NEW(FEFieldNode)(fieldName, static_cast<s32>(paramType));
    fields.AddTail(field);
    // Fields are appended, so earlier offsets come out the same and the new field starts where the
    // previous one ends.
    UpdateOffsets();
    return field;
}

void FETypeNode::UpdateOffsets() {
    s32 offset = 0;
    for (FEMinNode* n = fields.head; n; n = n->next) {
        auto* field = static_cast<FEFieldNode*>(n);
        // The offset is stored before the field's own size is added: sizes 16, 12, 12 give offsets
        // 0, 16, 28.
        field->offset = offset;
        offset += field->size;
    }
}

FEFieldNode* FETypeNode::GetField(const char* fieldName) const {
    if (!fieldName) return nullptr;
    for (FEMinNode* n = fields.head; n; n = n->next) {
        auto* field = static_cast<FEFieldNode*>(n);
        // Unnamed fields are passed over, and the first match in list order wins.
        if (field->name && strcasecmp(field->name, fieldName) == 0) return field;
    }
    return nullptr;
}

s32 FETypeNode::GetDataSize() const {
    s32 size = 0;
    for (FEMinNode* n = fields.head; n; n = n->next)
        size += static_cast<FEFieldNode*>(n)->size;
    return size;
}

// --- FETypeLib ---------------------------------------------------------------------------------

namespace {

const FEColor kWhite(0xFFFFFFFFu);

// SetDefault reads as many bytes as the parameter type holds, starting at value, so V must have
// the size of that type. That is why callers pass s32{0} for an integer and not a narrower type.
template <class V> void add_field(FETypeNode* type, const char* name, FEParamType paramType, const V& value) {
    static_assert(sizeof(V) <= 16);
    if (FEFieldNode* field = type->AddField(name, paramType)) field->SetDefault(&value);
}

} // namespace

FETypeNode* FETypeLib::CreateBaseObjectType(const char* name) {
    auto* type = FE_NEW(FETypeNode)(name);
    // The order of these calls is the data layout and the track numbering: Color at 0, Pivot at
    // 16, Position at 28, Rotation at 40, Size at 56, ending at 68. Moving one shifts the fields
    // after it.
    add_field(type, "Color", FE_PARAM_COLOR, kWhite);
    add_field(type, "Pivot", FE_PARAM_VECTOR3, FEVector3{0, 0, 0});
    add_field(type, "Position", FE_PARAM_VECTOR3, FEVector3{0, 0, 0});
    add_field(type, "Rotation", FE_PARAM_QUATERNION, FEQuaternion{0, 0, 0, 1});
    add_field(type, "Size", FE_PARAM_VECTOR3, FEVector3{1, 1, 1});
    return type;
}

FETypeNode* FETypeLib::CreateImageObjectType(const char* name) {
    FETypeNode* type = CreateBaseObjectType(name);
    // These take offsets 68 and 76; the defaults span the whole texture, from (0, 0) to (1, 1).
    add_field(type, "Upper Left", FE_PARAM_VECTOR2, FEVector2{0, 0});
    add_field(type, "Lower Right", FE_PARAM_VECTOR2, FEVector2{1, 1});
    return type;
}

bool FETypeLib::Startup() {
    // Each call appends a full set of kinds, so a second call would leave duplicates behind the
    // first set.
    FETypeNode* image = CreateImageObjectType("Image");
    // The creation helpers leave the id at 0, so it is set here before the kind joins the library.
    image->id = FE_Image;
    AddTail(image);

    FETypeNode* cbv = CreateImageObjectType("CBV Image");
    cbv->id = FE_CBVImage;
    // The corners run clockwise from the top left, 16 bytes each, at offsets 84, 100, 116 and 132.
    for (const char* corner : {"Top Left", "Top Right", "Bottom Right", "Bottom Left"})
        add_field(cbv, corner, FE_PARAM_COLOR, kWhite);
    AddTail(cbv);

    FETypeNode* anim = CreateImageObjectType("Anim Image");
    anim->id = FE_AnimImage;
    add_field(anim, "Frame Number", FE_PARAM_INTEGER, s32{0});
    AddTail(anim);

    struct Plain {
        const char* name;
        FEObjType id;
    };
    // These kinds have just the common fields, so they differ in name and id alone.
    for (const Plain& kind :
         {Plain{"Simple Image", FE_SimpleImage}, Plain{"String", FE_String}, Plain{"Model", FE_Model},
          Plain{"Movie", FE_Movie}, Plain{"Effect", FE_Effect}, Plain{"List", FE_List},
          Plain{"Group", FE_Group}, Plain{"Code List", FE_CodeList}}) {
        FETypeNode* type = CreateBaseObjectType(kind.name);
        type->id = kind.id;
        AddTail(type);
    }
    return true;
}

FETypeNode* FETypeLib::FindType(unsigned long id) const {
    for (FEMinNode* n = head; n; n = n->next) {
        auto* type = static_cast<FETypeNode*>(n);
        // Going through u32 keeps a negative id from being sign-extended where long has 64 bits:
        // -1 matches 0xFFFFFFFF.
        if (static_cast<unsigned long>(static_cast<u32>(type->id)) == id) return type;
    }
    return nullptr;
}
