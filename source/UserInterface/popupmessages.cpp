// Pop-up messages: the lines, the handler's making, its font and backdrops, and adding lines.
#include "source/UserInterface/popupmessages.h"

#include "source/UserInterface/hudfont.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/UserInterface/subtitles.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/sprite.h"
#include "source/object/playerobject.h"
#include "source/screen.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/system/tlt.h"

#include <cstring>

// Keeps pop-up lines in a table of slots, one row per placement, and decides which slot a new line
// takes. PromptUserMessage unpacks a message into AddPopUpMessage, which drops or renews repeats,
// finds or frees a slot, pushes the viewport's older lines along and then fills the slot. Scroll
// later brings a pushed line to its new height, and resets the line once its time has run out,
// which frees the slot. The constructor derives the slot and subtitle limits from the game mode,
// so the mode flags and player count must be set before a handler is made.
PopUpMessageHandler* g_pPopUpMessageHandler = nullptr;
// Shared by the slot searches and rewritten by each handler that is made. The loops also stop at
// POPUP_COOP_SLOTS, so a larger value here cannot take them beyond that.
u8 maxPopupsPerViewport = POPUP_SLOTS;

// The last placement exists only in the co-op program. Elsewhere its index is refused by the
// functions that check against this count.
int PopUpPlacements() {
    return IsCoopProgram() ? POPUP_PLACEMENTS : POPUP_PLACEMENTS - 1;
}

namespace popup_lines {
namespace {

constexpr float kCoopSeconds = 3.5f;
constexpr float kMultiplayerSeconds = 1.0f;
constexpr float kSingleSeconds = 5.0f;
constexpr u16 kDefaultTextSize = 22;
constexpr u8 kPromptAlpha = 70;
constexpr const char* kPromptBackdrop = "data\\popupBack.gsh";
constexpr const char* kSubtitleBackdrop = "data\\popupSubtitleBack.gsh";
// The measured text that gives the line height, and its spacing.
constexpr const char* kLineHeightText = "AWgjy";
constexpr float kLineSpacing = 1.05f;

// The conversion drops the fraction: 93 at a scale of 1.5 is 139.5 and becomes 139.
u16 ScaledX(float x) {
    return static_cast<u16>(static_cast<int>(x * CScreen::m_sWidthScale));
}
u16 ScaledY(float y) {
    return static_cast<u16>(static_cast<int>(y * CScreen::m_sHeightScale));
}

// Co-op with the players one above the other (the split is not side by side).
bool CoopStacked() {
    // In co-op, missing settings count as stacked, because only a set split flag can say
    // otherwise.
    const SCoreGameSettings* data = g_GameSettings.Data();
    return g_bCoopMultiplayer && !(data && (data->modeFlags & MODE_COOP_VERTICAL_SPLIT));
}

// The place a placement puts a new line; placement 3 keeps the caller's.
void PlacementOrigin(u8 placement, u16* x, u16* y) {
    switch (placement) {
    case POPUP_CENTRE:
        *x = ScaledX(320.0f);
        *y = ScaledY(144.0f);
        break;
    case POPUP_SUBTITLE:
        *x = ScaledX(93.0f);
        *y = ScaledY(CoopStacked() ? 412.0f : 401.0f);
        break;
    case POPUP_LOWER_LEFT:
        *x = ScaledX(128.0f);
        *y = ScaledY(296.0f);
        break;
    case POPUP_TOP:
        *x = ScaledX(320.0f);
        *y = ScaledY(3.0f);
        break;
    default: break;
    }
}

void SetFontScaleForMode(CFont& font) {
    float x = 1.5f, y = 1.5f;
    // A single player keeps 1.5 even in a multiplayer mode. Two or more get 1.05, except two in
    // co-op, who get 1.35 by 1.2.
    if ((g_bInMultiplayerMode || g_bCoopMultiplayer) && g_NumPlayers >= 2) {
        x = y = 1.05f;
        if (g_NumPlayers == 2 && g_bCoopMultiplayer) {
            x = 1.35f;
            y = 1.2f;
        }
    }
    font.SetScale(x, y);
}

} // namespace
} // namespace popup_lines

// --- one line --------------------------------------------------------------------------------------

void PopUpMessage::Reset() {
    // These are the values of a free slot. AddPopUpMessage overwrites nearly all of them, so what
    // matters most to the rest of the code is the available mark and the empty text, which show
    // that the line is gone.
    m_placement = POPUP_TOP;
    m_x = popup_lines::ScaledX(320.0f);
    m_y = popup_lines::ScaledY(3.0f);
    m_property = 1;
    // Co-op is tested first, so with both mode flags set the time is 3.5 seconds and not 1.
    m_onScreenTime = g_bCoopMultiplayer     ? popup_lines::kCoopSeconds
                     : g_bInMultiplayerMode ? popup_lines::kMultiplayerSeconds
                                            : popup_lines::kSingleSeconds;
    m_textSize = popup_lines::kDefaultTextSize;
    Set_rgba(35, 35, 35, 70);
    m_top = popup_lines::ScaledY(3.0f);
    m_available = 1;
    m_messageID = -1;
    m_viewportID = -1;
    m_text[0] = 0;
}

void PopUpMessage::SetString(const char* text) {
    // Counts up to the terminator but at most POPUP_TEXT_SIZE - 1 bytes, which leaves room for the
    // final zero. Null gives an empty line.
    size_t n = 0;
    if (text)
        while (n < POPUP_TEXT_SIZE - 1 && text[n]) ++n;
    if (n) std::memcpy(m_text, text, n);
    m_text[n] = 0;
}

// Properties 1, 2, 3 and 7 each have a second value meaning that the line has been moved, and
// Scroll maps it back. A value already marked comes back unchanged, so two moves before a Scroll
// do no harm.
u8 PopUpMessage::MovedProperty(u8 property) {
    switch (property) {
    case 1: return 4;
    case 2: return 5;
    case 3: return 6;
    case 7: return 8;
    default: return property;
    }
}

// Makes room for a new line at the origin: centre and top lines go down the screen, subtitle and
// lower-left lines go up. A top line at 3 with text size 22 moves to 25. Only m_top changes here;
// the drawn position follows in Scroll.
void PopUpMessage::MoveTop() {
    if (m_placement == POPUP_CENTRE || m_placement == POPUP_TOP)
        m_top = static_cast<u16>(m_top + m_textSize);
    else if (m_placement == POPUP_SUBTITLE || m_placement == POPUP_LOWER_LEFT)
        m_top = static_cast<u16>(m_top - m_textSize);
}

void PopUpMessage::Scroll() {
    // An expired line becomes a free slot at once, and nothing of its position or property is
    // carried over.
    if (m_onScreenTime <= 0.0f) {
        Reset();
        return;
    }
    // Free lines stay where the caller put them, since MoveTop never shifts them.
    if (m_placement != POPUP_FREE) m_y = m_top;
    switch (m_property) {
    case 4: m_property = 1; break;
    case 5: m_property = 2; break;
    case 6: m_property = 3; break;
    case 8: m_property = 7; break;
    default: break;
    }
}

// --- the handler -----------------------------------------------------------------------------------

PopUpMessageHandler::PopUpMessageHandler(const char* promptStrings, const char* promptOffsets,
                                         const char* promptAliases) {
    for (auto& placement : m_slots)
        for (PopUpMessage& slot : placement)
            slot.Reset();
    m_userMessageTable.Load(promptStrings, promptOffsets, promptAliases);
    AdoptFont(HUD_CreateFont());
    LoadBackdrops();
    // The settings always enable prompts.
    m_promptsEnabled = true;
    const bool coopStacked = popup_lines::CoopStacked();
    // Side-by-side co-op has a limit of its own. The multiplayer test comes after this one, so its
    // limit of 2 wins whenever it applies.
    maxPopupsPerViewport = g_bCoopMultiplayer && !coopStacked ? POPUP_COOP_SLOTS : POPUP_SLOTS;
    if (g_bInMultiplayerMode && g_NumPlayers > 1) maxPopupsPerViewport = 2;
    MAX_SUBTITLE_LINES = coopStacked ? 3 : 4;
}

PopUpMessageHandler::~PopUpMessageHandler() {
    ShutdownPopUpMessageHandler();
}

void PopUpMessageHandler::LoadSubtitles(const char* strings, const char* offsets, const char* aliases) {
    m_subtitleTable.Load(strings, offsets, aliases);
}

void PopUpMessageHandler::ShutdownPopUpMessageHandler() {
    // Prompts and subtitles share one font object, so it is deleted through one pointer and both
    // are cleared. The destructor calls this again after an explicit shutdown and then finds only
    // nulls.
    delete m_pPromptFont;
    m_pPromptFont = m_pSubtitleFont = nullptr;
    delete m_pPopupBack;
    delete m_pPopupSubtitleBack;
    m_pPopupBack = m_pPopupSubtitleBack = nullptr;
}

void PopUpMessageHandler::UseFont(char* data, unsigned size) {
    AdoptFont(new CFont(data, size));
}

// Takes ownership of the font and deletes the one before it, so the caller must not keep or free
// it. The font must not be null, as it is used straight away.
void PopUpMessageHandler::AdoptFont(CFont* font) {
    delete m_pPromptFont;
    m_pPromptFont = m_pSubtitleFont = font;
    font->SetColor(CColor(63, 63, 63, 128));
    popup_lines::SetFontScaleForMode(*font);
    if (CScreen::m_spScreen) font->SetDepth(CScreen::m_spScreen->GetDepthBufferMax());
    float width = 0.0f, height = 0.0f;
    // The sample's measured height with 5 percent added becomes the line height, so 20 gives 21.
    font->GetRenderedSize(popup_lines::kLineHeightText, width, height);
    m_lineHeight = height * popup_lines::kLineSpacing;
}

void PopUpMessageHandler::LoadBackdrops() {
    // Only a loaded level has the pictures (a handler made without one draws no backdrop).
    if (!TLT_GetLevelBigFile()) return;
    // Only a missing backdrop is made, so sprites already in place, such as those from
    // UseBackdrops, are kept.
    if (!m_pPopupBack) m_pPopupBack = new CSprite(popup_lines::kPromptBackdrop, CSprite::LOAD_FROM_LEVEL);
    if (!m_pPopupSubtitleBack)
        m_pPopupSubtitleBack = new CSprite(popup_lines::kSubtitleBackdrop, CSprite::LOAD_FROM_LEVEL);
}

// Replaces both backdrops whatever was there before; a null shape file leaves that kind of line
// without one.
void PopUpMessageHandler::UseBackdrops(ShapeFile* prompts, ShapeFile* subtitles) {
    delete m_pPopupBack;
    delete m_pPopupSubtitleBack;
    m_pPopupBack = prompts ? new CSprite(prompts) : nullptr;
    m_pPopupSubtitleBack = subtitles ? new CSprite(subtitles) : nullptr;
}

// Gives the lowest free index within the current limit, or -1 when the row is full or the
// placement does not exist in this program.
int PopUpMessageHandler::CheckForEmptySlot(u8 placement) const {
    if (placement >= PopUpPlacements()) return -1;
    for (int i = 0; i < maxPopupsPerViewport && i < POPUP_COOP_SLOTS; ++i)
        if (m_slots[placement][i].Available()) return i;
    return -1;
}

// Lines carry no age, but each new one pushes the earlier ones away from the origin, so the
// farthest line is taken as the oldest. With tops at 3, 25 and 47 in the top placement it is the
// one at 47; for subtitles at 401 and 379 it is the one at 379. Free lines are not pushed, so they
// have no oldest and give -1.
int PopUpMessageHandler::GetOldest(u8 placement) const {
    const bool downwards = placement == POPUP_CENTRE || placement == POPUP_TOP;
    const bool upwards = placement == POPUP_SUBTITLE || placement == POPUP_LOWER_LEFT;
    if (!downwards && !upwards) return -1;
    int oldest = -1;
    for (int i = 0; i < maxPopupsPerViewport && i < POPUP_COOP_SLOTS; ++i) {
        const PopUpMessage& slot = m_slots[placement][i];
        if (slot.Available()) continue;
        const u16 top = slot.Get_top();
        if (oldest < 0 || (downwards ? top > m_slots[placement][oldest].Get_top()
                                     : top < m_slots[placement][oldest].Get_top()))
            oldest = i;
    }
    return oldest;
}

int PopUpMessageHandler::GetNewest(u8 placement) const {
    if (placement >= PopUpPlacements()) return -1;
    int newest = -1;
    for (int i = 0; i < maxPopupsPerViewport && i < POPUP_COOP_SLOTS; ++i) {
        const PopUpMessage& slot = m_slots[placement][i];
        if (!slot.Available() && (newest < 0 || slot.Get_top() < m_slots[placement][newest].Get_top())) newest = i;
    }
    return newest;
}

void PopUpMessageHandler::UpdateScroll(u8 placement, short viewport) {
    if (placement >= PopUpPlacements()) return;
    // Only lines with exactly this viewport number move. A line for all viewports, numbered -1,
    // therefore stays put when a line for viewport 0 arrives.
    for (PopUpMessage& slot : m_slots[placement]) {
        if (slot.Available() || slot.Get_viewportID() != viewport) continue;
        slot.Set_property(PopUpMessage::MovedProperty(slot.Get_property()));
        slot.MoveTop();
    }
}

void PopUpMessageHandler::Clear() {
    for (auto& placement : m_slots)
        for (int i = 0; i < maxPopupsPerViewport && i < POPUP_COOP_SLOTS; ++i)
            if (!placement[i].Available()) placement[i].Reset();
}

bool PopUpMessageHandler::ShownToViewport(const char* text, int viewport) const {
    for (int i = 0; i < maxPopupsPerViewport && i < POPUP_COOP_SLOTS; ++i) {
        const PopUpMessage& line = m_slots[POPUP_TOP][i];
        if (line.Available() || line.Get_placement() != POPUP_TOP) continue;
        // A line with a negative viewport is shown to all of them, so it counts as a match for any
        // viewport asked about.
        if (line.Get_viewportID() != viewport && line.Get_viewportID() >= 0) continue;
        // Stored text is cut to this length, so comparing further would make a long prompt look
        // different from its own copy.
        if (std::strncmp(text, line.GetString(), POPUP_TEXT_SIZE - 1) == 0) return true;
    }
    return false;
}

bool PopUpMessageHandler::ViewportWaitsForRevival(int viewport) {
    // A player counts as waiting while the respawn timer is above zero; empty player entries are
    // passed over.
    for (CPlayerObject* player : g_pPlayers)
        if (player && player->m_respawnTimer > 0.0f && player->m_viewportIndex == viewport) return true;
    return false;
}

void PopUpMessageHandler::AddPopUpMessage(const char* text, u8 placement, u16 x, u16 y, u8 property, float seconds,
                                          u16 textSize, u8 r, u8 g, u8 b, u8 a, int viewport, short messageId) {
    if (placement >= PopUpPlacements()) return;
    // Null is treated as an empty text, which still takes a slot if none of the checks below turn
    // it away.
    if (!text) text = "";
    if (IsCoopProgram()) {
        // Co-op: a prompt this viewport shows already is not shown again (its time is kept), and
        // a player waiting to be revived gets none.
        if (placement == POPUP_TOP && ShownToViewport(text, viewport)) return;
        if (g_bCoopMultiplayer && ViewportWaitsForRevival(viewport)) return;
    } else if (placement == POPUP_TOP && m_lastUsedSlotOnTop >= 0 && m_lastUsedSlotOnTop < POPUP_SLOTS &&
        std::strncmp(text, m_lastString, POPUP_TEXT_SIZE - 1) == 0) {
        // Outside the co-op program, repeating the latest top text only renews its time instead of
        // stacking a second copy. Empty text in that slot means the line has expired and been
        // reset, so a new one is added after all.
        PopUpMessage& last = m_slots[POPUP_TOP][m_lastUsedSlotOnTop];
        if (last.GetString()[0]) {
            last.Set_onScreenTime(seconds);
            return;
        }
    }
    int slot = CheckForEmptySlot(placement);
    if (slot < 0) {
        // A full free row drops the new message, because free lines keep no order from which to
        // choose one to replace.
        if (placement == POPUP_FREE) return;
        slot = GetOldest(placement);
        if (slot < 0) return;
        // The replaced line is marked available before the others are pushed, so UpdateScroll
        // passes over it.
        m_slots[placement][slot].Reset();
    }
    if (placement == POPUP_TOP) {
        m_lastUsedSlotOnTop = slot;
        std::strncpy(m_lastString, text, POPUP_TEXT_SIZE - 1);
        m_lastString[POPUP_TEXT_SIZE - 1] = 0;
    }
    // This must run before the slot is filled and marked as taken; otherwise the new line would be
    // pushed away from its own origin.
    UpdateScroll(placement, static_cast<short>(viewport));
    // A line for all viewports has its time multiplied by the number of players: 3.5 seconds with
    // two players becomes 7.
    if ((g_bInMultiplayerMode || g_bCoopMultiplayer) && viewport < 0) seconds *= static_cast<float>(g_NumPlayers);

    PopUpMessage& line = m_slots[placement][slot];
    line.SetString(text);
    line.Set_placement(placement);
    line.Set_rgba(r, g, b, a);
    line.Set_viewportID(static_cast<short>(viewport));
    line.Set_messageID(messageId);
    // Replaces the caller's position for the fixed placements, so x and y count only for a free
    // line.
    popup_lines::PlacementOrigin(placement, &x, &y);
    line.Set_screenLocs(x, y);
    line.Set_top(y);
    // The line starts in its moved form, so a property of 1 is stored as 4 and the first Scroll
    // turns it back into 1.
    line.Set_property(PopUpMessage::MovedProperty(property));
    line.Set_onScreenTime(seconds);
    line.Set_textSize(textSize);
    // Done last, so that the slot counts as taken only when all of its fields are set.
    line.ChangeAvailability(false);
}

void PromptUserMessage(const char* text, PopUpMessageHandler* handler, const PopUpMessage* message) {
    // Logged before any check, so the log also shows prompts that are then dropped.
    DebugMsg("Prompt: viewport %d: \"%s\"\n", message ? message->Get_viewportID() : 0, text ? text : "");
    if (!handler || !message) return;
    // In the co-op program the text "none" stands for no message at all; elsewhere it would be
    // shown as it is.
    if (IsCoopProgram() && text && std::strcmp(text, "none") == 0) return;
    // The message serves as a template, but its text size and alpha are not used: prompts get the
    // fixed 22 and 70.
    handler->AddPopUpMessage(text, message->Get_placement(), message->Get_screenLocX(), message->Get_screenLocY(),
                             message->Get_property(), message->Get_onScreenTime(), popup_lines::kDefaultTextSize,
                             message->Get_r(), message->Get_g(), message->Get_b(), popup_lines::kPromptAlpha,
                             message->Get_viewportID(), message->Get_messageID());
}

// Returns how many bytes the character at p takes, and through width how many columns. An "A"
// gives 1 and 1, a lead byte of 0xC3 gives 2 bytes and 0xE3 gives 3, both with width 2. Zero means
// the end of the text, and a caller stepping through it must stop there.
int PopUpTextCharacter(const char* p, int* width) {
    const u8 lead = static_cast<u8>(p[0]);
    if (lead == 0) return 0;
    if (lead < 0x80) {
        *width = 1;
        return 1;
    }
    *width = 2;
    // The lead byte alone decides the length, as in UTF-8: up to 0xDF it is two bytes, above that
    // three.
    const int bytes = lead > 0xDF ? 3 : 2;
    // Text can be cut in the middle of a character. Meeting the terminator early gives 0, so the
    // caller does not step past the end of the string.
    for (int i = 1; i < bytes; i++)
        if (p[i] == 0) return 0;
    return bytes;
}
