// The image control's properties, methods, loaders and pixel exchange, and the steps that keep the picture's
// effects (mirroring, colour key, inversion) in step with the settings.
#include "control/PngImage.h"

#include <cstdlib>
#include <cstring>

#include "forms/ControlFactory.h"

namespace {

// A colour with this bit set names a system colour by its low byte, so 0x80000005 becomes
// GetSysColor(5).
constexpr int32_t kSystemColorBit = static_cast<int32_t>(0x80000000u);

// Runs one of the picture's loaders: whether it loaded a picture; a loader that throws loaded nothing.
template <typename Load>
bool Quietly(Load load) {
    try {
        return load();
    } catch (...) {
        return false;
    }
}

}  // namespace

void PngImage::Register() { forms::RegisterControlKind<PngImage>(); }

// The methods below dereference SourceImage without a check, relying on the image made here.
PngImage::PngImage() { state_.SourceImage = std::make_unique<cImage32>(); }

// Identity() is the same key SetEnabled passes to CrossComm's AddRef and RemoveRef.
PngImage::~PngImage() {
    state_.RenderCache.reset();
    state_.ShadowImage.reset();
    state_.HitRegion.reset();
    if (state_.CrossComm) {
        state_.CrossComm->RemoveRef(Identity());
        state_.CrossComm.reset();
    }
    pvFreeCallbackStubs();
}

void PngImage::Repaint() { forms::Control::Refresh(); }

void PngImage::SetProp(int32_t bit, bool on) {
    if (on)
        state_.Props |= bit;
    else
        state_.Props &= ~bit;
}

// False when the bit already has that state, so the setters skip their relayout, rendering and
// notification when nothing changes.
bool PngImage::ChangeProp(int32_t bit, bool on) {
    if (((state_.Props & bit) != 0) == on) return false;
    SetProp(bit, on);
    return true;
}

void PngImage::ChangeLayoutProp(int32_t bit, bool on, std::wstring_view name) {
    if (!ChangeProp(bit, on)) return;
    pvRelayout();
    Notify(name);
}

// --- The picture's effects.

int32_t PngImage::pvTranslateColor(int32_t c) {
    if (c & kSystemColorBit) return static_cast<int32_t>(GetSysColor(c & 0xFF));
    return c;
}

int32_t PngImage::CornerColor(int32_t style) const {
    const cImage32& src = *state_.SourceImage;
    const int32_t right = src.Width() - 1, bottom = src.Height() - 1;
    switch (style) {
    case MaskTopLeft: return src.GetPixel(0, 0);
    case MaskTopRight: return src.GetPixel(right, 0);
    case MaskBottomLeft: return src.GetPixel(0, bottom);
    default: return src.GetPixel(right, bottom);
    }
}

// Undoes colour keying: every fully transparent pixel becomes opaque in the key colour. The key's
// bytes are laid out in reverse of its value, so a key of 0x0000FF gives pixel bytes 0, 0, 255,
// 255. A failed GetDIBbits leaves the image untouched.
void PngImage::pvRemoveMask(cImage32& image) const {
    int32_t c = pvTranslateColor(state_.KeyedColor);
    if (state_.Props & propInversedImage) c ^= 0xFFFFFF;  // the colour the keyed pixels showed
    const uint8_t opaque[4] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                               255};
    std::vector<uint8_t> pixels;
    if (!image.GetDIBbits(pixels, false, true, true, true, true, 0, 0, 0, 0, true)) return;
    // The bound stops before any trailing partial pixel.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (pixels[i + 3] == 0) std::memcpy(&pixels[i], opaque, 4);
    image.SetDIBbits(pixels, true, true, true, true, 0, 0, 0, 0);
    // Keying made a plain bitmap a premultiplied one; without alpha it is a plain bitmap again.
    if (!image.Alpha() && (image.ImageType() == imgBitmapAlpha || image.ImageType() == imgBitmapPremultiplied))
        image.ImageType(imgBitmap, ImageCodeKey{});
}

void PngImage::pvApplyMirror(int32_t requested) {
    // Mirror holds the flips already applied, so the XOR yields only the flips still needed.
    // Example: going from 1 to 3 gives d = 2, and only MirrorImage's second flip runs; bit 0
    // drives its first argument.
    const int32_t d = requested ^ state_.Mirror;
    state_.SourceImage->MirrorImage((d & 1) != 0, (d & 2) != 0);
}

// Mirroring comes first so a corner mask reads the corner as shown. Keying then acts on pixels not
// yet inverted, which keeps KeyedColor the pre-inversion colour that pvRemoveMask and MaskUsed
// expect.
void PngImage::pvPrepareLoadedImage() {
    auto& s = state_;
    // With a freshly loaded, unflipped picture, the XOR against 0 applies the whole current Mirror
    // setting.
    pvApplyMirror(0);
    if (s.MaskApplied) {
        // A picture with an alpha channel of its own drops the colour key. Otherwise a corner mask
        // takes the new picture's corner, and a colour mask keeps its stored colour.
        if (s.SourceImage->Alpha()) {
            s.MaskApplied = false;
            s.MaskUsed = MaskNone;
            Notify(L"MaskUsed");
        } else {
            if (s.MaskUsed >= MaskTopLeft && s.MaskUsed <= MaskBottomRight) s.KeyedColor = CornerColor(s.MaskUsed);
            s.SourceImage->MakeTransparent(pvTranslateColor(s.KeyedColor), false);
        }
    }
    if (s.Props & propInversedImage) s.SourceImage->MakeImageInverse();
    pvRelayout();
}

void PngImage::ReRender() {
    if (!pvRenderCache(false, true)) pvBuildHitArea();
    if (state_.Props & propShadowEnabled) pvBuildShadow();
    Repaint();
}

// --- Loaders.

void PngImage::DesiredIconSize(int32_t* width, int32_t* height, int32_t* depth, int32_t values[3]) const {
    // A null pointer or a value below 1 falls back to the scale width, scale height and 32 bits.
    // The chosen values are written back through every non-null pointer: *width 0 becomes
    // ScaleWidth().
    values[0] = width ? *width : 0;
    values[1] = height ? *height : 0;
    values[2] = depth ? *depth : 0;
    if (values[0] < 1) values[0] = ScaleWidth();
    if (values[1] < 1) values[1] = ScaleHeight();
    if (values[2] < 1) values[2] = 32;
    if (width) *width = values[0];
    if (height) *height = values[1];
    if (depth) *depth = values[2];
}

bool PngImage::KeepIfDrawable(bool loaded) {
    // A picture too large to draw at the current sizes is destroyed and reported as not loaded.
    if (!loaded || !TooLargeToDraw(Sizes())) return loaded;
    state_.SourceImage->DestroyDIB();
    return false;
}

bool PngImage::PrepareIfLoaded(bool loaded) {
    state_.StoredPicture.reset();  // the stored picture is gone, whatever the load gave
    loaded = KeepIfDrawable(loaded);
    if (loaded) pvPrepareLoadedImage();
    return loaded;
}

bool PngImage::LoadImage_FromArray(std::vector<uint8_t>& inStream, int32_t* desiredIconWidth,
                                   int32_t* desiredIconHeight, int32_t* desiredIconBitDepth, int32_t iconOrdinal) {
    int32_t v[3];
    DesiredIconSize(desiredIconWidth, desiredIconHeight, desiredIconBitDepth, v);
    // Quietly turns a loader's exception into a failed load, so PrepareIfLoaded still runs and
    // clears StoredPicture.
    return PrepareIfLoaded(Quietly([&] {
        return state_.SourceImage->LoadPicture_Stream(inStream, v[0], v[1], 0, 0,
                                                      (state_.Props & propKeepOriginalFormat) != 0, v[2],
                                                      iconOrdinal);
    }));
}

bool PngImage::LoadImage_FromFile(const std::wstring& FileName, int32_t* desiredIconWidth, int32_t* desiredIconHeight,
                                  int32_t* desiredIconBitDepth) {
    int32_t v[3];
    DesiredIconSize(desiredIconWidth, desiredIconHeight, desiredIconBitDepth, v);
    return PrepareIfLoaded(Quietly([&] {
        return state_.SourceImage->LoadPicture_File(FileName, v[0], v[1],
                                                    (state_.Props & propKeepOriginalFormat) != 0, v[2]);
    }));
}

bool PngImage::LoadImage_FromResource(HMODULE resourceModule, const platform::ResourceId& ResSection,
                                      const platform::ResourceId& ResID, int32_t* desiredIconWidth,
                                      int32_t* desiredIconHeight, int32_t* desiredIconBitDepth) {
    int32_t v[3];
    DesiredIconSize(desiredIconWidth, desiredIconHeight, desiredIconBitDepth, v);
    return PrepareIfLoaded(Quietly([&] {
        return state_.SourceImage->LoadPicture_Resource(ResID, ResSection, resourceModule, v[0], v[1], 0, 0, v[2]);
    }));
}

bool PngImage::LoadImage_FromOrignalBytes(int32_t* desiredIconWidth, int32_t* desiredIconHeight,
                                          int32_t* desiredIconBitDepth) {
    int32_t v[3];
    DesiredIconSize(desiredIconWidth, desiredIconHeight, desiredIconBitDepth, v);
    return PrepareIfLoaded(Quietly([&] { return state_.SourceImage->LoadPicture_FromOrignalFormat(v[0], v[1], v[2]); }));
}

// With KeepOriginalFormat on, a picture from an object, the clipboard or a handle gets the bytes
// SaveToStream makes as its original format; GetOriginalBytes and GetImageBytes in file form
// return those later. The size check comes first, so an undrawable picture is never encoded.
bool PngImage::PrepareIfConverted(bool loaded) {
    loaded = KeepIfDrawable(loaded);
    if (loaded && (state_.Props & propKeepOriginalFormat)) {
        std::vector<uint8_t> file;
        if (state_.SourceImage->SaveToStream(file)) state_.SourceImage->SetOriginalFormat(file, ImageCodeKey{});
    }
    return PrepareIfLoaded(loaded);
}

bool PngImage::LoadImage_FromStdPicture(IPicture* stdPic) {
    return PrepareIfConverted(Quietly([&] { return state_.SourceImage->LoadPicture_StdPicture(stdPic); }));
}

bool PngImage::LoadImage_FromClipboard() {
    return PrepareIfConverted(Quietly([&] { return state_.SourceImage->LoadPicture_ClipBoard(); }));
}

bool PngImage::LoadImage_FromHandle(HANDLE Handle) {
    return PrepareIfConverted(Quietly([&] { return state_.SourceImage->LoadPicture_ByHandle(Handle); }));
}

// Loads with the original bytes kept and checks drawability at the picture's own size. AutoSize
// and the actual-size method are forced only while pvPrepareLoadedImage relayouts, which happens
// whether or not the load worked. The previous method and AutoSize bit are then restored.
void PngImage::LoadImageActualSize(std::vector<uint8_t>& bytes, int32_t width, int32_t height, int32_t depth,
                                   int32_t ordinal) {
    auto& s = state_;
    const bool loaded =
        Quietly([&] { return s.SourceImage->LoadPicture_Stream(bytes, width, height, 0, 0, true, depth, ordinal); });
    s.StoredPicture.reset();
    if (loaded && TooLargeToDraw(SizesAtOwnSize(s.SourceImage->Width(), s.SourceImage->Height())))
        s.SourceImage->DestroyDIB();
    const int32_t method = s.ScaleMethod;
    const bool autoSize = (s.Props & propAutoSize) != 0;
    s.Props |= propAutoSize;
    s.ScaleMethod = ScaleActualSize;
    pvPrepareLoadedImage();
    s.ScaleMethod = method;
    if (!autoSize) s.Props &= ~propAutoSize;
    Notify(L"ScaleMethod");
}

// The stored picture is returned only while no real image is decoded: no handle, or the
// checkerboard ClearImage draws at design time.
std::optional<std::wstring> PngImage::UndecodedStoredPicture() const {
    const cImage32& src = *state_.SourceImage;
    if (src.Handle() && src.ImageType() != imgCheckerBoard) return std::nullopt;
    return state_.StoredPicture;
}

bool PngImage::GetOriginalBytes(std::vector<uint8_t>& outStream) {
    // The checkerboard has no original bytes to give.
    if (state_.SourceImage->ImageType() == imgCheckerBoard) return false;
    return state_.SourceImage->GetOrginalFormat(outStream);
}

// --- Pixel and byte exchange.

bool PngImage::GetImageBytes(std::vector<uint8_t>& imgBytes, int32_t& scanWidth, bool asArray2D, bool asBGRformat,
                             bool asBottomUp, bool asPreMultiplied, bool asFileFormat) {
    cImage32& src = *state_.SourceImage;
    const int32_t type = src.ImageType();
    // File form returns the kept original bytes when there are any, and otherwise encodes through
    // EncodeImageFile. scanWidth is set only in pixel form, and any exception counts as failure.
    if (type == imgNone || type == imgBlank || type == imgCheckerBoard) return false;
    try {
        if (asFileFormat) {
            std::vector<uint8_t> kept;
            if (src.GetOrginalFormat(kept)) {
                imgBytes = std::move(kept);
                return true;
            }
            return EncodeImageFile(src, imgBytes);
        }
        scanWidth = src.scanWidth();
        return src.GetDIBbits(imgBytes, asArray2D, asBGRformat, true, true, asBottomUp, 0, 0, 0, 0, asPreMultiplied);
    } catch (...) {
        return false;
    }
}

bool PngImage::SetImageBytes(const std::vector<uint8_t>& imgBytes, bool isBGRformat, bool isBottomUp) {
    if (state_.SourceImage->ImageType() == imgNone) return false;
    if (!state_.SourceImage->SetDIBbits(imgBytes, isBGRformat, true, true, isBottomUp, 0, 0, 0, 0)) return false;
    // A change of pixels needs the cache, hit area and shadow rebuilt, which ReRender does.
    ReRender();
    return true;
}

int32_t PngImage::ImageType() const {
    const cImage32& src = *state_.SourceImage;
    const int32_t type = src.ImageType();
    // Empty states report imgBlank. With KeepOriginalFormat the real type is reported; otherwise
    // the same zlib-or-GDI+ test as EncodeImageFile picks PNG or a bitmap type.
    if (type == imgNone || type == imgBlank || type == imgCheckerBoard) return imgBlank;
    if (state_.Props & propKeepOriginalFormat) return type;
    if (src.isGDIplusEnabled() || src.isZlibEnabled()) return imgPNG;
    return src.Alpha() ? imgBitmapPremultiplied : imgBitmap;
}

// --- Other methods.

void PngImage::ClearImage() {
    auto& s = state_;
    if (s.Props & propCacheActive) s.RenderCache.reset();
    s.SourceImage->DestroyDIB();
    s.ShadowImage.reset();
    s.StoredPicture.reset();
    s.UndecodedBytes.clear();
    // At run time the image is only emptied and repainted. At design time a checkerboard at the
    // drawn size takes its place, which the type checks treat as no image.
    if (RunTime()) {
        Repaint();
        return;
    }
    s.SourceImage->InitializeDIB(s.DrawnWidth, s.DrawnHeight);
    s.SourceImage->CreateCheckerBoard(12, 0xFFFFFF, 0xC0C0C0);
    pvRelayout();
}

void PngImage::Refresh() {
    state_.ContainerScaleMode = forms::Control::ContainerScaleMode();
    Repaint();
}

void PngImage::OffsetShadow(int32_t X, int32_t Y) {
    state_.ShadowOffsetX = X;
    state_.ShadowOffsetY = Y;
    if (state_.Props & propShadowEnabled) Repaint();
}

void PngImage::OffsetImage(bool SetOffsets, int32_t& X, int32_t& Y, int32_t& ShadowX, int32_t& ShadowY) {
    auto& s = state_;
    if (!SetOffsets) {
        X = s.ImageOffsetX;
        Y = s.ImageOffsetY;
        ShadowX = s.ShadowOffsetX;
        ShadowY = s.ShadowOffsetY;
        return;
    }
    s.ImageOffsetX = X;
    s.ImageOffsetY = Y;
    // A shadow offset of 0 means leave it unchanged, so this call cannot set a shadow offset to 0;
    // the two-argument overload relies on that.
    if (ShadowX != 0) s.ShadowOffsetX = ShadowX;
    if (ShadowY != 0) s.ShadowOffsetY = ShadowY;
    pvBuildHitArea();
    Repaint();
}

void PngImage::OffsetImage(bool SetOffsets, int32_t& X, int32_t& Y) {
    // In get mode the shadow offsets read into these locals are discarded.
    int32_t shadowX = 0, shadowY = 0;
    OffsetImage(SetOffsets, X, Y, shadowX, shadowY);
}

// True once the shared CrossComm object holds a non-zero GDI+ token.
bool PngImage::GDIplusInitialized() const { return state_.CrossComm && state_.CrossComm->gdiToken() != 0; }
bool PngImage::GDIplusEnabled() const { return state_.SourceImage->isGDIplusEnabled(); }

// --- Properties.

bool PngImage::AutoRedraw() const { return (state_.Props & propAutoRedraw) != 0; }
void PngImage::AutoRedraw(bool Enable) {
    if (!ChangeProp(propAutoRedraw, Enable)) return;
    // At run time the render cache follows the setting and is discarded when turned off; at design
    // time only the bit changes.
    if (RunTime()) {
        SetProp(propCacheActive, Enable);
        if (!Enable) state_.RenderCache.reset();
    }
    Notify(L"AutoRedraw");
}

int32_t PngImage::HitTest() const { return state_.HitTest; }
void PngImage::HitTest(int32_t Style) {
    // Out-of-range styles and the current one are ignored without notification.
    if (Style < HitWholeControl || Style > HitExactShape || Style == state_.HitTest) return;
    state_.HitTest = Style;
    pvBuildHitArea();
    Notify(L"HitTest");
}

int32_t PngImage::MaskColor() const { return state_.MaskColor; }
void PngImage::MaskColor(int32_t Color) {
    auto& s = state_;
    // While a colour mask is in effect, the new colour is keyed at once, inverted when the picture
    // is because its pixels are stored inverted. KeyedColor keeps the untranslated colour.
    // MaskColor is stored even when no mask is in effect.
    if (s.MaskApplied && s.MaskUsed == MaskFromColor) {
        pvRemoveMask();
        int32_t key = pvTranslateColor(Color);
        if (s.Props & propInversedImage) key ^= 0xFFFFFF;
        s.SourceImage->MakeTransparent(key, false);
        s.KeyedColor = Color;
        ReRender();
    }
    s.MaskColor = Color;
    Notify(L"MaskColor");
}

int32_t PngImage::MaskUsed() const { return state_.MaskUsed; }
void PngImage::MaskUsed(int32_t Style) {
    auto& s = state_;
    cImage32& src = *s.SourceImage;
    // A keyed picture has alpha from the keying, and MaskApplied lets it through; a picture with
    // alpha of its own is refused.
    if (src.Alpha() && !s.MaskApplied) return;  // the picture has an alpha channel of its own
    if (Style < MaskNone || Style > MaskBottomRight || Style == s.MaskUsed) return;
    if (src.ImageType() == imgCheckerBoard) return;
    if (s.MaskApplied) pvRemoveMask();
    if (Style == MaskNone) {
        s.MaskApplied = false;
    } else {
        s.KeyedColor = Style == MaskFromColor ? s.MaskColor : CornerColor(Style);
        s.MaskApplied = true;
        // With an inverted picture the key must be the shown colour. A colour mask inverts its
        // colour. A corner was read from inverted pixels and is used as is, while KeyedColor is
        // turned back to the pre-inversion colour that pvRemoveMask inverts again.
        int32_t key;
        if (!(s.Props & propInversedImage)) {
            key = pvTranslateColor(s.KeyedColor);
        } else if (Style == MaskFromColor) {
            key = pvTranslateColor(s.KeyedColor) ^ 0xFFFFFF;
        } else {
            key = s.KeyedColor;  // the corner's shown (inverted) colour
            s.KeyedColor ^= 0xFFFFFF;
        }
        src.MakeTransparent(key, false);
    }
    ReRender();
    s.MaskUsed = Style;
    Notify(L"MaskUsed");
}

bool PngImage::InversedImage() const { return (state_.Props & propInversedImage) != 0; }
void PngImage::InversedImage(bool Inverse) {
    // Inversion works in place, so turning the property off inverts again and restores the pixels.
    if (!ChangeProp(propInversedImage, Inverse)) return;
    state_.SourceImage->MakeImageInverse();
    Notify(L"InversedImage");
    pvRenderCache(false, false);
    Repaint();
}

bool PngImage::AutoSize() const { return (state_.Props & propAutoSize) != 0; }
void PngImage::AutoSize(bool Value) {
    DrawingSizes next = Sizes();
    next.autoSize = Value;
    // Turning AutoSize on is refused when the picture would then be too large to draw; turning it
    // off is always allowed.
    if (Value && TooLargeToDraw(next)) return;
    ChangeLayoutProp(propAutoSize, Value, L"AutoSize");
}

int32_t PngImage::BackColor() const { return state_.BackColor; }
void PngImage::BackColor(int32_t New_BackColor) {
    state_.BackColor = New_BackColor;
    Notify(L"BackColor");
}

int32_t PngImage::ScaleMethod() const { return state_.ScaleMethod; }
void PngImage::ScaleMethod(int32_t Method) {
    if (Method == state_.ScaleMethod) return;
    DrawingSizes next = Sizes();
    next.scaleMethod = Method;
    // A method that would make the picture undrawable changes and notifies nothing.
    if (TooLargeToDraw(next)) return;
    state_.ScaleMethod = Method;
    pvRelayout();
    Notify(L"Stretch");
}

bool PngImage::StretchQuality() const { return (state_.Props & propStretchQuality) != 0; }
void PngImage::StretchQuality(bool highQuality) {
    if (!ChangeProp(propStretchQuality, highQuality)) return;
    state_.SourceImage->HighQualityInterpolation(highQuality);
    Repaint();
    Notify(L"StretchQuality");
}

int32_t PngImage::Opacity() const { return state_.Opacity; }
void PngImage::Opacity(int32_t Opaqueness) { SetOpacityValue(Opaqueness); }

// Maps any value to 0..100: 0 stays 0; otherwise the magnitude of value % 100 is taken, with a
// remainder of 0 becoming 100. So 150 gives 50, -30 gives 30, and 200 gives 100.
int32_t PngImage::NormalOpacity(int64_t value) {
    if (value == 0) return 0;
    // The magnitude's remainder, without negating the most negative value.
    value = value % 100;
    if (value < 0) value = -value;
    return value == 0 ? 100 : static_cast<int32_t>(value);
}

bool PngImage::EncodeImageFile(cImage32& image, std::vector<uint8_t>& out) {
    // Gives PNG when zlib or GDI+ is available, otherwise SaveToStream's own format.
    if (image.isZlibEnabled() || image.isGDIplusEnabled()) return image.SaveToStream_PNG(out);
    return image.SaveToStream(out);
}

void PngImage::SetOpacityValue(int64_t value) {
    state_.Opacity = NormalOpacity(value);
    Notify(L"Opacity");
    Repaint();
}

int32_t PngImage::Mirror() const { return state_.Mirror; }
void PngImage::Mirror(int32_t MirrorType) {
    // Only the difference from the current setting is flipped, through pvApplyMirror's XOR.
    if (MirrorType < MirrorNone || MirrorType > MirrorBoth) return;
    pvApplyMirror(MirrorType);
    state_.Mirror = MirrorType;
    ReRender();
    Notify(L"Mirror");
}

bool PngImage::KeepOriginalFormat() const { return (state_.Props & propKeepOriginalFormat) != 0; }
void PngImage::KeepOriginalFormat(bool Keep) {
    if (ChangeProp(propKeepOriginalFormat, Keep)) Notify(L"KeepOriginalFormat");
}

int32_t PngImage::grayScale() const { return state_.GraySelector + 1; }
void PngImage::grayScale(int32_t Style) {
    // Styles 0..8 are stored one lower, so style 0 keeps GraySelector -1; the getter adds the one
    // back.
    if (Style < 0 || Style > 8 || Style == state_.GraySelector + 1) return;
    state_.GraySelector = Style - 1;
    Repaint();
    Notify(L"GrayScale");
}

bool PngImage::RotateEnabled() const { return (state_.Props & propRotateEnabled) != 0; }
void PngImage::RotateEnabled(bool canRotate) {
    DrawingSizes next = Sizes();
    next.turns = canRotate;
    if (canRotate && TooLargeToDraw(next)) return;
    ChangeLayoutProp(propRotateEnabled, canRotate, L"RotateEnabled");
}

int32_t PngImage::Rotation() const { return state_.Rotation; }
void PngImage::Rotation(int32_t newAngle) {
    // % keeps the sign: 450 becomes 90 and -90 stays -90. The angle is stored even with rotation
    // disabled, but only an enabled control re-renders and notifies.
    const int32_t angle = newAngle % 360;
    if (angle == state_.Rotation) return;
    state_.Rotation = angle;
    if (!RotateEnabled()) return;
    ReRender();
    Notify(L"Rotation");
}

void PngImage::SetEnabled(bool Enable) {
    if (Enable == Enabled()) return;
    forms::Control::SetEnabled(Enable);
    // At run time this control's reference on CrossComm follows the enabled state, and disabling
    // also stops hover polling. The hit area is rebuilt for the new state.
    if (RunTime()) {
        if (Enable) {
            if (state_.CrossComm) state_.CrossComm->AddRef(Identity());
        } else {
            StopHoverPoll();
            if (state_.CrossComm) state_.CrossComm->RemoveRef(Identity());
        }
        pvBuildHitArea();
    }
    Notify(L"Enabled");
}

bool PngImage::ShadowEnabled() const { return (state_.Props & propShadowEnabled) != 0; }
void PngImage::ShadowEnabled(bool Enable) {
    if (!ChangeProp(propShadowEnabled, Enable)) return;
    pvBuildShadow();
    Notify(L"ShadowEnabled");
    Repaint();
}

int32_t PngImage::ShadowColor() const { return state_.ShadowColor; }
void PngImage::ShadowColor(int32_t Color) { ChangeShadowSetting(state_.ShadowColor, Color, L"ShadowColor", true); }

int32_t PngImage::ShadowOffsetX() const { return state_.ShadowOffsetX; }
void PngImage::ShadowOffsetX(int32_t Offset) {
    ChangeShadowSetting(state_.ShadowOffsetX, Offset, L"ShadowOffsetX", false);
}

int32_t PngImage::ShadowOffsetY() const { return state_.ShadowOffsetY; }
void PngImage::ShadowOffsetY(int32_t Offset) {
    ChangeShadowSetting(state_.ShadowOffsetY, Offset, L"ShadowOffsetY", false);
}

int32_t PngImage::ShadowDepth() const { return state_.ShadowDepth; }
void PngImage::ShadowDepth(int32_t Depth) {
    if (Depth >= 0 && Depth <= 10) ChangeShadowSetting(state_.ShadowDepth, Depth, L"ShadowDepth", true);
}

int32_t PngImage::ShadowOpacity() const { return state_.ShadowOpacity; }
void PngImage::ShadowOpacity(int32_t Opaqueness) {
    if (Opaqueness >= 0 && Opaqueness <= 100)
        ChangeShadowSetting(state_.ShadowOpacity, Opaqueness, L"ShadowOpacity", false);
}

// Colour and depth change the shadow image, so it is rebuilt. Offsets and opacity only change its
// drawing, so a repaint follows only while the shadow is enabled. An unchanged value does nothing.
void PngImage::ChangeShadowSetting(int32_t& setting, int32_t value, std::wstring_view name, bool rebuilds) {
    if (value == setting) return;
    setting = value;
    if (rebuilds) {
        pvBuildShadow();
        Notify(name);
        Repaint();
    } else {
        if (ShadowEnabled()) Repaint();
        Notify(name);
    }
}

void PngImage::MousePointer(int32_t Pointer) {
    SetMousePointer(static_cast<int16_t>(Pointer));
    Notify(L"MousePointer");
}

void PngImage::MouseIcon(win::ComPtr<IPicture> Icon) {
    SetMouseIcon(std::move(Icon));
    Notify(L"MouseIcon");
}

void PngImage::OLEDropMode(int32_t Value) {
    SetOLEDropMode(static_cast<int16_t>(Value));
    Notify(L"OLEDropMode");
}

float PngImage::IntensityOffset() const { return state_.IntensityOffset; }
void PngImage::IntensityOffset(float Adjustment) {
    // The negated range test also rejects NaN, for which both comparisons are false.
    if (Adjustment == state_.IntensityOffset || !(Adjustment >= -100.0f && Adjustment <= 100.0f)) return;
    state_.IntensityOffset = Adjustment;
    Notify(L"Intensity");
    Repaint();
}
