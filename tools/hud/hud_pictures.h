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

} // namespace tools::hud
