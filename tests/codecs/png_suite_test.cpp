// The public PNG conformance suite (PngSuite) through every road of the PNG reader, against the pixels that
// tools/png_reference.py derives from pypng's decoding (written into the build tree as tests/pngref/*.ref).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "png_test_support.h"
#include "support/decoded_pixels.h"

namespace {

using namespace pngtest;
namespace fs = std::filesystem;

// The deliberately corrupt files of the suite and what is wrong with each, as the suite documents them.
enum class Damage { Signature, Header, CrcOnly, NoData };
const std::map<std::string, Damage>& CorruptFiles() {
    static const std::map<std::string, Damage> files = {
        {"xc1n0g08", Damage::Header},    // colour type 1
        {"xc9n2c08", Damage::Header},    // colour type 9
        {"xcrn0g04", Damage::Signature}, // line feeds turned into CR LF
        {"xcsn0g01", Damage::CrcOnly},   // wrong IDAT checksum
        {"xd0n2c08", Damage::Header},    // bit depth 0
        {"xd3n2c08", Damage::Header},    // bit depth 3
        {"xd9n2c08", Damage::Header},    // bit depth 99
        {"xdtn0g01", Damage::NoData},    // no IDAT chunk
        {"xhdn0g08", Damage::CrcOnly},   // wrong IHDR checksum
        {"xlfn0g04", Damage::Signature}, // CR LF turned into line feeds
        {"xs1n0g01", Damage::Signature}, // signature byte 1 with its top bit cleared
        {"xs2n0g01", Damage::Signature}, // signature byte 2 a 'Q'
        {"xs4n0g01", Damage::Signature}, // signature byte 4 in lower case
        {"xs7n0g01", Damage::Signature}, // signature byte 7 a space
    };
    return files;
}

struct Reference {
    bool image = false;
    int32_t width = 0, height = 0;
    bool alpha = false;
    std::vector<uint8_t> pixels;
};

fs::path SuiteDir() { return testenv::TestData() / L"pngsuite"; }

fs::path ReferenceDir() {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return fs::path(exe).parent_path() / L"pngref";
}

std::vector<fs::path> SuiteFiles() {
    std::vector<fs::path> files;
    if (fs::is_directory(SuiteDir()))
        for (const auto& entry : fs::directory_iterator(SuiteDir()))
            if (entry.path().extension() == L".png") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<Reference> LoadReference(const std::string& stem) {
    const auto bytes = ReadFileBytes(ReferenceDir() / (stem + ".ref"));
    if (bytes.size() < 20 || std::memcmp(bytes.data(), "QVPNGREF", 8) != 0) return std::nullopt;
    int32_t head[3];
    std::memcpy(head, bytes.data() + 8, sizeof head);
    Reference r;
    r.width = head[0];
    r.height = head[1];
    r.alpha = head[2] != 0;
    r.image = r.width > 0;
    r.pixels.assign(bytes.begin() + 20, bytes.end());
    if (r.pixels.size() != static_cast<size_t>(r.width) * r.height * 4) return std::nullopt;
    return r;
}

// The largest difference of any byte, or -1 when the sizes differ.
int MaxDifference(const Result& got, const Reference& want, size_t* where = nullptr) {
    if (got.width != want.width || got.height != want.height) return -1;
    return decoded::LargestDifference(got.pixels, want.pixels, where);
}

void ExpectExact(const Result& got, const Reference& want) {
    ASSERT_TRUE(got.image) << "no image";
    EXPECT_EQ(got.type, imgPNG);
    EXPECT_EQ(got.alpha, want.alpha);
    size_t at = 0;
    const int diff = MaxDifference(got, want, &at);
    EXPECT_EQ(diff, 0) << "size " << got.width << "x" << got.height << ", expected " << want.width << "x"
                       << want.height << "; first largest difference at byte " << at;
}

// What the reader's own decoder must give for a suite file, with zlib (CRCs checked) or without.
void CheckOwnDecoder(const std::string& stem, const Result& got, bool zlibPresent) {
    SCOPED_TRACE(stem);
    const auto ref = LoadReference(stem);
    ASSERT_TRUE(ref) << "no reference pixels for " << stem;
    const auto corrupt = CorruptFiles().find(stem);
    if (corrupt == CorruptFiles().end()) {
        EXPECT_TRUE(got.answer);
        ASSERT_TRUE(ref->image) << "the reference decodes no image";
        ExpectExact(got, *ref);
        return;
    }
    EXPECT_EQ(got.answer, corrupt->second != Damage::Signature);
    if (corrupt->second == Damage::CrcOnly && !zlibPresent) {
        ASSERT_TRUE(ref->image);
        ExpectExact(got, *ref);  // without zlib no checksum is looked at
    } else {
        EXPECT_FALSE(got.image);
    }
}

class PngSuiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = SuiteFiles();
        ASSERT_EQ(files_.size(), 175u);
    }
    static std::string Stem(const fs::path& p) { return p.stem().string(); }
    std::vector<fs::path> files_;
};

TEST_F(PngSuiteTest, CorruptFilesAreTheDocumentedOnes) {
    size_t corrupt = 0;
    for (const auto& f : files_)
        if (Stem(f)[0] == 'x') {
            ++corrupt;
            EXPECT_TRUE(CorruptFiles().count(Stem(f))) << Stem(f);
        }
    EXPECT_EQ(corrupt, CorruptFiles().size());
}

TEST_F(PngSuiteTest, OwnDecoderThroughZlib) {
    if (testenv::ZlibHidden()) GTEST_SKIP() << "zlib hidden in this run";
    cImage32 image;
    for (const auto& f : files_) CheckOwnDecoder(Stem(f), Decode(ReadFileBytes(f), Road::Zlib, image), true);
}

TEST_F(PngSuiteTest, OwnDecoderThroughOwnInflate) {
    cImage32 image;
    for (const auto& f : files_)
        CheckOwnDecoder(Stem(f), Decode(ReadFileBytes(f), Road::OwnInflate, image), false);
}

TEST_F(PngSuiteTest, FilesReadThroughTheirHandle) {
    cImage32 image;
    for (const bool zlib : {true, false}) {
        if (zlib && testenv::ZlibHidden()) continue;
        ZlibSwitch zlibSwitch(zlib);
        for (const auto& f : files_) {
            win::UniqueFile file(CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                             nullptr));
            ASSERT_TRUE(file);
            image.DestroyDIB();
            cPNGparser parser;
            cPNGparserTestAccess::SkipGdiplus(parser);
            const bool answer = parser.LoadFile(file.get(), f.wstring(), image);
            CheckOwnDecoder(Stem(f), Capture(answer, image), zlib);
        }
    }
}

// The road the program takes: GDI+ first when it is there, else the own decoder as the run's variant allows.
TEST_F(PngSuiteTest, ProgramRoad) {
    const bool gdiplus = !testenv::GdiplusHidden();
    cImage32 image;
    GdiplusToken token = 0;
    cGDIPlus bridge;
    if (gdiplus) {
        ASSERT_TRUE(bridge.isGDIplusOk(token, true));
    }
    int worst = 0;
    std::string worstFile;
    for (const auto& f : files_) {
        const std::string stem = Stem(f);
        const Result got = Decode(ReadFileBytes(f), Road::Program, image, token);
        if (!gdiplus) {
            CheckOwnDecoder(stem, got, !testenv::ZlibHidden());
            continue;
        }
        SCOPED_TRACE(stem);
        const auto ref = LoadReference(stem);
        ASSERT_TRUE(ref);
        const auto corrupt = CorruptFiles().find(stem);
        EXPECT_EQ(got.answer, corrupt == CorruptFiles().end() || corrupt->second != Damage::Signature);
        if (corrupt == CorruptFiles().end()) {
            ASSERT_TRUE(got.image) << "no image";
        }
        if (!got.image) continue;
        EXPECT_EQ(got.type, imgPNG);
        ASSERT_TRUE(ref->image) << "an image where the reference has none";
        const int diff = MaxDifference(got, *ref);
        EXPECT_GE(diff, 0) << "size " << got.width << "x" << got.height;
        EXPECT_LE(diff, decoded::kGdiplusTolerance);
        if (diff > worst) {
            worst = diff;
            worstFile = stem;
        }
    }
    if (gdiplus) {
        bridge.StartStopGDIplus(token, true);
        std::printf("largest difference between GDI+ and the reference: %d (%s)\n", worst, worstFile.c_str());
    }
}

}  // namespace
