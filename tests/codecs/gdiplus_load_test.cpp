// Decoding through GDI+ into an image, the session-token rules of a load, and the bridge's memory streams.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>

#include "codecs/GdiplusApi.h"
#include "codecs/cGDIPlus.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"
#include "support/test_env.h"
#include "support/test_access.h"
#include "support/bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes ReadAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A 24-bit bottom-up BMP of w x h pixels whose colour at (x, y from the top) is (x * 40, y * 60, 200).
Bytes MakeBmp(int w, int h) {
    const int row = (w * 3 + 3) & ~3;
    Bytes b(54 + static_cast<size_t>(row) * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    fixtures::PutU32At(b, 2, static_cast<uint32_t>(b.size()));
    fixtures::PutU32At(b, 10, 54);
    fixtures::PutU32At(b, 14, 40);
    fixtures::PutU32At(b, 18, static_cast<uint32_t>(w));
    fixtures::PutU32At(b, 22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[54 + static_cast<size_t>(h - 1 - y) * row + x * 3];
            p[0] = 200;
            p[1] = static_cast<uint8_t>(y * 60);
            p[2] = static_cast<uint8_t>(x * 40);
        }
    return b;
}

struct Decoded {
    bool ok;
    bool image;
    int32_t width, height, type;
    bool alpha;
    Bytes pixels;
};

Decoded Load(const std::wstring& file, std::span<const uint8_t> bytes, GdiplusToken token = 0) {
    cImage32 image;
    const bool ok = cGDIPlus().LoadWithGDIplus(file, bytes, image, token);
    Decoded d{ok, image.Handle() != nullptr, image.Width(), image.Height(), image.ImageType(), image.Alpha(), {}};
    if (d.image)
        d.pixels.assign(image.BitsPointer(), image.BitsPointer() + static_cast<size_t>(image.scanWidth()) * image.Height());
    return d;
}

class GdiplusLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testenv::TempDir();
        const fs::path suite = testenv::TestData() / L"pngsuite";
        for (const wchar_t* name : {L"basn6a08.png", L"basi3p02.png", L"tbrn2c08.png"}) {
            ASSERT_TRUE(fs::exists(suite / name)) << (suite / name).string();
            files_.push_back({suite / name, ReadAll(suite / name)});
        }
        // An enhanced metafile (no bitmap: GDI+ draws it) of 10 x 10 millimetres with a square filled in red.
        const RECT frame{0, 0, 1000, 1000};
        HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
        ASSERT_NE(dc, nullptr);
        const RECT square{2, 2, 20, 20};
        HBRUSH red = CreateSolidBrush(RGB(200, 40, 10));
        FillRect(dc, &square, red);
        DeleteObject(red);
        HENHMETAFILE emf = CloseEnhMetaFile(dc);
        ASSERT_NE(emf, nullptr);
        Bytes emfBytes(GetEnhMetaFileBits(emf, 0, nullptr));
        GetEnhMetaFileBits(emf, static_cast<UINT>(emfBytes.size()), emfBytes.data());
        DeleteEnhMetaFile(emf);
        const fs::path emfPath = dir_ / L"square.emf";
        std::ofstream(emfPath, std::ios::binary).write(reinterpret_cast<const char*>(emfBytes.data()),
                                                       static_cast<std::streamsize>(emfBytes.size()));
        files_.push_back({emfPath, emfBytes});
        // The BMP last: the tests below take it as files_.back().
        const Bytes bmp = MakeBmp(5, 3);
        const fs::path bmpPath = dir_ / L"colours.bmp";
        std::ofstream(bmpPath, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                       static_cast<std::streamsize>(bmp.size()));
        files_.push_back({bmpPath, bmp});
    }
    fs::path dir_;
    std::vector<std::pair<fs::path, Bytes>> files_;
};

TEST_F(GdiplusLoadTest, FileAndBytesGiveTheSameImage) {
    for (const auto& [path, bytes] : files_) {
        SCOPED_TRACE(path.filename().string());
        const Decoded fromFile = Load(path.wstring(), {});
        const Decoded fromBytes = Load(L"", bytes);
        EXPECT_EQ(fromFile.ok, !testenv::GdiplusHidden());
        EXPECT_EQ(fromBytes.ok, fromFile.ok);
        if (!fromFile.ok) {
            EXPECT_FALSE(fromFile.image);
            EXPECT_FALSE(fromBytes.image);
            continue;
        }
        EXPECT_EQ(fromFile.type, imgPNG);  // whatever the format
        EXPECT_EQ(fromBytes.type, imgPNG);
        EXPECT_EQ(fromFile.width, fromBytes.width);
        EXPECT_EQ(fromFile.height, fromBytes.height);
        EXPECT_EQ(fromFile.alpha, fromBytes.alpha);
        EXPECT_TRUE(fromFile.pixels == fromBytes.pixels);
    }
}

TEST_F(GdiplusLoadTest, PixelsAlphaFlagAndType) {
    if (testenv::GdiplusHidden()) GTEST_SKIP() << "GDI+ hidden in this run";
    // The BMP: opaque, so the alpha analysis finds no alpha in use; rows bottom-up, blue first.
    const Decoded bmp = Load(L"", files_.back().second);
    ASSERT_TRUE(bmp.ok);
    ASSERT_EQ(bmp.width, 5);
    ASSERT_EQ(bmp.height, 3);
    EXPECT_FALSE(bmp.alpha);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* p = &bmp.pixels[(static_cast<size_t>(2 - y) * 5 + x) * 4];
            EXPECT_EQ(p[0], 200);
            EXPECT_EQ(p[1], y * 60);
            EXPECT_EQ(p[2], x * 40);
            EXPECT_EQ(p[3], 255);
        }
    // The metafile is no bitmap: GDI+ draws it into the new image, where its square has the brush's colour.
    const Decoded emf = Load(L"", files_[3].second);
    ASSERT_TRUE(emf.ok);
    size_t square = 0;
    for (size_t i = 0; i < emf.pixels.size(); i += 4) {
        if ((emf.pixels[i] | emf.pixels[i + 1] | emf.pixels[i + 2]) == 0) continue;
        ++square;
        ASSERT_EQ(emf.pixels[i], 10) << "pixel " << i / 4;
        ASSERT_EQ(emf.pixels[i + 1], 40) << "pixel " << i / 4;
        ASSERT_EQ(emf.pixels[i + 2], 200) << "pixel " << i / 4;
    }
    EXPECT_GT(square, 0u);
    // An RGBA PNG with partial transparency keeps its alpha; its colours come premultiplied.
    const Decoded rgba = Load(L"", files_[0].second);
    ASSERT_TRUE(rgba.ok);
    EXPECT_TRUE(rgba.alpha);
    for (size_t i = 0; i < rgba.pixels.size(); i += 4)
        ASSERT_TRUE(rgba.pixels[i] <= rgba.pixels[i + 3] && rgba.pixels[i + 1] <= rgba.pixels[i + 3] &&
                    rgba.pixels[i + 2] <= rgba.pixels[i + 3]);
}

TEST_F(GdiplusLoadTest, WhatGdiplusCannotDecodeGivesNoImage) {
    const Bytes text(300, 'q');
    const fs::path textPath = dir_ / L"text.bin";
    std::ofstream(textPath, std::ios::binary).write(reinterpret_cast<const char*>(text.data()), 300);
    struct Case {
        const char* name;
        std::wstring file;
        Bytes bytes;
    };
    const Case cases[] = {
        {"bytes that are no image", L"", text},
        {"a file that is no image", textPath.wstring(), {}},
        {"a file that does not exist", (dir_ / L"missing.png").wstring(), {}},
        {"no bytes at all", L"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Load(c.file, c.bytes);
        EXPECT_FALSE(d.ok);
        EXPECT_FALSE(d.image);
    }
}

// GDI+'s start-up and shut-down, counted by standing in for them in the resolved interface.
struct SessionCounter {
    static inline int starts = 0, stops = 0;
    static inline decltype(gdip::Api::GdiplusStartup) startup = nullptr;
    static inline decltype(gdip::Api::GdiplusShutdown) shutdown = nullptr;
    static gdip::Status WINAPI Startup(ULONG_PTR* token, const gdip::StartupInput* input, void* output) {
        ++starts;
        return startup(token, input, output);
    }
    static void WINAPI Shutdown(ULONG_PTR token) {
        ++stops;
        shutdown(token);
    }

    explicit SessionCounter(gdip::Api* api) : api_(api) {
        startup = api->GdiplusStartup;
        shutdown = api->GdiplusShutdown;
        api->GdiplusStartup = &Startup;
        api->GdiplusShutdown = &Shutdown;
        starts = stops = 0;
    }
    ~SessionCounter() {
        api_->GdiplusStartup = startup;
        api_->GdiplusShutdown = shutdown;
    }
    gdip::Api* api_;
};

TEST_F(GdiplusLoadTest, SessionTokenRules) {
    if (testenv::GdiplusHidden()) {
        EXPECT_FALSE(modParsers::IsDllFunctionAvailable("gdiplus.dll", "GdiplusStartup"));
        EXPECT_FALSE(Load(L"", files_.back().second).ok);
        return;
    }
    ASSERT_NE(gdip::Get(), nullptr);
    cImage32 image;  // made first: a new image probes GDI+ itself
    const Bytes& bmp = files_.back().second;
    const Bytes junk(100, 7);
    auto load = [&](std::span<const uint8_t> bytes, GdiplusToken token, const std::wstring& file = L"") {
        image.DestroyDIB();
        return cGDIPlus().LoadWithGDIplus(file, bytes, image, token);
    };
    SessionCounter counter(const_cast<gdip::Api*>(gdip::Get()));

    // Token 0: each call starts a session of its own and shuts it down, whether it decodes or not.
    EXPECT_TRUE(load(bmp, 0));
    EXPECT_EQ(SessionCounter::starts, 1);
    EXPECT_EQ(SessionCounter::stops, 1);
    EXPECT_FALSE(load(junk, 0));
    EXPECT_EQ(SessionCounter::starts, 2);
    EXPECT_EQ(SessionCounter::stops, 2);

    // A running session's token: used as it is, never started or shut down.
    GdiplusToken token = 0;
    const gdip::StartupInput input;
    ASSERT_EQ(counter.startup(&token, &input, nullptr), gdip::Ok);
    EXPECT_TRUE(load(bmp, token));
    EXPECT_FALSE(load(junk, token));
    EXPECT_TRUE(load({}, kForeignGdiplusSession, files_.back().first.wstring()));
    EXPECT_EQ(SessionCounter::starts, 2);
    EXPECT_EQ(SessionCounter::stops, 2);
    counter.shutdown(token);
}

TEST(GdiplusStreamTest, ArrayToStreamCopiesFromTheStart) {
    const Bytes bytes = {1, 2, 3, 4, 5, 6, 7};
    auto stream = cGDIPlusTestAccess::ArrayToStream(bytes, 2);
    ASSERT_TRUE(stream);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    uint8_t got[16] = {};
    ULONG read = 0;
    EXPECT_TRUE(SUCCEEDED(stream->Read(got, sizeof got, &read)));
    ASSERT_EQ(read, 5u);  // fewer bytes than asked for
    EXPECT_EQ(Bytes(got, got + 5), (Bytes{3, 4, 5, 6, 7}));

    // Reading after a seek past the end gives nothing (a stream must never hand out bytes past its data).
    LARGE_INTEGER beyond{};
    beyond.QuadPart = 100000;
    ASSERT_EQ(stream->Seek(beyond, STREAM_SEEK_SET, nullptr), S_OK);
    read = 99;
    EXPECT_TRUE(SUCCEEDED(stream->Read(got, 4, &read)));
    EXPECT_EQ(read, 0u);

    EXPECT_FALSE(cGDIPlusTestAccess::ArrayToStream(bytes, 7));  // nothing from the start index on
}

TEST(GdiplusStreamTest, EmptyArrayGivesAGrowingStreamThatComesBackWhole) {
    auto stream = cGDIPlusTestAccess::ArrayToStream({}, 0);
    ASSERT_TRUE(stream);
    Bytes out = {9, 9};
    EXPECT_FALSE(cGDIPlusTestAccess::StreamToArray(stream.get(), out));  // an empty block: nothing copied
    EXPECT_EQ(out, (Bytes{9, 9}));

    const Bytes data = {10, 20, 30, 40, 50};
    ULONG written = 0;
    ASSERT_EQ(stream->Write(data.data(), 5, &written), S_OK);
    ASSERT_TRUE(cGDIPlusTestAccess::StreamToArray(stream.get(), out));
    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(stream.get(), &block), S_OK);
    ASSERT_EQ(out.size(), GlobalSize(block));  // the whole block, which may be longer than what was written
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), data);

    // A stream that is not on global memory gives nothing.
    auto copy = cGDIPlusTestAccess::ArrayToStream(data, 0);
    out = {1};
    EXPECT_FALSE(cGDIPlusTestAccess::StreamToArray(copy.get(), out));
    EXPECT_EQ(out, (Bytes{1}));
}

}  // namespace
