// Prints how long the drop shadow takes at three blur depths and how long region building takes in each style,
// for a setup-screen-sized picture with mixed alpha.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench/bench_timer.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"

namespace {

// A picture like the setup screens': an opaque disc with a soft edge, clear corners, a transparent hole.
void MakePicture(cImage32& img) {
    img.InitializeDIB(678, 414);
    for (int y = 0; y < 414; ++y)
        for (int x = 0; x < 678; ++x) {
            uint8_t* p = img.BitsPointer() + (size_t(y) * 678 + x) * 4;
            const double d = std::hypot(x - 339.0, y - 207.0);
            const double hole = std::hypot(x - 200.0, y - 150.0);
            const double cover = std::clamp(200.0 - d, 0.0, 1.0) * (hole < 30 ? 0.0 : 1.0);
            const uint8_t a = uint8_t(cover * ((x * 7 + y * 3) % 64 < 60 ? 255 : 128));
            p[0] = uint8_t(a * 0.3), p[1] = uint8_t(a * 0.6), p[2] = uint8_t(a * 0.9), p[3] = a;
        }
}

}  // namespace

int main() {
    cImage32 img;
    MakePicture(img);

    std::printf("Drop shadow of a 678 x 414 picture (best of 7):\n");
    double depth1 = 0;
    for (int depth : {1, 4, 10}) {
        const double ms = Best(7, [&] { img.CreateDropShadow(depth, 0x404040); });
        if (depth == 1) depth1 = ms;
        std::printf("  blur depth %2d: %8.2f ms  (%.2f x depth 1)\n", depth, ms, ms / depth1);
    }

    std::printf("Hit-test region of the same picture (best of 7):\n");
    const char* names[] = {"bounds", "row spans", "exact shape"};
    for (int style = 0; style < 3; ++style) {
        const double ms = Best(7, [&] { DeleteObject(img.CreateRegion(style)); });
        std::printf("  %-11s: %8.2f ms\n", names[style], ms);
    }
    return 0;
}
