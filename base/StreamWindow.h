// The bytes a reader is asked to read out of a larger array.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace codecs {

// The window [streamOffset, streamOffset + streamLength) of the array. It never reaches outside the array: a
// negative start counts as 0, a length of 0 (or less) means the rest of the array, and a window past the end is
// cut there. Windows are at most 2^31 - 1 bytes long, as the readers count in 32-bit integers.
template <typename T>
std::span<T> StreamWindow(std::span<T> bytes, int32_t streamOffset, int32_t streamLength) {
    const size_t start = streamOffset > 0 ? std::min(static_cast<size_t>(streamOffset), bytes.size()) : 0;
    size_t length = bytes.size() - start;
    if (streamLength > 0 && static_cast<size_t>(streamLength) < length) length = static_cast<size_t>(streamLength);
    return bytes.subspan(start, std::min<size_t>(length, INT32_MAX));
}

}  // namespace codecs
