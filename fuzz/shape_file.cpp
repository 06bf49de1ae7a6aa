// Fuzz target: a shape file from disc, checked as a loader checks it; a file that passes is then used
// as the game uses one: every entry's name, size, palette, hotspots and long name, its chain walked,
// and a texture reference bound to it and used, down to the palette loads the processor executes.
// Nothing may read outside the file: the bytes around it are poisoned.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "tools/shape/shape_writer.h"

#include <cstdlib>

namespace fuzz_shape_file {

constexpr size_t kCapacity = 1u << 16;

volatile u32 g_sink;

void use_entry(const SHAPE* entry) {
    u32 sum = u32(SHAPE_size(entry)) + u32(SHAPE_depth(entry));
    for (const SHAPE* m = entry; m; m = SHAPE_next(m))
        sum += u32(SHAPE_size(m)) + m->kind;
    if (const SHAPE* palette = SHAPE_clut(entry)) sum += u32(SHAPE_size(palette));
    if (const char* name = SHAPE_longname(entry)) sum += u32(std::strlen(name));
    if (const u8* hotspots = static_cast<const u8*>(SHAPE_hotspots(entry))) {
        const s32 count = static_cast<s32>(load_be_u32(hotspots - 4));
        if (count > 0) sum += load_be_u32(hotspots + 8 * (count - 1) + 4);
    }
    g_sink = sum;

    Prism::TAR tar(entry);
    tar.Use();
    tar.SetClampMode(Prism::CM_MIRROR);
    tar.SetFilterMode(Prism::FM_ANISOTROPIC);
    tar.TARExtension::Use(GX_TEXMAP2, GX_TLUT2);
    Prism::TAR copy(tar);
    copy.SwapShape(nullptr);
    copy.Use();
}

} // namespace fuzz_shape_file

SHOOTER_FUZZ_TARGET(shape_file, data, size) {
    if (size > kCapacity) return;
    fuzz::start_prism();
    fuzz::PlacedInput<kCapacity> file(data, size);
    if (SHAPE_checkfile(file.data(), unsigned(file.size()), "fuzz") == 1) {
        const s32 count = load_be_u32(file.data() + 8);
        for (s32 i = 0; i < count; ++i) {
            char name[4];
            SHAPE_name(file.data(), i, name);
            use_entry(SHAPE_entry(file.data(), i));
        }
    }
    // One entry at an offset the input names, checked inside the input's bounds.
    if (size >= 4) {
        const unsigned at = load_be_u32(data) % unsigned(size);
        if (SHAPE_checkentry(file.data(), unsigned(file.size()), at, "fuzz") == 1)
            use_entry(reinterpret_cast<const SHAPE*>(file.data() + at));
    }
    GXFlush();
}

SHOOTER_FUZZ_SEEDS(shape_file, seeds) {
    namespace ts = tools::shape;
    seeds.add("sample", ts::write(ts::sample_entries()));
    seeds.add("fail", ts::fail_file(ts::picture(64, 64)));
    for (const ts::Hostile& h : ts::hostile_files())
        seeds.add("hostile_" + h.name, h.bytes);
    for (const ts::Entry& e : ts::sample_entries())
        seeds.add("entry_" + e.name, ts::write({e}));
}
