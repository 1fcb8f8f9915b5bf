// Writing and reading the fields of test files: little-endian (LE) as BMP, GIF and icon files store them,
// big-endian (BE) as PNG files do. Appending grows the array; writing at an offset needs the bytes to be there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// The n low bytes of v (n = 1 to 4) over the bytes at an offset.
inline void PutLE(Bytes& out, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutBE(Bytes& out, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.at(at + i) = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

// Appended at the end.
inline void PutU16(Bytes& out, uint16_t v) {
    out.resize(out.size() + 2);
    PutLE(out, out.size() - 2, v, 2);
}
inline void PutU32(Bytes& out, uint32_t v) {
    out.resize(out.size() + 4);
    PutLE(out, out.size() - 4, v, 4);
}
inline void PutBE32(Bytes& out, uint32_t v) {
    out.resize(out.size() + 4);
    PutBE(out, out.size() - 4, v, 4);
}

// Written over the bytes at an offset.
inline void PutU16At(Bytes& out, size_t at, uint16_t v) { PutLE(out, at, v, 2); }
inline void PutU32At(Bytes& out, size_t at, uint32_t v) { PutLE(out, at, v, 4); }
inline void PutBE32At(Bytes& out, size_t at, uint32_t v) { PutBE(out, at, v, 4); }

// Read at an offset.
inline uint32_t GetU32(const Bytes& in, size_t at) {
    return in.at(at) | in.at(at + 1) << 8 | in.at(at + 2) << 16 | static_cast<uint32_t>(in.at(at + 3)) << 24;
}
inline uint32_t GetBE32(const Bytes& in, size_t at) {
    return static_cast<uint32_t>(in.at(at)) << 24 | in.at(at + 1) << 16 | in.at(at + 2) << 8 | in.at(at + 3);
}

}  // namespace fixtures
