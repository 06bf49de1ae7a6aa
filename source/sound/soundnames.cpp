// The sound events' name tables.
#include "source/sound/soundnames.h"

namespace sound_names {

// Holds the text rows that sound aliases are built from, one array for each kind of index. A row's
// position is its meaning: inserting, removing or sorting rows gives every later index another
// name. The sizes come from the header, so one row too many fails to compile, while one too few
// leaves a null pointer in the last place, which Row then returns for an index it accepts. The
// header's extern declarations also give these const arrays external linkage, so it has to stay
// included here.
const char* const kProjectileTypes[PROJECTILE_TYPES] = {"Bullet", "Grenade", "Sword",   "Helmet",
                                                        "Melee",  "Knife",   "Bayonet", "Shovel"};

// Surfaces count from 1 and rows from 0: surface 1 is row 0, "MetalLight", surface 13 is row 12,
// "Mud", and surface 41 is row 40, "Flesh". Surface 0 becomes index -1, for which Row gives null.
const char* const kSurfaces[SURFACES] = {
    "MetalLight",      "MetalMedium",       "MetalHeavy",        "WoodHollow",      "WoodSolid",   "Brick",
    "Concrete",        "Ceramic",           "DirtWet",           "DirtDry",         "SandWet",     "SandDry",
    "Mud",             "GlassSpiderweb",    "GlassBulletproof",  "GlassShatter",    "GlassShatterLarge",
    "GlassShatterPanes", "GlassBullethole", "Pillow",            "Cloth",           "Rug",         "WaterShallow",
    "WaterDeep",       "Spray",             "Vapor",             "Stream",          "Foliage",     "GrassTallMatted",
    "GrassShortMatted", "GrassShort",       "GrassTall",         "GrassDryMatted",  "GrassDry",    "Rice",
    "Bulb",            "Rubber",            "Gravel",            "StoneSoft",       "StoneHard",   "Flesh"};

// Player and NPC names are not paired by a fixed step. "Colt_45" is row 1 and "NPC_Colt_45" row 2,
// but "Mortar" is row 37 and "NPC_Mortar" row 29, so one index can't be computed from the other.
const char* const kGunTypes[GUN_TYPES] = {
    "NPC_Model_14",   "Colt_45",          "NPC_Colt_45",      "Welrod",          "NPC_Welrod",
    "NPC_Luger",      "NPC_Arisaka_38",   "Springfield",      "NPC_Springfield", "M1_Garand",
    "NPC_M1_Garand",  "NPC_Lee_Enfield",  "Shotgun",          "NPC_Shotgun",     "Thompson",
    "NPC_Thompson",   "NPC_Sten",         "Sten_Silenced",    "NPC_Sten_Silenced", "Model_11",
    "NPC_Model_11",   "Model_99",         "NPC_Model_99",     "BAR",             "NPC_BAR",
    "Model_99_Gren",  "NPC_Model_99_Gren", "Mk2_Frag_Gren",   "NPC_Mk2_Frag_Gren", "NPC_Mortar",
    "PTBoat_MG",      "WC_MMG",           "Model_11_MG",      "Lewis_MG",        "Howitzer",
    "AA_Gun",         "Bazooka",          "Mortar",           "NPC_Model_11_MG", "NPC_PTBoat_MG",
    "NPC_WC_MMG",     "NPC_Lewis_MG",     "NPC_Howitzer",     "NPC_AA_Gun",      "NPC_Bazooka",
    "NPC_Aircraft_MG", "Knife",           "Shovel",           "TankTurret"};

// The spelling is part of the alias, so keep uneven names as they are: row 30 ends in "pullslid"
// where the other weapons have "pullslider". The npc steps fill rows 37 to 44.
const char* const kReloadSteps[RELOAD_STEPS] = {
    "m1_ejectclip",       "m1_reload",          "g98_boltaction",     "shot_pumpback",    "shot_loadshell",
    "shot_pumpfwd",       "shot_pumpaction",    "mp40_ejectmag",      "mp40_insertmag",   "mp40_pullslider",
    "thom_ejectmag",      "thom_insertmag",     "thom_pullslider",    "spring_boltaction1", "spring_boltaction2",
    "spring_boltaction3", "spring_boltaction4", "spring_insertround", "bar_ejectmag",     "bar_insertmag",
    "bar_pullslider",     "g43_ejectmag",       "g43_insertmag",      "g43_pullslider",   "panzer_reload",
    "stg44_ejectmag",     "stg44_insertmag",    "stg44_pullslider",   "p38_ejectmag",     "p38_insertmag",
    "p38_pullslid",       "sil_ejectmag",       "sil_insertmag",      "sil_pullslider",   "colt_ejectmag",
    "colt_insertmag",     "colt_pullslider",    "p38_npcejectmag",    "p38_npcinsertmag", "p38_npcslapmag",
    "mp40_npcejectmag",   "mp40_npcinsertmag",  "mp40_npcpullslider", "panzer_npcreload", "m1_npcreload"};

const char* const kOpCodes[OP_CODES] = {
    "Scuff_Short", "Scuff_Long", "Skid",   "Tap",    "Step_Slow", "Step_SlowWalk", "Step_Walk",
    "Step_SlowRun", "Step_Run",  "Step_Hard", "Bump_A", "Bump_B", "Bump_C",        "Thud_A",
    "Thud_B",      "Thud_C",     "Kathump_A", "Kathump_B", "Kathump_C", "Rustle_Medium", "Rustle_Dramatic"};

const char* const kAiStates[AI_STATES] = {"Hit",    "Death",  "ID2CUR", "CU2ALT", "AL2ATK",
                                          "AT2ALT", "AL2CUR", "CU2IDL", "TKCOVR", "GRNADE",
                                          "Alarm",  "Fall",   "Success", "CHRATK", "Bonzai"};

// From row 2 on, the number in the name equals the index: row 2 is "Voice02" and row 15 "Voice15".
const char* const kVoiceTypes[VOICE_TYPES] = {"Enemy",   "Friendly", "Voice02", "Voice03", "Voice04", "Voice05",
                                              "Voice06", "Voice07",  "Voice08", "Voice09", "Voice10", "Voice11",
                                              "Voice12", "Voice13",  "Voice14", "Voice15"};

} // namespace sound_names
