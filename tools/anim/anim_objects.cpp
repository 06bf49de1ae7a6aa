// Bank and skeleton objects.

#include "tools/anim/anim_objects.h"

#include "tools/modelobject/object_writer.h"

namespace tools::anim {

namespace {

using tools::modelobject::ObjectWriter;

// The image in a data section of `w`, its pointer words relocated against the section's start.
int PutImage(ObjectWriter& w, const Image& image, int& base) {
    const int data = w.AddSection(".data", image.bytes);
    // A symbol at offset 0 of the section, so an image offset can serve unchanged as the distance
    // from it.
    base = w.Define("", "anim_image", data, 0, 0);
    // Each listed word already holds the image offset it points to, which is read back and handed
    // over as the distance from the base symbol: a word at 0x20 holding 0x40 is relocated to base
    // + 0x40.
    for (u32 at : image.pointers)
        w.Pointer(data, at, base, load_be_u32(image.bytes.data() + at));
    return data;
}

// A single chain: the parents are -1, 0, 1, 2, so joint 0 is the root and each parent comes before
// its child. Joint i is moved by i along the third axis and is its own mirror.
SkeletonPlan FourJoints() {
    SkeletonPlan plan;
    for (int i = 0; i < 4; ++i) {
        BonePlan b;
        b.parent = i - 1;
        b.translation[2] = float(i);
        b.mirror = i;
        plan.bones.push_back(b);
    }
    return plan;
}

} // namespace

std::vector<u8> WriteBankObject(const Image& bank, const std::string& name) {
    ObjectWriter w;
    int base = 0;
    const int data = PutImage(w, bank, base);
    // The symbol sits at offset 0 and spans the whole image, so the bank record has to be the
    // first thing in it.
    w.Define("AnimationBank", name, data, 0, u32(bank.bytes.size()));
    return w.Write();
}

std::vector<u8> WriteSkeletonObject(const SkeletonObjectPlan& plan) {
    Image image = write_skeleton(plan.skeleton);
    // The image's length before the index words are added serves twice: as the size of the
    // "Skeleton" symbol and as the start of the index table. With a record of 0x100 bytes, bone
    // 2's word lies at 0x108.
    const u32 record = u32(image.bytes.size());
    std::vector<std::pair<std::string, s32>> bones;
    for (size_t i = 0; i < plan.joints.size(); ++i)
        bones.emplace_back(plan.prefix + plan.joints[i], s32(i));
    // The prefix is not added to these, and their indices are not checked, which lets a caller
    // write names or indices that do not fit the skeleton.
    for (const auto& extra : plan.extraBones)
        bones.emplace_back(extra.symbol, extra.index);
    ByteWriter indices;
    for (const auto& bone : bones)
        indices.put_be_s32(bone.second);
    const std::vector<u8> words = indices.take();
    // Appending at the end leaves the offsets in image.pointers valid. It has to come before
    // PutImage, which hands the bytes to the section.
    image.bytes.insert(image.bytes.end(), words.begin(), words.end());

    ObjectWriter w;
    int base = 0;
    const int data = PutImage(w, image, base);
    if (plan.skeletonSymbol) w.Define("Skeleton", "skeleton", data, 0, record);
    for (size_t i = 0; i < bones.size(); ++i)
        w.Define("Bone", bones[i].first, data, record + 4 * u32(i), 4);
    return w.Write();
}

std::vector<HostileSkeletonObject> HostileSkeletonObjects() {
    const std::vector<std::string> all = {"JO_a", "JO_b", "JO_c", "JO_d"};
    std::vector<HostileSkeletonObject> out;
    auto plan = [&] {
        SkeletonObjectPlan p;
        p.skeleton = FourJoints();
        p.joints = all;
        return p;
    };

    SkeletonObjectPlan p = plan();
    // The valid indices are 0 to 3, so these lie just past either end.
    p.extraBones = {{"JO_past", 4}, {"JO_negative", -1}};
    out.push_back({"bone indices outside the skeleton", WriteSkeletonObject(p), true, all});

    p = plan();
    p.skeletonSymbol = false;
    out.push_back({"no Skeleton symbol", WriteSkeletonObject(p), false, {}});

    p = plan();
    // Bone 3 still has bone 2 as its parent, so the two also form a loop.
    p.skeleton.bones[2].parent = 3;
    out.push_back({"a parent after its child", WriteSkeletonObject(p), false, {}});

    p = plan();
    p.skeleton.bones.clear();
    p.joints.clear();
    out.push_back({"no bones", WriteSkeletonObject(p), false, {}});

    {
        // A "Bone" symbol whose index word would run past the section's end.
        ObjectWriter w;
        int base = 0;
        // Built by hand, since WriteSkeletonObject puts each "Bone" symbol on a whole word of its
        // table.
        Image image = write_skeleton(FourJoints());
        const u32 record = u32(image.bytes.size());
        ByteWriter indices;
        for (int i = 0; i < 4; ++i)
            indices.put_be_s32(i);
        const std::vector<u8> words = indices.take();
        image.bytes.insert(image.bytes.end(), words.begin(), words.end());
        const u32 end = u32(image.bytes.size());
        const int data = PutImage(w, image, base);
        w.Define("Skeleton", "skeleton", data, 0, record);
        for (int i = 0; i < 4; ++i)
            w.Define("Bone", all[size_t(i)], data, record + 4 * u32(i), 4);
        // Two bytes before the end, so a four-byte index read here would run two bytes over.
        w.Define("Bone", "JO_short", data, end - 2, 0);
        w.Undefined("Bone", "JO_nowhere");
        out.push_back({"bone data outside the object", w.Write(), true, all});
    }

    std::vector<u8> truncated = WriteSkeletonObject(plan());
    truncated.resize(truncated.size() / 2);
    out.push_back({"truncated object", truncated, false, {}});
    return out;
}

} // namespace tools::anim
