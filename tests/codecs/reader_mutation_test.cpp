// Damaged GIF, BMP, icon and cursor files through the whole loader chain and through each reader: thousands of
// inputs made from small good files by bit flips, cuts and edited size, count and offset fields. Every input
// ends exactly where its array (or its guarded page) ends, so a read past the end is caught.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/cBMPparser.h"
#include "codecs/cGDIPlus.h"
#include "codecs/cGIFparser.h"
#include "codecs/cICOparser.h"
#include "engine/cImage32.h"
#include "support/image_fixtures.h"
#include "support/test_env.h"
#include "support/random.h"

namespace {

using fixtures::Bgra;
using fixtures::Bytes;

// A field of a seed file that holds a size, count, offset or flag.
struct Field {
    size_t at;
    int width;  // bytes: 1, 2 or 4
};

struct Seed {
    const char* name;
    Bytes bytes;
    std::vector<Field> fields;
};

using fixtures::Random;

std::vector<Bgra> Pixels(int w, int h) {
    std::vector<Bgra> pixels;
    for (int i = 0; i < w * h; ++i)
        pixels.push_back({static_cast<uint8_t>(17 * i), static_cast<uint8_t>(90 + i), 200, static_cast<uint8_t>(i % 3 ? 255 : 60 + i)});
    return pixels;
}

std::vector<Field> BmpFields() {
    return {{2, 4}, {10, 4}, {14, 4}, {18, 4}, {22, 4}, {26, 2}, {28, 2}, {30, 4}, {34, 4}, {46, 4}};
}

std::vector<Field> GifFields(const Bytes& gif) {
    std::vector<Field> fields = {{6, 2}, {8, 2}, {10, 1}};
    for (size_t i = 13; i + 10 < gif.size(); ++i) {
        if (gif[i] == 0x21 && gif[i + 1] == 0xF9) fields.insert(fields.end(), {{i + 2, 1}, {i + 3, 1}, {i + 6, 1}, {i + 7, 1}});
        if (gif[i] == 0x21 && gif[i + 1] == 0xFF) fields.insert(fields.end(), {{i + 2, 1}, {i + 14, 1}});
        if (gif[i] == 0x2C) {
            fields.insert(fields.end(), {{i + 1, 2}, {i + 5, 2}, {i + 7, 2}, {i + 9, 1}, {i + 10, 1}, {i + 11, 1}});
        }
    }
    return fields;
}

std::vector<Field> IconFields(const Bytes& icon) {
    std::vector<Field> fields = {{2, 2}, {4, 2}};
    const size_t count = icon[4] | icon[5] << 8;
    for (size_t e = 0; e < count; ++e) {
        const size_t d = 6 + 16 * e;
        fields.insert(fields.end(), {{d, 1}, {d + 1, 1}, {d + 2, 1}, {d + 4, 2}, {d + 6, 2}, {d + 8, 4}, {d + 12, 4}});
        const size_t o = fixtures::GetU32(icon, d + 12);
        fields.insert(fields.end(), {{o, 4}, {o + 4, 4}, {o + 8, 4}, {o + 12, 2}, {o + 14, 2}, {o + 16, 4},
                                     {o + 20, 4}, {o + 24, 1}, {o + 25, 1}, {o + 32, 4}});
    }
    return fields;
}

std::vector<Seed> Seeds() {
    using fixtures::GifBuilder;
    std::vector<Seed> seeds;
    auto gif = [&](const char* name, const Bytes& bytes) { seeds.push_back({name, bytes, GifFields(bytes)}); };
    auto bmp = [&](const char* name, const Bytes& bytes) { seeds.push_back({name, bytes, BmpFields()}); };
    auto icon = [&](const char* name, const Bytes& bytes) { seeds.push_back({name, bytes, IconFields(bytes)}); };

    std::vector<uint8_t> indices;
    for (int i = 0; i < 48; ++i) indices.push_back(static_cast<uint8_t>(i % 8));
    gif("GIF, global table", GifBuilder(8, 6, fixtures::Palette(8)).Image(0, 0, 8, 6, indices).Trailer().bytes());
    gif("GIF, transparent, local table",
        GifBuilder(8, 6, fixtures::Palette(4)).GraphicControl(true, 3).Image(1, 1, 8, 6, indices, fixtures::Palette(16, 90)).Trailer().bytes());
    gif("GIF, animated",
        GifBuilder(8, 6, fixtures::Palette(8)).Application().GraphicControl(true, 0).Image(0, 0, 6, 8, indices).GraphicControl(false, 1).Image(2, 2, 4, 4, std::vector<uint8_t>(16, 2)).Trailer().bytes());
    bmp("BMP, 32 bits bottom-up", fixtures::Bmp32(6, 5, Pixels(6, 5)));
    bmp("BMP, 32 bits top-down with a gap", fixtures::Bmp32(5, 6, Pixels(5, 6), true, 8));
    bmp("BMP, 24 bits", fixtures::Bmp24(5, 4, Pixels(5, 4)));
    std::vector<uint8_t> bmpIndices(16);
    for (int i = 0; i < 16; ++i) bmpIndices[i] = static_cast<uint8_t>(i % 6);
    bmp("BMP, 8 bits", fixtures::Bmp8(4, 4, fixtures::Palette(6), bmpIndices));

    const auto palette = fixtures::Palette(16);
    std::vector<uint32_t> four(256), alpha(64);
    std::vector<bool> mask(256);
    for (int i = 0; i < 256; ++i) {
        four[i] = static_cast<uint32_t>(i % 16);
        mask[i] = i % 5 == 0;
    }
    for (int i = 0; i < 64; ++i) alpha[i] = static_cast<uint32_t>(i * 4) << 24 | 0x00306090u;
    const fixtures::IconEntry fourBit{fixtures::IconBitmapData(16, 16, 4, palette, four, mask), 16, 16, 1, 4};
    const fixtures::IconEntry alphaEntry{fixtures::IconBitmapData(8, 8, 32, {}, alpha, {}), 8, 8, 1, 32};
    const fixtures::IconEntry pngEntry{fixtures::PngRgba(8, 8, Pixels(8, 8)), 8, 8, 1, 32};
    icon("icon, 4 and 32 bits", fixtures::IconFile(1, {fourBit, alphaEntry}));
    icon("icon, bitmap and PNG", fixtures::IconFile(1, {fourBit, pngEntry}));
    icon("cursor", fixtures::IconFile(2, {{alphaEntry.data, 8, 8, 3, 4}, {fixtures::SolidIconEntry(16, 16, 1, {1, 2, 3, 255}).data, 16, 16, 0, 0}}));
    return seeds;
}

Bytes Mutate(const Seed& seed, Random& random) {
    static const uint32_t kValues[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                                       0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    Bytes b = seed.bytes;
    auto editField = [&] {
        const Field f = seed.fields[random.Below(seed.fields.size())];
        uint32_t v;
        switch (random.Below(4)) {
        case 0: v = static_cast<uint32_t>(b.size() + random.Below(3)) - 1; break;
        case 1: v = static_cast<uint32_t>(random.Next()); break;
        default: v = kValues[random.Below(std::size(kValues))]; break;
        }
        for (int k = 0; k < f.width && f.at + k < b.size(); ++k) b[f.at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    switch (random.Below(6)) {
    case 0:
    case 1:
        for (size_t n = 1 + random.Below(4); n; --n) b[random.Below(b.size())] ^= static_cast<uint8_t>(1u << random.Below(8));
        break;
    case 2:
        b.resize(random.Below(b.size()));
        break;
    case 3:
        editField();
        break;
    case 4:
        editField();
        editField();
        if (random.Below(2)) b.resize(b.size() - random.Below(b.size() / 2));
        break;
    default:
        for (size_t n = 1 + random.Below(8); n; --n) b[random.Below(b.size())] = static_cast<uint8_t>(random.Next());
        break;
    }
    return b;
}

// A loaded image must be a real bitmap with premultiplied pixels (no colour above its alpha).
::testing::AssertionResult WellFormed(const cImage32& img) {
    if (!img.Handle()) return ::testing::AssertionSuccess();
    if (img.Width() < 1 || img.Height() < 1 || !img.BitsPointer())
        return ::testing::AssertionFailure() << "image of " << img.Width() << " x " << img.Height();
    const uint8_t* p = img.BitsPointer();
    const size_t n = static_cast<size_t>(img.Width()) * img.Height();
    for (size_t i = 0; i < n; ++i, p += 4)
        if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3])
            return ::testing::AssertionFailure() << "pixel " << i << " not premultiplied";
    return ::testing::AssertionSuccess();
}

class ReaderMutationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testenv::GdiplusHidden()) cGDIPlus().isGDIplusOk(token_, true);
    }
    void TearDown() override {
        if (token_) cGDIPlus().StartStopGDIplus(token_, true);
    }
    GdiplusToken token_ = 0;
};

// Every input is made in every run; with QV_TEST_SAMPLE=N (tools/test.sh sets it for the emulated 32-bit system)
// only every N-th of them is tried (testenv::InSample). The x86_64 builds try them all.
TEST_F(ReaderMutationTest, DamagedFilesNeverCrashOrReadOutside) {
    constexpr int kPerSeed = 400;
    static const int32_t kSizes[] = {-5, 0, 8, 16, 32, 48, 256};
    static const int32_t kDepths[] = {-1, 0, 1, 4, 8, 24, 32, 40};
    Random random;
    int failures = 0, images = 0, total = 0;
    size_t made = 0;
    for (const Seed& seed : Seeds()) {
        for (int i = 0; i < kPerSeed && failures < 5; ++i) {
            const Bytes input = Mutate(seed, random);
            // The chain's placement and arguments, then the icon reader's: drawn for every input, so that a sampled
            // run tries the same inputs as a whole one.
            const size_t before = random.Below(24);
            const int32_t width = kSizes[random.Below(7)], height = kSizes[random.Below(7)];
            const bool saveFormat = random.Below(4) == 0;
            const int32_t depth = kDepths[random.Below(8)];
            const int32_t iconWidth = kSizes[random.Below(7)], iconHeight = kSizes[random.Below(7)];
            const int32_t iconDepth = kDepths[random.Below(8)];
            if (!testenv::InSample(made++)) continue;
            ++total;
            const std::string where = std::string(seed.name) + ", input " + std::to_string(i);

            // The whole chain: the input at the end of an array with a few bytes in front of it.
            Bytes array(before, 0xA5);
            array.insert(array.end(), input.begin(), input.end());
            cImage32 chained;
            chained.gdiToken(token_);
            chained.LoadPicture_Stream(array, width, height, static_cast<int32_t>(before), 0, saveFormat, depth);
            images += chained.Handle() != nullptr;
            if (!WellFormed(chained)) {
                ADD_FAILURE() << where << " (chain): " << WellFormed(chained).message();
                ++failures;
            }

            // Each reader on its own, over bytes that end where a page ends.
            const fixtures::GuardedBytes gifBytes(input), bmpBytes(input), icoBytes(input);
            cImage32 gif, bmp, ico;
            cGIFparser().LoadStream(gifBytes.span(), gif);
            cBMPparser().LoadStream(bmpBytes.span(), bmp);
            int32_t length = 0;
            cICOparser().LoadStream(icoBytes.span(), iconWidth, iconHeight, &ico, 0, length, iconDepth, token_);
            for (const cImage32* img : {&gif, &bmp, &ico})
                if (!WellFormed(*img)) {
                    ADD_FAILURE() << where << " (reader): " << WellFormed(*img).message();
                    ++failures;
                }
        }
    }
    // The mutations leave enough inputs readable for the readers' paths to be reached.
    EXPECT_GT(images, total / 10) << images << " images from " << total << " inputs";
}

}  // namespace
