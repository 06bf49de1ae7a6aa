// The heads-up display's pictures.
#include "tools/hud/hud_pictures.h"

#include "tools/shape/shape_writer.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tools::hud {

namespace {

// Draws the display's pictures from formulas instead of stored images. Each picture function
// passes `painted` a callback that gives the colour at a point, with u running right and v down
// from 0 to 1; `painted` samples it once per texel and encodes the result as a one-entry RGBA8
// shape file. Callbacks test their shapes from front to back, and the first match decides the
// colour, so the order of the tests is the stacking order. Two lists pair the pictures with file
// names, and the `add_` functions append them to a level plan.
struct Rgba {
    uint8_t r, g, b, a;
};
constexpr Rgba kClear{0, 0, 0, 0};

// A square picture of `size` texels whose texel at (u, v) (0..1 across, texel centres) is `paint`'s.
// The same, `width` x `height` texels.
std::vector<uint8_t> painted(const char* name, int width, int height, const std::function<Rgba(float u, float v)>& paint) {
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Sampling at centres keeps mirrored shapes even: across 64 texels the first is at 0.5
            // / 64 and the last at 63.5 / 64, equally far from the middle.
            const Rgba c = paint((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                 (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    tools::shape::Entry e;
    e.name = name;
    e.image = tools::shape::image(tools::shape::RGBA8, static_cast<s16>(width), static_cast<s16>(height));
    // The texel order comes from the image made just above, so that line has to run first.
    e.image.data = tools::shape::texels(tools::shape::RGBA8, static_cast<u32>(width), static_cast<u32>(height), rgba, 0,
                                        e.image.swizzled);
    return tools::shape::write({e});
}

std::vector<uint8_t> painted(const char* name, int size, const std::function<Rgba(float u, float v)>& paint) {
    return painted(name, size, size, paint);
}

// Reaches 0.5 at the middle of an edge and about 0.71 in a corner, so a limit of 0.5 gives the
// largest full circle.
float radius(float u, float v) {
    return std::hypot(u - 0.5f, v - 0.5f);
}

// Inside the segment from (x0, y0) to (x1, y1) widened to `width`.
bool on_stroke(float u, float v, float x0, float y0, float x1, float y1, float width) {
    const float dx = x1 - x0, dy = y1 - y0;
    // `t` is the nearest point's place along the segment. Clamping it to the ends gives the stroke
    // round caps that reach half the width beyond them. The two ends must differ, or this divides
    // by zero.
    const float t = std::clamp(((u - x0) * dx + (v - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(u - (x0 + t * dx), v - (y0 + t * dy)) <= width * 0.5f;
}

// A five-pointed star of outer radius `outer` around (0.5, 0.5).
bool in_star(float u, float v, float outer) {
    const float x = u - 0.5f, y = v - 0.5f;
    const float turn = 2.0f * 3.14159265f / 5.0f;
    // With v running down, negating y makes 0 point up, so one tip of the star is at the top.
    float a = std::atan2(x, -y);
    // The ten added turns keep the argument of fmod positive, since its result takes the
    // argument's sign. `a` then runs from 0 to 1 between one tip and the next.
    a = std::fmod(a + 10.0f * turn, turn) / turn;
    // The outline is at 1 on a tip (a = 0) and falls to 0.45 in the notch halfway (a = 0.5), as a
    // share of `outer`.
    const float edge = 1.0f - (1.0f - 0.45f) * (1.0f - std::fabs(1.0f - 2.0f * a));
    return std::hypot(x, y) / outer < edge;
}

} // namespace

std::vector<uint8_t> compass_dial() {
    return painted("dial", 64, [](float u, float v) {
        const float r = radius(u, v);
        if (r > 0.40f) return kClear;
        // The north mark: a red "N" near the top.
        const float l = 0.44f, rr = 0.56f, top = 0.15f, bottom = 0.29f, w = 0.035f;
        if (on_stroke(u, v, l, top, l, bottom, w) || on_stroke(u, v, rr, top, rr, bottom, w) ||
            on_stroke(u, v, l, top, rr, bottom, w))
            return Rgba{230, 40, 30, 255};
        // Ticks at the eight points of the compass.
        const float a = std::atan2(u - 0.5f, 0.5f - v);
        const float step = 3.14159265f / 4.0f;
        // The signed angle to the nearest multiple of 45 degrees, so one test serves all eight
        // ticks.
        const float off = std::fabs(std::remainder(a, step));
        // Angle times radius is a length along the arc, which keeps a tick equally wide from end
        // to end instead of flaring outwards.
        if (r > 0.33f && off * r < 0.012f) return Rgba{200, 200, 190, 255};
        if (r < 0.03f) return Rgba{200, 200, 190, 255};
        return Rgba{24, 30, 38, 176};
    });
}

// Two rings with a gap from 0.405 to 0.47, the very band that `health_meter` fills. The limits
// must change together, or the band and the rings would overlap or leave a slit.
std::vector<uint8_t> compass_edge() {
    return painted("rim ", 64, [](float u, float v) {
        const float r = radius(u, v);
        if (r > 0.47f && r <= 0.50f) return Rgba{56, 56, 52, 255};
        if (r > 0.395f && r <= 0.405f) return Rgba{40, 40, 36, 255};
        return kClear;
    });
}

std::vector<uint8_t> health_meter() {
    return painted("mtr ", 64, [](float u, float v) {
        const float r = radius(u, v);
        return r > 0.405f && r <= 0.47f ? Rgba{255, 255, 255, 255} : kClear;
    });
}

std::vector<uint8_t> hit_meter() {
    return painted("hit ", 64, [](float u, float v) {
        const float r = radius(u, v);
        if (r > 0.52f) return kClear;
        // The glow is clear up to 0.34 and full from 0.47 outwards: at 0.405 it is half, an alpha
        // of 115.
        const float glow = std::clamp((r - 0.34f) / 0.13f, 0.0f, 1.0f);
        return Rgba{255, 48, 24, static_cast<uint8_t>(230.0f * glow)};
    });
}

std::vector<uint8_t> black_picture() {
    return painted("blck", 8, [](float, float) { return Rgba{0, 0, 0, 255}; });
}

std::vector<uint8_t> radar_dot() {
    return painted("dot ", 16, [](float u, float v) { return radius(u, v) <= 0.5f ? Rgba{255, 255, 255, 255} : kClear; });
}

std::vector<uint8_t> allied_icon() {
    return painted("ally", 32, [](float u, float v) {
        const float r = radius(u, v);
        if (r > 0.5f) return kClear;
        // The star reaches 0.4 and the white border starts at 0.45, so a band of blue always
        // separates them.
        if (in_star(u, v, 0.4f)) return Rgba{250, 250, 250, 255};
        return r > 0.45f ? Rgba{240, 240, 240, 255} : Rgba{40, 70, 150, 255};
    });
}

std::vector<uint8_t> japanese_icon() {
    return painted("japn", 32, [](float u, float v) {
        const float r = radius(u, v);
        if (r > 0.5f) return kClear;
        return r < 0.26f ? Rgba{200, 24, 32, 255} : Rgba{244, 244, 240, 255};
    });
}

std::vector<uint8_t> rifle_round_icon() {
    return painted("rnd ", 32, [](float u, float v) {
        // A pointed copper bullet over a brass case with a rim at its foot.
        const float x = std::fabs(u - 0.5f);
        if (v > 0.86f && v <= 0.92f && x < 0.13f) return Rgba{150, 110, 40, 255};
        if (v > 0.40f && v <= 0.86f && x < 0.11f) return Rgba{214, 170, 72, 255};
        if (v > 0.10f && v <= 0.40f) {
            // The square root rounds the tip: the half width is 0 at v = 0.10, already 0.05 at
            // 0.175 and 0.10 at 0.40. The test above keeps its argument positive.
            const float half = 0.10f * std::sqrt((v - 0.10f) / 0.30f);
            if (x < half) return Rgba{190, 100, 50, 255};
        }
        return kClear;
    });
}

std::vector<uint8_t> grenade_icon() {
    return painted("gren", 32, [](float u, float v) {
        // An olive body with grooves, a grey fuse on top and its lever down the side.
        if (on_stroke(u, v, 0.58f, 0.22f, 0.70f, 0.62f, 0.07f)) return Rgba{150, 150, 140, 255};
        // Lever and fuse are tested before the body's ellipse, so they show in front of it and are
        // not cut off at its edge.
        if (u > 0.42f && u < 0.58f && v > 0.14f && v < 0.30f) return Rgba{150, 150, 140, 255};
        const float dx = (u - 0.5f) / 0.28f, dy = (v - 0.6f) / 0.32f;
        if (dx * dx + dy * dy > 1.0f) return kClear;
        // Grooves repeat every 0.1 in both directions, about three texels. The added 1 shifts the
        // upright ones by half a period.
        const bool groove = std::fmod(v * 20.0f, 2.0f) < 0.35f || std::fmod(u * 20.0f + 1.0f, 2.0f) < 0.35f;
        return groove ? Rgba{46, 58, 30, 255} : Rgba{88, 104, 56, 255};
    });
}

// The rifle round and grenade icons are not in this list; a caller that wants them calls their
// functions.
std::vector<std::pair<std::string, std::vector<uint8_t>>> display_pictures() {
    return {{kHealthMeterFile, health_meter()}, {kCompassDialFile, compass_dial()}, {kCompassEdgeFile, compass_edge()},
            {kHitMeterFile, hit_meter()},       {kBlackFile, black_picture()},      {kDotFile, radar_dot()},
            {kAlliedIconFile, allied_icon()},   {kJapaneseIconFile, japanese_icon()}};
}

// Appends without looking for names already present, so a second call adds the files again.
void add_display_pictures(tools::level::LevelPlan& plan) {
    for (auto& [name, bytes] : display_pictures())
        plan.levelFiles.push_back({name, std::move(bytes)});
}

namespace {

std::vector<uint8_t> coop_mechanic() {
    return painted("mech", 32, [](float u, float v) {
        // Two figures: the lower one bent, the upper one standing on its back.
        auto figure = [&](float x, float head, float foot) {
            if (std::hypot(u - x, v - head) < 0.07f) return true;
            return on_stroke(u, v, x, head + 0.07f, x, foot, 0.09f);
        };
        if (figure(0.35f, 0.50f, 0.92f) || figure(0.62f, 0.12f, 0.52f)) return Rgba{240, 220, 90, 255};
        return radius(u, v) < 0.5f ? Rgba{30, 40, 30, 150} : kClear;
    });
}

std::vector<uint8_t> coop_tutorial_icon() {
    return painted("tuto", 32, [](float u, float v) {
        // A question mark in a ring.
        const float r = radius(u, v);
        if (r > 0.5f) return kClear;
        if (r > 0.44f) return Rgba{240, 240, 240, 255};
        // The hook is a ring of radius 0.14 without its lower left quarter. Its foot, at v = 0.36
        // + 0.14, is where the stem begins.
        const bool hook = std::fabs(std::hypot(u - 0.5f, v - 0.36f) - 0.14f) < 0.045f && !(v > 0.36f && u < 0.5f);
        if (hook || on_stroke(u, v, 0.5f, 0.50f, 0.5f, 0.62f, 0.09f) || std::hypot(u - 0.5f, v - 0.76f) < 0.05f)
            return Rgba{240, 240, 240, 255};
        return Rgba{40, 70, 150, 200};
    });
}

std::vector<uint8_t> warp_warning() {
    return painted("mast", 32, [](float u, float v) {
        // A mast with two waves either side of its tip.
        if (on_stroke(u, v, 0.5f, 0.3f, 0.35f, 0.95f, 0.06f) || on_stroke(u, v, 0.5f, 0.3f, 0.65f, 0.95f, 0.06f) ||
            on_stroke(u, v, 0.42f, 0.65f, 0.58f, 0.65f, 0.05f))
            return Rgba{255, 255, 255, 255};
        const float d = std::hypot(u - 0.5f, v - 0.3f);
        // Two rings around the tip, at 0.14 and 0.26. The last condition cuts a wedge out of them
        // that widens upwards, so that nothing is drawn straight above the mast: at v = 0.16 it
        // clears 0.144 to either side.
        if ((std::fabs(d - 0.14f) < 0.03f || std::fabs(d - 0.26f) < 0.03f) && std::fabs(u - 0.5f) > 0.6f * (0.3f - v + 0.1f))
            return Rgba{255, 255, 255, 255};
        return kClear;
    });
}

std::vector<uint8_t> white_picture() {
    return painted("wht ", 8, [](float, float) { return Rgba{255, 255, 255, 255}; });
}

std::vector<uint8_t> teammate_marker() {
    return painted("mate", 64, [](float u, float v) {
        // An arrowhead just inside the rim at twelve o'clock, pointing outwards.
        const float x = std::fabs(u - 0.5f);
        // The tip is at v = 0.04, and the half width grows to 0.084 at the base.
        if (v > 0.04f && v < 0.16f && x < (v - 0.04f) * 0.7f) return Rgba{90, 220, 120, 255};
        return kClear;
    });
}

} // namespace

std::vector<uint8_t> tutorial_box() {
    // A parchment panel with a dark border, 320 x 224: the box is drawn at its natural size and
    // fills half of one player's half of the screen.
    return painted("tbox", 320, 224, [](float u, float v) {
        // The fractions differ because the picture isn't square: 0.01 of 320 and 0.014 of 224 both
        // give a border three texels thick.
        if (std::min(u, 1.0f - u) < 0.01f || std::min(v, 1.0f - v) < 0.014f) return Rgba{60, 44, 28, 255};
        // At most 8, and the smallest channel it is taken from is 176, so the subtraction can't
        // wrap.
        const uint8_t grain = static_cast<uint8_t>(8.0f * std::fabs(std::sin(v * 90.0f + u * 7.0f)));
        return Rgba{static_cast<uint8_t>(226 - grain), static_cast<uint8_t>(212 - grain), static_cast<uint8_t>(176 - grain), 232};
    });
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> coop_display_pictures() {
    return {{kCoopMechanicFile, coop_mechanic()},
            {kCoopTutorialIconFile, coop_tutorial_icon()},
            {kWarpWarningFile, warp_warning()},
            {kWhiteFile, white_picture()},
            {kTeammateFile, teammate_marker()}};
}

void add_coop_pictures(tools::level::LevelPlan& plan) {
    for (auto& [name, bytes] : coop_display_pictures())
        plan.levelFiles.push_back({name, std::move(bytes)});
    // The tutorial box is not part of `coop_display_pictures`, so it is added on its own here.
    plan.levelFiles.push_back({kTutorialBoxFile, tutorial_box()});
}

} // namespace tools::hud
