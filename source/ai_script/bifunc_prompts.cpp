// The prompt, hint and objective built-ins: localized prompts and numbers through the prompt queue
// (prompts.h), and the level's objective list. Prompts go to the viewport of the player closest to
// the current object, or without one to the viewport of the player that set the trigger off (-1
// when none did, which the queue turns into viewport 0).
#include "source/ai_script/bifuncs.h"

#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/prompts.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/popupmessages.h"

#include <cstdio>

namespace bifunc_prompts {
namespace {

// The viewport of the player closest to the current object, else the triggering player's.
short current_viewport(void* gameObject) {
    if (auto* node = static_cast<ISceneNode*>(gameObject)) {
        CVector3 position;
        node->GetPosition(position);
        const CPlayerObject* closest = g_scene.FindClosestPlayer(position);
        return closest ? static_cast<short>(closest->m_viewportIndex) : -1;
    }
    return TriggeringViewport();
}

const char* user_message(int id) {
    return g_pPopUpMessageHandler ? g_pPopUpMessageHandler->m_userMessageTable.GetString(id) : nullptr;
}

// Appends the text and, when asked and the current buffer holds something, shows the queue.
void append_and_show(const char* text, bool show, void* gameObject) {
    const short viewport = current_viewport(gameObject);
    appendMessageToPrompt(text, viewport);
    if (show && g_promptCursor != g_promptBuffer[g_prompt]) displayPromptBuffer(viewport, -1.0f);
}

} // namespace
} // namespace bifunc_prompts

void BIFunc_DisplayPrompt(s32** stackTop, void*) {
    const int asked = BSBifArgInt(stackTop, 1);
    int id = asked;
    ReplacePromptIfNecessary(asked, id);
    if (id >= 1) {
        if (const char* text = bifunc_prompts::user_message(id))
            DisplayPromptNow(text, TriggeringViewport());
    }
    BSBifPop(stackTop);
}

void BIFunc_DisplayPromptText(s32** stackTop, void* gameObject) {
    if (const char* text = bifunc_prompts::user_message(BSBifArgInt(stackTop, 1)))
        bifunc_prompts::append_and_show(text, BSBifArgBool(stackTop, 2), gameObject);
    BSBifPop(stackTop);
}

void BIFunc_DisplayPromptInteger(s32** stackTop, void* gameObject) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(BSBifArgInt(stackTop, 1)));
    bifunc_prompts::append_and_show(text, BSBifArgBool(stackTop, 2), gameObject);
    BSBifPop(stackTop);
}

// Kept for old scripts: they read nothing and show nothing.
void BIFunc_DisplayBIGPromptText(s32** stackTop, void*) {
    BSBifPop(stackTop);
}
void BIFunc_DisplayTutorialText(s32** stackTop, void*) {
    BSBifPop(stackTop);
}
void BIFunc_KillTutorialText(s32** stackTop, void*) {
    BSBifPop(stackTop);
}
void BIFunc_ToggleTutorialIcon(s32** stackTop, void*) {
    BSBifPop(stackTop);
}
void BIFunc_SEDEvent(s32** stackTop, void*) {
    BSBifPop(stackTop);
}

void BIFunc_AddObjective(s32** stackTop, void*) {
    const int number = BSBifArgInt(stackTop, 1);
    g_Objectives.AddObjective(number, BSBifArgInt(stackTop, 2), BSBifArgBool(stackTop, 3), BSBifArgBool(stackTop, 4),
                              BSBifArgBool(stackTop, 5));
    if (number > g_iHighestObjectiveNumber) g_iHighestObjectiveNumber = number;
    BSBifPop(stackTop);
}

void BIFunc_ChangeObjectivePrompt(s32** stackTop, void*) {
    const int number = BSBifArgInt(stackTop, 1);
    if (number <= g_iHighestObjectiveNumber) g_Objectives.ChangeObjectivePrompt(number, BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_ShowObjective(s32** stackTop, void*) {
    g_Objectives.ShowObjective(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_SetObjective(s32** stackTop, void*) {
    g_Objectives.SetObjectiveStatus(BSBifArgInt(stackTop, 1), BSBifArgInt(stackTop, 2) != 0);
    BSBifPop(stackTop);
}

void BIFunc_GetObjective(s32** stackTop, void*) {
    BSBifResult(stackTop, g_Objectives.GetObjectiveStatus(BSBifArgInt(stackTop, 1)));
}

void BIFunc_CheckMainObjectiveStatus(s32** stackTop, void*) {
    BSBifResultBool(stackTop, g_Objectives.CheckIfAllMainObjectivsAreCompleted());
}
