/*
 * Shared pixel and address helpers. ScanlineBytes gives the padded row size of a bitmap, and
 * AnalyzeAlphaChannel sorts a 32-bit picture into no alpha, premultiplied alpha or straight alpha,
 * premultiplying it in place on request. GetGrayScaleWeights maps a selector to fixed red, green
 * and blue weights, and OffsetAddress adds a signed offset to an address. Each function works only
 * on its arguments and outputs.
 */
#include "engine/modParsers.h"

#include "base/Errors.h"

namespace modParsers {

int32_t ScanlineBytes(uint8_t bitCount, int32_t width) {
    int32_t bits;
    // Both the product and the rounding add are checked, so a width near the 32-bit limit raises
    // an error instead of wrapping.
    if (__builtin_mul_overflow(static_cast<int32_t>(bitCount), width, &bits) ||
        __builtin_add_overflow(bits, 31, &bits))
        errors::RaiseOverflow();
    // Rounds the bit count up to a multiple of 32 and then converts it to bytes. For example, 24
    // bits by 10 pixels is 240 bits; 240 + 31 = 271, which masks to 256, giving 32 bytes.
    return (bits & ~31) / 8;
}

void AnalyzeAlphaChannel(PixelView pixels, bool premultiply, bool& alphaUsed, int32_t& typeCode) {
    enum class Outcome { NoAlpha, Premultiplied, Straight } outcome = Outcome::NoAlpha;
    const int32_t width = pixels.width();

    if (typeCode != -1 && !pixels.empty()) {
        // s is 0 while every pixel fits premultiplied form. It becomes 1 after a fully transparent
        // pixel with a non-zero colour, and 2 once straight alpha is certain, which stops the
        // scan.
        int s = 0;
        int64_t transparent = 0, opaque = 0;
        for (int32_t y = 0; y < pixels.rows && s != 2; ++y) {
            const uint8_t* p = pixels.row(y);
            for (int32_t x = 0; x < width; ++x, p += 4) {
                const uint8_t a = p[3];
                if (a == 0) {
                    if (s == 0 && (p[0] | p[1] | p[2])) s = 1;
                    ++transparent;
                } else if (a == 255) {
                    if (s == 1) {
                        s = 2;
                        break;
                    }
                    ++opaque;
                } else if (s == 1 || p[0] > a || p[1] > a || p[2] > a) {
                    s = 2;
                    break;
                }
            }
        }
        const int64_t total = static_cast<int64_t>(width) * pixels.rows;
        // Partly transparent pixels add to neither count, so only a picture that is wholly clear
        // or wholly opaque counts as having no alpha. A scan stopped by s == 2 leaves the counts
        // short of total.
        if (transparent == total || opaque == total)
            outcome = Outcome::NoAlpha;
        else
            outcome = s == 0 ? Outcome::Premultiplied : Outcome::Straight;
    }

    switch (outcome) {
    case Outcome::NoAlpha:
        typeCode = 1;
        alphaUsed = false;
        // This also runs when the examination was skipped (typeCode -1) or the view was empty, and
        // it forces every alpha byte to opaque.
        if (premultiply)
            for (int32_t y = 0; y < pixels.rows; ++y) {
                uint8_t* p = pixels.row(y);
                for (int32_t x = 0; x < width; ++x) p[x * 4 + 3] = 255;
            }
        break;
    case Outcome::Premultiplied:
        typeCode = 7;
        alphaUsed = true;
        break;
    case Outcome::Straight:
        typeCode = 6;
        alphaUsed = true;
        if (premultiply)
            for (int32_t y = 0; y < pixels.rows; ++y) {
                uint8_t* p = pixels.row(y);
                for (int32_t x = 0; x < width; ++x, p += 4) {
                    const uint32_t a = p[3];
                    if (a == 0) {
                        p[0] = p[1] = p[2] = 0;
                    } else if (a != 255) {
                        // The arithmetic is unsigned 32-bit, so the product cannot overflow. For
                        // example, 200 * 128 / 255 = 100, truncated.
                        p[0] = static_cast<uint8_t>(p[0] * a / 255);
                        p[1] = static_cast<uint8_t>(p[1] * a / 255);
                        p[2] = static_cast<uint8_t>(p[2] * a / 255);
                    }
                }
            }
        break;
    }
}

void GetGrayScaleWeights(int32_t selector, float& red, float& green, float& blue) {
    static constexpr float kWeights[9][3] = {
        {1.0f, 1.0f, 1.0f},          // grayNone
        {0.299f, 0.587f, 0.114f},    // grayBT601
        {0.213f, 0.715f, 0.072f},    // grayBT709
        {0.333f, 0.334f, 0.333f},    // grayAverage
        {0.8f, 0.1f, 0.1f},          // grayRed
        {0.1f, 0.8f, 0.1f},          // grayGreen
        {0.1f, 0.1f, 0.8f},          // grayBlue
        {0.45f, 0.45f, 0.1f},        // grayRedGreen
        {0.1f, 0.45f, 0.45f},        // grayGreenBlue
    };
    // Rows are shifted by one so that grayNone (-1) maps to row 0 and grayGreenBlue (7) maps to
    // row 8. Any other value uses row 1, the grayBT601 weights.
    const int32_t row = selector >= grayNone && selector <= grayGreenBlue ? selector + 1 : grayBT601 + 1;
    red = kWeights[row][0];
    green = kWeights[row][1];
    blue = kWeights[row][2];
}

uintptr_t OffsetAddress(uintptr_t address, intptr_t offset) {
    uintptr_t sum;
    if (offset >= 0) {
        if (__builtin_add_overflow(address, static_cast<uintptr_t>(offset), &sum)) return 0;
    } else {
        // Writes -offset as -(offset + 1) + 1, so the most negative intptr_t never has to be
        // negated directly. For example, -5 gives 4 + 1 = 5.
        const uintptr_t down = static_cast<uintptr_t>(-(offset + 1)) + 1;
        if (down > address) return 0;
        sum = address - down;
    }
    return sum;
}

}  // namespace modParsers
