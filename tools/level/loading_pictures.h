#pragma once
// The sample disc's loading pictures (data/loading/): level 1_1's picture (a dusk sky over a dark
// field with a pale horizon line, unlike the start picture's four quadrants), the shell's return
// picture (a plain dark slate), the loading bar (a 64 x 8 strip from deep red on the left to amber
// on the right, revealed from the left as the load goes on) and the citation badge (a 32 x 32 gold
// medal with a darker rim and a red centre, clear outside its circle). Host tool code.

#include <cstdint>
#include <vector>

namespace tools::level {

constexpr int kLoadPictureWidth = 640;
constexpr int kLoadPictureHeight = 448;

// The colour of level 1_1's loading picture at (x, y).
void level_picture_colour(int x, int y, uint8_t rgb[3]);
// The colour of the loading bar at column x of its 64 (every row the same).
void load_bar_colour(int x, uint8_t rgb[3]);

std::vector<uint8_t> level_loading_picture_file();
std::vector<uint8_t> return_picture_file();
std::vector<uint8_t> load_bar_file();
std::vector<uint8_t> citation_file();

} // namespace tools::level
