// The limits the program sets on what it reads and keeps, in one place; each says why it has its value.
#pragma once
#include <cstddef>
#include <cstdint>

namespace limits {

// PNG pictures of at most 2^26 - 1 pixels: their size in bits at 32 bits per pixel must fit the reader's signed
// 32-bit counts.
inline constexpr int64_t kMaxPngPixels = (int64_t{1} << 26) - 1;

// Image controls: every bitmap an image control makes (its render cache and design-time placeholder at its own size,
// its shadow and turned copies at its drawn size, the square it turns its picture in) holds at most as many pixels
// as the largest PNG picture. They are made on the window's thread: the largest take seconds (a shadow of 8191 x
// 8192 pixels about 14 s), larger ones minutes, and from 2^29 pixels on their byte counts no longer fit 32 bits.
inline constexpr int64_t kMaxControlPixels = kMaxPngPixels;

// Files the designer reads whole into memory (forms and pictures): 256 MiB, far above any picture or form of ours.
inline constexpr uint64_t kMaxDesignerFileBytes = uint64_t{256} << 20;

// Stored forms: controls inside controls at most 8 deep; deeper is no form of ours.
inline constexpr int kMaxFormNesting = 8;

// Stored forms: tables, keys and values nested at most 64 levels deep, as toml++ builds and frees nested tables
// recursively and must stay far from the stack's end; controls nested 8 deep take 18 levels.
inline constexpr size_t kMaxFormDepth = 64;

// Bitmap sections of at most 64 KiB (128 x 128 pixels: icons, thumbnails) are kept for reuse, so the reserve of 16
// holds 1 MiB at the most.
inline constexpr size_t kLargestKeptSection = 64 * 1024;

}  // namespace limits
