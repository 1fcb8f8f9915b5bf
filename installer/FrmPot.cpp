/*
 * Builds the window from its stored form and, once loaded, looks up its controls and wires their
 * events. The Next button animates on mouse events and unloads the window when clicked. The scroll
 * bar moves the image inside the picture box. OnLoad sets every control pointer, so no handler may
 * run before it.
 */
#include "installer/FrmPot.h"

#include "control/PngImage.h"
#include "forms/StandardControls.h"
#include "forms/StoredForm.h"

FrmPot::FrmPot() : forms::Form([] { return forms::LoadStoredFormResource(L"FrmPot"); }) {}

void FrmPot::OnLoad() {
    CmdNext_ = &Get<PngImage>(L"CmdNext");
    Picture1_ = &Get<forms::PictureBox>(L"Picture1");
    Image1_ = &Picture1_->Get<forms::Image>(L"Image1");
    VScroll1_ = &Picture1_->Get<forms::VScrollBar>(L"VScroll1");

    CmdNext_->Click = [this](int16_t button) { CmdNext_Click(button); };
    // The button brightens under the mouse and shows its shadow while pressed.
    CmdNext_->MouseDown = [this](int16_t&, int16_t&, float&, float&) {
        CmdNext_->FadeInOut(70);
        CmdNext_->ShadowEnabled(true);
    };
    CmdNext_->MouseUp = [this](int16_t&, int16_t&, float&, float&) {
        CmdNext_->FadeInOut(70);
        CmdNext_->ShadowEnabled(false);
    };
    CmdNext_->MouseExit = [this] {
        CmdNext_->FadeInOut(70);
        CmdNext_->ShadowEnabled(false);
    };
    CmdNext_->MouseEnter = [this] { CmdNext_->FadeInOut(100); };

    VScroll1_->Change = [this] { VScroll1_Change(); };
    // Both events move the image, so it follows the thumb while it is being dragged as well as
    // after a change.
    VScroll1_->Scroll = [this] { VScroll1_Change(); };
}

void FrmPot::CmdNext_Click(int16_t) { Unload(); }

// The image's top is the box height minus Value, so raising Value by 100 lifts the image by 100
// and shows more of its lower part.
void FrmPot::VScroll1_Change() { Image1_->SetTop(Picture1_->Height() - VScroll1_->Value()); }
