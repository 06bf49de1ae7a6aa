#pragma once
// Character meshes: a character's skinned model, the first "Model" symbol of a model object file,
// drawn with the skeleton's skinning matrices ("PrismAnimationBuffer", skeleton.h) and the light
// block the caller set just before.
//
// Geometries. The model's geometry groups are named (the model's names, compared without regard to
// letter case); a name starting with '*' puts its geometry in the second set, known by the name
// without the '*' (and the mesh is then not all-normal). `Draw(context, true)` draws the visible
// geometries of the normal set, `Draw(context, false)` those of the starred set; `Hide` and `Show`
// switch one geometry off and on. The draw flags are written into the model's group switch table
// before every draw. A geometry whose name is not a terminated string inside the object, or whose
// switch entry is not inside it, is left out (with a message); a model the library did not
// construct counts as none.
//
// Textures. `Bind(shape file)` ties each image of a (checked) shape file to the model's texture
// references of the same four-character name (only references the loader constructed over the
// object's own records); before every draw the references whose image differs are pointed back at
// the bound one, so several meshes of one model object (the loader shares the
// file) wear different shape files. The file must outlive the mesh's draws.
//
// Loading hands the object's dynamic loader to the animated-object factory, which releases its
// link-time tables once the level's objects are made (the model stays usable; a mesh made of the
// same file after that finds no model, as on the console, where meshes are made at level load).
// Main thread: level loading, then drawing while the draw context runs its commands.

#include "lib/prism/geoprim.h"
#include "lib/prism/model.h"
#include "source/Character/resource.h"
#include "source/system/prismloader.h"

#include <cstddef>
#include <map>
#include <string>

class CDrawContext;
struct SHAPE;
struct ShapeFile;

namespace Norv {
namespace Character {

class Mesh : public Resource {
public:
    struct StringCompare {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct Geometry {
        u8* entry = nullptr; // the model's switch entry: its second 16-bit half is the draw flag
        int set = 1;         // 1 normal, 0 starred
        int hidden = 0;
    };

    // A new mesh over the model object `name` (from the level archive, or a file on the disc).
    static Resource::Pointer<Mesh> Alloc(const char* name, bool fromArchive);
    // A new mesh over an object already linked (tests, tools, fuzzing); `name` names it in messages.
    static Resource::Pointer<Mesh> FromLoader(const char* name, PrismLoader::Ptr loader);
    // A new mesh over an object its caller linked and keeps linked longer than the mesh lives; not
    // handed to the factory (fuzzing).
    static Resource::Pointer<Mesh> Over(const char* name, Prism::DynamicLoader* loader);

    Mesh(const char* name, PrismLoader::Ptr loader);
    Mesh(const char* name, Prism::DynamicLoader* loader);
    ~Mesh() override;

    void Bind(ShapeFile* shapes);
    void Show(const char* geometry);
    void Hide(const char* geometry);
    // The draw flags of the set, and the bound images back on their references.
    void DrawSetup(bool normalSet);
    // DrawSetup, then the model with the draw context's model matrix.
    void Draw(CDrawContext& context, bool normalSet);

    Prism::Model* GetModel() const { return m_pModel; }
    // The model's bounding sphere (centre, radius); false without a model.
    bool GetBoundingSphere(COORD3& centre, float& radius) const;
    // False when some geometry's name starts with '*' (a second pass draws it).
    bool IsAllNormal() const { return m_allNormal != 0; }
    const std::map<std::string, Geometry, StringCompare>& GetGeometries() const { return m_geometries; }
    const PrismLoader::Ptr& GetLoader() const { return m_loader; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;

private:
    void FindModel(const char* name, Prism::DynamicLoader* loader);
    void FindGeometries(const char* name);

    PrismLoader::Ptr m_loader;
    Prism::Model* m_pModel = nullptr;
    PrismInternal::ObjectExtent m_object; // where the model lies (a copy: the table's may move)
    std::map<const SHAPE*, Prism::Model::TARList> m_bindings;
    std::map<std::string, Geometry, StringCompare> m_geometries;
    int m_allNormal = 1;
};

} // namespace Character
} // namespace Norv
