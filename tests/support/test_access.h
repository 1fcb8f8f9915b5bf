// Lets tests use the image setters that only the program's image code may call.
#pragma once
#include <vector>

#include "engine/cImage32.h"

struct ImageCodeTestAccess {
    static void SetAlpha(cImage32& img, bool alpha) { img.Alpha(alpha, {}); }
    static void SetType(cImage32& img, int32_t type) { img.ImageType(type, {}); }
    static void SetKept(cImage32& img, const std::vector<uint8_t>& bytes) { img.SetOriginalFormat(bytes, {}); }
    static RenderPath Path(const cImage32& img) { return img.LastRenderPath({}); }
};
