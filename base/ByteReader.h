// Reading bytes that come from outside (image files, resources, clipboard blocks): every read is checked against
// the end, and a read that does not fit gives 0 and clears a flag that stays cleared, so that a parser can read a
// whole header and ask once whether all of it was there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    std::span<const uint8_t> bytes() const { return bytes_; }
    // False once any read did not fit; it stays false.
    bool ok() const { return ok_; }

    // True when n bytes from `at` lie inside the bytes. Never overflows; a negative value passed in (as a huge
    // unsigned one) never fits.
    bool Has(uint64_t at, uint64_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }

    // Fields at an offset: little-endian (LE) or big-endian (BE).
    uint8_t U8(uint64_t at) { return Fits(at, 1) ? bytes_[at] : 0; }
    uint16_t LE16(uint64_t at) { return static_cast<uint16_t>(Load(at, 2, false)); }
    uint32_t LE32(uint64_t at) { return static_cast<uint32_t>(Load(at, 4, false)); }
    uint16_t BE16(uint64_t at) { return static_cast<uint16_t>(Load(at, 2, true)); }
    uint32_t BE32(uint64_t at) { return static_cast<uint32_t>(Load(at, 4, true)); }
    // The n bytes at `at`; empty when they do not all fit.
    std::span<const uint8_t> Span(uint64_t at, uint64_t n) {
        return Fits(at, n) ? bytes_.subspan(static_cast<size_t>(at), static_cast<size_t>(n))
                           : std::span<const uint8_t>();
    }

    // Fields at the cursor, which moves past them (also when they did not fit).
    uint64_t pos() const { return pos_; }
    void Seek(uint64_t at) { pos_ = at; }
    void Skip(uint64_t n) { pos_ = n > UINT64_MAX - pos_ ? UINT64_MAX : pos_ + n; }
    uint8_t ReadU8() { return Advance(U8(pos_), 1); }
    uint16_t ReadLE16() { return Advance(LE16(pos_), 2); }
    uint32_t ReadLE32() { return Advance(LE32(pos_), 4); }
    std::span<const uint8_t> Read(uint64_t n) { return Advance(Span(pos_, n), n); }

private:
    bool Fits(uint64_t at, uint64_t n) {
        if (Has(at, n)) return true;
        ok_ = false;
        return false;
    }
    uint32_t Load(uint64_t at, int n, bool bigEndian) {
        if (!Fits(at, static_cast<uint64_t>(n))) return 0;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t b = bytes_[static_cast<size_t>(at) + static_cast<size_t>(i)];
            v |= b << (8 * (bigEndian ? n - 1 - i : i));
        }
        return v;
    }
    template <typename T>
    T Advance(T value, uint64_t n) {
        Skip(n);
        return value;
    }

    std::span<const uint8_t> bytes_;
    uint64_t pos_ = 0;
    bool ok_ = true;
};
