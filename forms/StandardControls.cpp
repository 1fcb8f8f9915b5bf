// The windowless standard controls: Label, Timer, Image, Shape.
#include "forms/StandardControls.h"

#include "engine/cImage32.h"

namespace forms {

// --- Label.

void Label::InitProperties() {
    font_ = AmbientFont();
    hfont_.reset();
    caption_ = Name();
}

void Label::SetCaption(std::wstring caption) {
    caption_ = std::move(caption);
    FitToText();
    Invalidate();
}

void Label::SetFont(FontSpec font) {
    font_ = std::move(font);
    hfont_.reset();
    FitToText();
    Invalidate();
}

void Label::SetForeColor(OleColor color) {
    foreColor_ = color;
    Invalidate();
}

void Label::SetBackColor(OleColor color) {
    backColor_ = color;
    Invalidate();
}

bool Label::SetBackStyle(int style) {
    if (style != 0 && style != 1) return false;
    backStyle_ = style;
    Invalidate();
    return true;
}

bool Label::SetAlignment(int alignment) {
    if (alignment < 0 || alignment > 2) return false;
    alignment_ = alignment;
    Invalidate();
    return true;
}

void Label::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitToText();
    Invalidate();
}

UINT Label::TextFormat() const {
    UINT format = DT_NOPREFIX | DT_EXPANDTABS;
    if (alignment_ == 1) format |= DT_RIGHT;
    if (alignment_ == 2) format |= DT_CENTER;
    if (!autoSize_) format |= DT_WORDBREAK;
    return format;
}

void Label::FitToText() {
    if (!autoSize_) return;
    if (!hfont_) hfont_ = font_.Create();
    win::WindowDC screen;
    win::UniqueMemoryDC dc(CreateCompatibleDC(screen.get()));
    if (!dc) return;
    win::SelectScope font(dc.get(), hfont_.get());
    RECT r{0, 0, 0, 0};
    const std::wstring& text = caption_.empty() ? std::wstring(L" ") : caption_;
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &r, TextFormat() | DT_CALCRECT);
    ResizePixels(caption_.empty() ? 0 : r.right - r.left, r.bottom - r.top);
}

void Label::OnPaint(HDC dc) {
    RECT r{0, 0, ScaleWidth(), ScaleHeight()};
    if (backStyle_ == 1) {
        win::UniqueBrush back(CreateSolidBrush(TranslateColor(backColor_)));
        FillRect(dc, &r, back.get());
    }
    if (caption_.empty()) return;
    if (!hfont_) hfont_ = font_.Create();
    SelectObject(dc, hfont_.get());  // the container restores the context after the control painted
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Enabled() ? TranslateColor(foreColor_) : GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r, TextFormat());
}

void Label::OnClick() { RaiseEvent(Click); }
void Label::OnDblClick() { RaiseEvent(DblClick); }

// --- Timer.

Timer::~Timer() {
    if (armedOn_) KillTimer(armedOn_, Id());
}

void Timer::SetInterval(uint32_t milliseconds) {
    interval_ = milliseconds;
    Arm();
}

void Timer::SetEnabled(bool enabled) {
    Control::SetEnabled(enabled);
    Arm();
}

void Timer::Arm() {
    if (armedOn_) {
        KillTimer(armedOn_, Id());
        armedOn_ = nullptr;
    }
    HWND target = ContainerHwnd();
    if (target && Enabled() && interval_ > 0 && UserMode() && SetTimer(target, Id(), interval_, nullptr))
        armedOn_ = target;
}

void Timer::Unsited() {
    if (armedOn_) KillTimer(armedOn_, Id());
    armedOn_ = nullptr;
}

bool Timer::OnContainerTimer(UINT_PTR id) {
    if (id != Id() || !armedOn_) return false;
    RaiseEvent(Tick);
    return true;
}

// --- Image.

Image::Image() = default;
Image::~Image() = default;

bool Image::LoadPicture(const std::vector<uint8_t>& file) {
    auto picture = std::make_unique<cImage32>();
    std::vector<uint8_t> bytes = file;
    if (!picture->LoadPicture_Stream(bytes) || !picture->Handle()) {
        ClearPicture();
        return false;
    }
    picture_ = std::move(picture);
    file_ = file;
    if (!stretch_) ResizePixels(picture_->Width(), picture_->Height());
    Invalidate();
    return true;
}

void Image::ClearPicture() {
    picture_.reset();
    file_.clear();
    Invalidate();
}

const cImage32* Image::Picture() const { return picture_.get(); }

void Image::SetStretch(bool stretch) {
    stretch_ = stretch;
    if (!stretch_ && picture_) ResizePixels(picture_->Width(), picture_->Height());
    Invalidate();
}

void Image::OnPaint(HDC dc) {
    if (!picture_) return;
    if (stretch_)
        picture_->Render(dc, 0, 0, ScaleWidth(), ScaleHeight());
    else
        picture_->Render(dc, 0, 0, picture_->Width(), picture_->Height());
}

void Image::OnClick() { RaiseEvent(Click); }

// --- Shape.

void Shape::SetBorderColor(OleColor color) {
    borderColor_ = color;
    Invalidate();
}

bool Shape::SetBorderWidth(int width) {
    if (width < 1 || width > 8192) return false;
    borderWidth_ = width;
    Invalidate();
    return true;
}

bool Shape::SetBorderStyle(int style) {
    if (style != 0 && style != 1) return false;
    borderStyle_ = style;
    Invalidate();
    return true;
}

void Shape::OnPaint(HDC dc) {
    if (borderStyle_ == 0) return;
    win::Unique<HPEN, win::CloseGdiObject> pen(CreatePen(PS_INSIDEFRAME, borderWidth_, TranslateColor(borderColor_)));
    SelectObject(dc, pen.get());
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, ScaleWidth(), ScaleHeight());
    SelectObject(dc, GetStockObject(BLACK_PEN));  // before the pen goes
}

}  // namespace forms
