// PNG writing and reading with libpng. libpng reports errors by longjmp, so the code between
// setjmp and the library calls holds no C++ objects with destructors.
#include "platform/image/png_io.h"

#include <cstdio>
#include <cstring>
#include <png.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr u32 kMaxDimension = 16384; // far beyond any frame; bounds what a bad header can ask for

// A plain array, so a longjmp past it skips no destructor; longer messages are cut off by
// snprintf.
struct ErrorState {
    char message[256];
};

// libpng requires that an error handler does not return. The jump lands at the setjmp last armed
// on this `png`, with the text already stored for the caller.
void on_error(png_structp png, png_const_charp text) {
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    snprintf(state->message, sizeof state->message, "%s", text ? text : "unknown error");
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void on_warning(png_structp, png_const_charp) {}

// Returns false with `state->message` set on failure.
bool write_rows(FILE* file, const u8* rgb, u32 width, u32 height, ErrorState* state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, on_error, on_warning);
    if (!png) {
        snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first called and non-zero when `on_error` jumps back, so a failure in
    // the libpng calls below ends in this branch. `png` and `info` do not change after it, so
    // their values still hold then.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1); // frames are written at video rate: speed over size
    // One fixed filter, the difference from the pixel to the left, saves libpng from trying
    // several on each row.
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (u32 y = 0; y < height; ++y)
        png_write_row(png, const_cast<u8*>(rgb + size_t(y) * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reads into `*out` (allocated with new[] once the header is known); false with a message on failure.
bool read_rows(FILE* file, u8** out, u32* width, u32* height, ErrorState* state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, on_error, on_warning);
    if (!png) {
        snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Volatile because a local changed after setjmp otherwise has no defined value once longjmp
    // returns there.
    u8* volatile pixels = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        delete[] pixels;
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file);
    // Has to precede png_read_info, so that an oversized header is refused before memory is sized
    // from it.
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_read_info(png, info);
    // These transforms bring the picture to three bytes a pixel: palettes become RGB, low-depth
    // grey becomes 8 bits, transparency becomes alpha and is then stripped, 16-bit channels are
    // cut to 8, and grey is tripled. They must be set before png_read_update_info, which
    // recomputes the row size from them.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    u32 w = png_get_image_width(png, info);
    u32 h = png_get_image_height(png, info);
    // The buffer below assumes exactly this size, 1920 bytes for a 640-pixel row; a longer row
    // would overrun it.
    if (png_get_rowbytes(png, info) != size_t(w) * 3) {
        snprintf(state->message, sizeof state->message, "unsupported pixel layout");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    pixels = new u8[size_t(w) * h * 3];
    // Interlaced pictures need every row present at once.
    png_bytep* rows = new png_bytep[h];
    for (u32 y = 0; y < h; ++y)
        rows[y] = pixels + size_t(y) * w * 3;
    // Re-arms the jump target, because from here on an error must free `rows` and `pixels` as
    // well. Both are set before the call and not changed after it.
    if (setjmp(png_jmpbuf(png))) {
        delete[] rows;
        delete[] pixels;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    *out = pixels;
    *width = w;
    *height = h;
    return true;
}

} // namespace

// An error after the temporary file is opened removes that file; a picture already at `path` is
// replaced only by the final rename.
bool write_png_rgb(const std::string& path, const u8* rgb, u32 width, u32 height, std::string* error) {
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
        if (error) *error = path + ": bad picture size";
        return false;
    }
    std::string temp = path + ".part";
    FILE* file = fopen(temp.c_str(), "wb");
    if (!file) {
        if (error) *error = "cannot create " + temp + ": " + strerror(errno);
        return false;
    }
    ErrorState state{};
    bool ok = write_rows(file, rgb, width, height, &state);
    // fclose writes out the last buffered bytes, so a full disk may show up only here. It must
    // come before the rename, and an earlier error keeps its own message.
    if (fclose(file) != 0 && ok) {
        ok = false;
        snprintf(state.message, sizeof state.message, "%s", strerror(errno));
    }
    // The temporary file lies in the same directory, so the rename replaces the target in one
    // step.
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        snprintf(state.message, sizeof state.message, "%s", strerror(errno));
    }
    if (!ok) {
        unlink(temp.c_str());
        if (error) *error = path + ": " + state.message;
    }
    return ok;
}

// The outputs are changed only on success.
bool read_png_rgb(const std::string& path, std::vector<u8>* rgb, u32* width, u32* height,
                  std::string* error) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        if (error) *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    ErrorState state{};
    u8* pixels = nullptr;
    u32 w = 0, h = 0;
    // `read_rows` sets `pixels` as its last act, so after a failure there is nothing to free here.
    bool ok = read_rows(file, &pixels, &w, &h, &state);
    fclose(file);
    if (!ok) {
        if (error) *error = path + ": " + state.message;
        return false;
    }
    rgb->assign(pixels, pixels + size_t(w) * h * 3);
    delete[] pixels;
    *width = w;
    *height = h;
    return true;
}

} // namespace platform
