// Script classes written by tools/script, packed into a level's archive and read through the level
// resource loader, as the game reads them.

#include "tests/loader/loader_fixture.h"

#include "source/ai_script/bsfile.h"
#include "tools/script/class_samples.h"

namespace {

using namespace tools::script;
using loadertest::LoaderTest;

class ClassArchive : public LoaderTest {
protected:
    void TearDown() override {
        BSFileSetLoader(nullptr, nullptr); // forgets images inside the archive freed below
        LoaderTest::TearDown();
    }

    // The sample classes in the level archive; with `pad`, a one-byte file before each class packed
    // (entries are not aligned then), so that the classes cannot all start on a 4-byte boundary.
    void load_level(bool pad) {
        SampleClasses s = sample_classes();
        tools::level::LevelPlan plan;
        plan.levelArchiveAlign = pad ? 1 : 32;
        for (const ClassModel* m : {&s.base, &s.derived, &s.grandchild}) {
            ClassFiles f = write_class(*m);
            if (pad) plan.levelFiles.push_back({m->name + ".pad", {0}});
            plan.levelFiles.push_back({m->name + ".sin", f.sin});
            plan.levelFiles.push_back({m->name + ".cbs", f.cbs});
        }
        tools::level::CommonPlan common;
        common.levels = {{plan.mission, plan.level}};
        tools::level::write_common(dir, common);
        tools::level::write_level(dir, plan);
        start();
        use_state(state_for(plan.mission, plan.level));
        TLT_Init(plan.mission, plan.level);
        run_load();
        ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
        BSFileSetLoader(nullptr, nullptr);
        samples = s;
    }

    SampleClasses samples;
};

TEST_F(ClassArchive, ClassesLoadFromTheLevelArchive) {
    load_level(false);
    BSClass_struct* sentry = nullptr;
    ASSERT_EQ(BSFileGetClass("sentry", &sentry), BS_FILE_OK) << loadertest::reports();
    ASSERT_NE(sentry, nullptr);
    BSClass_struct* guard = GetClassFromDatabase("Guard");
    BSClass_struct* soldier = GetClassFromDatabase("Soldier");
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(soldier, nullptr);
    int size = 0;
    EXPECT_EQ(sentry->m_pSin.get(), TLT_LoadFileFromLevelBigFile("Sentry.sin", &size)); // used in place
    EXPECT_EQ(read_class(soldier, nullptr), resolved(samples.base));
    EXPECT_EQ(read_class(guard, soldier), resolved(samples.derived));
    EXPECT_EQ(read_class(sentry, guard), resolved(samples.grandchild));

    BSClass_struct* missing = reinterpret_cast<BSClass_struct*>(1);
    EXPECT_EQ(BSFileGetClass("Nobody", &missing), BS_FILE_REFUSED);
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(loadertest::reports().find("Nobody.sin refused: file missing"), std::string::npos) << loadertest::reports();
}

TEST_F(ClassArchive, EntriesOffTheWordGridAreRefused) {
    load_level(true);
    int refused = 0;
    for (const char* name : {"Soldier", "Guard", "Sentry"}) {
        BSFileForgetImages();
        int size = 0;
        const void* sin = TLT_LoadFileFromLevelBigFile((std::string(name) + ".sin").c_str(), &size);
        const void* cbs = TLT_LoadFileFromLevelBigFile((std::string(name) + ".cbs").c_str(), &size);
        BSClass_struct* cls = nullptr;
        int result = BSFileGetClass(name, &cls);
        if ((reinterpret_cast<uintptr_t>(sin) | reinterpret_cast<uintptr_t>(cbs)) % 4) {
            EXPECT_EQ(result, BS_FILE_REFUSED);
            EXPECT_EQ(cls, nullptr);
            refused++;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_NE(loadertest::reports().find("image not 4-byte aligned"), std::string::npos) << loadertest::reports();
}

} // namespace
