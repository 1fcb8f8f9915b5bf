// The image control's stored settings: initial values of a new control, and reading and writing the keys of its
// container's stored property set. A value equal to its key's default is not stored; a missing key reads as the
// default. The stored picture is an image file without the control's effects, which are stored as settings.
#include <string>

#include "control/PngImage.h"
#include "forms/StoredForm.h"

namespace {

constexpr int32_t kDefaultBackColor = 0xFFFFFF;
constexpr int32_t kDefaultMaskColor = static_cast<int32_t>(0x8000000Fu);  // the system's button face
constexpr int32_t kDefaultShadowColor = 0x404040;
constexpr int32_t kDefaultStoredProps = 0x001;  // a stored control without "Props"
constexpr int32_t kNewControlProps = 0x005;      // propStretchQuality | propAutoSize
constexpr int32_t kAllProps = 0x1FF;             // every bit of the Props word that names a setting
constexpr int32_t kMaxShadowDepth = 10;

OLE_COLOR Color(int32_t value) { return static_cast<OLE_COLOR>(static_cast<uint32_t>(value)); }
int32_t Color(OLE_COLOR value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Refuses stored sizes whose bitmaps would hold more pixels than an image control draws, naming the key at fault.
void RefuseLargerThanDrawn(const forms::PropertyBag& bag, const PngImage::DrawingSizes& sizes) {
    if (const auto why = PngImage::TooLargeToDraw(sizes)) bag.Refuse(why->key, why->reason);
}

// Runs a step whose failure is skipped.
template <class F>
void Skipping(F&& step) {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

void PngImage::InitProperties() {
    auto& s = state_;
    pvAttachCrossTalk();
    s.Opacity = 100;
    s.GraySelector = -1;
    s.ScaleMethod = ScaleFit;
    s.MaskColor = kDefaultMaskColor;
    s.Props = kNewControlProps;
    s.ShadowColor = kDefaultShadowColor;
    s.ShadowDepth = 2;
    s.ShadowOffsetX = 2;
    s.ShadowOffsetY = 2;
    s.ShadowOpacity = 50;
    s.BackColor = kDefaultBackColor;
    s.SourceImage->HighQualityInterpolation(true);
    s.ContainerScaleMode = forms::Control::ContainerScaleMode();
}

void PngImage::ReadProperties(forms::PropertyBag& bag) {
    auto& s = state_;
    pvAttachCrossTalk();

    // The values as they are stored, without the side effects of the property writes. A value that no property
    // takes refuses the form (the opacity is normalised as its property does, the angle and scale method are any
    // values, as their properties take them).
    s.BackColor = Color(bag.ReadColor(L"BackColor", Color(kDefaultBackColor)));
    std::vector<uint8_t> image = bag.ReadBytes(L"Image");
    s.ScaleMethod = bag.ReadInt32(L"Scaler", ScaleFit);
    // Normalised as the Opacity property takes it, so that a fade starts from the shown value.
    s.Opacity = NormalOpacity(bag.ReadInt32(L"Opacity", 100));
    s.Mirror = bag.ReadInt32(L"Mirror", MirrorNone, MirrorNone, MirrorBoth);
    s.Rotation = bag.ReadInt32(L"Angle", 0);
    s.GraySelector = bag.ReadInt32(L"GrayScale", -1, -1, 7);
    s.HitTest = bag.ReadInt32(L"HitTest", HitWholeControl, HitWholeControl, HitExactShape);
    // The cache bit is the control's run-time state, never a stored setting.
    s.Props = bag.ReadInt32(L"Props", kDefaultStoredProps, 0, kAllProps) & ~propCacheActive;
    s.MaskApplied = bag.ReadBool(L"MaskUsed", false);
    s.MaskColor = Color(bag.ReadColor(L"MaskColor", Color(kDefaultMaskColor)));
    s.MaskUsed = bag.ReadInt32(L"MaskSource", MaskNone, MaskNone, MaskBottomRight);
    if (s.MaskApplied) s.KeyedColor = Color(bag.ReadColor(L"Mask", Color(kDefaultMaskColor)));
    // The user-control object's own settings; Enabled here does not touch the shared service.
    forms::Control::SetEnabled(bag.ReadBool(L"Enabled", true));
    SetMouseIcon(bag.ReadPicture(L"MIcon"));
    SetMousePointer(bag.ReadInt16(L"MPointer", 0));
    SetOLEDropMode(bag.ReadInt16(L"OLEdrop", 0));
    if (IsFixedScale(s.ScaleMethod)) {
        s.DrawnWidth = bag.ReadInt32(L"ScaleCx", 0);
        s.DrawnHeight = bag.ReadInt32(L"ScaleCy", 0);
    }
    // The icon entry the control showed when it was written; without one, the entry that best fits the control.
    const int32_t iconWidth = bag.ReadInt32(L"IconCx", 0, 0, INT32_MAX);
    const int32_t iconHeight = bag.ReadInt32(L"IconCy", 0, 0, INT32_MAX);
    const int32_t iconDepth = bag.ReadInt32(L"IconDepth", 0, 0, 32);
    // Of the file's entries of exactly that size and depth, which one (0: the first).
    const int32_t iconOrdinal = bag.ReadInt32(L"IconOrdinal", 0, 0, INT32_MAX);
    // Only what the control takes: its size, its drawn size and the square it turns in (the picture's own size
    // is judged once it is decoded, below).
    DrawingSizes sizes = Sizes();
    sizes.drawnWidth = s.DrawnWidth;  // as stored: a negative one is refused
    sizes.pictureWidth = sizes.pictureHeight = 0;
    RefuseLargerThanDrawn(bag, sizes);
    s.ShadowColor = Color(bag.ReadColor(L"ShadowColor", Color(kDefaultShadowColor)));
    s.ShadowDepth = bag.ReadInt32(L"ShadowDepth", 2, 0, kMaxShadowDepth);
    s.ShadowOffsetX = bag.ReadInt32(L"ShadowX", 2);
    s.ShadowOffsetY = bag.ReadInt32(L"ShadowY", 2);
    s.ShadowOpacity = bag.ReadInt32(L"ShadowOpacity", 50, 0, 100);
    s.IntensityOffset = bag.ReadSingle(L"Intensity", 0, -100, 100);

    // From here on a step that fails is skipped.
    Skipping([&] { s.ContainerScaleMode = forms::Control::ContainerScaleMode(); });
    Skipping([&] { s.SourceImage->HighQualityInterpolation((s.Props & propStretchQuality) != 0); });
    bool loaded = false;
    Skipping([&] {
        // At design time the source bytes are always kept, so that the next write can store them again.
        const bool keep = !RunTime() || (s.Props & propKeepOriginalFormat);
        loaded = s.SourceImage->LoadPicture_Stream(image, iconWidth > 0 ? iconWidth : ScaleWidth(),
                                                   iconHeight > 0 ? iconHeight : ScaleHeight(), 0, 0, keep,
                                                   iconDepth > 0 ? iconDepth : 32, iconOrdinal);
    });
    s.StoredPicture.reset();
    s.UndecodedBytes.clear();
    if (!image.empty()) s.StoredPicture = bag.FileOf(L"Image");
    if (!loaded && !image.empty() && !RunTime()) s.UndecodedBytes = std::move(image);
    if (loaded) {
        RefuseLargerThanDrawn(bag, Sizes());  // the picture's own size too
        Skipping([&] { pvApplyMirror(0); });
        if (s.MaskApplied) Skipping([&] { s.SourceImage->MakeTransparent(pvTranslateColor(s.KeyedColor), false); });
        if (s.Props & propInversedImage) Skipping([&] { s.SourceImage->MakeImageInverse(); });
        if ((s.Props & propAutoRedraw) && RunTime()) {
            Skipping([&] {
                s.Props |= propCacheActive;
                if (!pvRenderCache(true, true)) pvBuildHitArea();
            });
        }
        if (s.Props & propShadowEnabled) Skipping([&] { pvBuildShadow(); });
    } else {
        // Without a picture: the settings that only make sense with one go back to their defaults.
        if (IsFixedScale(s.ScaleMethod)) s.ScaleMethod = ScaleFit;
        s.Props &= propStretchQuality | propKeepOriginalFormat;
        s.Rotation = 0;
        s.Opacity = 100;
        s.Mirror = MirrorNone;
        s.DrawnHeight = 0;
        s.DrawnWidth = 0;
    }
    Skipping([&] { Layout(); });
}

void PngImage::WriteProperties(forms::PropertyBag& bag) {
    auto& s = state_;
    cImage32& src = *s.SourceImage;
    bag.WriteColor(L"BackColor", Color(s.BackColor), Color(kDefaultBackColor));

    std::vector<uint8_t> image;
    switch (src.ImageType()) {
    case imgCheckerBoard:  // the design-time placeholder: a stored picture that could not be decoded stays stored
        image = s.UndecodedBytes;
        break;
    case imgBitmap:
    case imgBitmapAlpha:
    case imgBitmapPremultiplied:
        // A picture made from a bitmap: stored as PNG (as BMP when neither GDI+ nor zlib can encode), from a copy
        // with the effects undone in reverse order (the key is undone while the picture is still inverted, as the
        // keyed pixels' shown colour).
        {
            std::unique_ptr<cImage32> plain;
            src.CopyImageTo(plain);
            if (plain) {
                if (s.Mirror & MirrorBoth) plain->MirrorImage((s.Mirror & 1) != 0, (s.Mirror & 2) != 0);
                if (s.MaskApplied) pvRemoveMask(*plain);
                if (s.Props & propInversedImage) plain->MakeImageInverse();
                if (!EncodeImageFile(*plain, image)) image.clear();
            }
        }
        break;
    default:
        src.GetOrginalFormat(image);
        break;
    }
    bag.WriteBytes(L"Image", image);

    bag.WriteInt32(L"Scaler", s.ScaleMethod, ScaleFit);
    bag.WriteInt32(L"Opacity", s.Opacity, 100);
    bag.WriteInt32(L"Mirror", s.Mirror, MirrorNone);
    bag.WriteInt32(L"Angle", s.Rotation, 0);
    bag.WriteBool(L"Enabled", Enabled(), true);
    bag.WriteInt16(L"MPointer", static_cast<int16_t>(MousePointer()), 0);
    bag.WriteInt16(L"OLEdrop", static_cast<int16_t>(OLEDropMode()), 0);
    bag.WritePicture(L"MIcon", MouseIcon());
    bag.WriteInt32(L"GrayScale", s.GraySelector, -1);
    bag.WriteInt32(L"HitTest", s.HitTest, HitWholeControl);
    bag.WriteInt32(L"Props", s.Props & ~propCacheActive, kDefaultStoredProps);
    bag.WriteBool(L"MaskUsed", s.MaskApplied, false);
    bag.WriteColor(L"MaskColor", Color(s.MaskColor), Color(kDefaultMaskColor));
    bag.WriteInt32(L"MaskSource", s.MaskUsed, MaskNone);
    if (s.MaskApplied) bag.WriteColor(L"Mask", Color(s.KeyedColor), Color(kDefaultMaskColor));
    bag.WriteColor(L"ShadowColor", Color(s.ShadowColor), Color(kDefaultShadowColor));
    bag.WriteInt32(L"ShadowDepth", s.ShadowDepth, 2);
    bag.WriteInt32(L"ShadowX", s.ShadowOffsetX, 2);
    bag.WriteInt32(L"ShadowY", s.ShadowOffsetY, 2);
    bag.WriteInt32(L"ShadowOpacity", s.ShadowOpacity, 50);
    bag.WriteSingle(L"Intensity", s.IntensityOffset, 0);
    if (IsFixedScale(s.ScaleMethod)) {
        bag.WriteInt32(L"ScaleCx", s.DrawnWidth, 0);
        bag.WriteInt32(L"ScaleCy", s.DrawnHeight, 0);
    }
    // The entry of a stored icon or cursor file that the control shows: reading takes it again, whatever size the
    // control has (a control that turns is larger than its picture).
    const auto& entry = src.ShownIconEntry();
    const bool iconFile = !image.empty() && entry[0] > 0;
    bag.WriteInt32(L"IconCx", iconFile ? entry[0] : 0, 0);
    bag.WriteInt32(L"IconCy", iconFile ? entry[1] : 0, 0);
    bag.WriteInt32(L"IconDepth", iconFile ? entry[2] : 0, 0);
    bag.WriteInt32(L"IconOrdinal", iconFile ? entry[3] : 0, 0);
}
