// The level's handler of script classes the class reader refuses: a damaged class file ends the
// load while its fix-ups run and stops the program once they are done; a missing one is left to the
// caller that asked for the class.

#include "lib/system/real.h"
#include "source/ai_script/bsfile.h"
#include "source/game_logic/gameloop.h"
#include "source/system/tlt.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::string g_abort;
int g_aborts = 0;

void CaptureAbort(const char* format, ...) {
    char text[REAL_ABORT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_abort = text;
    ++g_aborts;
}

TEST(GameloopScriptRefusal, DamagedClassesEndTheLoadOrStopTheProgramMissingOnesAreLeftToTheCaller) {
    const ELevelLoadState savedState = g_GameLoop.m_loadState;
    const REAL_ABORTFUNC savedAbort = REAL_aborthandler;
    REAL_aborthandler = CaptureAbort;
    BSFileRefusal damaged = {"Guard.cbs", BS_REFUSED_DAMAGED};
    BSFileRefusal missing = {"Nobody.sin", BS_REFUSED_MISSING};
    const struct {
        ELevelLoadState state;
        const BSFileRefusal& refusal;
        bool loadFails;
        bool stops;
    } cases[] = {
        {LLS_RESOURCES, damaged, true, false}, {LLS_FIXUPS, damaged, true, false},
        {LLS_COMPARTMENTS, damaged, false, true}, {LLS_DONE, damaged, false, true},
        {LLS_FIXUPS, missing, false, false},  {LLS_DONE, missing, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.refusal.file) + " in load state " + std::to_string(c.state));
        TLT_Reset();
        g_abort.clear();
        g_aborts = 0;
        g_GameLoop.m_loadState = c.state;
        Gameloop_ScriptClassRefused(c.refusal);
        EXPECT_EQ(TLT_Async_Failed(), c.loadFails);
        if (c.loadFails) {
            EXPECT_EQ(std::string(TLT_Async_FailureReason()), "ERROR: level file Guard.cbs refused\n");
        }
        EXPECT_EQ(g_aborts, c.stops ? 1 : 0);
        if (c.stops) {
            EXPECT_EQ(g_abort, "level file Guard.cbs refused while the level runs\n");
        }
    }
    // A second refusal in the same load keeps the first reason.
    TLT_Reset();
    g_GameLoop.m_loadState = LLS_FIXUPS;
    Gameloop_ScriptClassRefused(damaged);
    Gameloop_ScriptClassRefused(BSFileRefusal{"Other.sin", BS_REFUSED_DAMAGED});
    EXPECT_EQ(std::string(TLT_Async_FailureReason()), "ERROR: level file Guard.cbs refused\n");
    TLT_Reset();
    g_GameLoop.m_loadState = savedState;
    REAL_aborthandler = savedAbort;
}

} // namespace
