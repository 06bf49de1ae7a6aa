#pragma once
// The sample disc's texts and pop-up pictures: the prompt table of every language (text 1
// "LOADING", 2 "RIFLE" under the alias "WEAPON_RIFLE", 226 and 238 level 1_1's stamps, 280 and 281 its objectives, 273 the
// no-hint text and 274 the sample hint), the subtitle tables of its levels (level 1_1's line under
// the alias "sample_oneshot"), and what a level needs to draw pop-ups: the two backdrops and the
// HUD font (the sample font, tools/font/sample_font.h), named in the level names record.

#include "tools/level/level_writer.h"
#include "tools/usermsg/usermsg_writer.h"

#include <vector>

namespace tools::usermsg {

constexpr int kLoadingPrompt = 1;
constexpr int kRifleNamePrompt = 2;
constexpr int kNoHintPrompt = 273;
constexpr int kSampleHintPrompt = 274;
constexpr const char* kSampleHintText = "HINT: HOLD R TO FIRE THE RIFLE";
constexpr const char* kSampleSubtitleAlias = "sample_oneshot";
constexpr const char* kSampleSubtitleText = "Hold this room until the relief column gets here.";
// Level 1_1's stamps, typed at its start: the landmark (text 226) and the time line (text 238).
constexpr int kFirstLandmarkText = 226;
constexpr int kFirstTimeStampText = 238;
constexpr const char* kSampleLandmarkText = "SAMPLE ROOM, LEVEL ONE";
constexpr const char* kSampleTimeStampText = "DAY 1, 06:30";
// Level 1_1's objectives: a main one (text 280) and a bonus one (text 281).
constexpr int kSampleMainObjectiveText = 280;
constexpr int kSampleBonusObjectiveText = 281;
constexpr const char* kSampleMainObjective = "HOLD THE SAMPLE ROOM";
constexpr const char* kSampleBonusObjective = "KEEP THE TANK IN ONE PIECE";
constexpr const char* kHudFontFile = "hudfont.gfn";
constexpr const char* kPromptBackdropFile = "popupBack.gsh";
constexpr const char* kSubtitleBackdropFile = "popupSubtitleBack.gsh";

// The save screens' texts: the save prompt (a format with the player's name), the level and
// save-point names of the slot list, the date format with its month and noon texts, the empty-slot
// and no-card texts.
constexpr int kSaveProfilePrompt = 1081;
constexpr int kUnknownMonthText = 1115;
constexpr int kEmptySlotText = 1117;
constexpr int kDateFormatText = 1118;
constexpr int kBeforeNoonText = 1119;
constexpr int kAfterNoonText = 1120;
constexpr int kFirstMonthText = 1121;
constexpr int kNoCardText = 1137;
// The card slots' states as the save screens show them: a usable card (a format with its free
// blocks), the scan's progress (the slot's name in place of "%S"), no card, a damaged card, a card
// that needs formatting, something else in the slot (formats with free files and free blocks).
constexpr int kCardFreeBlocksText = 1138;
constexpr int kCardScanText = 1139;
constexpr int kCardForeignText = 1143;
constexpr int kCardDamagedText = 1144;
constexpr int kCardUnformattedText = 1145;
constexpr int kCardMissingText = 1146;
std::vector<Row> save_texts();

// The co-op texts: a player who shot its partner (1048), a save refused while a player is down
// (1073), the waiting player's line over the countdown (982) and the line in its place while the
// revival waits (983), the tutorial box's action line (992) and level 5_1's tutorial text.
constexpr int kCoopPartnerShotText = 1048;
constexpr int kCoopPlayerDownText = 1073;
constexpr int kCoopWaitingText = 982;
constexpr int kCoopHeldBackText = 983;
constexpr int kCoopTutorialActionText = 992;
constexpr int kCoopTutorialText = 993;
// The tutorial box breaks its text by count, 26 characters a line (a line ends where the next
// character would reach the box's limit of 27, and the next line skips the spaces it starts with),
// so the text is written for the box: each line padded with spaces to the 26th character, so that
// every line ends between words.
constexpr const char* kCoopTutorial =
    "STAY CLOSE TO YOUR        "
    "PARTNER. IF ONE OF YOU    "
    "FALLS BEHIND, THE RADIO   "
    "MAST OVER THE COMPASS     "
    "TURNS RED.";
std::vector<Row> coop_texts();

// The co-op pickup texts: what the partner is told of a share (1024 rounds passed on, 1026 rounds
// it could have had but the players were too far apart, 1027 and 1029 the same for health; 1025
// and 1028 the giver's side of a share), and level 5_1's rifle-rounds pickup message (282).
constexpr int kCoopAmmoSharedText = 1024;
constexpr int kCoopHealthTooFarText = 1029;
constexpr int kSampleRifleRoundsPrompt = 282;
std::vector<Row> coop_share_texts();

// The prompt rows (the same in every language), the save and co-op texts among them.
std::vector<Row> sample_prompts();
// The subtitle rows of a level: level 1_1's line, one placeholder line for any other level.
std::vector<Row> sample_subtitles(int mission, int level);
// The backdrop pictures: a grey band for the prompts, a lighter, darkening one fading in at its top
// for the subtitles (the room stays visible through it).
std::vector<uint8_t> prompt_backdrop();
std::vector<uint8_t> subtitle_backdrop();
// Adds the backdrops and the HUD font to the level's archive and names the font in its level names
// record.
void add_popup_files(tools::level::LevelPlan& plan);

} // namespace tools::usermsg
