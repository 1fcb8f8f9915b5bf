// zlib as an independent reference for the tests, loaded from "zlib1.dll" whatever the variant hides from
// the program's own locator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testzlib {
bool Available();
// deflate with windowBits 15 (zlib wrapper), level 0..9, strategy 0..4 (default, filtered, Huffman only, RLE,
// fixed codes). Empty when zlib is not available.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, int level, int strategy);
// zlib's uncompress into exactly `expected` bytes (out is resized to what was produced); zlib's status code.
int Uncompress(std::vector<uint8_t>& out, const std::vector<uint8_t>& in, size_t expected);
// zlib's crc32 of the bytes.
uint32_t Crc32(const uint8_t* data, size_t size);
}  // namespace testzlib
