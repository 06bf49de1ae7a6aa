// Placeholder bodies of the static screen, objectives and level stamps.
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/stamps.h"
#include "source/UserInterface/staticscreen.h"
#include "source/game_logic/gamesettings.h"

#include <cstdio>

CStaticScreen g_StaticScreen;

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

// --- level stamps --------------------------------------------------------------------------------

namespace {
char s_landmarkStamp[128];
char s_timeStamp[128];
} // namespace

void SetLandmarkStampString(const char* text) {
    std::snprintf(s_landmarkStamp, sizeof s_landmarkStamp, "%s", text ? text : "");
}

void SetTimeStampString(const char* text) {
    std::snprintf(s_timeStamp, sizeof s_timeStamp, "%s", text ? text : "");
}

const char* GetLandmarkStampString() {
    return s_landmarkStamp;
}

const char* GetTimeStampString() {
    return s_timeStamp;
}
