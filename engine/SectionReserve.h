// Small bitmap sections that images gave up, kept for the next image of the same size. A new section is fresh
// memory: on some systems the first touch of each new page and the release of touched pages cost far more than
// decoding or drawing a small picture, so a program that makes and drops many small images (icons, thumbnails,
// pictures loaded one after another) pays that cost once instead of for every image.
#pragma once
#include <windows.h>

#include <cstdint>

namespace sectionreserve {

// Sections of at most limits::kLargestKeptSection bytes are kept, at most kKept of them; larger ones are deleted
// as before.
constexpr size_t kKept = 16;

// A kept section of exactly width x height 32-bit pixels with all its bytes zero, taken out of the reserve;
// nullptr when none is kept.
HBITMAP Take(int32_t width, int32_t height, uint8_t*& bits);

// Hands a section over (it must no longer be selected into a context): kept when small enough, the oldest kept
// one deleted when the reserve is full; deleted at once when too large.
void Give(HBITMAP section, uint8_t* bits, int32_t width, int32_t height);

}  // namespace sectionreserve
