#pragma once
// Answers of the bot layer's parts that are not built yet (`shooter` only): the combat state's
// grenades and combat movement. Each operation keeps its final signature on `CBotObject`; until its
// part is built it answers what this record says (tests set it). Main thread.

struct SBotPlaceholderAnswers {
    bool grenadeInRange = false;
    bool directPathOK = true;
};
extern SBotPlaceholderAnswers g_BotPlaceholders;
