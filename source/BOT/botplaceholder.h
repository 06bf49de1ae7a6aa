#pragma once
// Answers of the bot layer's parts that are not built yet (`shooter` only): goal choice beyond
// exploring, retreats and teammates; perception and firing; the combat state; grenades and combat
// movement. Each operation keeps its final signature on `CBotObject`; until its part is built it
// answers what this record says (tests set it). Main thread.

struct SBotPlaceholderAnswers {
    int wantToRetreat = 0;    // WantToRetreat
    int assistTeammate = 0;   // AssistTeammate
    bool canFire = true;      // CanFireWeapon (also needs a current weapon)
    bool teammateInLOF = false;
    bool grenadeInRange = false;
    bool directPathOK = true;
    int shots = 0;            // ShootEnemy calls
};
extern SBotPlaceholderAnswers g_BotPlaceholders;
