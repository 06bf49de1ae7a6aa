// The shell loader over an archive from tools/big: package bytes in place, textures and fonts cached
// by their renamed file names, the kinds it cannot load, the "FEFont12" flag, and what is missing or
// too long.
#include "tests/shell/shell_fixture.h"

#include "lib/prism/font.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"
#include "source/shell/shellloader.h"
#include "tools/shape/shape_writer.h"

#include <cstring>
#include <string>

namespace shell_test {
namespace {

// Gives a ShellLoader the archive bytes held by the fixture and feeds it requests as a package
// would. Results are written back into the request array, which is where the tests read handles
// and flags.
class ShellLoaderTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Four arbitrary bytes are enough for a package, since the loader hands them out without
        // parsing them. The two fonts have the same contents and differ only in name.
        Archive({{"Menu.fng", {1, 2, 3, 4}},
                 {"title.gsh", tools::shape::emblem_file(16)},
                 {"menu.gsh", tools::shape::emblem_file(32)},
                 {"FEFont12.gfn", Standard()},
                 {"MyFEFont12.gfn", Standard()}});
        loader.SetBigFile(m_archive->data(), m_archive->size());
    }
    static std::vector<u8> Standard() {
        return std::vector<u8>(FONTstandfile, FONTstandfile + FONT_STANDSIZE);
    }
    // Requests of these names and kinds; the names stay alive with the test.
    std::vector<FEResourceRequest>& Requests(std::vector<std::pair<std::string, u32>> list) {
        // All names are stored before any c_str() is taken. Growing the vector moves its strings,
        // and pointers taken earlier could be left dangling.
        names.clear();
        requests.clear();
        for (auto& [name, kind] : list)
            names.push_back(name);
        for (size_t i = 0; i < list.size(); ++i)
            requests.push_back(FEResourceRequest{0, names[i].c_str(), list[i].second, 0, 0xDEAD, 0xBEEF});
        return requests;
    }
    bool Load() { return loader.LoadResources(nullptr, static_cast<long>(requests.size()), requests.data()); }

    ShellLoader loader;
    std::vector<std::string> names;
    std::vector<FEResourceRequest> requests;
};

TEST_F(ShellLoaderTest, PackagesAreServedInPlaceWithoutOwnership) {
    unsigned char* data = nullptr;
    bool owns = true;
    unsigned long size = 0;
    ASSERT_NE(loader.LoadPackage("Menu.fng", &data, owns, size), nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(owns);
    EXPECT_EQ(data[3], 4);
    EXPECT_GE(data, m_archive->data());
    EXPECT_LT(data, m_archive->data() + m_archive->size()) << "inside the archive";
    // Set back to true, with data and size still holding the first result, so the checks show that
    // a miss resets all three outputs.
    owns = true;
    EXPECT_EQ(loader.LoadPackage("Gone.fng", &data, owns, size), nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(owns);
}

TEST_F(ShellLoaderTest, OneFontAndOneTextureServeEverySpellingOfTheirName) {
    // The folder is dropped and everything from the first dot gives way to the archive's
    // extension. All three font spellings become "FEFont12.gfn", and "title.back.tga" becomes
    // "title.gsh".
    Requests({{"art\\fonts\\FEFont12.fnt", 2},
              {"FEFont12.gfn", 2},
              {"FEFont12", 2},
              {"title.back.tga", 1},
              {"title.gsh", 1},
              {"D:\\menu\\menu.png", 1}});
    ASSERT_TRUE(Load()) << Reports();
    EXPECT_EQ(loader.FontCount(), 1u);
    EXPECT_EQ(loader.SpriteCount(), 2u) << "title and menu";
    EXPECT_EQ(requests[0].resourceHandle, requests[1].resourceHandle);
    EXPECT_EQ(requests[0].resourceHandle, requests[2].resourceHandle);
    EXPECT_EQ(requests[3].resourceHandle, requests[4].resourceHandle) << "cut at the first dot";
    EXPECT_NE(requests[3].resourceHandle, requests[5].resourceHandle);
    CFont* font = loader.FindFont(requests[0].resourceHandle);
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font->m_pFont, nullptr);
    CSprite* menu = loader.FindSprite(requests[5].resourceHandle);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_width, 32);
    // A handle is only ever the kind it was loaded as.
    EXPECT_EQ(loader.FindSprite(requests[0].resourceHandle), nullptr);
    EXPECT_EQ(loader.FindFont(requests[3].resourceHandle), nullptr);
    EXPECT_EQ(loader.FindFont(0), nullptr);

    // Loaded again (another package): the same objects; unloading frees nothing.
    const u32 first = requests[0].resourceHandle;
    Requests({{"FEFont12.gfn", 2}});
    ASSERT_TRUE(Load());
    EXPECT_EQ(requests[0].resourceHandle, first);
    EXPECT_TRUE(loader.UnloadResources(nullptr, 1, requests.data()));
    EXPECT_EQ(loader.FindFont(first), font);
    // Only Shutdown empties the caches; the font pointer must not be used after it, and the old
    // handle finds nothing.
    loader.Shutdown();
    EXPECT_EQ(loader.FontCount() + loader.SpriteCount(), 0u);
    EXPECT_EQ(loader.FindFont(first), nullptr);
}

TEST_F(ShellLoaderTest, EveryRequestIsServedAndTheResultIsTheirAnd) {
    // Each row names a batch, the value expected from the whole load and a piece of the report.
    // The longest names test the limits: 252 letters and ".t" make 254 characters, which grow to
    // 256 once the extension is "gsh".
    struct Row {
        std::vector<std::pair<std::string, u32>> requests;
        bool result;
        const char* line; // a debug line it gives
    } rows[] = {
        {{{"title.tga", 1}, {"ship.mdl", 3}, {"FEFont12.gfn", 2}},
         false,
         "** Don't know how to load model file 'ship.mdl'"},
        {{{"intro.mad", 4}}, false, "** Don't know how to load movie file 'intro.mad'"},
        {{{"art\\spark.fx", 5}}, false, "** Don't know how to load effect file 'spark.fx'"},
        {{{"odd.bin", 9}}, false, nullptr},
        {{{"gone.tga", 1}, {"gone.fnt", 2}}, true, "** Texture 'gone.gsh' is not in the archive"},
        {{{std::string(300, 'x') + ".tga", 1}}, false, "too long to load"},
        {{{std::string(252, 'y') + ".t", 1}}, false, "Texture name"},
    };
    // The rows share one loader, so textures and fonts from earlier rows stay cached; only the
    // reports start afresh.
    for (const Row& row : rows) {
        // Shortened so that the 300-letter name does not flood a failure message.
        SCOPED_TRACE(row.requests[0].first.substr(0, 20));
        Reports().clear();
        Requests(row.requests);
        EXPECT_EQ(Load(), row.result);
        if (row.line) {
            EXPECT_NE(Reports().find(row.line), std::string::npos) << Reports();
        }
        for (const FEResourceRequest& r : requests) {
            // Kinds above 2 are never loaded, and their handle must be cleared rather than left at
            // its starting value.
            if (r.type > 2) {
                EXPECT_EQ(r.resourceHandle, 0u);
            }
        }
    }
    // The model in the middle did not stop the rest.
    Requests({{"title.tga", 1}, {"ship.mdl", 3}, {"FEFont12.gfn", 2}});
    EXPECT_FALSE(Load());
    EXPECT_NE(loader.FindSprite(requests[0].resourceHandle), nullptr);
    EXPECT_NE(loader.FindFont(requests[2].resourceHandle), nullptr);
    // A missing texture or font counts as met, with no handle.
    Requests({{"gone.tga", 1}, {"gone.fnt", 2}});
    // A true result therefore does not promise usable handles; each handle has to be checked for 0
    // by itself.
    EXPECT_TRUE(Load());
    EXPECT_EQ(requests[0].resourceHandle, 0u);
    EXPECT_EQ(requests[1].resourceHandle, 0u);
}

// The renamed file name must match as a whole: a folder in front does no harm, but "MyFEFont12"
// does not count. The same font gets 1 in mode 1 and later 0 in mode 0 from one loader, so the
// flag is worked out for each request and not kept with the cached font.
TEST_F(ShellLoaderTest, TheFEFont12FlagIsForThoseFontsInThe50HzMode) {
    const struct {
        int videoMode;
        const char* name;
        u32 flag;
    } rows[] = {{1, "FEFont12.gfn", 1},
                {1, "fonts\\FEFont12.fnt", 1},
                {1, "MyFEFont12.gfn", 0},
                {0, "FEFont12.gfn", 0},
                {1, "title.tga", 0}};
    for (const auto& row : rows) {
        CScreen::m_sVideoMode = row.videoMode;
        // Names that start with "title" are requested as textures (1), the others as fonts (2).
        Requests({{row.name, std::string(row.name).find("title") == 0 ? 1u : 2u}});
        EXPECT_TRUE(Load());
        EXPECT_EQ(requests[0].resourceUserData, row.flag) << row.name << " in video mode " << row.videoMode;
    }
}

// The size counts the terminator: "abcd.gsh" takes 8 + 1 = 9 and just fits, while "abcde.gsh"
// would take 10 and is refused. A name without a dot gets the extension appended, and an empty one
// becomes ".gsh".
TEST_F(ShellLoaderTest, ReplacingTheExtensionStaysInsideTheBuffer) {
    const struct {
        const char* name;
        int size;
        const char* result; // null: refused, unchanged
    } rows[] = {{"a.b.c", 16, "a.gsh"},    {"plain", 16, "plain.gsh"}, {"dot.", 16, "dot.gsh"},
                {"abcd.e", 9, "abcd.gsh"}, {"abcde.e", 9, nullptr},    {"", 8, ".gsh"}};
    for (const auto& row : rows) {
        // The real array is larger than any size passed in, so the limit under test is the
        // argument and not the array.
        char name[32] = {};
        std::strcpy(name, row.name);
        EXPECT_EQ(ShellLoader::ReplaceFilenameExtension(name, row.size, "gsh"), row.result != nullptr)
            << row.name;
        // A refused name must come back whole, not cut at its dot, so the length has to be checked
        // before anything is written.
        EXPECT_STREQ(name, row.result ? row.result : row.name);
    }
}

} // namespace
} // namespace shell_test
