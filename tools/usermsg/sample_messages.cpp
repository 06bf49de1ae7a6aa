// The sample disc's texts and pop-up pictures.
#include "tools/usermsg/sample_messages.h"

#include "source/system/levelfile.h"
#include "tools/font/sample_font.h"
#include "tools/lfc/lfc_writer.h"
#include "tools/shape/shape_writer.h"

#include <string>

namespace tools::usermsg {

namespace {

// A picture of one colour whose alpha rises from `topAlpha` over its first `fadeRows` rows to `alpha`.
std::vector<uint8_t> band_picture(const char* name, uint8_t grey, uint8_t alpha, uint8_t topAlpha, int fadeRows) {
    constexpr int kWidth = 32, kHeight = 32;
    std::vector<u8> rgba;
    for (int y = 0; y < kHeight; ++y) {
        // The test on fadeRows avoids a division by zero and gives a picture without a fade full
        // strength from row 0. With 8 fade rows, t is 0 at row 0, 0.5 at row 4 and 1 from row 8
        // down.
        const float t = fadeRows > 0 && y < fadeRows ? static_cast<float>(y) / static_cast<float>(fadeRows) : 1.0f;
        // The blend runs in floats, so topAlpha may also lie above alpha, and the result is cut to
        // a whole number. From 0 to 112 over 8 rows, the alpha climbs by 14 a row.
        const auto a = static_cast<u8>(static_cast<float>(topAlpha) + (static_cast<float>(alpha) - topAlpha) * t);
        for (int x = 0; x < kWidth; ++x) rgba.insert(rgba.end(), {grey, grey, grey, a});
    }
    tools::shape::Entry e;
    e.name = name;
    e.image = tools::shape::image(tools::shape::RGBA8, kWidth, kHeight);
    // The image must be made first: its swizzled flag tells texels() which order to lay the data
    // out in.
    e.image.data = tools::shape::texels(tools::shape::RGBA8, kWidth, kHeight, rgba, 0, e.image.swizzled);
    return tools::shape::write({e});
}

} // namespace

std::vector<Row> save_texts() {
    std::vector<Row> rows = {{kSaveProfilePrompt, "SAVE_PROFILE_PROMPT", "Save the profile %s?"},
                             {kUnknownMonthText, "SAVE_UNKNOWN_MONTH", "???"},
                             {kEmptySlotText, "SAVE_EMPTY_SLOT", "EMPTY"},
                             {kDateFormatText, "SAVE_DATE_FORMAT", "%M %d %y %K:%0m %a"},
                             {kBeforeNoonText, "SAVE_AM", "AM"},
                             {kAfterNoonText, "SAVE_PM", "PM"},
                             {kNoCardText, "SAVE_NO_CARD", "No memory card"},
                             {kCardFreeBlocksText, "CARD_FREE_BLOCKS", "%d free blocks"},
                             {kCardScanText, "CARD_SCANNING", "Checking %S..."},
                             {kCardForeignText, "CARD_FOREIGN", "Not a memory card"},
                             {kCardDamagedText, "CARD_DAMAGED", "Damaged memory card"},
                             {kCardUnformattedText, "CARD_UNFORMATTED", "Memory card needs formatting"},
                             {kCardMissingText, "CARD_MISSING", "No memory card"}};
    // The level names and their save points (levels 1-9 but 6).
    const struct {
        int level;
        // Text id of the level's name. The ids after it belong to its save points.
        int name;
        // The numbers shown for the save points, which need not be consecutive. A point's text id
        // comes from its place in this list, not from its number.
        std::vector<int> points;
    } levels[] = {{1, 1082, {1}},          {2, 1084, {1, 2}},    {3, 1087, {2, 3, 4, 5, 6, 7}},
                  {4, 1094, {1, 4, 6}},    {5, 1098, {1, 2, 3}}, {7, 1102, {1, 2, 3, 4}},
                  {8, 1107, {1, 3, 4}},    {9, 1111, {1, 2, 3}}};
    // Level 4 has its name at 1094 and points 1, 4 and 6 at 1095, 1096 and 1097; level 5 then
    // starts at 1098. The runs touch, and the last ends at 1114, just below kUnknownMonthText, so
    // one more point on a level would take an id already in use.
    for (const auto& l : levels) {
        rows.push_back({l.name, "SAVE_LEVEL_" + std::to_string(l.level), "LEVEL " + std::to_string(l.level)});
        for (size_t i = 0; i < l.points.size(); ++i)
            rows.push_back({l.name + 1 + static_cast<int>(i),
                            "SAVE_LEVEL_" + std::to_string(l.level) + "_POINT_" + std::to_string(l.points[i]),
                            "SAVE POINT " + std::to_string(l.points[i])});
    }
    const char* months[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                            "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    // The months fill twelve ids in calendar order, from 1121 for January to 1132 for December.
    for (int m = 0; m < 12; ++m)
        rows.push_back({kFirstMonthText + m, std::string("SAVE_MONTH_") + months[m], months[m]});
    return rows;
}

// Joins the general prompts with the save and co-op lists. The rows are not in id order, and
// nothing here looks for an id used twice, so check a new id against all the lists.
std::vector<Row> sample_prompts() {
    std::vector<Row> rows = {{kLoadingPrompt, "LOADING", "LOADING"},
            {kRifleNamePrompt, "WEAPON_RIFLE", "RIFLE"},
            {kFirstLandmarkText, "STAMP_LANDMARK_1_1", kSampleLandmarkText},
            {kFirstTimeStampText, "STAMP_TIME_1_1", kSampleTimeStampText},
            {kSampleMainObjectiveText, "OBJECTIVE_1_1_MAIN", kSampleMainObjective},
            {kSampleBonusObjectiveText, "OBJECTIVE_1_1_BONUS", kSampleBonusObjective},
            {kNoHintPrompt, "NO_HINT", "NO HINTS AVAILABLE"},
            {kSampleHintPrompt, "SAMPLE_HINT", kSampleHintText}};
    for (const Row& row : save_texts())
        rows.push_back(row);
    for (const Row& row : coop_texts())
        rows.push_back(row);
    for (const Row& row : coop_share_texts())
        rows.push_back(row);
    return rows;
}

std::vector<Row> coop_texts() {
    return {{kCoopPartnerShotText, "COOP_PARTNER_SHOT", "YOU SHOT YOUR PARTNER"},
            {kCoopPlayerDownText, "COOP_PLAYER_DOWN", "YOUR PARTNER IS DOWN: THE GAME CANNOT BE SAVED"},
            {kCoopWaitingText, "COOP_WAITING", "YOU ARE DOWN - REVIVAL IN"},
            {kCoopHeldBackText, "COOP_HELD_BACK", "WAITING FOR YOUR PARTNER"},
            {kCoopTutorialActionText, "COOP_TUTORIAL_ACTION", "- FIELD MANUAL -"},
            {kCoopTutorialText, "COOP_TUTORIAL_1", kCoopTutorial}};
}

// The bare ids 1025 to 1028 fill the run between kCoopAmmoSharedText (1024) and
// kCoopHealthTooFarText (1029). They alternate between partner and giver, so each text must keep
// its number.
std::vector<Row> coop_share_texts() {
    return {{kSampleRifleRoundsPrompt, "PICKUP_RIFLE_ROUNDS", "RIFLE ROUNDS"},
            {kCoopAmmoSharedText, "COOP_AMMO_SHARED", "YOUR PARTNER PASSED YOU ROUNDS"},
            {1025, "COOP_AMMO_GIVEN", "ROUNDS PASSED TO YOUR PARTNER"},
            {1026, "COOP_AMMO_TOO_FAR", "STAY CLOSE: YOUR PARTNER FOUND ROUNDS"},
            {1027, "COOP_HEALTH_SHARED", "YOUR PARTNER PASSED YOU HEALTH"},
            {1028, "COOP_HEALTH_GIVEN", "HEALTH PASSED TO YOUR PARTNER"},
            {kCoopHealthTooFarText, "COOP_HEALTH_TOO_FAR", "STAY CLOSE: YOUR PARTNER FOUND HEALTH"}};
}

// Each level gets a single row with id 0. Level 1_1's alias is also a sound alias of the sample
// sound tables, so the two spellings must stay the same. Any other pair of numbers is accepted: 2
// and 3 give "Level 2_3".
std::vector<Row> sample_subtitles(int mission, int level) {
    if (mission == 1 && level == 1) return {{0, kSampleSubtitleAlias, kSampleSubtitleText}};
    return {{0, "sample_level", "Level " + std::to_string(mission) + "_" + std::to_string(level)}};
}

std::vector<uint8_t> prompt_backdrop() {
    // Both alphas are 176 and there are no fade rows, so the band is even from top to bottom.
    return band_picture("popb", 80, 176, 176, 0);
}

std::vector<uint8_t> subtitle_backdrop() {
    // The top row is fully transparent, and the alpha reaches 112 at row 8, a quarter of the way
    // down the 32 rows.
    return band_picture("subb", 16, 112, 0, 8);
}

// Changes the plan in place by appending files. Call it once for a plan, as a second call would
// append the same three files again.
void add_popup_files(tools::level::LevelPlan& plan) {
    plan.levelFiles.push_back({kPromptBackdropFile, prompt_backdrop()});
    plan.levelFiles.push_back({kSubtitleBackdropFile, subtitle_backdrop()});
    plan.levelFiles.push_back({kHudFontFile, tools::font::sample_font()});
    // The record takes the same constant as the archive entry above, so the name a level looks up
    // is the name the font is stored under.
    lfc::set_field(plan.records, TLT_RES_LEVEL_NAMES, LN_HUD_FONT, lfc::Field::FileName(kHudFontFile));
}

} // namespace tools::usermsg
