#pragma once
// Script machine tests: a script host (archive, machine, objects, bif rows), debug lines captured,
// and classes of one machine built from assembled code.

#include "platform/os/host.h"
#include "source/ai_script/bsfile.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "tests/script/script_fixture.h"
#include "tests/support/text_count.h"
#include "tools/script/class_writer.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace scripttest {

// Occurrences of `what` in `text`.
inline int count_of(const std::string& text, const std::string& what) {
    return static_cast<int>(console_test::CountOf(text, what));
}

// A class of one machine at level 0 with the given states and code.
inline tools::script::ClassModel one_machine(const std::string& name, tools::script::Code code,
                                             std::vector<tools::script::State> states, uint16_t globals = 4,
                                             std::vector<std::string> strings = {}) {
    tools::script::ClassModel c;
    c.name = name;
    c.strings = std::move(strings);
    tools::script::Machine m;
    m.globals = globals;
    m.code = std::move(code);
    m.states = std::move(states);
    c.machines = {m};
    return c;
}

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        reports().clear();
        platform::set_report_sink([](const char* text) { scripttest::reports() += text; });
        platform::set_logging(true);
        host = std::make_unique<tools::script::ScriptHost>(nodeCount);
        reports().clear(); // the start-up's lines
    }
    void TearDown() override {
        host.reset();
        g_uBSInstructionBudget = BS_DEFAULT_INSTRUCTION_BUDGET;
        g_pTriggerObjects = nullptr;
        g_pNumTriggers = 0;
        platform::set_logging(false);
        platform::set_report_sink(nullptr);
    }


    // Loads a class of one root state whose entry code is `code` and makes an object of it (the entry
    // code runs); null when the class is refused. Forgets the classes read before (their objects must
    // be gone): each call replaces the class "Probe".
    BSObject* run_entry(const tools::script::CodeBuilder& code, uint16_t globals = 4,
                        std::vector<std::string> strings = {}, TriggerObject* trigger = nullptr) {
        tools::script::CodeBuilder b = code;
        tools::script::ClassModel c =
            one_machine("Probe", b.finish(), {tools::script::State::own(tools::script::CodeRef::at(0, 0))},
                        globals, std::move(strings));
        BSFileForgetImages();
        if (!host->load(c)) return nullptr;
        return host->create("Probe", trigger);
    }

    // What the machine reported since the test began (debug lines are on).
    static std::string& reports() { return scripttest::reports(); }

    static s32 global(const BSObject* object, int k, int machine = 0) {
        return tools::script::ScriptHost::globals(object, machine)[k];
    }
    static BSMachineThread_struct* thread(const BSObject* object, int machine = 0) {
        return tools::script::ScriptHost::thread(object, machine);
    }

    int nodeCount = 4000; // set before SetUp (in a derived fixture's constructor) for a smaller pool
    std::unique_ptr<tools::script::ScriptHost> host;
};

} // namespace scripttest
