#pragma once
// The heads-up display's pictures, as shape files (RGBA8, tiled) for the sample disc and the tests:
// the compass dial with its north mark, the compass's rim, the health meter's ring (white: the display
// tints it by the health), the hit marker's red glow at the rim, the black bars' picture, the radar
// dot, the two team icons, and the icons of the rifle's rounds and the hand grenade.
//
// The compass pictures cover the compass square: the dial inside radius 0.40 of its side, the meter's
// ring from 0.40 to 0.47 and the rim from 0.47 to 0.50, so that the three drawn over each other make
// one round instrument.

#include "tools/level/level_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::hud {

// The names the display loads them by, in the level archive.
constexpr const char* kHealthMeterFile = "healthMeter.gsh";
constexpr const char* kCompassDialFile = "compassDial.gsh";
constexpr const char* kCompassEdgeFile = "compassEdge.gsh";
constexpr const char* kHitMeterFile = "hitMeter.gsh";
constexpr const char* kBlackFile = "blackSprite.gsh";
constexpr const char* kDotFile = "dot.gsh";
constexpr const char* kAlliedIconFile = "IconAllied.gsh";
constexpr const char* kJapaneseIconFile = "IconJap.gsh";

std::vector<uint8_t> compass_dial();
std::vector<uint8_t> compass_edge();
std::vector<uint8_t> health_meter();
std::vector<uint8_t> hit_meter();
std::vector<uint8_t> black_picture();
std::vector<uint8_t> radar_dot();
std::vector<uint8_t> allied_icon();
std::vector<uint8_t> japanese_icon();
// A round of rifle ammunition standing upright, and a hand grenade.
std::vector<uint8_t> rifle_round_icon();
std::vector<uint8_t> grenade_icon();

// Every display picture above but the two ammunition icons, by the name the display loads it by.
std::vector<std::pair<std::string, std::vector<uint8_t>>> display_pictures();
// Puts the display's pictures into the level's archive.
void add_display_pictures(tools::level::LevelPlan& plan);

// The co-op pictures: the co-op mechanic icon (two figures, one lifting the other), the tutorial
// icon (a question mark), the warp warning (a radio mast, white: the display tints it), the white
// picture of the glow and the flash, the partner marker (an arrow at the compass's rim pointing
// up: the display turns it towards the partner), and the tutorial box (a parchment panel of 320 x
// 224, the half of a player's half it covers).
constexpr const char* kCoopMechanicFile = "coopmech.gsh";
constexpr const char* kCoopTutorialIconFile = "cooptutorialicon.gsh";
constexpr const char* kWarpWarningFile = "radiomast.gsh";
constexpr const char* kWhiteFile = "whiteSprite.gsh";
constexpr const char* kTeammateFile = "teammateLoc.gsh";
constexpr const char* kTutorialBoxFile = "COOPTutorialBox.gsh";
std::vector<uint8_t> tutorial_box();
// The five co-op display pictures in the order the display loads them.
std::vector<std::pair<std::string, std::vector<uint8_t>>> coop_display_pictures();
// Puts the co-op display pictures and the tutorial box into a co-op level's archive.
void add_coop_pictures(tools::level::LevelPlan& plan);

} // namespace tools::hud
