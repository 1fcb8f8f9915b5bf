#include "installer/FrmPot.h"

#include "control/PngImage.h"
#include "forms/StandardControls.h"
#include "forms/StoredForm.h"

namespace {

template <class T>
T& Named(forms::Container& container, const wchar_t* name) {
    T* control = container.Find<T>(name);
    if (!control) throw forms::FormFileError(std::wstring(L"FrmPot: the control ") + name + L" is missing");
    return *control;
}

}  // namespace

FrmPot::FrmPot() : forms::Form([] { return forms::LoadStoredFormResource(L"FrmPot"); }) {}

void FrmPot::OnLoad() {
    CmdNext_ = &Named<PngImage>(*this, L"CmdNext");
    Picture1_ = &Named<forms::PictureBox>(*this, L"Picture1");
    Image1_ = &Named<forms::Image>(*Picture1_, L"Image1");
    VScroll1_ = &Named<forms::VScrollBar>(*Picture1_, L"VScroll1");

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
    VScroll1_->Scroll = [this] { VScroll1_Change(); };
}

void FrmPot::CmdNext_Click(int16_t) { Unload(); }

void FrmPot::VScroll1_Change() { Image1_->SetTop(Picture1_->Height() - VScroll1_->Value()); }
