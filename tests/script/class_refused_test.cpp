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

} // namespace
