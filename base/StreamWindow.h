// The bytes a reader is asked to read out of a larger array, and bounds-checked little-endian reads over them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// True when n bytes from position pos lie inside a view of `size` bytes (no overflow for any arguments).
constexpr bool InView(size_t size, int64_t pos, int64_t n) {
    if (pos < 0 || n < 0) return false;
    const uint64_t total = size, start = static_cast<uint64_t>(pos), count = static_cast<uint64_t>(n);
    return start <= total && count <= total - start;
}

// Little-endian fields of a view whose bounds the caller has checked.
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // both targets are little-endian
}
inline void StoreU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace codecs
