#pragma once
// Built-in rows run the way a level runs them: a class assembled with tools/script whose start
// handler pushes a sentinel and the row's arguments, calls the row by name (the host binds it to the
// engine's built-in of that name), then hands the row's result, when it has one, and the sentinel
// to the recording row "Probe". A row that pops or stores wrongly shows as a missing sentinel.

#include "tests/script/object_fixture.h"

#include <string>
#include <variant>
#include <vector>

namespace scripttest {

// An argument an assembled script pushes: an int word or a float.
using Arg = std::variant<s32, float>;

class RowScriptTest : public ObjectTest {
public:
    static constexpr s32 kSentinel = 0x5E5E;

    // Runs the row `name` (P `pop`, A = the argument count) from the start handler of a new class
    // whose object's game object is `holder`: the handler pushes a sentinel, the arguments, calls the
    // row, then probes the row's result (when `result`) and the sentinel. The probes recorded.
    std::vector<s32> scripted(const std::string& name, int16_t pop, const std::vector<Arg>& args, BSGO_Basic* holder,
                              bool result) {
        probes().clear();
        tools::script::RecorderState root;
        root.handlers = {tools::script::RecorderHandler{41, 1, 1,
                                         [&](tools::script::CodeBuilder& b) {
                                             b.push_int(kSentinel);
                                             for (const Arg& a : args) {
                                                 if (const s32* i = std::get_if<s32>(&a))
                                                     b.push_int(*i);
                                                 else
                                                     b.push_float(std::get<float>(a));
                                             }
                                             b.builtin(name, pop, static_cast<int16_t>(args.size()));
                                             if (result) b.builtin("Probe", 1, 1);
                                             b.builtin("Probe", 1, 1);
                                         },
                                         false}};
        const std::string className = "Rows" + std::to_string(m_classes++);
        EXPECT_TRUE(host->load_recorder(className, {tools::script::RecorderMachine{0, 0, {root}}}));
        EXPECT_NE(host->start(className, nullptr, holder), nullptr);
        return probes();
    }
    // A row with a result, run from a script: its result (the sentinel must follow it).
    s32 answer(const std::string& name, const std::vector<Arg>& args, BSGO_Basic* holder) {
        const std::vector<s32> p = scripted(name, static_cast<int16_t>(args.size()) - 1, args, holder, true);
        EXPECT_EQ(p.size(), 2u) << name;
        if (p.size() != 2) return -12345;
        EXPECT_EQ(p[1], kSentinel) << name << ": the stack is not balanced";
        return p[0];
    }
    // A row without a result, run from a script; the stack must come back to the sentinel.
    void act(const std::string& name, const std::vector<Arg>& args, BSGO_Basic* holder) {
        EXPECT_EQ(scripted(name, static_cast<int16_t>(args.size()), args, holder, false), std::vector<s32>{kSentinel})
            << name;
    }

private:
    int m_classes = 0;
};

} // namespace scripttest
