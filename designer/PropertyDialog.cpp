/*
 * Shows one property page in a dialog sized from the page's twips extent plus margins and a row of
 * three buttons. On load the page is placed, created and given the selection in that order, and
 * its changed flag drives the Apply button; Applied is raised only when the page reports a change.
 */
#include "designer/PropertyDialog.h"

#include "base/Arithmetic.h"

namespace {

constexpr int kMargin = 8;
constexpr int kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 6;

// A length in twips as whole screen pixels.
int TwipsToPixelsX(double twips) { return RoundToInt32(forms::ScaleSpace().ScaleX(twips, forms::vbTwips, forms::vbPixels)); }
int TwipsToPixelsY(double twips) { return RoundToInt32(forms::ScaleSpace().ScaleY(twips, forms::vbTwips, forms::vbPixels)); }

forms::FormSettings DialogSettings(const PropertyPage& page) {
    forms::FormSettings s;
    s.caption = page.Caption();
    s.clientWidth = TwipsToPixelsX(page.PageWidth()) + 2 * kMargin;
    // Height is margin, page, margin, button row and margin: a 3600-twip page at 15 twips a pixel
    // gives 240 + 24 + 23 = 287.
    s.clientHeight = TwipsToPixelsY(page.PageHeight()) + 3 * kMargin + kButtonHeight;
    s.backColor = forms::kSysButtonFace;
    s.showInTaskbar = false;
    s.startUpPosition = forms::vbStartUpOwner;
    s.scaleMode = forms::vbPixels;
    return s;
}

}  // namespace

PropertyDialog::PropertyDialog(std::shared_ptr<PropertyPage> page, std::vector<std::shared_ptr<forms::Control>> selection)
    : forms::Form(DialogSettings(*page)), page_(std::move(page)), selection_(std::move(selection)) {}

// The page is shared and may outlive the dialog, while its handler captures this dialog, so the
// handler is dropped here.
PropertyDialog::~PropertyDialog() { page_->ChangedChanged = nullptr; }

void PropertyDialog::OnLoad() {
    // The page, measured in twips, takes its place in the dialog's pixels.
    Add(page_, std::wstring(page_->TypeName()));
    const int pageWidth = TwipsToPixelsX(page_->PageWidth()), pageHeight = TwipsToPixelsY(page_->PageHeight());
    page_->Move(kMargin, kMargin, pageWidth, pageHeight);

    const int top = kMargin + pageHeight + kMargin;
    // The buttons end one margin from the right edge: with a client width of 336, the first starts
    // at 336 - 8 - 225 - 12 = 91.
    int left = ClientWidth() - kMargin - 3 * kButtonWidth - 2 * kButtonGap;
    auto button = [&](const wchar_t* name, const wchar_t* caption) -> forms::CommandButton& {
        auto& b = Add<forms::CommandButton>(name);
        b.SetCaption(caption);
        b.Move(left, top, kButtonWidth, kButtonHeight);
        left += kButtonWidth + kButtonGap;
        return b;
    };
    auto& ok = button(L"cmdOK", L"OK");
    auto& cancel = button(L"cmdCancel", L"Cancel");
    auto& apply = button(L"cmdApply", L"Apply");

    page_->Create();
    page_->SetSelection(selection_);
    apply.SetEnabled(page_->Changed());
    page_->ChangedChanged = [this] {
        if (auto* b = ApplyButton()) b->SetEnabled(page_->Changed());
    };
    ok.Click = [this] {
        if (page_->Changed()) ApplyPage();
        Unload();
    };
    cancel.Click = [this] { Unload(); };
    apply.Click = [this] {
        if (page_->Changed()) ApplyPage();
    };
}

void PropertyDialog::ApplyPage() {
    if (page_->Apply()) forms::RaiseEvent(Applied);
}
