// Models: drawing, patches, variables, model shapes and dynamic models.

#include "lib/prism/model.h"

#include "lib/prism/device.h"
#include "lib/prism/message.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "lib/prism/transform.h"
#include "lib/prism/viewport.h"

#include <cstring>

namespace Prism {

namespace {

// Draws trees of models and flat lists of primitives, and gives access to the variables and
// textures stored in a model. `Draw` accepts only a model found among the checked objects and
// hands it to `DrawAt`, which culls, sets the global matrices and variation, applies patches, runs
// the model's primitive program and then recurses into three child lists. Render methods get their
// surroundings from globals, so these must be set before the first primitive of each model. The
// model's records hold big-endian words, with addresses as 32-bit words, and are decoded at each
// use.
MATRIX4 Matrix(const BigEndian<f32>* e) {
    MATRIX4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = e[i].get();
    return m;
}

COORD4 Coord4(const BigEndian<f32>* e) {
    return COORD4{e[0].get(), e[1].get(), e[2].get(), e[3].get()};
}

// The model matrices the render methods read: model, model-view and model-view-projection, each
// built as a Transform of the view (projection) matrix with m prepended.
void SetGlobalModelMatrices(const MATRIX4& m) {
    static DecodedGlobalMatrix viewProjection(&PrismInternal::gGlobalViewProjectionMatrix);
    static DecodedGlobalMatrix view(&PrismInternal::gGlobalViewMatrix);
    PrismInternal::gGlobalModelMatrix.Set(m);
    MATRIX4 product;
    // Points are row vectors here, so the model matrix stands on the left and is applied before
    // the view.
    MultMatrix(&m, &viewProjection.Get(), &product);
    PrismInternal::gGlobalModelViewProjectionMatrix.Set(product);
    MultMatrix(&m, &view.Get(), &product);
    PrismInternal::gGlobalModelViewMatrix.Set(product);
}

void DrawPrimitive(u32 word) {
    if (!word) return; // refused when the model was checked
    GeoPrim* prim = ptr32<GeoPrim>::from_word(word).get();
    // The checks cut refused parts by writing 0, which may land in another record of a model whose
    // records overlap: a primitive whose method word became 0 is skipped too.
    if (RenderMethod* method = prim->GetRenderMethod()) method->mRenderFunction(prim);
}

void RunCleanUp() {
    if (RenderMethod::CleanUpFunction cleanUp = RenderMethod::gCleanUpFunction) {
        // Cleared before the call, so that the function runs once and one that it installs itself
        // is not wiped out.
        RenderMethod::gCleanUpFunction = nullptr;
        cleanUp();
    }
}

bool StartsWith(const char* name, const char* prefix) {
    return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// --- drawing -------------------------------------------------------------------------------------

MATRIX4 Model::LocalMatrix() const {
    return Matrix(mLocalMatrix);
}

void Model::Draw(const MATRIX4& m) {
    // Only a checked model is walked: a "Model" symbol too small for the record was never
    // constructed.
    const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(this);
    if (!object) return;
    // Stays set through the whole recursion, so the children are drawn under the object of the
    // model passed to `Draw`.
    PrismInternal::gpDrawnObject = object;
    DrawAt(m, 0);
    PrismInternal::gpDrawnObject = nullptr;
}

// `m` is the matrix this model is drawn with and `depth` its level below the model passed to
// `Draw`, which is 0. The limit bounds the recursion, and a zero `mDrawable` hides the children as
// well as the model.
void Model::DrawAt(const MATRIX4& m, int depth) {
    if (depth >= PrismInternal::kMaxModelDepth || mDrawable.get() == 0) return;

    const RenderContext* context = PrismInternal::gpCurrentRenderContext;
    const ViewPort* viewPort = context ? context->GetCurrentViewPort() : nullptr;
    if (viewPort && viewPort->GetEnableModelSphereCull()) {
        const float cx = mSphereCentre[0], cy = mSphereCentre[1], cz = mSphereCentre[2];
        // Row vector times matrix, with the translation in row 3: a centre of (1, 0, 0) under a
        // pure move by (10, 0, 0) becomes (11, 0, 0).
        const COORD3 c{cx * m.m[0][0] + cy * m.m[1][0] + cz * m.m[2][0] + m.m[3][0],
                       cx * m.m[0][1] + cy * m.m[1][1] + cz * m.m[2][1] + m.m[3][1],
                       cx * m.m[0][2] + cy * m.m[1][2] + cz * m.m[2][2] + m.m[3][2]};
        // Leaves before the child loops, so a model out of view takes its children with it, and
        // its `mLastDrawFrame` stays as it was.
        if (!viewPort->IsSphereInView(c, mSphereRadius)) return;
    }

    mLastDrawFrame = PrismInternal::gCurrentFrameNumber;
    SetGlobalModelMatrices(m);
    // Patches overwrite words in the model's data, so they must be in place before the program is
    // read.
    if (mPatchList.get()) Patch(ptr32<Variation>::from_word(mPatchList).get());
    // Set again for every model, since the one drawn before may have used another variation.
    // Children are drawn after this model's own primitives, so nothing has to be restored.
    PrismInternal::CurrentVariation = mVariation;
    PrismInternal::ModelSetScale(Coord4(mScale), Coord4(mOffset));
    GeoPrim::gLastIdentifier = nullptr;
    GeoPrim::gLastCompBlockIdx = -1;

    if (BigEndian<u32>* program = Program()) {
        const int groups = mGroupCount;
        if (groups <= 0) {
            // Without groups, word 1 is the number of primitives and their addresses follow from
            // word 2; word 0 is not read here.
            const int n = static_cast<s32>(program[1].get());
            for (int i = 0; i < n; ++i)
                DrawPrimitive(program[2 + i]);
        } else {
            const u8* switches = ptr32<const u8>::from_word(mGroupSwitches).get();
            // Each group is a count followed by that many primitive words. With counts 2 and 1,
            // word 1 holds 2, words 2 and 3 the primitives, word 4 holds 1 and word 5 the last
            // primitive, so `at` goes 1, 4, 6.
            int at = 1;
            for (int g = 0; g < groups; ++g) {
                const int n = static_cast<s32>(program[at].get());
                // Tests the low half of the big-endian switch word g + 1, which for group 0 is
                // bytes 6 and 7. Without a switch table every group is off.
                const bool on = switches && (switches[4 * (g + 1) + 2] | switches[4 * (g + 1) + 3]) != 0;
                if (on)
                    for (int i = 0; i < n; ++i)
                        DrawPrimitive(program[at + 1 + i]);
                // A group that is switched off must be stepped over too, or the next count would
                // be read from a primitive word.
                at += 1 + n;
            }
        }
    }
    RunCleanUp();

    // The child lists differ only in the matrix: list 0 is drawn with this model's, list 1 with
    // the child's own alone, and list 2 with the two combined.
    for (Model* child = Child(0); child; child = child->Next())
        child->DrawAt(m, depth + 1);
    for (Model* child = Child(1); child; child = child->Next())
        child->DrawAt(child->LocalMatrix(), depth + 1);
    for (Model* child = Child(2); child; child = child->Next()) {
        const MATRIX4 local = child->LocalMatrix();
        Transform t;
        t.BuildMatrix(&local);
        t.PrependMatrix(&m);
        child->DrawAt(t, depth + 1);
    }
}

void Model::Patch(Variation* list) {
    if (!list) return;
    const int n = list->mCount;
    Variation::Pair* pairs = list->Pairs();
    for (int i = 0; i < n; ++i) {
        u8* target = ptr32<u8>::from_word(pairs[i].mAddress).get();
        // The value is stored in the byte order of its target, so the four bytes are copied raw;
        // decoding them first would swap them on a little-endian host.
        std::memcpy(target, pairs[i].mValue.raw, 4);
    }
}

void Model::Optimize() {
    BigEndian<u32>* program = Program();
    if (!program || program[0].get() != 0) return;
    const int groups = mGroupCount;
    int at = 1;
    // A program without groups is laid out like a single group, so one pass covers it.
    for (int g = 0; g < (groups > 0 ? groups : 1); ++g) {
        const int n = static_cast<s32>(program[at].get());
        for (int k = 0; k < n; ++k)
            if (program[at + 1 + k].get()) GeoPrim::Optimize(k);
        at += 1 + n;
    }
}

void Model::CheckIfSafeToDelete() {
    // Waits if the model was drawn in this frame or the one before: in frame 10 a last draw in
    // frame 9 gives 1 and waits, while frame 8 gives 2 and does not.
    if (PrismInternal::gCurrentFrameNumber - mLastDrawFrame.get() <= 1u)
        RenderContextExtension::WaitForDrawsToComplete();
}

// --- variables -----------------------------------------------------------------------------------

const Model::Variable* Model::VariableTable::find_first(const char* prefix) const {
    for (const Variable* v = begin(); v != end(); ++v)
        if (StartsWith(v->GetName(), prefix)) return v;
    return end();
}

// Searches backwards and returns the position after the last match, so that with `find_first` it
// forms a half-open range. For names a1, b1, b2, c1 and prefix "b" the range is 1 to 3; without a
// match both return `end()` and it is empty. Names with a common prefix must be adjacent, or the
// range takes in others.
const Model::Variable* Model::VariableTable::find_end(const char* prefix) const {
    for (const Variable* v = end(); v != begin(); --v)
        if (StartsWith((v - 1)->GetName(), prefix)) return v;
    return end();
}

// --- model shapes --------------------------------------------------------------------------------

bool Model::ModelShape_iterator::AtEnd() const {
    // The list ends at a record whose first word, the address of the name, is 0.
    return !mpRecord || (mpRecord[0] | mpRecord[1] | mpRecord[2] | mpRecord[3]) == 0;
}

const char* Model::ModelShape_iterator::Name() const {
    return ptr32<const char>::from_word(reinterpret_cast<const BigEndian<u32>*>(mpRecord)->get()).get();
}

int Model::ModelShape_iterator::Count() const {
    return reinterpret_cast<const BigEndian<s32>*>(mpRecord + 4)->get();
}

BigEndian<u32>* Model::ModelShape_iterator::TARs() const {
    return reinterpret_cast<BigEndian<u32>*>(mpRecord + 8);
}

// The bit field follows the address words directly, so its place depends on the count.
PrismInternal::BitField* Model::ModelShape_iterator::Bits() const {
    return reinterpret_cast<PrismInternal::BitField*>(mpRecord + 8 + 4 * Count());
}

Model::ModelShape_iterator& Model::ModelShape_iterator::operator++() {
    const int bits = Bits()->GetMemoryImageSize();
    // A record is the name and count (8 bytes), the address words and the bit field rounded up to
    // 4 bytes: 3 addresses and a 6-byte field make 8 + 12 + 8 = 28.
    mpRecord += 8 + 4 * Count() + ((bits + 3) & ~3);
    return *this;
}

Model::ModelShape::TAR_iterator Model::ModelShape_iterator::begin() const {
    return ModelShape::TAR_iterator(TARs(), 0, Count(), mVariationOffset, Bits());
}

Model::ModelShape::TAR_iterator Model::ModelShape_iterator::end() const {
    return ModelShape::TAR_iterator(TARs(), Count(), Count(), mVariationOffset, Bits());
}

TAR* Model::ModelShape::TAR_iterator::operator*() const {
    u8* tar = ptr32<u8>::from_word(mpTARs[mIndex]).get();
    // A set bit marks an entry that has a copy for each variation; the others are shared and stay
    // at their stored address.
    if (mpBits && mpBits->Test(mIndex)) tar += mVariationOffset;
    return reinterpret_cast<TAR*>(tar);
}

// Takes the first model shape whose name agrees in its first four characters. The list points into
// the model's own data and must not outlive it; with no match it stays as constructed.
Model::TARList Model::GetTARList(const char* name) const {
    TARList list;
    if (!name || !mModelShapes.get()) return list;
    for (ModelShape_iterator it(ptr32<int>::from_word(mModelShapes).get(), mVariation); !it.AtEnd(); ++it) {
        if (std::strncmp(it.Name(), name, 4) != 0) continue;
        list.mName = it.Name();
        list.mCount = it.Count();
        list.mVariationOffset = it.VariationOffset();
        list.mpTARs = it.TARs();
        list.mpBits = it.Bits();
        break;
    }
    return list;
}

void Model::SetTextures(const char* shapeFile) {
    if (!mModelShapes.get()) return;
    const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(this);
    for (ModelShape_iterator it(ptr32<int>::from_word(mModelShapes).get(), mVariation); !it.AtEnd(); ++it) {
        // Without a file the entry stays null and is handed to every texture record of every model
        // shape.
        const SHAPE* entry = nullptr;
        if (shapeFile) {
            const int count = reinterpret_cast<const ShapeFile*>(shapeFile)->count;
            for (int i = 0; i < count && !entry; ++i) {
                char name[5];
                PrismInternal::ShapeEntryName(shapeFile, i, name);
                if (std::strncmp(name, it.Name(), 4) == 0) entry = SHAPE_entry(shapeFile, i);
            }
            if (!entry) continue; // the file holds no such shape: the textures stay
        }
        for (ModelShape::TAR_iterator t = it.begin(); t != it.end(); ++t) {
            TAR* tar = *t;
            // A variation copy must lie in the object the model came from.
            if (object && !object->Contains(tar, PrismInternal::kTARRecordSize)) continue;
            tar->SwapShape(entry);
        }
    }
}

// --- dynamic models ------------------------------------------------------------------------------

DynamicModel::DynamicModel() : mMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}} {}

// Only the list is freed; the primitives belong to whoever added them.
DynamicModel::~DynamicModel() {
    if (mpPrims) PrismInternal::PrismFree(mpPrims, static_cast<unsigned>(mCapacity * sizeof(GeoPrim*)));
}

// Returns the index of the new primitive, or -1 without memory, in which case the old list is
// still whole because it is released only after the copy. The capacity goes 16, 32, 64 and so on.
int DynamicModel::AddGeoPrim(GeoPrim* prim) {
    if (mCount >= mCapacity) {
        const int capacity = mCapacity < 16 ? 16 : mCapacity * 2;
        GeoPrim** prims = static_cast<GeoPrim**>(
            PrismInternal::PrismMalloc(static_cast<unsigned>(capacity * sizeof(GeoPrim*)), "Dynamic Model Geoprim list"));
        if (!prims) {
            PrintMessage(0, "Prism::DynamicModel: no memory for %d primitives\n", capacity);
            return -1;
        }
        if (mpPrims) {
            std::memcpy(prims, mpPrims, mCount * sizeof(GeoPrim*));
            PrismInternal::PrismFree(mpPrims, static_cast<unsigned>(mCapacity * sizeof(GeoPrim*)));
        }
        mpPrims = prims;
        mCapacity = capacity;
    }
    mpPrims[mCount] = prim;
    return mCount++;
}

void DynamicModel::Draw() {
    PrismInternal::gpDrawnObject = nullptr; // the drawers' own primitives
    SetGlobalModelMatrices(mMatrix);
    GeoPrim::gLastIdentifier = nullptr;
    GeoPrim::gLastCompBlockIdx = -1;
    PrismInternal::CurrentVariation = 0;
    // There is no null test here, unlike in `DrawPrimitive`, so each primitive added must already
    // have its render method.
    for (int i = 0; i < mCount; ++i)
        mpPrims[i]->GetRenderMethod()->mRenderFunction(mpPrims[i]);
    RunCleanUp();
}

} // namespace Prism
