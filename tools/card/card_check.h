#pragma once
// The card library's driver over card images, outside the game: the description the game gives
// for its profile files, memory functions for the library, and `mkcard check`.

#include "lib/realmc/cardtypes.h"
#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::card {

// Memory for the card library in tools, tests and fuzzing: the C library's, aligned as asked.
Realmc::ConfigSettings host_card_config();

// The description of a profile file named `name` as the game builds it: the title and the name as
// comment lines, the RGB5A3 banner and one RGB5A3 icon of `game_banner`/`game_icon`, the profile
// payload's size. Holds what `info()` points to, so it is neither copied nor moved.
class ProfileDescription {
public:
    explicit ProfileDescription(const std::string& name);
    ProfileDescription(const ProfileDescription&) = delete;
    ProfileDescription& operator=(const ProfileDescription&) = delete;

    const Realmc::FileInfo& info() const { return m_info; }
    Realmc::FileInfo& info() { return m_info; }

private:
    std::string m_name;
    std::vector<u8> m_banner;
    std::vector<u8> m_icon;
    Realmc::BannerInfo m_bannerInfo{};
    Realmc::IconInfo m_iconInfo{};
    Realmc::FileInfo m_info{};
};

// A driver result as words ("broken").
const char* driver_result_name(s32 result);

// Puts `image` in slot A of a temporary card directory (detaching what was attached), mounts it
// through the card driver and opens each of the program's files on it as a profile: one line per
// file with its blocks, the state of its header and of its payload (read whole and verified as the
// game loads a profile: its version and the profile's name when it passes). True when the card
// mounted and every file opened and held a sound profile. The save's temporary copy, when a cut-off
// save left it unclosed, holds no save: it is reported as such and does not fail the check.
bool check_image(const std::vector<u8>& image, std::string* text);

} // namespace tools::card
