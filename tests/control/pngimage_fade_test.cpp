// Fades: the steps (counted by the control's own opacity changes, not by time), their values, FadeTerminated and
// its order, cancelling, hiding mid-fade, and handlers that re-enter the control or open a modal window.
#include <string>
#include <vector>

#include "pngimage_test_support.h"

using namespace pngtest;
using Trail = std::vector<std::string>;

namespace {

class FadeTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // Every opacity the form is told of is one step of a fade (or a direct write).
        form_->ControlPropertyChanged = [this](forms::Control& c, std::wstring_view name) {
            if (name != L"Opacity") return;
            auto& png = static_cast<PngImage&>(c);
            trail_.push_back(Name(c) + " " + std::to_string(png.Opacity()));
            if (onOpacity_) onOpacity_(png);
        };
    }
    static std::string Name(const forms::Control& c) { return std::string(c.Name().begin(), c.Name().end()); }

    PngImage& AddFading(const std::wstring& name, int32_t opacity) {
        PngImage& c = Add(name, {10, 10, 60, 60}, Png(8, 8, [](int, int) { return Bgra{0, 0, 255, 255}; }));
        c.Opacity(opacity);
        c.FadeTerminated = [this, &c](int32_t reached) { trail_.push_back(Name(c) + " end " + std::to_string(reached)); };
        trail_.clear();
        return c;
    }
    bool Ended(const std::string& name) {
        for (const auto& t : trail_)
            if (t.rfind(name + " end", 0) == 0) return true;
        return false;
    }
    Trail Of(const std::string& name) const {
        Trail out;
        for (const auto& t : trail_)
            if (t.rfind(name + " ", 0) == 0) out.push_back(t);
        return out;
    }

    Trail trail_;
    std::function<void(PngImage&)> onOpacity_;
};

TEST_F(FadeTest, FromZeroToAHundredInStepsOfSevenTakesFifteenSteps) {
    PngImage& c = AddFading(L"A", 0);
    c.FadeInOut(100, 7);
    EXPECT_EQ(trail_, Trail{"A 7"});  // the first step runs inside the request
    EXPECT_EQ(Access::State(c).FadeInterval, 30);
    ASSERT_TRUE(formstest::PumpUntil([&] { return Ended("A"); }));
    Trail want;
    for (int v = 7; v <= 98; v += 7) want.push_back("A " + std::to_string(v));
    want.push_back("A 100");
    want.push_back("A end 100");
    EXPECT_EQ(trail_, want);
    EXPECT_EQ(c.Opacity(), 100);
    EXPECT_EQ(Access::State(c).FadeStep, 0);
}

TEST_F(FadeTest, AFadeThatReachesItsTargetOnTheFirstStepEndsInsideTheRequest) {
    PngImage& c = AddFading(L"A", 95);
    c.FadeInOut(100, 10);
    EXPECT_EQ(trail_, (Trail{"A 100", "A end 100"}));
    c.FadeInOut(20, 200);  // a step larger than the distance, downwards
    EXPECT_EQ(Of("A").back(), "A end 20");
}

TEST_F(FadeTest, TargetsAreClampedAndTheIntervalHasAFloor) {
    PngImage& c = AddFading(L"A", 50);
    c.FadeInOut(150, 30, 5);
    EXPECT_EQ(Access::State(c).FadeInterval, 10);
    // The target 150 taken as 100: the fade stops there and says so.
    ASSERT_TRUE(formstest::PumpUntil([&] { return Ended("A"); }));
    EXPECT_EQ(trail_, (Trail{"A 80", "A 100", "A end 100"}));
    trail_.clear();
    c.FadeInOut(-5, -60);  // a negative step counts by its size
    ASSERT_TRUE(formstest::PumpUntil([&] { return Ended("A"); }));
    EXPECT_EQ(trail_, (Trail{"A 40", "A 0", "A end 0"}));
}

TEST_F(FadeTest, AFadeTerminatedHandlerMayStartTheNextFade) {
    PngImage& c = AddFading(L"A", 80);
    c.FadeTerminated = [&](int32_t reached) {
        trail_.push_back("A end " + std::to_string(reached));
        if (reached == 100) c.FadeInOut(0, 50, 10);
    };
    c.FadeInOut(100, 10, 10);
    ASSERT_TRUE(formstest::PumpUntil([&] { return Of("A").back() == "A end 0"; }));
    EXPECT_EQ(trail_, (Trail{"A 90", "A 100", "A end 100", "A 50", "A 0", "A end 0"}));
}

TEST_F(FadeTest, CancellingAndHidingEndAFadeWithoutAnEvent) {
    // The clock: a fade of twenty steps, 10 ms apart, on another control. When it ends, the others had time for
    // many steps of their own.
    PngImage& clock = AddFading(L"Clock", 0);
    PngImage& hidden = AddFading(L"Hidden", 0);
    PngImage& stepZero = AddFading(L"Zero", 0);
    PngImage& sameTarget = AddFading(L"Same", 0);
    PngImage& replaced = AddFading(L"Replaced", 0);
    onOpacity_ = [&](PngImage& c) {
        if (&c == &hidden && c.Opacity() == 30) hidden.SetVisible(false);  // hidden in the middle of its fade
    };
    hidden.FadeInOut(100, 10, 10);
    stepZero.FadeInOut(100, 10, 10);
    stepZero.FadeInOut(50, 0);  // cancels, starts nothing
    sameTarget.FadeInOut(100, 10, 10);
    sameTarget.FadeInOut(10, 10);  // the opacity reached by the first step: cancels, starts nothing
    replaced.FadeInOut(100, 10, 10);
    replaced.FadeInOut(20, 10, 10);  // replaces the running fade, which raises nothing
    clock.FadeInOut(100, 5, 10);
    ASSERT_TRUE(formstest::PumpUntil([&] { return Ended("Clock"); }));
    formstest::PumpUntil([&] { return Ended("Replaced"); });

    EXPECT_EQ(Of("Hidden"), (Trail{"Hidden 10", "Hidden 20", "Hidden 30"}));
    EXPECT_EQ(hidden.Opacity(), 30);
    EXPECT_EQ(Of("Zero"), Trail{"Zero 10"});
    EXPECT_EQ(Of("Same"), Trail{"Same 10"});
    EXPECT_EQ(Of("Replaced"), (Trail{"Replaced 10", "Replaced 20", "Replaced end 20"}));
    EXPECT_EQ(Of("Clock").size(), 21u);
}

TEST_F(FadeTest, AWrittenOpacityDoesNotStopAFadeWhichGoesOnFromIt) {
    PngImage& c = AddFading(L"A", 0);
    onOpacity_ = [&](PngImage& png) {
        if (png.Opacity() == 20) png.Opacity(60);
    };
    c.FadeInOut(100, 20, 10);
    ASSERT_TRUE(formstest::PumpUntil([&] { return Ended("A"); }));
    EXPECT_EQ(trail_, (Trail{"A 20", "A 60", "A 80", "A 100", "A end 100"}));
}

TEST_F(FadeTest, AModalWindowOpenedAtTheEndOfAFadeLetsOtherFadesGoOn) {
    // As the installer opens its statement window from a FadeTerminated handler, inside a fade step.
    PngImage& opener = AddFading(L"Opener", 90);
    PngImage& behind = AddFading(L"Behind", 0);
    forms::Form modal(formstest::PlainForm(100, 80, L"modal"));
    opener.FadeTerminated = [&](int32_t) {
        trail_.push_back("Opener end");
        behind.FadeInOut(100, 25, 10);
        modal.ShowModal(form_.get());
        trail_.push_back("modal closed");
    };
    behind.FadeTerminated = [&](int32_t) {
        trail_.push_back("Behind end");
        modal.Unload();
    };
    opener.FadeInOut(100, 5, 10);
    ASSERT_TRUE(formstest::PumpUntil([&] { return !trail_.empty() && trail_.back() == "modal closed"; }));
    EXPECT_EQ(trail_, (Trail{"Opener 95", "Opener 100", "Opener end", "Behind 25", "Behind 50", "Behind 75",
                             "Behind 100", "Behind end", "modal closed"}));
}

TEST_F(FadeTest, UnloadingTheFormInTheMiddleOfAFadeStopsItsTimer) {
    PngImage& c = AddFading(L"A", 0);
    c.FadeInOut(100, 1, 10);
    form_->Unload();  // the control goes with its form
    PngImage& clock = [&]() -> PngImage& {
        form_->Show();
        return AddFading(L"Clock", 0);
    }();
    clock.FadeInOut(100, 10, 10);
    ASSERT_TRUE(formstest::PumpUntil([&] { return Ended("Clock"); }));
    EXPECT_TRUE(Of("A").empty());
}

}  // namespace
