// Texture references, through the GX journal: binding images and palettes, wrap, filters and mip
// levels with the render context's overrides, the second table of 32-bit palettes, stored records
// from model objects, run-time arrays from property strings, texture-coordinate generators.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/failed_shape.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/message.h"
#include "lib/prism/tar.h"
#include "lib/system/mem.h"
#include "tools/shape/shape_writer.h"

#include <cstring>

namespace prism_test {
namespace {

namespace ts = tools::shape;
using Prism::TAR;

// Each test loads a small shape file, builds references on its entries and compares the journal
// text that one Use produces. The loaded block belongs to the fixture, so references made in a
// test must not be used after it.
class References : public DeviceTest {
protected:
    // The overrides and the verbosity are globals that outlive a test, so they are set back here
    // even when a test stopped at a failed ASSERT. The file pointer is still null if Load was
    // never called.
    void TearDown() override {
        PrismInternal::gMipmapLODBiasOverride = 0.0f;
        PrismInternal::gFilterModeOverride = -1;
        PrismInternal::gMipMapModeOverride = -1;
        PrismInternal::gMaxAnisotropyOverride = 2;
        Prism::gPrintVerboseness = 2;
        if (m_file) MEM_free(m_file);
        DeviceTest::TearDown();
    }

    // Loads a file of these entries (32-byte aligned, named "shp" in the journal) and registers each
    // entry as "shape_<name>".
    void Load(const std::vector<ts::Entry>& entries) {
        const std::vector<u8> bytes = ts::write(entries, &m_layout);
        m_file = static_cast<u8*>(MEM_allocalign("tar test", int(bytes.size()), 32, 0, 0));
        std::memcpy(m_file, bytes.data(), bytes.size());
        // Naming the region makes the journal print addresses as offsets, such as shp+0x40, which
        // the tests can work out from the saved layout.
        journal.name_region(m_file, u32(bytes.size()), "shp");
        ASSERT_EQ(SHAPE_checkfile(m_file, u32(bytes.size()), "tar test"), 1);
        for (size_t i = 0; i < entries.size(); ++i)
            Prism::DynamicLoader::RegisterVar(("shape_" + entries[i].name).c_str(), Entry(int(i)));
    }
    SHAPE* Entry(int i) const { return SHAPE_entry(m_file, i); }
    // What one Use sends to the texture and palette registers.
    std::string Loads(TAR& tar) {
        // The first Take throws away what earlier calls wrote, so the result holds the loads of
        // this Use alone.
        Take();
        tar.Use();
        return Take(GXJ_TEX_LOAD | GXJ_TLUT_LOAD);
    }

    // The level count is of extra levels, beyond the full-size image. Indexed kinds come without a
    // palette, which the caller has to add.
    static ts::Entry Image(const char* name, u8 kind, s16 w, s16 h, u32 levels = 0) {
        ts::Entry e;
        e.name = name;
        e.image = ts::image(kind, w, h, levels);
        return e;
    }

    u8* m_file = nullptr;
    ts::Layout m_layout;
};

TEST_F(References, WrapFollowsPowersOfTwoPerDirection) {
    Load({Image("odd", ts::RGBA8, 48, 64), Image("sq", ts::RGBA8, 64, 64)});
    TAR odd(Entry(0));
    EXPECT_EQ(odd.mWrapU, Prism::GCCM_CLAMP);
    EXPECT_EQ(odd.mWrapV, Prism::GCCM_CLAMP) << "both clamp when either side is not a power of two";
    // The direction setters look at their own side only: 48 refuses to wrap, 64 may.
    odd.SetClampModeU(Prism::GCCM_WRAP);
    odd.SetClampModeV(Prism::GCCM_WRAP);
    EXPECT_EQ(odd.mWrapU, Prism::GCCM_CLAMP);
    EXPECT_EQ(odd.mWrapV, Prism::GCCM_WRAP);
    const std::string sent = Loads(odd);
    EXPECT_EQ(CountOf(sent, "48x64 rgba8 wrap=clamp,repeat"), 1u) << sent;
    // Setting both directions at once goes by the whole image again, so the 48 side takes V back
    // to clamp although V could wrap alone. The call still returns true.
    EXPECT_TRUE(odd.SetClampMode(Prism::CM_WRAP));
    EXPECT_EQ(CountOf(Loads(odd), "wrap=clamp,clamp"), 1u);

    TAR square(Entry(1));
    EXPECT_EQ(CountOf(Loads(square), "wrap=repeat,repeat"), 1u);
    square.SetClampMode(Prism::CM_MIRROR);
    EXPECT_EQ(CountOf(Loads(square), "wrap=mirror,mirror"), 1u);
}

TEST_F(References, LevelsFiltersAndBias) {
    ts::Entry indexed = Image("ci", ts::C8, 64, 32, 6);
    // The 16 x 16 picture gives 256 texels, one for each palette colour.
    indexed.palette = ts::palette(ts::PAL_RGB565, ts::picture(16, 16), 256);
    Load({Image("mips", ts::RGBA8, 64, 32, 6), indexed, Image("wide", ts::RGBA8, 96, 64, 3)});

    TAR mips(Entry(0));
    // Six extra levels plus the full-size one.
    EXPECT_EQ(mips.mLevelCount, 7);
    EXPECT_EQ(CountOf(Loads(mips), "64x32 rgba8 wrap=repeat,repeat min=lin_mip_lin mag=linear lod=0..6 bias=0"), 1u);
    TAR ci(Entry(1));
    EXPECT_EQ(CountOf(Loads(ci), "min=lin_mip_near mag=linear lod=0..6"), 1u) << "colour-indexed: nearest level";
    TAR wide(Entry(2));
    // The file stores three extra levels, but a side of 96 is not a power of two, so the reference
    // uses the first level alone and a filter without levels.
    EXPECT_EQ(wide.mLevelCount, 1);
    EXPECT_EQ(CountOf(Loads(wide), "96x64 rgba8 wrap=clamp,clamp min=linear mag=linear lod=0..0"), 1u);

    EXPECT_FALSE(mips.SetFilterMode(Prism::FM_QUINCUNX));
    EXPECT_EQ(mips.mFilterMode, Prism::FM_BILINEAR);
    // A bias out of range is not dropped: the nearest allowed value is stored and false tells the
    // caller that it was changed. The range runs from -4 to 3.99.
    EXPECT_FALSE(mips.SetMIPMAPLODBias(5.0f));
    EXPECT_FLOAT_EQ(mips.mLODBias, 3.99f);
    EXPECT_FALSE(mips.SetMIPMAPLODBias(-5.0f));
    EXPECT_FLOAT_EQ(mips.mLODBias, -4.0f);
    EXPECT_TRUE(mips.SetMIPMAPLODBias(-1.5f));
    EXPECT_EQ(CountOf(Loads(mips), "bias=-1.5"), 1u);

    // Point filtering also shuts off the smaller levels, which come back with the next filter
    // because the level count itself is kept.
    EXPECT_TRUE(mips.SetFilterMode(Prism::FM_POINT));
    EXPECT_EQ(CountOf(Loads(mips), "min=near mag=near lod=0..0"), 1u);
    mips.SetFilterMode(Prism::FM_ANISOTROPIC);
    // The bias set earlier survives the filter changes. The aniso=4 comes from the global limit of
    // 2, not from the reference.
    EXPECT_EQ(CountOf(Loads(mips), "min=lin_mip_lin mag=linear lod=0..6 bias=-1.5 aniso=4"), 1u);
    mips.SetMIPMAPMode(Prism::MMM_NEAREST);
    EXPECT_EQ(CountOf(Loads(mips), "min=lin_mip_near"), 1u);
    mips.SetMIPMAPMode(Prism::MMM_OFF);
    EXPECT_EQ(CountOf(Loads(mips), "lod=0..0"), 1u);
    mips.SetLODBiasClamp(true);
    EXPECT_EQ(CountOf(Loads(mips), " biasclamp"), 1u);
}

TEST_F(References, TheRenderContextsOverridesWin) {
    Load({Image("mips", ts::RGBA8, 64, 32, 6)});
    TAR tar(Entry(0));
    tar.SetMIPMAPLODBias(1.0f);
    // The reference exists before the overrides are set, and still they show up in its next load:
    // they are read when it is used, not when it is built.
    PrismInternal::gFilterModeOverride = Prism::FM_ANISOTROPIC;
    PrismInternal::gMaxAnisotropyOverride = 1;
    PrismInternal::gMipmapLODBiasOverride = -2.0f;
    PrismInternal::gMipMapModeOverride = Prism::MMM_OFF;
    // The level override narrows the range to 0..0 and the bias becomes -2 in place of the
    // reference's 1. An anisotropy limit of 1 gives aniso=2, where 2 gave 4.
    EXPECT_EQ(CountOf(Loads(tar), "min=lin_mip_near mag=linear lod=0..0 bias=-2 aniso=2"), 1u);
    PrismInternal::gMaxAnisotropyOverride = 0;
    PrismInternal::gFilterModeOverride = 7; // not a filter: the reference's own
    // Zero means no bias override, and -1 no level override, so the reference's own settings
    // return unharmed. The newline in the expected text below proves that no aniso word follows.
    PrismInternal::gMipmapLODBiasOverride = 0.0f;
    PrismInternal::gMipMapModeOverride = -1;
    EXPECT_EQ(CountOf(Loads(tar), "min=lin_mip_lin mag=linear lod=0..6 bias=1\n"), 1u);
}

TEST_F(References, PalettesAndTheSecondTableOf32BitPalettes) {
    ts::Entry c4 = Image("c4", ts::C4, 8, 8);
    c4.palette = ts::palette(ts::PAL_RGB5A3, ts::picture(4, 4), 16);
    ts::Entry direct = Image("dbl", ts::RGBA8, 8, 8);
    direct.palette = ts::palette(ts::PAL_32, ts::picture(4, 4), 16);
    ts::Entry c8 = Image("c832", ts::C8, 8, 8);
    c8.palette = ts::palette(ts::PAL_32, ts::picture(4, 4), 256);
    Load({c4, direct, c8, Image("nopal", ts::C8, 8, 8)});
    // The layout gives the palette's header; its colours start 16 bytes later.
    const u32 p0 = m_layout.entries[0].palette + 16;

    TAR ci(Entry(0));
    char expected[160];
    std::snprintf(expected, sizeof expected, "tlutload slot=0 shp+0x%x rgb5a3 n=16\n", p0);
    const std::string sent = Loads(ci);
    EXPECT_EQ(CountOf(sent, expected), 1u) << sent;
    EXPECT_EQ(CountOf(sent, "8x8 c4 "), 1u);
    EXPECT_EQ(CountOf(sent, " tlut=0\n"), 1u);

    // A direct image whose chain carries a 32-bit palette: the second table (16 colours = 32 bytes
    // after the first) in slot 1, the texture again in map 1.
    TAR twice(Entry(1));
    const u32 p1 = m_layout.entries[1].palette + 16;
    // A 32-bit palette is stored as two tables of 16-bit entries. With 16 colours the first takes
    // 32 bytes, so the second starts at p1 + 32.
    std::snprintf(expected, sizeof expected, "tlutload slot=1 shp+0x%x ia8 n=16\n", p1 + 32);
    const std::string both = Loads(twice);
    EXPECT_EQ(CountOf(both, "texload map=0 "), 1u);
    EXPECT_EQ(CountOf(both, "texload map=1 "), 1u);
    EXPECT_EQ(CountOf(both, expected), 1u) << both;

    // A colour-indexed image with one: its palette in slot 0 as intensity-alpha, the second in slot 1.
    TAR ci32(Entry(2));
    const u32 p2 = m_layout.entries[2].palette + 16;
    const std::string four = Loads(ci32);
    std::snprintf(expected, sizeof expected, "tlutload slot=0 shp+0x%x ia8 n=256\n", p2);
    EXPECT_EQ(CountOf(four, expected), 1u) << four;
    // The same step for 256 colours is 256 * 2 = 512 bytes.
    std::snprintf(expected, sizeof expected, "tlutload slot=1 shp+0x%x ia8 n=256\n", p2 + 512);
    EXPECT_EQ(CountOf(four, expected), 1u) << four;
    EXPECT_EQ(CountOf(four, "tlut=0\n"), 1u);
    EXPECT_EQ(CountOf(four, "tlut=1\n"), 1u);

    // A colour-indexed image without a palette: reported, the texture object as it was.
    StdoutCapture out;
    // After this failed swap the reference already names the new shape, as GetShape shows, while
    // Use goes on sending the earlier c4 image. A caller has to look at the return value to know
    // that the two differ.
    EXPECT_FALSE(ci.SwapShape(Entry(3)));
    EXPECT_EQ(CountOf(out.Take(), "Prism::TARExtension::InitFromShape - Invalid CLUT type in shape\n"), 1u);
    EXPECT_EQ(CountOf(Loads(ci), "8x8 c4 "), 1u);
    EXPECT_EQ(ci.GetShape(), Entry(3));
}

TEST_F(References, SwappingKeepsTheSettingsAndNullMeansTheDummy) {
    Load({Image("a", ts::RGBA8, 16, 16), Image("lin", ts::RGB565, 16, 16)});
    TAR tar(Entry(0));
    tar.SetFilterMode(Prism::FM_POINT);
    tar.SetClampMode(Prism::CM_MIRROR);
    // Null is not an error here: the swap returns true and the dummy is bound with the filter and
    // wrap chosen before.
    EXPECT_TRUE(tar.SwapShape(nullptr));
    EXPECT_EQ(tar.GetShape(), PrismInternal::FailedShapeEntry());
    EXPECT_EQ(CountOf(Loads(tar), "64x64 rgba8 wrap=mirror,mirror min=near mag=near"), 1u);
    // The layout flag is not read: a linear image goes to the hardware as it is.
    EXPECT_TRUE(tar.SwapShape(Entry(1)));
    EXPECT_EQ(CountOf(Loads(tar), "16x16 rgb565 "), 1u);

    TAR copy(tar);
    EXPECT_EQ(copy.GetShape(), tar.GetShape());
    EXPECT_EQ(copy.mFilterMode, Prism::FM_POINT);
    // The copy carries the finished texture object over byte for byte.
    EXPECT_EQ(std::memcmp(&copy.mTexObj, &tar.mTexObj, sizeof copy.mTexObj), 0);

    TAR none(nullptr);
    EXPECT_EQ(none.GetShape(), PrismInternal::FailedShapeEntry());
    // The dummy is 64 x 64, so a fresh reference to it may wrap.
    EXPECT_EQ(none.mWrapU, Prism::GCCM_WRAP);
}

TEST_F(References, StoredRecordsFromModelObjects) {
    ts::Entry c8 = Image("ci", ts::C8, 8, 8);
    c8.palette = ts::palette(ts::PAL_RGB565, ts::picture(16, 16), 256);
    // This entry is a palette standing alone as a shape of its own, so a record can ask for it by
    // name. Its 512 bytes are 256 colours of 2 bytes.
    ts::Entry pal;
    pal.name = "pal";
    pal.image.kind = ts::PAL_RGB5A3;
    pal.image.width = 256;
    pal.image.height = 1;
    pal.image.swizzled = false;
    pal.image.data.assign(512, 0x7F);
    Load({Image("tex", ts::RGBA8, 32, 32), c8, pal, Image("four", ts::I8, 8, 8)});

    // Wrap words, the leading word kept.
    alignas(4) u8 record[88];
    // The constructor turns the stored bytes into a live reference in place, so the original is
    // kept apart and copied into the record again before each new construction.
    std::vector<u8> stored = ts::tar_record("tex", true, false, nullptr, 0x11223344);
    std::memcpy(record, stored.data(), 88);
    PrismInternal::TARConstructor(record, nullptr, "kvt");
    TAR* tar = reinterpret_cast<TAR*>(record);
    EXPECT_EQ(std::memcmp(record, stored.data(), 4), 0) << "the leading word keeps its value";
    EXPECT_EQ(tar->GetShape(), Entry(0));
    EXPECT_EQ(CountOf(Loads(*tar), "32x32 rgba8 wrap=repeat,clamp"), 1u);
    PrismInternal::TARDestructor(record);

    // A palette by name replaces the image's own.
    stored = ts::tar_record("ci", false, false, "pal");
    std::memcpy(record, stored.data(), 88);
    PrismInternal::TARConstructor(record, nullptr, "kvt");
    const std::string sent = Loads(*tar);
    char expected[96];
    // The colours come from the third entry, the separate palette, and not from the one attached
    // to the image.
    std::snprintf(expected, sizeof expected, "tlutload slot=0 shp+0x%x rgb5a3 n=256\n", m_layout.entries[2].image + 16);
    EXPECT_EQ(CountOf(sent, expected), 1u) << sent;

    // A palette name that is not registered leaves the image's own.
    stored = ts::tar_record("ci", false, false, "none");
    std::memcpy(record, stored.data(), 88);
    PrismInternal::TARConstructor(record, nullptr, "kvt");
    EXPECT_EQ(CountOf(Loads(*tar), " rgb565 n=256\n"), 1u);

    // A missing shape: the dummy, reported at level 11 only.
    stored = ts::tar_record("gone", true, true);
    std::memcpy(record, stored.data(), 88);
    {
        StdoutCapture out;
        PrismInternal::TARConstructor(record, nullptr, "kvt");
        EXPECT_EQ(out.Take(), "") << "silent at verbosity 2";
    }
    EXPECT_EQ(tar->GetShape(), PrismInternal::FailedShapeEntry());
    Prism::gPrintVerboseness = 11;
    // The previous construction has overwritten the record, so the stored form is copied back
    // before the second try.
    std::memcpy(record, stored.data(), 88);
    StdoutCapture out;
    PrismInternal::TARConstructor(record, nullptr, "kvt");
    EXPECT_EQ(out.Take(), "Shape gone not found. Using dummy texture!\n");

    // Names are four characters: nothing after them is read.
    stored = ts::tar_record("four", false, false);
    // The name field is completely filled by "four", leaving no terminator. Reading beyond it
    // would run into the Z bytes and find no such shape.
    std::memset(&stored[8], 'Z', 20);
    std::memcpy(record, stored.data(), 88);
    PrismInternal::TARConstructor(record, nullptr, "kvt");
    EXPECT_EQ(tar->GetShape(), Entry(3));
}

TEST_F(References, RunTimeArraysFromPropertyStrings) {
    Load({Image("abcd", ts::RGBA8, 64, 64), Image("odd", ts::RGBA8, 48, 64)});
    int count = 0;
    bool owned = false;
    // Both outputs start from values the constructor should replace, so a count left at -7 would
    // show that it was never written.
    auto make = [&](const char* properties) {
        count = -7;
        owned = false;
        return PrismInternal::RuntimeAllocTARConstructor(properties, nullptr, count, owned, "RUNTIME_ALLOC::t");
    };

    // A filter before the SHAPENAME is ignored: no reference exists yet.
    void* block = make("SetFilterMode=Prism::FM_POINT;SHAPENAME=abcdefgh,2;UID=x,y");
    ASSERT_NE(block, nullptr);
    // The eight-letter name finds "abcd", because four characters are used here too. Of this
    // string and the next one, the string with a UID comes back as owned and the one without does
    // not.
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(owned);
    // A reference takes 96 bytes in an array, against 88 in a stored record, so elements have to
    // be stepped by 96.
    EXPECT_EQ(ledger->Bytes("Prism::TAR"), 2u * 96u);
    for (int i = 0; i < 2; ++i) {
        const TAR* t = reinterpret_cast<const TAR*>(static_cast<u8*>(block) + 96 * i);
        EXPECT_EQ(t->GetShape(), Entry(0));
        EXPECT_EQ(t->mFilterMode, Prism::FM_BILINEAR);
    }
    // The destructor is given the count that the constructor reported; the ledger at 0 shows that
    // the whole block went back.
    PrismInternal::RuntimeAllocTARDestructor(block, count);
    EXPECT_EQ(ledger->Bytes("Prism::TAR"), 0u);

    // After it, every listed property configures the first, which the others copy; the texture
    // keyword table takes any family for any property (MMM_LINEAR is 2: mirror).
    block = make("SHAPENAME=abcd,3;SetClampMode=Prism::MMM_LINEAR;SetMIPMAPLODBias=2.5;SetMIPMAPMode=Prism::MMM_OFF;"
                 "GCEXTOBJ_SetLODBiasClamp=true;SetFilterMode=Prism::FM_POINT,Prism::FM_POINT;SHAPENAME=odd,1");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(owned);
    // Checking the last of the three elements shows that the settings of the first reached its
    // copies.
    TAR* third = reinterpret_cast<TAR*>(static_cast<u8*>(block) + 2 * 96);
    EXPECT_EQ(third->GetShape(), Entry(0)) << "a second SHAPENAME is ignored";
    EXPECT_EQ(third->mWrapU, Prism::GCCM_MIRROR);
    EXPECT_FLOAT_EQ(third->mLODBias, 2.5f);
    EXPECT_EQ(third->mMIPMAPMode, Prism::MMM_OFF);
    EXPECT_EQ(third->mBiasClamp, 1);
    EXPECT_EQ(third->mFilterMode, Prism::FM_BILINEAR) << "two values: ignored";
    PrismInternal::RuntimeAllocTARDestructor(block, count);

    // The platform clamp table, palettes by name and unknown words.
    StdoutCapture out;
    block = make("SHAPENAME=odd,1;GCEXTOBJ_SetClampModeV=Prism::GCCM_MIRROR;GCEXTOBJ_SetClampModeU=Prism::GCCM_WRAP;"
                 "SetFilterMode=bilinear;GCEXTOBJ_SetClampModeV=Prism::GCCM_BOUNCE;CLUTNAME=none");
    const std::string text = out.Take();
    ASSERT_NE(block, nullptr);
    const TAR* odd = static_cast<const TAR*>(block);
    EXPECT_EQ(odd->mWrapU, Prism::GCCM_CLAMP) << "48 is not a power of two";
    // Properties are applied from left to right, so V was mirror until the unknown word replaced
    // it. An unknown word is reported and still takes effect.
    EXPECT_EQ(odd->mWrapV, Prism::GCCM_CLAMP) << "the unknown word gave clamp";
    EXPECT_EQ(odd->mFilterMode, 0);
    EXPECT_EQ(CountOf(text, "INTERNAL ERROR: Invalid TAR api function parameter 'bilinear'\n"), 1u);
    EXPECT_EQ(CountOf(text, "INTERNAL ERROR: Invalid TAR value Prism::GCCM_BOUNCE\n"), 1u);
    PrismInternal::RuntimeAllocTARDestructor(block, count);

    // A missing shape gives the dummy, without a word.
    StdoutCapture quiet;
    block = make("SHAPENAME=zzzz,1");
    EXPECT_EQ(quiet.Take(), "");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<const TAR*>(block)->GetShape(), PrismInternal::FailedShapeEntry());
    PrismInternal::RuntimeAllocTARDestructor(block, count);
}

TEST_F(References, AShapeNameWithoutAUsableCountMakesNothing) {
    Load({Image("abcd", ts::RGBA8, 64, 64)});
    // The large count would wrap a 32-bit size: 44739243 * 96 is 2^32 + 32, which would leave room
    // for less than one reference. The 4097 is one above the limit, and 4096 is accepted further
    // down.
    const char* refused[] = {"SHAPENAME=abcd", "SHAPENAME=abcd,0", "SHAPENAME=abcd,-3", "SHAPENAME=abcd,x",
                             "SHAPENAME=abcd,44739243", "SHAPENAME=abcd,4097", "SetFilterMode=Prism::FM_POINT", ""};
    for (const char* properties : refused) {
        int count = -7;
        bool owned = false;
        StdoutCapture out;
        EXPECT_EQ(PrismInternal::RuntimeAllocTARConstructor(properties, nullptr, count, owned, "t"), nullptr)
            << properties;
        // A string that starts with a SHAPENAME says why nothing was made. One without any gives
        // null silently, since it asked for no array.
        const bool named = std::strncmp(properties, "SHAPENAME", 9) == 0;
        EXPECT_EQ(CountOf(out.Take(), "no texture is made"), named ? 1u : 0u) << properties;
    }
    EXPECT_EQ(ledger->Bytes("Prism::TAR"), 0u);

    // A usable SHAPENAME after a refused one still makes the array.
    int count = 0;
    bool owned = false;
    StdoutCapture out;
    // The refused SHAPENAME does not use up the one chance to name a shape; the rule that later
    // ones are ignored starts with the first usable one.
    void* block = PrismInternal::RuntimeAllocTARConstructor("SHAPENAME=abcd;SHAPENAME=abcd,2", nullptr, count, owned, "t");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(count, 2);
    PrismInternal::RuntimeAllocTARDestructor(block, count);
    block = PrismInternal::RuntimeAllocTARConstructor("SHAPENAME=abcd,4096", nullptr, count, owned, "t");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(count, 4096);
    PrismInternal::RuntimeAllocTARDestructor(block, count);
    // Destroying a null block is allowed, whatever the count says.
    PrismInternal::RuntimeAllocTARDestructor(nullptr, 3);

    // Memory the allocator refuses.
    ledger->refuse = "Prism::TAR";
    // A refusal by the allocator comes back as null, so callers must test the block before using
    // it.
    EXPECT_EQ(PrismInternal::RuntimeAllocTARConstructor("SHAPENAME=abcd,2", nullptr, count, owned, "t"), nullptr);
    ledger->refuse.clear();
}

TEST_F(References, TheDeviceRegistersTheConstructors) {
    using Prism::DynamicLoader;
    // Nothing is registered in this test itself; the entries have to be there once the fixture has
    // set up the device.
    EXPECT_EQ(DynamicLoader::gConsPool.FindConstructor("Prism::TAR"), &PrismInternal::TARConstructor);
    EXPECT_EQ(DynamicLoader::gConsPool.FindDestructor("Prism::TAR"), &PrismInternal::TARDestructor);
    // This is the stored size of a record in a model object, not the 96-byte step of run-time
    // arrays.
    EXPECT_EQ(DynamicLoader::gConsPool.FindRecordSize("Prism::TAR"), 88u);
    EXPECT_EQ(DynamicLoader::gRuntimeAllocConsPool.FindConstructor("Prism::TAR"),
              &PrismInternal::RuntimeAllocTARConstructor);
    EXPECT_EQ(DynamicLoader::gRuntimeAllocConsPool.FindConstructor("Prism::GeoPrimState"),
              &PrismInternal::RuntimeAllocGeoPrimStateConstructor);
    EXPECT_EQ(DynamicLoader::gRuntimeAllocConsPool.FindDestructor("Prism::GeoPrimState"),
              &PrismInternal::RuntimeAllocGeoPrimStateDestructor);
}

TEST_F(References, TextureCoordinateGenerators) {
    Prism::TARExtension::SetNumTexGens(2);
    // The call does two things: it keeps the settings in the static record, read back below, and
    // sends them to the transform unit, where the journal sees them.
    Prism::TARExtension::SetTexCoordGen(1, GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0, true, GX_PTIDENTITY);
    EXPECT_EQ(Prism::TARExtension::gNumTexGens, 2);
    EXPECT_EQ(Prism::TARExtension::gTexCoordGens[1].source, GX_TG_NRM);
    const std::string sent = Take(GXJ_XF);
    EXPECT_EQ(CountOf(sent, "xf numtexgens 2"), 1u);
    EXPECT_EQ(CountOf(sent, "xf texgen[1] "), 1u);
    // After a reset the records and the hardware may differ until the generators are set again.
    // Generator 1 goes back to its own texture coordinate, GX_TG_TEX1, with the identity matrix
    // and no normalising.
    Prism::TARExtension::ResetTexCoordGens();
    EXPECT_EQ(Take(GXJ_XF), "") << "a reset only restores the records";
    EXPECT_EQ(Prism::TARExtension::gTexCoordGens[1].source, GX_TG_TEX1);
    EXPECT_EQ(Prism::TARExtension::gTexCoordGens[1].matrix, GX_IDENTITY);
    EXPECT_EQ(Prism::TARExtension::gTexCoordGens[1].normalise, 0);
    // The number of generators is static and would carry over into later tests, so it is set back
    // to one.
    Prism::TARExtension::SetNumTexGens(1);
}

} // namespace
} // namespace prism_test
