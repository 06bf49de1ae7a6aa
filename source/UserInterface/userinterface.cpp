// Placeholder bodies of the pause menu, static screen, and objectives.
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/staticscreen.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/shell/shellmanager.h"

#include <cstdio>

CPauseMenu g_PauseScreen;
CStaticScreen g_StaticScreen;

// --- pause menu ------------------------------------------------------------------------------------

void CPauseMenu::Init() {
    if (!m_bInitialised) g_Shell.Startup(nullptr);
    m_bInitialised = true;
    ++m_initCount;
    m_controllingPlayer = 0;
    m_bPauseEnable = 0;
    std::snprintf(m_package, sizeof m_package, "%s", g_bInMultiplayerMode ? "MPPause.fng" : "Pause.fng");
}

void CPauseMenu::Update(float ticks) {
    (void)ticks;
    UpdateUnplugged();
}

int CPauseMenu::UpdateUnplugged() {
    if (!m_bInitialised || g_bInMultiplayerMode || g_bCoopMultiplayer) return 0;
    // The program started afresh for the level: the pad reaches device 0 once it is connected.
    if (!m_bCheckControllers && g_inputMgr.CheckControllers(false) > 0) m_bCheckControllers = 1;
    return 0;
}

void CPauseMenu::Reset(const char* package, bool) {
    ++m_resetCount;
    if (package) std::snprintf(m_package, sizeof m_package, "%s", package);
}

void CPauseMenu::PushSaveScreen(int) {
    ++m_saveScreens;
}

// --- static screen ---------------------------------------------------------------------------------

void CStaticScreen::StartLoading(int, int, int, bool) {
    m_progressLog.clear();
    m_progressNames.clear();
}

void CStaticScreen::DrawLoadingProgress(float fraction, const char* name) {
    const char* shown = name ? name : "";
    const bool changed = m_progressLog.empty() || fraction != m_progress || m_progressName != shown;
    m_progress = fraction;
    m_progressName = shown;
    if (changed) {
        m_progressLog.push_back(fraction);
        m_progressNames.push_back(m_progressName);
    }
}

// --- objectives ------------------------------------------------------------------------------------

CPlayerObjectives::SObjective CPlayerObjectives::s_objectives[CPlayerObjectives::NUM_OBJECTIVES] = {};
CPlayerObjectives::SObjectiveText CPlayerObjectives::s_texts[CPlayerObjectives::NUM_OBJECTIVES] = {};
int CPlayerObjectives::s_resetCount = 0;

void CPlayerObjectives::Reset() {
    for (SObjective& objective : s_objectives)
        objective = {};
    for (SObjectiveText& text : s_texts)
        text = {};
    ++s_resetCount;
}

void CPlayerObjectives::Serialize() {
    for (SObjective& objective : s_objectives) {
        g_GameSettings.SerializeValue(objective.used);
        g_GameSettings.SerializeValue(objective.bonus);
        g_GameSettings.SerializeValue(objective.completed);
    }
}

CPlayerObjectives g_Objectives;

namespace ui_objectives {
CPlayerObjectives::SObjective* objective_numbered(int number) {
    if (number < 1 || number > CPlayerObjectives::NUM_OBJECTIVES) return nullptr;
    return &CPlayerObjectives::s_objectives[number - 1];
}
CPlayerObjectives::SObjectiveText* text_numbered(int number) {
    if (number < 1 || number > CPlayerObjectives::NUM_OBJECTIVES) return nullptr;
    return &CPlayerObjectives::s_texts[number - 1];
}
} // namespace ui_objectives

void CPlayerObjectives::AddObjective(int number, int messageId, bool bonus, bool visible, bool completed) {
    if (SObjective* o = ui_objectives::objective_numbered(number)) {
        o->used = true;
        o->bonus = bonus;
        o->completed = completed;
        SObjectiveText* t = ui_objectives::text_numbered(number);
        t->visible = visible;
        t->messageId = messageId;
    }
}

void CPlayerObjectives::ShowObjective(int number) {
    if (SObjectiveText* t = ui_objectives::text_numbered(number)) {
        t->visible = true;
        ++t->shown;
    }
}

void CPlayerObjectives::ChangeObjectivePrompt(int number, int messageId) {
    if (SObjectiveText* t = ui_objectives::text_numbered(number)) t->messageId = messageId;
}

void CPlayerObjectives::SetObjectiveStatus(int number, bool completed) {
    if (SObjective* o = ui_objectives::objective_numbered(number)) o->completed = completed;
}

int CPlayerObjectives::GetObjectiveStatus(int number) {
    const SObjective* o = ui_objectives::objective_numbered(number);
    return o && o->completed ? 1 : 0;
}

bool CPlayerObjectives::CheckIfAllMainObjectivsAreCompleted() {
    for (const SObjective& objective : s_objectives)
        if (objective.used && !objective.bonus && !objective.completed) return false;
    return true;
}

int CPlayerObjectives::GetNumCompletedObjectives() {
    int n = 0;
    for (const SObjective& objective : s_objectives)
        n += objective.used && !objective.bonus && objective.completed;
    return n;
}

int CPlayerObjectives::GetNumBonusObjectives() {
    int n = 0;
    for (const SObjective& objective : s_objectives)
        n += objective.used && objective.bonus;
    return n;
}

int CPlayerObjectives::GetNumCompletedBonusObjectives() {
    int n = 0;
    for (const SObjective& objective : s_objectives)
        n += objective.used && objective.bonus && objective.completed;
    return n;
}
