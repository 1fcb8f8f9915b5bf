// Timing for the benchmark programs, in milliseconds: the best of several runs, or contenders measured side by
// side, interleaved round by round so that a busy moment of the shared machine hits them all alike.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

struct Spread {
    double min = 0, median = 0, max = 0;
};

// One way of doing the work of a comparison; `repeat` calls make one timed sample.
struct Contender {
    Contender(std::string n, std::function<void()> r, int times = 1) : name(std::move(n)), run(std::move(r)), repeat(times) {}
    std::string name;
    std::function<void()> run;
    int repeat;
    Spread ms;  // per call
};

// Warms every contender up once, then takes `rounds` samples of each, the contenders' order rotating from round to
// round.
inline void Measure(std::vector<Contender>& contenders, int rounds) {
    const size_t n = contenders.size();
    std::vector<std::vector<double>> samples(n);
    for (auto& c : contenders) c.run();
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < n; ++k) {
            Contender& c = contenders[(k + static_cast<size_t>(r)) % n];
            const double t0 = Seconds();
            for (int i = 0; i < c.repeat; ++i) c.run();
            samples[(k + static_cast<size_t>(r)) % n].push_back((Seconds() - t0) * 1000.0 / c.repeat);
        }
    for (size_t i = 0; i < n; ++i) {
        std::vector<double>& s = samples[i];
        std::sort(s.begin(), s.end());
        contenders[i].ms = {s.front(), s[s.size() / 2], s.back()};
    }
}

inline void PrintTimes(const std::vector<Contender>& contenders) {
    for (const auto& c : contenders)
        std::printf("    %-44s %9.3f %9.3f %9.3f ms\n", c.name.c_str(), c.ms.min, c.ms.median, c.ms.max);
}

// The ratios with a target, gathered for the summary at the end.
struct Verdicts {
    struct Line {
        std::string what;
        double ratio, target;
    };
    std::vector<Line> lines;
    std::vector<std::string> disagreements;

    // Prints and records the ratio of the medians of `ours` and `theirs`; a target of 0 means none.
    void Ratio(const std::string& what, const Contender& ours, const Contender& theirs, double target = 0) {
        const double ratio = ours.ms.median / theirs.ms.median;
        if (target > 0) {
            std::printf("    ratio %-42s %6.2fx  (target <= %.2fx)%s\n", what.c_str(), ratio, target,
                        ratio <= target ? "" : "  ABOVE TARGET");
            lines.push_back({what, ratio, target});
        } else {
            std::printf("    ratio %-42s %6.2fx\n", what.c_str(), ratio);
        }
    }
    void Agree(const std::string& what, bool same) {
        if (same) return;
        std::printf("    OUTPUTS DIFFER: %s\n", what.c_str());
        disagreements.push_back(what);
    }
    int Summary() const {
        std::printf("\nSummary (ratio of medians against its target)\n");
        for (const auto& l : lines)
            std::printf("  %-52s %6.2fx  <= %.2fx  %s\n", l.what.c_str(), l.ratio, l.target,
                        l.ratio <= l.target ? "ok" : "ABOVE");
        for (const auto& d : disagreements) std::printf("  outputs differ: %s\n", d.c_str());
        if (disagreements.empty()) std::printf("  every output agrees with the others\n");
        return disagreements.empty() ? 0 : 1;
    }
};
