// Timing for the benchmark programs: the best of several runs, in milliseconds.
#pragma once
#include <windows.h>

#include <algorithm>

inline double Seconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}

template <typename F>
double Best(int runs, F&& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double t0 = Seconds();
        work();
        best = std::min(best, (Seconds() - t0) * 1000.0);
    }
    return best;
}
