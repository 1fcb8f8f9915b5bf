/*
 * Tests the session calls of cGDIPlus. isGDIplusOk probes whether GDI+ starts, optionally writing
 * the token, and with true it leaves that session running. StartStopGDIplus starts a session into
 * a token or stops the one the token holds. Every answer follows testenv::GdiplusHidden; when GDI+
 * is hidden, gdip::Get gives null and tokens keep their values.
 */
#include <gtest/gtest.h>

#include "codecs/GdiplusApi.h"
#include "codecs/cGDIPlus.h"
#include "support/test_env.h"

namespace {

TEST(GdiplusSessionTest, ProbeAnswersByAvailability) {
    cGDIPlus gdi;
    EXPECT_EQ(gdi.isGDIplusOk(), !testenv::GdiplusHidden());
    GdiplusToken token = 12345;
    EXPECT_EQ(gdi.isGDIplusOk(token), !testenv::GdiplusHidden());
    if (testenv::GdiplusHidden()) {
        EXPECT_EQ(token, 12345u);  // nothing was started, nothing written
        EXPECT_EQ(gdip::Get(), nullptr);
    } else {
        EXPECT_NE(token, 0u);  // the probe's token stays written, though its session is over
    }
}

TEST(GdiplusSessionTest, KeptSessionServesCallsUntilStopped) {
    if (testenv::GdiplusHidden()) GTEST_SKIP() << "GDI+ hidden in this run";
    cGDIPlus gdi;
    GdiplusToken token = 0;
    ASSERT_TRUE(gdi.isGDIplusOk(token, true));
    ASSERT_NE(token, 0u);
    const gdip::Api* api = gdip::Get();
    ASSERT_NE(api, nullptr);
    gdip::GpBitmap* bitmap = nullptr;
    // Calling through the interface needs the session that the probe left running.
    EXPECT_EQ(api->GdipCreateBitmapFromScan0(4, 4, 0, gdip::PixelFormat32bppPARGB, nullptr, &bitmap), gdip::Ok);
    ASSERT_NE(bitmap, nullptr);
    api->GdipDisposeImage(reinterpret_cast<gdip::GpImage*>(bitmap));
    const GdiplusToken kept = token;
    EXPECT_FALSE(gdi.StartStopGDIplus(token, true));
    EXPECT_EQ(token, kept);  // stopping does not clear the variable
}

TEST(GdiplusSessionTest, StartAndStop) {
    cGDIPlus gdi;
    GdiplusToken token = 77;
    // A start writes the token even when it fails: 77 becomes 0 when GDI+ is hidden.
    const bool started = gdi.StartStopGDIplus(token, false);
    EXPECT_EQ(started, !testenv::GdiplusHidden());
    if (started)
        EXPECT_NE(token, 0u);
    else
        EXPECT_EQ(token, 0u);
    EXPECT_FALSE(gdi.StartStopGDIplus(token, true));
    GdiplusToken none = 0;
    EXPECT_FALSE(gdi.StartStopGDIplus(none, true));  // stopping token 0 does nothing
}

}  // namespace
