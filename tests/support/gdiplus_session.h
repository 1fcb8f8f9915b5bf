// A test suite that holds one GDI+ session for its tests, as the image control lends its container's session.
#pragma once
#include <gtest/gtest.h>

#include "codecs/cGDIPlus.h"
#include "support/test_env.h"

class SharedGdiplusSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testenv::GdiplusHidden()) {
            ASSERT_TRUE(cGDIPlus().isGDIplusOk(session_, true));
        }
    }
    static void TearDownTestSuite() {
        if (session_) cGDIPlus().StartStopGDIplus(session_, true);
        session_ = 0;
    }
    static inline GdiplusToken session_ = 0;
};
