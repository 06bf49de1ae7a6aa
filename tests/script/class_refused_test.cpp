// Every broken variant of tools/script is refused: the message names what is wrong, the class is
// null, nothing is written to any image and the database keeps what it had.

#include "tests/script/script_fixture.h"

namespace {

using namespace tools::script;
using scripttest::reports;
using scripttest::ScriptTest;

class ClassRefused : public ScriptTest {};

TEST_F(ClassRefused, EveryBrokenVariant) {
    std::vector<BrokenCase> cases = broken_cases();
    ASSERT_FALSE(cases.empty());
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryArchive files;
        put_case(files, c);
        files.install();
        for (const std::string& name : c.preload) ASSERT_NE(get(name), nullptr) << c.what;
        std::vector<BSClass_struct*> before = database();
        std::vector<std::vector<u8>> bytes;
        for (const std::string& name : files.names()) bytes.push_back(files.bytes(name));
        reports().clear();

        BSClass_struct* cls = reinterpret_cast<BSClass_struct*>(1);
        EXPECT_EQ(BSFileGetClass(c.request.c_str(), &cls), BS_FILE_REFUSED);
        EXPECT_EQ(cls, nullptr);
        EXPECT_NE(reports().find(c.message), std::string::npos) << "expected: " << c.message << "\ngot: " << reports();
        // The refusal names what the reader refused, missing only when the class's own file is (or
        // no file can have its name).
        const BSFileRefusal* refusal = BSFileLastRefusal();
        ASSERT_NE(refusal, nullptr);
        EXPECT_NE(reports().find(std::string("script class file ") + refusal->file + " refused"), std::string::npos)
            << refusal->file << "\n" << reports();
        const bool missing =
            c.what == "no .sin" || c.what == "no .cbs" || c.what == "empty class name" || c.what == "class name too long";
        EXPECT_EQ(refusal->kind, missing ? BS_REFUSED_MISSING : BS_REFUSED_DAMAGED);
        EXPECT_EQ(database(), before);
        std::vector<std::string> names = files.names();
        for (size_t k = 0; k < names.size(); k++) EXPECT_EQ(files.bytes(names[k]), bytes[k]) << names[k];

        // Asked again, the class is refused again (nothing was remembered of it).
        reports().clear();
        EXPECT_EQ(BSFileGetClass(c.request.c_str(), &cls), BS_FILE_REFUSED);
        EXPECT_NE(reports().find(c.message), std::string::npos);
        files.uninstall();
    }
}

TEST_F(ClassRefused, AFixedFileIsReadOnceTheBrokenOneIsReplaced) {
    SampleClasses s = sample_classes();
    ClassModel broken = s.base;
    broken.machines[0].states[0].events[0].id = 512;
    archive.put_class(broken);
    archive.put_class(s.derived);
    EXPECT_EQ(get("Guard", BS_FILE_REFUSED), nullptr);
    archive.put_class(s.base);
    BSClass_struct* guard = get("Guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(read_class(guard, GetClassFromDatabase("Soldier")), resolved(s.derived));
}

// A request's refusal is the first file refused while it ran, and the installed handler hears of
// each refused request once, however deep its base classes went.
TEST_F(ClassRefused, TheRefusalNamesTheFirstFileRefusedAndReachesTheHandlerOnce) {
    static std::vector<std::pair<std::string, BSFileRefusalKind>> heard;
    heard.clear();
    BSFileSetRefusalHandler([](const BSFileRefusal& r) { heard.emplace_back(r.file, r.kind); });
    SampleClasses s = sample_classes();
    ClassFiles base = write_class(s.base);
    ClassFiles derived = write_class(s.derived);
    ClassFiles grandchild = write_class(s.grandchild);
    std::vector<uint8_t> cut = base.sin;
    cut.resize(cut.size() / 2);
    const struct {
        const char* what;
        const char* request;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        const char* file;
        BSFileRefusalKind kind;
    } cases[] = {
        {"own .cbs cut short", "Soldier", {{"Soldier.sin", base.sin}, {"Soldier.cbs", {base.cbs.begin(), base.cbs.begin() + 80}}},
         "Soldier.cbs", BS_REFUSED_DAMAGED},
        {"the base's base cut short", "Sentry",
         {{"Soldier.sin", cut}, {"Soldier.cbs", base.cbs}, {"Guard.sin", derived.sin}, {"Guard.cbs", derived.cbs},
          {"Sentry.sin", grandchild.sin}, {"Sentry.cbs", grandchild.cbs}},
         "Soldier.sin", BS_REFUSED_DAMAGED},
        {"the base's base missing", "Sentry",
         {{"Guard.sin", derived.sin}, {"Guard.cbs", derived.cbs}, {"Sentry.sin", grandchild.sin},
          {"Sentry.cbs", grandchild.cbs}},
         "Guard.cbs", BS_REFUSED_DAMAGED},
        {"own .cbs missing", "Sentry", {{"Sentry.sin", grandchild.sin}}, "Sentry.cbs", BS_REFUSED_MISSING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryArchive files;
        for (const auto& [name, bytes] : c.files) files.put(name, bytes);
        files.install();
        heard.clear();
        EXPECT_EQ(get(c.request, BS_FILE_REFUSED), nullptr);
        ASSERT_NE(BSFileLastRefusal(), nullptr);
        EXPECT_EQ(std::string(BSFileLastRefusal()->file), c.file);
        EXPECT_EQ(BSFileLastRefusal()->kind, c.kind);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].first, c.file);
        EXPECT_EQ(heard[0].second, c.kind);
        files.uninstall();
    }
    // A class read well clears the refusal and tells the handler nothing.
    heard.clear();
    archive.install();
    archive.put_class(s.base);
    EXPECT_NE(get("Soldier"), nullptr);
    EXPECT_EQ(BSFileLastRefusal(), nullptr);
    EXPECT_TRUE(heard.empty());
    BSFileSetRefusalHandler(nullptr);
}

} // namespace
