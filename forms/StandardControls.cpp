// The windowless standard controls: Label, Timer, Image, Shape, each with the reading and writing of its stored
// keys; and the font keys every control with a font shares.
#include "forms/StandardControls.h"

#include "engine/cImage32.h"
#include "forms/StoredForm.h"

namespace forms {

namespace {

// Takes a setting that shows in the control's painting and repaints; false (nothing changes) outside lo..hi.
bool SetShownSetting(Control& control, int& setting, int value, int lo, int hi) {
    // The range is inclusive at both ends. For example, SetAlignment(3) against 0..2 returns
    // false, and the alignment keeps its old value with no repaint.
    if (value < lo || value > hi) return false;
    setting = value;
    control.Invalidate();
    return true;
}

}  // namespace

// --- The font keys.

FontSpec ReadFont(PropertyBag& bag, const FontSpec& ambient) {
    FontSpec font;
    font.name = bag.ReadText(L"FontName", ambient.name);
    // The stored size is read within 0..kMaxFontSize. The test below is written as !(size > 0), so
    // both 0 and a NaN size are refused.
    font.size = bag.ReadSingle(L"FontSize", ambient.size, 0, kMaxFontSize);
    if (!(font.size > 0)) bag.Refuse(L"FontSize", L"a font size above 0 is expected");
    font.bold = bag.ReadBool(L"FontBold", ambient.bold);
    font.italic = bag.ReadBool(L"FontItalic", ambient.italic);
    font.underline = bag.ReadBool(L"FontUnderline", ambient.underline);
    font.strikethrough = bag.ReadBool(L"FontStrikethru", ambient.strikethrough);
    font.charset = bag.ReadInt16(L"FontCharset", static_cast<int16_t>(ambient.charset));
    return font;
}

// The ambient font supplies each key's default here, the same values ReadFont reads with, so
// writer and reader agree on every default.
void WriteFont(PropertyBag& bag, const FontSpec& font, const FontSpec& ambient) {
    bag.WriteText(L"FontName", font.name, ambient.name);
    bag.WriteSingle(L"FontSize", font.size, ambient.size);
    bag.WriteBool(L"FontBold", font.bold, ambient.bold);
    bag.WriteBool(L"FontItalic", font.italic, ambient.italic);
    bag.WriteBool(L"FontUnderline", font.underline, ambient.underline);
    bag.WriteBool(L"FontStrikethru", font.strikethrough, ambient.strikethrough);
    bag.WriteInt16(L"FontCharset", static_cast<int16_t>(font.charset), static_cast<int16_t>(ambient.charset));
}

// --- Label.

void Label::InitProperties() {
    // A new label takes the ambient font and shows its own name. The cached handle is dropped so
    // that the next measure or paint builds one from this spec.
    font_ = AmbientFont();
    hfont_.reset();
    caption_ = Name();
}

void Label::ReadProperties(PropertyBag& bag) {
    // Caption and font are read before AutoSize. SetAutoSize runs FitToText, which then measures
    // the final text in the final font. BackStyle and Alignment go through their setters, so a
    // stored value out of range leaves the current value in place.
    caption_ = bag.ReadText(L"Caption", L"");
    font_ = ReadFont(bag, AmbientFont());
    // Without this reset, the handle of the previous font would keep being used.
    hfont_.reset();
    foreColor_ = bag.ReadColor(L"ForeColor", kSysButtonText);
    backColor_ = bag.ReadColor(L"BackColor", kSysButtonFace);
    SetBackStyle(bag.ReadInt16(L"BackStyle", 1));
    SetAlignment(bag.ReadInt16(L"Alignment", 0));
    SetMousePointer(bag.ReadInt16(L"MousePointer", vbDefault));
    SetMouseIcon(bag.ReadPicture(L"MouseIcon"));
    SetAutoSize(bag.ReadBool(L"AutoSize", false));
}

void Label::WriteProperties(PropertyBag& bag) {
    bag.WriteText(L"Caption", caption_, L"");
    WriteFont(bag, font_, AmbientFont());
    bag.WriteColor(L"ForeColor", foreColor_, kSysButtonText);
    bag.WriteColor(L"BackColor", backColor_, kSysButtonFace);
    bag.WriteInt16(L"BackStyle", static_cast<int16_t>(backStyle_), 1);
    bag.WriteInt16(L"Alignment", static_cast<int16_t>(alignment_), 0);
    bag.WriteInt16(L"MousePointer", static_cast<int16_t>(MousePointer()), vbDefault);
    bag.WritePicture(L"MouseIcon", MouseIcon());
    bag.WriteBool(L"AutoSize", autoSize_, false);
}

void Label::SetCaption(std::wstring caption) {
    caption_ = std::move(caption);
    FitToText();
    Invalidate();
}

void Label::SetFont(FontSpec font) {
    font_ = std::move(font);
    // The font handle is rebuilt lazily from the new spec, and the label is refitted before
    // repainting.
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

// Only 0 (transparent) and 1 (opaque) are taken.
bool Label::SetBackStyle(int style) { return SetShownSetting(*this, backStyle_, style, 0, 1); }

bool Label::SetAlignment(int alignment) { return SetShownSetting(*this, alignment_, alignment, 0, 2); }

void Label::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitToText();
    Invalidate();
}

// Alignment 0, or any other value, adds no flag, so the text is left-aligned.
UINT Label::TextFormat() const {
    UINT format = DT_NOPREFIX | DT_EXPANDTABS;
    if (alignment_ == 1) format |= DT_RIGHT;
    if (alignment_ == 2) format |= DT_CENTER;
    // Without AutoSize the text wraps at the rectangle's width. With it, each line keeps its
    // natural width, so measuring gives the widest line.
    if (!autoSize_) format |= DT_WORDBREAK;
    return format;
}

// DT_CALCRECT grows the zero rectangle to the text's extent, using a memory DC that is compatible
// with the screen and has the label's font selected. An empty caption is measured as one space, so
// the label becomes 0 wide but one line of the font high.
void Label::FitToText() {
    if (!autoSize_) return;
    if (!hfont_) hfont_ = font_.Create();
    win::WindowDC screen;
    win::UniqueMemoryDC dc(CreateCompatibleDC(screen.get()));
    // If no DC can be made, the label keeps its current size.
    if (!dc) return;
    win::SelectScope font(dc.get(), hfont_.get());
    RECT r{0, 0, 0, 0};
    const std::wstring& text = caption_.empty() ? std::wstring(L" ") : caption_;
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &r, TextFormat() | DT_CALCRECT);
    ResizePixels(caption_.empty() ? 0 : r.right - r.left, r.bottom - r.top);
}

void Label::OnPaint(HDC dc) {
    RECT r{0, 0, ScaleWidth(), ScaleHeight()};
    // A transparent label fills nothing, so whatever the container painted below it shows through.
    if (backStyle_ == 1) {
        win::UniqueBrush back(CreateSolidBrush(TranslateColor(backColor_)));
        FillRect(dc, &r, back.get());
    }
    if (caption_.empty()) return;
    if (!hfont_) hfont_ = font_.Create();
    SelectObject(dc, hfont_.get());  // the container restores the context after the control painted
    SetBkMode(dc, TRANSPARENT);
    // A disabled label draws in the system grey-text colour, whatever its ForeColor.
    SetTextColor(dc, Enabled() ? TranslateColor(foreColor_) : GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r, TextFormat());
}

void Label::OnResize() { FitToText(); }

void Label::OnClick() { RaiseEvent(Click); }
void Label::OnDblClick() { RaiseEvent(DblClick); }

// --- Timer.

Timer::~Timer() {
    // The timer's id is this object's address, so the timer is killed on the window it was armed
    // on before the object goes.
    if (armedOn_) KillTimer(armedOn_, Id());
}

void Timer::ReadProperties(PropertyBag& bag) {
    // Zero or a negative stored interval becomes 0, which Arm treats as stopped (for example, -5
    // becomes 0). Reading does not arm the timer.
    const int32_t interval = bag.ReadInt32(L"Interval", 0);
    interval_ = interval > 0 ? static_cast<uint32_t>(interval) : 0;
}

void Timer::WriteProperties(PropertyBag& bag) { bag.WriteInt32(L"Interval", static_cast<int32_t>(interval_), 0); }

void Timer::SetInterval(uint32_t milliseconds) {
    interval_ = milliseconds;
    Arm();
}

void Timer::SetEnabled(bool enabled) {
    Control::SetEnabled(enabled);
    Arm();
}

// Any running timer is killed first, so a new interval restarts the count and a change of
// container leaves no timer on the old window. The timer is armed again only with a window,
// Enabled, a positive interval and user mode, and armedOn_ records where it runs.
void Timer::Arm() {
    if (armedOn_) {
        KillTimer(armedOn_, Id());
        armedOn_ = nullptr;
    }
    HWND target = ContainerHwnd();
    if (target && Enabled() && interval_ > 0 && UserMode() && SetTimer(target, Id(), interval_, nullptr))
        armedOn_ = target;
}

// Clearing armedOn_ here keeps the destructor from killing the timer a second time on the window
// that was left.
void Timer::Unsited() {
    if (armedOn_) KillTimer(armedOn_, Id());
    armedOn_ = nullptr;
}

bool Timer::OnContainerTimer(UINT_PTR id) {
    // Ids that are not this timer's go back to the container. A tick that arrives after the timer
    // was killed raises nothing.
    if (id != Id() || !armedOn_) return false;
    RaiseEvent(Tick);
    return true;
}

// --- Image.

Image::Image() = default;
Image::~Image() = default;

// The decoder gets a copy, while file_ keeps the caller's bytes exactly so that they are written
// back unchanged. A failure also drops any previous picture.
bool Image::LoadPicture(const std::vector<uint8_t>& file) {
    auto picture = std::make_unique<cImage32>();
    std::vector<uint8_t> bytes = file;
    // Decoding counts as successful only when it reports success and yields a handle.
    if (!picture->LoadPicture_Stream(bytes) || !picture->Handle()) {
        ClearPicture();
        return false;
    }
    picture_ = std::move(picture);
    file_ = file;
    FitToPicture();
    Invalidate();
    return true;
}

void Image::ClearPicture() {
    picture_.reset();
    file_.clear();
    Invalidate();
}

const cImage32* Image::Picture() const { return picture_.get(); }

void Image::ReadProperties(PropertyBag& bag) {
    stretch_ = bag.ReadBool(L"Stretch", false);
    // Stretch is read first, so the fit that LoadPicture runs sees the stored Stretch. An empty
    // Picture leaves the current picture as it is.
    const std::vector<uint8_t> file = bag.ReadBytes(L"Picture");
    if (!file.empty() && !LoadPicture(file))
        bag.Refuse(L"Picture", L"the picture in the file \"" + bag.FileOf(L"Picture") + L"\" cannot be decoded");
    SetMousePointer(bag.ReadInt16(L"MousePointer", vbDefault));
    SetMouseIcon(bag.ReadPicture(L"MouseIcon"));
}

void Image::WriteProperties(PropertyBag& bag) {
    bag.WriteBool(L"Stretch", stretch_, false);
    // Only a picture that has its file's bytes writes the key, so a cleared image stores no
    // Picture.
    if (!file_.empty()) bag.WriteBytes(L"Picture", file_);
    bag.WriteInt16(L"MousePointer", static_cast<int16_t>(MousePointer()), vbDefault);
    bag.WritePicture(L"MouseIcon", MouseIcon());
}

void Image::SetStretch(bool stretch) {
    stretch_ = stretch;
    FitToPicture();
    Invalidate();
}

void Image::FitToPicture() {
    // With Stretch, or with no picture, the control keeps whatever size it has.
    if (!stretch_ && picture_) ResizePixels(picture_->Width(), picture_->Height());
}

void Image::OnResize() { FitToPicture(); }

void Image::OnPaint(HDC dc) {
    if (!picture_) return;
    // A stretched picture fills the control's scale size. Otherwise the picture is drawn at its
    // own size from the top-left corner.
    if (stretch_)
        picture_->Render(dc, 0, 0, ScaleWidth(), ScaleHeight());
    else
        picture_->Render(dc, 0, 0, picture_->Width(), picture_->Height());
}

void Image::OnClick() { RaiseEvent(Click); }

// --- Shape.

void Shape::ReadProperties(PropertyBag& bag) {
    borderColor_ = bag.ReadColor(L"BorderColor", kSysWindowText);
    // Width is taken only within 1..8192 and style only within 0..1. Other stored values leave the
    // current settings.
    SetBorderWidth(bag.ReadInt16(L"BorderWidth", 1));
    SetBorderStyle(bag.ReadInt16(L"BorderStyle", 1));
}

void Shape::WriteProperties(PropertyBag& bag) {
    bag.WriteColor(L"BorderColor", borderColor_, kSysWindowText);
    bag.WriteInt16(L"BorderWidth", static_cast<int16_t>(borderWidth_), 1);
    bag.WriteInt16(L"BorderStyle", static_cast<int16_t>(borderStyle_), 1);
}

void Shape::SetBorderColor(OleColor color) {
    borderColor_ = color;
    Invalidate();
}

bool Shape::SetBorderWidth(int width) { return SetShownSetting(*this, borderWidth_, width, 1, 8192); }

bool Shape::SetBorderStyle(int style) { return SetShownSetting(*this, borderStyle_, style, 0, 1); }

void Shape::OnPaint(HDC dc) {
    if (borderStyle_ == 0) return;
    // PS_INSIDEFRAME keeps a wide border inside the control's bounds, and the null brush leaves
    // the inside unpainted.
    win::Unique<HPEN, win::CloseGdiObject> pen(CreatePen(PS_INSIDEFRAME, borderWidth_, TranslateColor(borderColor_)));
    SelectObject(dc, pen.get());
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, ScaleWidth(), ScaleHeight());
    SelectObject(dc, GetStockObject(BLACK_PEN));  // before the pen goes
}

}  // namespace forms
