#pragma once
// Tests of script objects, events and timers: a script host with recorder classes, debug lines
// captured, and built-ins through which handlers and entry code act on their own object.
//
// Built-ins (rows of the host's table; arguments are pushed in order):
//   Raise(event, immediate)            BSObjectTriggerEvent on the running object, itself as sender
//   RaiseOn(object, event, immediate)  the same on an object word
//   Destroy()                          DestroyBSObject of the running object
//   Timer(delay, event, method)        BSRegisterTimerEvent on the running object, no data
//   Probe(value)                       appends a word to `probes`
//   BlockCount(data)                   appends the reference count of the block in `data` to `probes`

#include "platform/os/host.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bstimer.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "tests/script/script_fixture.h"
#include "tests/support/text_count.h"
#include "tools/script/class_builder.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace scripttest {

using tools::script::CodeBuilder;
using tools::script::RecorderHandler;
using tools::script::RecorderMachine;
using tools::script::RecorderState;
using Delivery = tools::script::ScriptHost::Delivery;

inline std::vector<s32>& probes() {
    static std::vector<s32> p;
    return p;
}

inline u32 word(const void* p) {
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

// The arguments of the built-in being called (1-based, as the row's argument offset places them).
inline const s32* bif_args(s32** top) {
    return *top - g_pBuiltInFunctions[g_iCurrentBIFIndex].m_iArgs;
}
inline void bif_pop(s32** top) {
    *top -= g_pBuiltInFunctions[g_iCurrentBIFIndex].m_iPop;
}

inline void bif_raise(s32** top, void*) {
    const s32* a = bif_args(top);
    BSObjectTriggerEvent(g_pBSObject, static_cast<unsigned short>(a[1]), nullptr, g_pBSObject, a[2] != 0);
    bif_pop(top);
}
inline void bif_raise_on(s32** top, void*) {
    const s32* a = bif_args(top);
    BSObjectTriggerEvent(BSObjectFromWord(static_cast<u32>(a[1])), static_cast<unsigned short>(a[2]), nullptr,
                         g_pBSObject, a[3] != 0);
    bif_pop(top);
}
inline void bif_destroy(s32** top, void*) {
    DestroyBSObject(g_pBSObject);
    bif_pop(top);
}
inline void bif_timer(s32** top, void*) {
    const s32* a = bif_args(top);
    BSRegisterTimerEvent(a[1], static_cast<unsigned short>(a[2]), g_pBSObject, nullptr,
                         static_cast<ETimerReplaceMethod>(a[3]));
    bif_pop(top);
}
inline void bif_probe(s32** top, void*) {
    probes().push_back(bif_args(top)[1]);
    bif_pop(top);
}
inline void bif_block_count(s32** top, void*) {
    probes().push_back(BSEventBlockReferenceCount(reinterpret_cast<void*>(uintptr_t(u32(bif_args(top)[1])))));
    bif_pop(top);
}

// Code pieces for handlers and entry code.
inline CodeBuilder& raise(CodeBuilder& b, int event, bool immediate) {
    return b.push_int(event).push_int(immediate).builtin("Raise", 2, 2);
}
inline CodeBuilder& raise_on(CodeBuilder& b, u32 object, int event, bool immediate) {
    return b.push(object).push_int(event).push_int(immediate).builtin("RaiseOn", 3, 3);
}
inline CodeBuilder& destroy_self(CodeBuilder& b) {
    return b.builtin("Destroy", 0, 0);
}
inline CodeBuilder& timer(CodeBuilder& b, int delay, int event, int method) {
    return b.push_int(delay).push_int(event).push_int(method).builtin("Timer", 3, 3);
}
inline CodeBuilder& probe(CodeBuilder& b, int value) {
    return b.push_int(value).builtin("Probe", 1, 1);
}
inline CodeBuilder& block_count(CodeBuilder& b) {
    return b.lw(0).builtin("BlockCount", 1, 1);
}
// NEXTSTATE to `state` (its entry code runs in the same run).
inline CodeBuilder& go(CodeBuilder& b, int state) {
    return b.push_int(state).nextstate();
}

inline RecorderHandler on(uint16_t event, uint8_t priority = 1, uint8_t flags = 1,
                          tools::script::CodeExtra then = {}) {
    return RecorderHandler{event, priority, flags, std::move(then), true};
}

class ObjectTest : public ::testing::Test {
public: // table cases reach the helpers through the fixture
    void SetUp() override {
        reports().clear();
        platform::set_report_sink([](const char* text) { scripttest::reports() += text; });
        platform::set_logging(true);
        probes().clear();
        m_loopState = g_LoopState;
        m_multiplayer = g_bInMultiplayerMode;
        host = std::make_unique<tools::script::ScriptHost>();
        host->builtin("Raise", 2, 2, bif_raise);
        host->builtin("RaiseOn", 3, 3, bif_raise_on);
        host->builtin("Destroy", 0, 0, bif_destroy);
        host->builtin("Timer", 3, 3, bif_timer);
        host->builtin("Probe", 1, 1, bif_probe);
        host->builtin("BlockCount", 1, 1, bif_block_count);
        reports().clear(); // the start-up's lines
    }
    void TearDown() override {
        host.reset();
        g_LoopState = m_loopState;
        g_bInMultiplayerMode = m_multiplayer;
        platform::set_logging(false);
        platform::set_report_sink(nullptr);
    }

    // A started object of a new recorder class of one machine.
    BSObject* started(const std::string& name, std::vector<RecorderState> states, uint16_t initial = 0,
                      uint32_t classId = 0) {
        if (!host->load_recorder(name, {RecorderMachine{4, initial, std::move(states)}}, classId))
            return nullptr;
        return host->start(name);
    }
    // The events recorded so far, then forgotten.
    std::vector<uint16_t> take() {
        std::vector<uint16_t> e = host->events();
        host->deliveries.clear();
        return e;
    }
    static s32 global(const BSObject* object, int k, int machine = 0) {
        return tools::script::ScriptHost::globals(object, machine)[k];
    }
    static std::string& reports() { return scripttest::reports(); }

    std::unique_ptr<tools::script::ScriptHost> host;

private:
    s32 m_loopState = 0;
    int m_multiplayer = 0;
};

} // namespace scripttest
