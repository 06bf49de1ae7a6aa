#pragma once
// A 64-bit digest of an 8-bit RGB picture: what `--frame-digests` writes for each presented frame,
// so that two runs can be compared frame by frame without encoding a single PNG. Pure; any thread.
//
// The digest covers the picture's width and height and its width * height * 3 bytes, read in fixed
// (little-endian) byte order with fixed constants: the same picture gives the same digest in every
// run, on every machine. It is not a cryptographic hash. Every step is a bijection of the state for
// a given input word, so pictures of one size that differ in a single 8-byte word never share a
// digest; other differences collide with a chance of about 2^-64.

#include "platform/types.h"

namespace platform {

// `rgb` holds width * height * 3 bytes, rows top to bottom (null only when the picture is empty).
u64 rgb_digest(const u8* rgb, u32 width, u32 height);

} // namespace platform
