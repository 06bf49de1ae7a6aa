// The sample disc's front-end packages.

#include "tools/fng/fng_writer.h"

#include "source/FEEngine/felist.h"
#include "source/FEEngine/feresponse.h"
#include "tools/feloc/feloc_writer.h"

namespace tools::fng {

namespace fng_shell {

// A track holding one value from the start (a base key alone).
Track constant(u16 field, std::vector<u32> value) {
    Track t;
    t.field = field;
    t.keys = {{0, std::move(value)}};
    return t;
}

// An object of a kind at a place (z orders the drawing: farther first), size and colour.
Object placed(u32 type, const char* name, u32 guid, FEVector3 position, FEVector3 size, FEColor colour,
              std::vector<Track> more = {}, u32 length = 0, u32 flags = 0) {
    Object o = Object::Make(type, name, guid);
    Script init = Script::Init(length, flags);
    init.tracks = {constant(FE_TRACK_COLOR, words(colour)), constant(FE_TRACK_POSITION, words(position)),
                   constant(FE_TRACK_SIZE, words(size))};
    for (Track& t : more)
        init.tracks.push_back(std::move(t));
    o.scripts = {init};
    return o;
}

constexpr u32 kCentred = 0x1 | 0x4; // horizontally and vertically
constexpr FEColor kDarkBlue(kShellBackground.b, kShellBackground.g, kShellBackground.r, 255);
constexpr FEColor kLightBlue(kShellBand.b, kShellBand.g, kShellBand.r, 255);

} // namespace fng_shell

std::vector<u8> shell_package() {
    using namespace fng_shell;
    Package p;
    p.name = "shell.fng";
    p.fileName = "shell.fng";
    // The emblem's texture and the strings' font, named as an art tool would: the game looks for
    // "emblem.gsh" and "FEFont12.gfn" in the shell archive.
    p.requests = {{0, "art\\emblem.tga", 1, 0}, {0, "fonts\\FEFont12.gfn", 2, 0}};
    Object back = placed(FE_SimpleImage, "Background", 1, {0, 0, 3}, {640, 480, 1}, kDarkBlue);
    // The first menu's set-up, as the package comes up (its handler hides the online entry).
    back.scripts[0].events = {{FEHashUpper("Setup First Menu"), -1, 0}};
    Object band = placed(FE_SimpleImage, "Band", 2, {0, -60, 2}, {640, 112, 1}, kLightBlue);
    Object emblem = placed(FE_Image, "Emblem", 5, {0, -170, 1}, {96, 96, 1}, FEColor(255, 255, 255, 255));
    emblem.resourceIndex = 0;
    emblem.scripts[0].tracks.push_back(constant(FE_TRACK_UPPER_LEFT, words(FEVector2{0, 0})));
    emblem.scripts[0].tracks.push_back(constant(FE_TRACK_LOWER_RIGHT, words(FEVector2{1, 1})));
    Object title = placed(FE_String, "Title", 3, {0, -60, 1}, {4, 4, 1}, FEColor(255, 255, 255, 255));
    title.resourceIndex = 1;
    title.kindTags = {tags::string_label(kShellTitleLabel), tags::string_text(u"SAMPLE DISC"),
                      tags::string_justification(kCentred)};
    // "PRESS START": its colour track loops over a second (1200 ticks), transparent to opaque and back.
    Object press = placed(FE_String, "PressStart", 4, {0, 120, 1}, {2, 2, 1}, FEColor(255, 255, 255, 255));
    press.resourceIndex = 1;
    press.kindTags = {tags::string_label(kShellPressStartLabel), tags::string_text(u"PRESS START"),
                      tags::string_justification(kCentred)};
    Script& pulse = press.scripts[0];
    pulse.length = 1200;
    pulse.flags = 1; // loop
    Track fade;
    fade.field = FE_TRACK_COLOR;
    fade.setInterpAction = 1; // loop over the track's length
    fade.keys = {{0, words(FEColor(255, 255, 255, 0))},
                 {0, words(FEColor(0, 0, 0, 0))},
                 {600, words(FEColor(0, 0, 0, 255))},
                 {1200, words(FEColor(0, 0, 0, 0))}};
    pulse.tracks[0] = fade;
    // The online entry: shown by its "Init" script, transparent by its "Hide" script.
    Object online = placed(FE_String, "Online Multiplayer Text", 6, {0, 170, 1}, {1, 1, 1},
                           FEColor(255, 255, 255, 255));
    online.resourceIndex = 1;
    online.kindTags = {tags::string_label(kShellOnlineLabel), tags::string_text(u"ONLINE"),
                       tags::string_justification(kCentred)};
    Script hide;
    hide.name = "Hide";
    hide.tracks = {constant(FE_TRACK_COLOR, words(FEColor(255, 255, 255, 0)))};
    online.scripts.push_back(hide);
    p.objects = {back, band, emblem, title, press, online};
    // START or Accept asks the game where the player goes; both of its answers for a player without
    // a profile lead on to the level.
    const std::vector<Response> ask = {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Query Game Mode"))};
    const std::vector<Response> next = {Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, "ShellStart.fng")};
    p.responses = {{FEHashUpper("Pad_Start"), ask},
                   {FEHashUpper("Pad_Accept"), ask},
                   {FEHashUpper("Launch SingleMulti"), next},
                   {FEHashUpper("Launch Single Player Main"), next}};
    return write(p);
}

std::vector<u8> shell_strings(bool shell) {
    using Entries = std::vector<std::pair<std::string, std::u16string>>;
    const Entries entries = shell ? Entries{{kShellTitleLabel, u"SAMPLE DISC"},
                                            {kShellPressStartLabel, u"PRESS START"},
                                            {kShellOnlineLabel, u"ONLINE"},
                                            {kShellDefaultProfileLabel, kShellDefaultProfileName}}
                                  : Entries{{"PAUSED", u"PAUSED"}};
    feloc::LocText text;
    text.languages = {"English"};
    for (const auto& [label, words] : entries) {
        feloc::Label l;
        l.name = label;
        l.texts = {words};
        text.labels.push_back(l);
    }
    return feloc::write(text);
}

std::vector<u8> shell_start_package() {
    using namespace fng_shell;
    Package p;
    p.name = "ShellStart.fng";
    p.fileName = "ShellStart.fng";
    // White, fading in over half a second (600 ticks) from the title's blue; at the end the game
    // starts the level.
    Object back = placed(FE_SimpleImage, "Background", 2, {0, 0, 2}, {640, 480, 1}, kDarkBlue);
    Object white = placed(FE_SimpleImage, "White", 1, {0, 0, 1}, {640, 480, 1}, FEColor(255, 255, 255, 255));
    Script& init = white.scripts[0];
    init.length = 600;
    Track fade;
    fade.field = FE_TRACK_COLOR;
    fade.keys = {{0, words(FEColor(255, 255, 255, 0))}, {0, words(FEColor(0, 0, 0, 0))},
                 {600, words(FEColor(0, 0, 0, 255))}};
    init.tracks[0] = fade;
    init.events = {{FEHashUpper("Start_Level"), -1, 600}};
    p.objects = {back, white};
    return write(p);
}

} // namespace tools::fng
