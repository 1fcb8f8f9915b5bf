/*
 * Runs a real system drag and drop over a form and checks which control, or the form, gets each
 * event. DropProbe logs its over and drop events into a trail that the form's handlers also fill.
 * WalkingSource is handed to DoDragDrop: it moves the pointer through fixed screen points and then
 * drops. The test puts a file list on the clipboard and takes it back as the drag's data. It walks
 * the pointer over a control that takes drops, then over one that does not, then back, and
 * compares the folded trail with the expected order.
 */
#include <gtest/gtest.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "forms/Form.h"
#include "forms_test_support.h"
#include "platform/DataObject.h"
#include "support/clipboard_helper.h"

using namespace forms;
using namespace formstest;

namespace {

// A probe that takes drops and records them.
class DropProbe : public Probe {
protected:
    // Logs the state with each over event; the expected trail reads 0 on entry, 2 while over and 1
    // on leaving. It answers with a copy effect, which the test later finds as the drag's final
    // effect.
    void OnOLEDragOver(platform::DataObject& data, int32_t& effect, int16_t button, int16_t shift, float x, float y,
                       int16_t state) override {
        Log(std::string("DragOver ").append(std::to_string(state)));
        effect = vbDropEffectCopy;
    }
    void OnOLEDragDrop(platform::DataObject& data, int32_t& effect, int16_t button, int16_t shift, float x,
                       float y) override {
        std::string names;
        // Joins the dropped names, each after one space, so the two files give "DragDrop
        // C:\dir\a.png C:\dir\b.gif", which the trail shows after the control's name.
        for (const auto& f : data.Files()) names.append(" ").append(f.begin(), f.end());
        Log("DragDrop" + names);
        effect = vbDropEffectCopy;
    }
};

// A drag source that walks the pointer along screen points, one per question, and then drops.
class WalkingSource : public IDropSource {
public:
    explicit WalkingSource(std::vector<POINT> path) : path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDropSource) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed, so no Release made by the drag ever frees this stack object.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Each call advances step_ by one, and step_ / kHold picks the point. With kHold 3 and four
    // points, calls 0 to 2 use point 0 and calls 3 to 5 use point 1. The thirteenth call finds 12
    // / 3 = 4, past the end, and drops at the last point.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
        if (escape) return DRAGDROP_S_CANCEL;
        // Each point is held for a few questions, so that the drag sees it.
        if (step_ / kHold < path_.size()) {
            const POINT p = path_[step_++ / kHold];
            SetCursorPos(p.x, p.y);
            return S_OK;
        }
        return DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    static constexpr size_t kHold = 3;
    std::vector<POINT> path_;
    size_t step_ = 0;
};

// Drops a file list on the form through the system's drag and drop.
TEST(DropTest, DropsReachTheControlUnderThePointerOrTheForm) {
    ParkCursor();
    Form form(PlainForm(240, 160));
    form.Show();
    // Keeping the form topmost lets hit testing at screen points find it and not some other window
    // above it.
    SetWindowPos(form.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    std::vector<std::string> trail;
    auto& target = form.Add<DropProbe>(L"Target");
    target.MovePixels(10, 10, 80, 80);
    ASSERT_TRUE(target.SetOLEDropMode(vbOLEDropManual));
    EXPECT_FALSE(target.SetOLEDropMode(2));
    auto& deaf = form.Add<DropProbe>(L"Deaf");  // drop mode none: the form takes what falls on it
    deaf.MovePixels(130, 10, 80, 80);
    for (Probe* p : {static_cast<Probe*>(&target), static_cast<Probe*>(&deaf)}) {
        p->trail = &trail;
        p->Clear();
    }
    // The form takes drops too, so what falls on the deaf control ends up here.
    ASSERT_TRUE(form.SetOLEDropMode(vbOLEDropManual));
    form.OLEDragOver = [&](platform::DataObject&, int32_t& effect, int16_t, int16_t, float, float, int16_t state) {
        trail.push_back(std::string("Form DragOver ").append(std::to_string(state)));
        effect = vbDropEffectCopy;
    };
    form.OLEDragDrop = [&](platform::DataObject&, int32_t&, int16_t, int16_t, float, float) {
        trail.push_back("Form DragDrop");
    };
    PumpFor(30);

    testenv::ClipboardTurn turn;
    ASSERT_TRUE(testenv::SetClipboard({{CF_HDROP, testenv::FileList({L"C:\\dir\\a.png", L"C:\\dir\\b.gif"}, true)}}));
    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    // Client pixels: the first two points lie inside Target (10..90). The third lies inside Deaf
    // (130..210), so the form takes it. The last is back inside Target, where the drop lands.
    WalkingSource source({ToScreen(form.hwnd(), {50, 50}), ToScreen(form.hwnd(), {55, 52}),
                          ToScreen(form.hwnd(), {170, 50}), ToScreen(form.hwnd(), {40, 40})});
    const POINT start = ToScreen(form.hwnd(), {50, 50});
    SetCursorPos(start.x, start.y);
    DWORD effect = DROPEFFECT_NONE;
    // Copy is allowed and the handlers answer copy, so copy is the effect it reports.
    const HRESULT result = DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    data->Release();
    ParkCursor();

    EXPECT_EQ(result, DRAGDROP_S_DROP) << ::testing::PrintToString(trail);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    // The distinct steps: over the target, onto the form (the deaf control passes it on), back, dropped.
    std::vector<std::string> steps;
    // The pointer stays at each point for several questions, so an event can repeat; runs of
    // identical entries fold into one.
    for (const auto& t : trail)
        if (steps.empty() || steps.back() != t) steps.push_back(t);
    std::vector<std::string> want = {"Target DragOver 0", "Target DragOver 2", "Target DragOver 1", "Form DragOver 0",
                                     "Form DragOver 2",   "Form DragOver 1",   "Target DragOver 0", "Target DragOver 2",
                                     "Target DragDrop C:\\dir\\a.png C:\\dir\\b.gif"};
    // A step can be too short for an "over" between an entry and a leave.
    std::vector<std::string> seen;
    // Over events (state 2) leave both lists, and only drag entries of the trail are kept, so a
    // step too short for an over still matches.
    for (const auto& s : steps)
        if (s.find("Drag") != std::string::npos && s.find("DragOver 2") == std::string::npos) seen.push_back(s);
    std::vector<std::string> wantWithoutOver;
    for (const auto& s : want)
        if (s.find("DragOver 2") == std::string::npos) wantWithoutOver.push_back(s);
    EXPECT_EQ(seen, wantWithoutOver) << ::testing::PrintToString(trail);
    // Deaf, with no drop mode, logs no drag event at all.
    EXPECT_EQ(deaf.Count("Drag"), 0);
}

}  // namespace
