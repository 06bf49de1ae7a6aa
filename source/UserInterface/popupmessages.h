#pragma once
// Pop-up messages: the on-screen text lines that are not part of a menu. Script prompts and hints
// at the top of the screen, lines at fixed places, and the subtitles of spoken dialogue at the
// bottom (subtitles.h times them and hands them over as placement-1 lines).
//
// `PopUpMessage` is one line: its placement, position, colour, time left and text. The handler
// `g_pPopUpMessageHandler` owns 5 placements x 4 slots of them (6 x 6 in `shooter_coop`), the prompt and subtitle tables
// (usermessagetable.h), the font (made over the level's HUD font file, hudfont.h) and the two
// backdrop pictures, and draws the lines of one viewport per call of `PopUpMessageHandler_Loop`.
//
// Who calls: the script system makes the handler in its start-up and again at every script reset
// (on the background job thread while a level loads), which loses its lines, and deletes it at its
// clean-up. The prompt producers (source/ai_script/prompts.h) fill a template line and call
// `PromptUserMessage`; the subtitle queue calls `AddPopUpMessage`; the frame drawing calls the
// loop once per viewport with `g_viewport` current, inside the 2-D pass. Main thread otherwise.
//
// Slots. Only the first `maxPopupsPerViewport` slots of each placement are used (4; 2 in a
// multiplayer match of more than one player), counting the lines of every viewport together. A
// full placement gives its oldest line's slot to the new line, except placement 3, which drops the
// new line. A line for every viewport (viewport -1) is counted down by every viewport's draw, so in
// multiplayer and co-op its time is multiplied by the number of players.
//
// Times are seconds, counted down by the loop by ticks / 59.94 while the pause menu is closed.
// Colours are authored colours (uicolour.h): the loop doubles them for the drawers.

#include "platform/types.h"
#include "source/UserInterface/usermessagetable.h"

class CFont;
class CSprite;
struct ShapeFile;

// Placements 0 to 5 (placement 5, placed as the caller says, only in `shooter_coop`), and the
// slots a placement holds: 4 in `shooter`, 6 in `shooter_coop` (only the first
// `maxPopupsPerViewport` are used).
constexpr int POPUP_PLACEMENTS = 6;
constexpr int POPUP_SLOTS = 4;      // per placement in `shooter`
constexpr int POPUP_COOP_SLOTS = 6; // per placement in `shooter_coop`
// The placements the running program accepts: 5, or 6 in `shooter_coop`.
int PopUpPlacements();
constexpr int POPUP_TEXT_SIZE = 512;

// Placements: where a line stands and which way older lines move when a new one arrives.
enum : u8 {
    POPUP_CENTRE = 0,     // (320, 144), older lines move down
    POPUP_SUBTITLE = 1,   // (93, 401; 412 in co-op with the players one above the other), up
    POPUP_LOWER_LEFT = 2, // (128, 296), up
    POPUP_FREE = 3,       // where the caller says; no movement, never takes a busy slot
    POPUP_TOP = 4,        // (320, 3), down: prompts and hints
};

// Slots used per placement: 4 (6 in co-op with the players side by side), or 2 in a multiplayer
// match of more than one player (set when a handler is made).
extern u8 maxPopupsPerViewport;

// One line. Property: 1, 2, 3 and 7 are settled lines; 4, 5, 6 and 8 the same lines just added or
// moved. Only settled lines of property 1 are drawn; the loop settles a line of property 4 (and
// moves it to its new place) before it draws.
class PopUpMessage {
public:
    PopUpMessage() { Reset(); }

    // The defaults: placement 4 at (320, 3) scaled, property 1, the mode's time (3.5 s in co-op, 1 s
    // in multiplayer, else 5 s), text size 22, colour (35, 35, 35, 70), free, no series, every
    // viewport, no text.
    void Reset();

    void Set_placement(u8 placement) { m_placement = placement; }
    void Set_screenLocs(u16 x, u16 y) {
        m_x = x;
        m_y = y;
    }
    void Set_property(u8 property) { m_property = property; }
    void Set_onScreenTime(float seconds) { m_onScreenTime = seconds; }
    void Set_textSize(u16 size) { m_textSize = size; }
    void Set_viewportID(short viewport) { m_viewportID = viewport; }
    void Set_messageID(short id) { m_messageID = id; }
    void Set_rgba(u8 r, u8 g, u8 b, u8 a) {
        m_r = r;
        m_g = g;
        m_b = b;
        m_a = a;
    }
    void Set_top(u16 top) { m_top = top; }
    void ChangeAvailability(bool available) { m_available = available ? 1 : 0; }
    // Copies at most 511 bytes and a terminator (null: empty).
    void SetString(const char* text);

    bool Available() const { return m_available != 0; }
    u8 Get_placement() const { return m_placement; }
    u16 Get_screenLocX() const { return m_x; }
    u16 Get_screenLocY() const { return m_y; }
    u8 Get_property() const { return m_property; }
    float Get_onScreenTime() const { return m_onScreenTime; }
    u16 Get_textSize() const { return m_textSize; }
    short Get_viewportID() const { return m_viewportID; }
    short Get_messageID() const { return m_messageID; }
    u8 Get_r() const { return m_r; }
    u8 Get_g() const { return m_g; }
    u8 Get_b() const { return m_b; }
    u8 Get_a() const { return m_a; }
    u16 Get_top() const { return m_top; }
    const char* GetString() const { return m_text; }

    // Top moves by the text size: down for placements 0 and 4, up for 1 and 2.
    void MoveTop();
    // A line whose time is at or below 0 is reset; otherwise placements 0, 1, 2 and 4 take their
    // top as their y, and the property settles (4 to 1, 5 to 2, 6 to 3, 8 to 7).
    void Scroll();
    void UpdateDisplayTime(float seconds) { m_onScreenTime -= seconds; }

    // 1 to 4, 2 to 5, 3 to 6, 7 to 8; other values as they are.
    static u8 MovedProperty(u8 property);

private:
    u8 m_placement = 0;
    u16 m_x = 0, m_y = 0;
    u8 m_property = 0;
    float m_onScreenTime = 0.0f;
    u16 m_textSize = 0;
    u8 m_r = 0, m_g = 0, m_b = 0, m_a = 0;
    u16 m_top = 0;
    u8 m_available = 1;
    short m_messageID = -1;
    short m_viewportID = -1;
    char m_text[POPUP_TEXT_SIZE] = {};
};

class PopUpMessageHandler {
public:
    static constexpr int NUM_VIEWPORTS = 4;

    // Resets every slot, loads the prompt table from the three system files named (the alias file
    // may be missing), makes the font over the level's HUD font file with the mode's scale, measures
    // the line height and loads the two backdrops from the level archive ("popupBack.gsh",
    // "popupSubtitleBack.gsh") when a level archive is loaded.
    PopUpMessageHandler(const char* promptStrings, const char* promptOffsets, const char* promptAliases);
    ~PopUpMessageHandler();
    PopUpMessageHandler(const PopUpMessageHandler&) = delete;
    PopUpMessageHandler& operator=(const PopUpMessageHandler&) = delete;

    // Loads the level's subtitle table (once).
    void LoadSubtitles(const char* strings, const char* offsets, const char* aliases);
    // Frees the font and the backdrops (the destructor does it too).
    void ShutdownPopUpMessageHandler();

    // Makes the font over `size` bytes of font data (null: a font that draws nothing), replacing
    // the one the handler has, with the mode's colour and scale, and measures the line height. The
    // data must outlive the handler.
    void UseFont(char* data, unsigned size);
    // Replaces the backdrops by pictures over shape files the caller keeps (null: none drawn).
    void UseBackdrops(ShapeFile* prompts, ShapeFile* subtitles);

    // Adds a line (see the contract above). `shooter`: a repeated placement-4 text while its line
    // is still shown only sets that line's time. `shooter_coop`: a placement-4 text already shown to
    // the same viewport (or to all) is dropped, and so is, in co-op, a line for a player waiting to
    // be revived.
    void AddPopUpMessage(const char* text, u8 placement, u16 x, u16 y, u8 property, float seconds, u16 textSize, u8 r,
                         u8 g, u8 b, u8 a, int viewport, short messageId);
    // The first free used slot of the placement; -1 when there is none.
    int CheckForEmptySlot(u8 placement) const;
    // The busy used slot with the largest top (placements 0 and 4) or the smallest top (1 and 2),
    // the lower slot on a tie; -1 when none is busy or for placement 3.
    int GetOldest(u8 placement) const;
    // The busy used slot with the smallest top; -1 when none is busy.
    int GetNewest(u8 placement) const;
    // Marks every busy line of the placement and viewport moved and moves its top.
    void UpdateScroll(u8 placement, short viewport);
    // Resets every busy line.
    void Clear();
    // Draws the lines of the viewport in `g_viewport` and counts their times down.
    void PopUpMessageHandler_Loop(float ticks);

    PopUpMessage& Slot(int placement, int slot) { return m_slots[placement][slot]; }
    const PopUpMessage& Slot(int placement, int slot) const { return m_slots[placement][slot]; }
    float LineHeight() const { return m_lineHeight; }

    CUserMessageTable m_userMessageTable; // the prompts
    CUserMessageTable m_subtitleTable;
    // One font, reached through two names: the prompts' and the subtitles' (the heads-up display
    // draws with the second).
    CFont* m_pPromptFont = nullptr;
    CFont* m_pSubtitleFont = nullptr;
    bool m_promptsEnabled = true;
    // The current prompt series of each viewport (written by the prompt producers); -1 for none.
    short m_newestPrompt[NUM_VIEWPORTS] = {-1, -1, -1, -1};

private:
    // A busy placement-4 line of `viewport` (or of every viewport) shows `text` (511 bytes compared).
    bool ShownToViewport(const char* text, int viewport) const;
    // A player of that viewport waits to be revived.
    static bool ViewportWaitsForRevival(int viewport);
    // Takes `font` as the prompt and subtitle font: the mode's colour and scale, the line height.
    void AdoptFont(CFont* font);
    void LoadBackdrops();
    void DrawPromptBackdrop(int lines, float left, float top, float right, bool coop, bool sideBySide);
    void DrawSubtitleBackdrop(float left, float top, float right, float height, bool coop, bool sideBySide);
    void DrawLine(int placement, int slot, int newest, int viewport, float left, float top, float width,
                  float fontYScale, bool coop, bool sideBySide);

    PopUpMessage m_slots[POPUP_PLACEMENTS][POPUP_COOP_SLOTS];
    CSprite* m_pPopupBack = nullptr;
    CSprite* m_pPopupSubtitleBack = nullptr;
    float m_lineHeight = 0.0f;
    int m_lastUsedSlotOnTop = -1;
    char m_lastString[POPUP_TEXT_SIZE] = {};
    int m_localCoopVerticalSplit = 0; // the co-op split orientation last seen (1: side by side)
};

extern PopUpMessageHandler* g_pPopUpMessageHandler;

// Adds `text` as the template's line: its placement, position, property, time, red, green, blue,
// viewport and series, with text size 22 and alpha 70. Logs "Prompt: viewport N: "text"" with the
// template's viewport. Nothing is added without a handler, nor in `shooter_coop` for the text
// "none" (a script's way of showing no prompt).
void PromptUserMessage(const char* text, PopUpMessageHandler* handler, const PopUpMessage* message);

// One character of pop-up text at `p`: its bytes (1 below 0x80; 3 from a lead byte above 0xDF, else
// 2) and in `*width` its width (1 or 2). 0 bytes when the text ends there, also when the terminator
// cuts the character short.
int PopUpTextCharacter(const char* p, int* width);
