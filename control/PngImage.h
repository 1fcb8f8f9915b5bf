// PngImage: the transparent, windowless image control. It draws one 32-bit alpha image onto its container with
// opacity, an optional drop shadow, mirroring, a colour key, colour inversion, grey scale, lightness and rotation;
// answers the mouse by its hit area; tracks the cursor (MouseEnter / MouseExit, one control of a container at a
// time, through the container's shared cCrossComm); fades itself towards a target opacity in timed steps and
// reports the end (FadeTerminated); and restores its picture and settings from its form's stored property set.
//
// Colours are 0x00BBGGRR; a value with the high bit set is a system colour (index in the low byte).
// Positions and sizes that the control's own members take are control pixels.
//
// The picture always shows the effects its settings name, applied in this order to the decoded picture:
// mirroring (Mirror), the colour key (MaskUsed), colour inversion (InversedImage). Each setter changes the
// picture by the difference between the old and the new setting; the stored "Image" holds the picture without
// them. SetImageBytes is the one member that puts pixels in as they are given.
//
// Timers: a fade step (by default every 30 ms) and, while the cursor is over the control, a 100 ms hover poll,
// both window timers on the container's window with the ids CrossCommIdentity(this) (hover) and its negation
// (fade). Events are raised synchronously from inside the hit-test query, the poll and the fade step: handlers
// may re-enter the control (start a new fade, hide it, open a modal window).
//
// Design time (the form's UserMode off): a control without a picture shows a checkerboard placeholder, restored
// pictures keep their source bytes, no render cache is kept and the shared service is not touched by Enabled.
//
// Where each member lives:
//  - control/PngImage.cpp        the constructor and Register, the loaders (LoadImage_..., LoadImageActualSize,
//                                KeepIfDrawable and the other steps after a load), GetOriginalBytes,
//                                UndecodedStoredPicture, the pixel exchange (GetImageBytes, SetImageBytes), ClearImage,
//                                Refresh, OffsetShadow, OffsetImage, every property and the picture's effects
//                                (pvApplyMirror, pvRemoveMask, pvPrepareLoadedImage, ReRender).
//  - control/PngImageLayout.cpp  the sizes' rule (TooLargeToDraw, Sizes, SizesAtOwnSize, TakesSize),
//                                GetImageScales, the layout (OnResize, Layout, pvRelayout), the render cache, hit area
//                                and shadow (pvRenderCache, pvBuildHitArea, HitAreaContains, pvBuildShadow), OnPaint.
//  - control/PngImageEvents.cpp  the shared service (CrossTalkClass, pvAttachCrossTalk, ReleaseMouseCapture), the
//                                timers and their callbacks, hover tracking (OnHitTest, isMouseOver), fades
//                                (FadeInOut, StopFade), OnShow, OnHide, Unsited and the mouse, key and drop events.
//  - control/PngImageStore.cpp   the stored settings: InitProperties, ReadProperties, WriteProperties.
#pragma once
#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Win32Handles.h"
#include "control/cCrossComm.h"
#include "engine/cImage32.h"
#include "forms/Control.h"
#include "platform/DataObject.h"
#include "platform/Resources.h"

namespace forms {
class PropertyBag;
}

class PngImage : public forms::Control, public ICrossComm {
public:
    static constexpr std::wstring_view kTypeName = L"PngImage";
    std::wstring_view TypeName() const override { return kTypeName; }
    // Lets stored forms make the control by its kind name ("PngImage").
    static void Register();

    // Bits of the Props flag word (0x002 is unused).
    enum PropBits : int32_t {
        propStretchQuality = 0x001,
        propAutoSize = 0x004,
        propAutoRedraw = 0x008,
        propKeepOriginalFormat = 0x010,
        propCacheActive = 0x020,  // a render cache is kept (AutoRedraw at run time); never stored
        propInversedImage = 0x040,
        propShadowEnabled = 0x080,
        propRotateEnabled = 0x100,
    };
    enum ScaleMethods : int32_t {
        ScaleFit = 0,         // fits inside the control, keeping the proportions (enlarging too)
        ScaleStretch = 1,     // fills the control
        ScaleShrinkOnly = 2,  // as ScaleFit, but never larger than the picture
        ScaleActualSize = 3,  // the picture's own size
        ScaleFixed = 4,       // the drawn size kept (stored as "ScaleCx", "ScaleCy")
    };
    enum MirrorTypes : int32_t { MirrorNone = 0, MirrorHorizontal = 1, MirrorVertical = 2, MirrorBoth = 3 };
    // What answers the mouse: the whole control, the bounds of the drawn picture's visible pixels, per row the
    // span from its first to its last visible pixel, or exactly the visible pixels (alpha above 0).
    enum HitTestStyles : int32_t { HitWholeControl = 0, HitImageBounds = 1, HitRowSpans = 2, HitExactShape = 3 };
    enum MaskSources : int32_t {
        MaskNone = 0,
        MaskFromColor = 1,  // MaskColor
        MaskTopLeft = 2,    // the colour of that corner pixel
        MaskTopRight = 3,
        MaskBottomLeft = 4,
        MaskBottomRight = 5,
    };

    PngImage();
    ~PngImage() override;

    // --- Methods.

    // Removes the picture (at design time the checkerboard placeholder takes its place).
    void ClearImage();
    // Reads the container's scale mode again and repaints at once.
    void Refresh();
    // Loaders: true when a picture was loaded (it then gets the control's effects and is laid out); false leaves
    // the control as it was apart from the picture. A picture that the control cannot draw at its settings
    // (TooLargeToDraw) is dropped: false. Desired icon sizes below 1 become the control's inner size, a depth
    // below 1 becomes 32; the replaced values are written back. iconOrdinal picks among an icon file's entries of
    // exactly the desired size and depth (cImage32::ShownIconEntry): 0 the first.
    bool LoadImage_FromArray(std::vector<uint8_t>& inStream, int32_t* desiredIconWidth = nullptr,
                             int32_t* desiredIconHeight = nullptr, int32_t* desiredIconBitDepth = nullptr,
                             int32_t iconOrdinal = 0);
    bool LoadImage_FromFile(const std::wstring& FileName, int32_t* desiredIconWidth = nullptr,
                            int32_t* desiredIconHeight = nullptr, int32_t* desiredIconBitDepth = nullptr);
    bool LoadImage_FromStdPicture(IPicture* stdPic);
    bool LoadImage_FromClipboard();
    // A bitmap, icon, cursor or metafile handle (see cImage32::LoadPicture_ByHandle for who owns it afterwards).
    bool LoadImage_FromHandle(HANDLE Handle);
    // resourceModule nullptr: the program's own resources.
    bool LoadImage_FromResource(HMODULE resourceModule, const platform::ResourceId& ResSection,
                                const platform::ResourceId& ResID, int32_t* desiredIconWidth = nullptr,
                                int32_t* desiredIconHeight = nullptr, int32_t* desiredIconBitDepth = nullptr);
    // The kept source bytes again (KeepOriginalFormat), for instance at another icon size.
    bool LoadImage_FromOrignalBytes(int32_t* desiredIconWidth = nullptr, int32_t* desiredIconHeight = nullptr,
                                    int32_t* desiredIconBitDepth = nullptr);
    // The shown picture's pixels (32 bits, rows as asBottomUp says, colours straight unless asPreMultiplied), or
    // with asFileFormat an image file: the kept source bytes, else the picture encoded as PNG (BMP when neither
    // zlib nor GDI+ is there). False for an empty control or the placeholder.
    bool GetImageBytes(std::vector<uint8_t>& imgBytes, int32_t& scanWidth, bool asArray2D = false,
                       bool asBGRformat = true, bool asBottomUp = false, bool asPreMultiplied = false,
                       bool asFileFormat = false);
    // Replaces the pixels of the present picture (which keeps its size) with 32-bit pixels, as they are.
    bool SetImageBytes(const std::vector<uint8_t>& imgBytes, bool isBGRformat = true, bool isBottomUp = false);
    // The size the picture would be drawn at by a scale method (-1: the control's, above 4: ScaleFixed) in a
    // target (0: the control's inner size); asRotatedImage sizes it so that it fits at any angle. Width and
    // Height stay as they are when there is no picture.
    void GetImageScales(int32_t& Width, int32_t& Height, int32_t ScaleMethod = -1, int32_t desiredWidth = 0,
                        int32_t desiredHeight = 0, bool asRotatedImage = false);
    // Fades the opacity to FinalOpacity (clamped to 0..100) by FadeStepPercent per step, FadeDelayInterval ms
    // apart (at least 10); FadeTerminated reports the end. The first step runs inside the call. A request first
    // cancels a running fade (without an event); a step of 0 or the current opacity as target starts nothing.
    // Hiding the control stops a fade without an event.
    void FadeInOut(int32_t FinalOpacity, int32_t FadeStepPercent = 10, int32_t FadeDelayInterval = 30);
    void OffsetShadow(int32_t X, int32_t Y);
    // SetOffsets false: only reads the image and shadow offsets into X, Y, ShadowX, ShadowY. True: moves the
    // picture (and its hit area) to X, Y, and the shadow to ShadowX, ShadowY where they are not 0.
    void OffsetImage(bool SetOffsets, int32_t& X, int32_t& Y, int32_t& ShadowX, int32_t& ShadowY);
    void OffsetImage(bool SetOffsets, int32_t& X, int32_t& Y);
    // The cursor is over the control (the container's hover capture is this control's); false while disabled.
    bool isMouseOver() const;

    // --- Properties. Writes refuse values outside their range silently; a change tells the form (the names
    // in quotes below where they differ from the property's).

    // The kind the picture would be stored as: 0 without a picture, the source's kind with KeepOriginalFormat,
    // else 10 (imgPNG) when GDI+ or zlib can encode it, 7 or 1 when not.
    int32_t ImageType() const;
    // A render cache at run time: the picture kept placed and scaled at the control's size.
    bool AutoRedraw() const;
    void AutoRedraw(bool Enable);
    int32_t HitTest() const;
    void HitTest(int32_t Style);  // 0..3
    int32_t MaskColor() const;
    void MaskColor(int32_t Color);
    int32_t MaskUsed() const;
    // 0..5; only on a picture without alpha of its own (or one keyed already).
    void MaskUsed(int32_t Style);
    bool InversedImage() const;
    void InversedImage(bool Inverse);
    bool AutoSize() const;
    void AutoSize(bool Value);  // true only where the control takes the size it then gets (TooLargeToDraw)
    int32_t BackColor() const;
    void BackColor(int32_t New_BackColor);
    int32_t ScaleMethod() const;
    void ScaleMethod(int32_t Method);  // any value ("Stretch") at which the control draws (TooLargeToDraw)
    bool StretchQuality() const;
    void StretchQuality(bool highQuality);
    int32_t Opacity() const;
    // 0..100; any other value v becomes abs(v) mod 100, with 0 then meaning 100 (150 -> 50, -30 -> 30, 200 -> 100).
    void Opacity(int32_t Opaqueness);
    int32_t Mirror() const;
    void Mirror(int32_t MirrorType);  // 0..3
    bool KeepOriginalFormat() const;
    void KeepOriginalFormat(bool Keep);
    int32_t grayScale() const;
    void grayScale(int32_t Style);  // 0 none, 1..8 the weights of modParsers::GrayScale 0..7 ("GrayScale")
    bool RotateEnabled() const;
    void RotateEnabled(bool canRotate);  // true only where the control draws turned (TooLargeToDraw)
    int32_t Rotation() const;
    void Rotation(int32_t newAngle);  // degrees, kept modulo 360 with the value's sign
    // Enabled (forms::Control::Enabled reads it): a disabled control ends its hover tracking without MouseExit.
    void SetEnabled(bool Enable) override;
    bool ShadowEnabled() const;
    void ShadowEnabled(bool Enable);
    int32_t ShadowColor() const;
    void ShadowColor(int32_t Color);
    int32_t ShadowOffsetX() const;
    void ShadowOffsetX(int32_t Offset);
    int32_t ShadowOffsetY() const;
    void ShadowOffsetY(int32_t Offset);
    int32_t ShadowDepth() const;
    void ShadowDepth(int32_t Depth);  // blur 0..10
    int32_t ShadowOpacity() const;
    void ShadowOpacity(int32_t Opaqueness);  // 0..100
    // The forms::Control settings, written with the change notification (a value the runtime refuses is
    // ignored).
    using forms::Control::MousePointer;
    void MousePointer(int32_t Pointer);
    using forms::Control::MouseIcon;
    void MouseIcon(win::ComPtr<IPicture> Icon);
    using forms::Control::OLEDropMode;
    void OLEDropMode(int32_t Value);
    // The container's GDI+ session runs / GDI+ is there.
    bool GDIplusInitialized() const;
    bool GDIplusEnabled() const;
    float IntensityOffset() const;
    void IntensityOffset(float Adjustment);  // -100..100 ("Intensity")

    // --- Events (raised synchronously; a handler may re-enter the control). X and Y are in the container's
    // scale units; arguments by reference reach the container's own processing.
    std::function<void(int16_t Button)> Click;
    std::function<void(int16_t Button)> DblClick;
    std::function<void()> MouseExit;
    std::function<void()> MouseEnter;
    std::function<void(int16_t& Button, int16_t& Shift, float& X, float& Y)> MouseUp;
    std::function<void(int16_t& Button, int16_t& Shift, float& X, float& Y)> MouseMove;
    std::function<void(int16_t& Button, int16_t& Shift, float& X, float& Y)> MouseDown;
    std::function<void(int16_t& KeyCode, int16_t& Shift)> KeyDown;
    std::function<void(int16_t& KeyAscii)> KeyPress;
    std::function<void(int16_t& KeyCode, int16_t& Shift)> KeyUp;
    std::function<void(platform::DataObject& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float& X,
                       float& Y)>
        OLEDragDrop;
    std::function<void(platform::DataObject& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float& X,
                       float& Y, int16_t& State)>
        OLEDragOver;
    // A fade reached its target; CurrentOpacity is that target.
    std::function<void(int32_t CurrentOpacity)> FadeTerminated;

    // --- Sizes. One rule judges a control's sizes (TooLargeToDraw), and everything that sets them asks it: reading
    // a stored form refuses what the rule refuses, the setters refuse to make such a state (the place and size, the
    // scale method, AutoSize, RotateEnabled; a loader drops such a picture as one it cannot decode), and the
    // property page refuses such a picture. So a form written from its controls can always be read again. The rule:
    //  - the control's size, as it is or as AutoSize makes it (the drawn size, or the square it turns in), and the
    //    drawn size that ScaleFixed keeps are sizes a window takes (forms::OutsideWindowRange);
    //  - every bitmap the control makes holds at most limits::kMaxControlPixels pixels: its render cache and
    //    placeholder at its own size, its shadow and turned copies at its drawn size, the square it turns its
    //    picture in.

    // What decides how large the control's bitmaps are.
    struct DrawingSizes {
        int64_t width = 0, height = 0;  // the control's inner size in pixels
        int32_t scaleMethod = ScaleFit;
        int64_t drawnWidth = 0, drawnHeight = 0;      // the drawn size that ScaleFixed keeps
        int64_t pictureWidth = 0, pictureHeight = 0;  // 0 x 0 without a picture
        bool turns = false;                           // RotateEnabled
        bool autoSize = false;                        // AutoSize: the layout sizes the control to its picture
    };
    // Why sizes are beyond what the control takes: the stored key of the size at fault ("Width", "Height",
    // "ScaleCx", "ScaleCy" or "Image") and the reason in words.
    struct Oversize {
        std::wstring_view key;
        std::wstring reason;
    };
    // nullopt when the control takes these sizes.
    static std::optional<Oversize> TooLargeToDraw(const DrawingSizes& sizes);
    // The control's sizes (the design-time placeholder, which takes the control's size, is no picture).
    DrawingSizes Sizes() const;
    // The sizes that LoadImageActualSize leaves with a picture of that size.
    DrawingSizes SizesAtOwnSize(int64_t pictureWidth, int64_t pictureHeight) const;

    // --- For the program's own code (the property page).

    // The kept source bytes; false for the placeholder or when none are kept.
    bool GetOriginalBytes(std::vector<uint8_t>& outStream);
    // Loads the bytes and shows the picture at its own size (the control takes that size). A picture that the
    // control cannot draw at its own size (TooLargeToDraw of SizesAtOwnSize) is dropped as one that cannot be
    // decoded.
    void LoadImageActualSize(std::vector<uint8_t>& bytes, int32_t width, int32_t height, int32_t depth,
                             int32_t ordinal = 0);
    // The control's picture itself, not a copy.
    cImage32& SourceImage() { return *state_.SourceImage; }
    // The file the picture was read from when the control was read from its form ("" when the form names none),
    // while the control shows that picture or stands for it with the placeholder; nullopt when there was no
    // stored picture, and once the picture is cleared or another one loaded.
    const std::optional<std::wstring>& StoredPicture() const { return state_.StoredPicture; }
    // The same while the stored picture is one that could not be decoded (the control then shows no picture);
    // nullopt when it was read.
    std::optional<std::wstring> UndecodedStoredPicture() const;

    // --- ICrossComm.
    std::shared_ptr<cCrossComm> CrossTalkClass() override;
    void ReleaseMouseCapture() override;

    // --- Stored settings ("BackColor", "Image", "Scaler", "Opacity", ... matched without regard to case).
    void InitProperties() override;
    void ReadProperties(forms::PropertyBag& bag) override;
    void WriteProperties(forms::PropertyBag& bag) override;

protected:
    void OnHitTest(float x, float y, int& hitResult) override;
    void OnPaint(HDC dc) override;
    void OnResize() override;
    void OnShow() override;
    void OnHide() override;
    void OnMouseDown(int16_t button, int16_t shift, float x, float y) override;
    void OnMouseMove(int16_t button, int16_t shift, float x, float y) override;
    void OnMouseUp(int16_t button, int16_t shift, float x, float y) override;
    void OnClick() override;
    void OnDblClick() override;
    void OnKeyDown(int16_t& keyCode, int16_t shift) override;
    void OnKeyPress(int16_t& keyAscii) override;
    void OnKeyUp(int16_t& keyCode, int16_t shift) override;
    void OnOLEDragOver(platform::DataObject& data, int32_t& effect, int16_t button, int16_t shift, float x, float y,
                       int16_t state) override;
    void OnOLEDragDrop(platform::DataObject& data, int32_t& effect, int16_t button, int16_t shift, float x,
                       float y) override;
    bool CanGetFocus() const override { return true; }
    bool TakesSize(int width, int height) const override;
    void Unsited() override;

private:
    friend struct PngImageTestAccess;

    // The control's data; every field starts at zero, false or none.
    struct Fields {
        int32_t Props = 0;
        int32_t Rotation = 0;  // -359..359
        int32_t HitTest = 0;
        win::UniqueRegion HitRegion;  // wins over HitRect when there is one
        RECT HitRect{};
        int32_t GraySelector = 0;        // -1..7; the grayScale property is this + 1
        int32_t ContainerScaleMode = 0;  // for event coordinates
        int32_t ScaleMethod = 0;
        int32_t Mirror = 0;  // bit 0 left-right, bit 1 top-bottom
        int32_t Opacity = 0;
        float IntensityOffset = 0;
        int32_t MaskColor = 0;
        bool MaskApplied = false;
        int32_t KeyedColor = 0;  // the colour the applied key made transparent, un-inverted
        int32_t MaskUsed = 0;
        // Layout: where and how large the picture is drawn. DrawnWidth is negative only while AutoSize resizes
        // the control.
        int32_t ImageLeft = 0, ImageTop = 0, DrawnWidth = 0, DrawnHeight = 0, RotateBoxSide = 0;
        bool DrawnOneToOne = false;
        int32_t ImageOffsetX = 0, ImageOffsetY = 0;
        std::unique_ptr<cImage32> SourceImage;
        std::unique_ptr<cImage32> RenderCache;
        std::unique_ptr<cImage32> ShadowImage;
        bool ShadowFromCache = false;  // ShadowImage was made from a render cache (placed, rotated already)
        int32_t ShadowColor = 0;
        int32_t ShadowOffsetX = 0, ShadowOffsetY = 0;
        int32_t ShadowDepth = 0;
        int32_t ShadowOpacity = 0;
        int32_t BackColor = 0;  // the user-control object's back colour
        std::shared_ptr<cCrossComm> CrossComm;
        // Hover and fade.
        HWND ContainerWindow = nullptr;
        TIMERPROC HoverCallback = nullptr;
        TIMERPROC FadeCallback = nullptr;
        bool CallbackBlock = false;  // the instance is in the callbacks' table
        int32_t FadeStep = 0;        // 0: no fade runs
        int32_t FadeInterval = 0;
        int32_t FadeTarget = 0;
        std::optional<std::wstring> StoredPicture;
        // At design time, its bytes: written again as they were read while the placeholder stands for them.
        std::vector<uint8_t> UndecodedBytes;
        bool HoverPolling = false;  // the hover poll is armed (the cursor was over the control)
        POINT ControlOrigin{};    // the control's top-left in the container's client pixels, when entered
        int16_t ButtonMemory = 0;  // low four bits: buttons pressed; above: the button released last
    };

    INT_PTR Identity() const { return CrossCommIdentity(this); }
    UINT_PTR HoverTimerId() const { return static_cast<UINT_PTR>(Identity()); }
    UINT_PTR FadeTimerId() const { return UINT_PTR{0} - static_cast<UINT_PTR>(Identity()); }
    bool RunTime() const { return UserMode(); }
    void Repaint();
    void Notify(std::wstring_view name) { PropertyChanged(name); }
    bool HasPicture() const { return state_.SourceImage->Handle() != nullptr; }
    // Every scale method above ScaleFixed draws at the kept size, as ScaleFixed does.
    static bool IsFixedScale(int32_t method) { return method >= ScaleFixed; }
    // An opacity as the Opacity property takes it: 0..100, any other value v becomes abs(v) mod 100 (0 then 100).
    static int32_t NormalOpacity(int64_t value);
    // The picture as an image file: PNG when GDI+ or zlib can encode it, else BMP.
    static bool EncodeImageFile(cImage32& image, std::vector<uint8_t>& out);

    // The picture's effects.
    void pvPrepareLoadedImage();
    static int32_t pvTranslateColor(int32_t c);
    // Gives the keyed pixels of image their shown colour again (opaque).
    void pvRemoveMask(cImage32& image) const;
    void pvRemoveMask() { pvRemoveMask(*state_.SourceImage); }
    void pvApplyMirror(int32_t requested);
    int32_t CornerColor(int32_t style) const;
    void ReRender();
    // A loaded picture that the control cannot draw at its settings is dropped; whether the picture stays.
    bool KeepIfDrawable(bool loaded);
    bool PrepareIfLoaded(bool loaded);
    // PrepareIfLoaded for a picture converted from a system object (a picture object, the clipboard, a handle):
    // kept as the file it converts to while the original format is kept.
    bool PrepareIfConverted(bool loaded);
    void DesiredIconSize(int32_t* width, int32_t* height, int32_t* depth, int32_t values[3]) const;
    void SetProp(int32_t bit, bool on);
    // Sets a flag of Props; false (nothing changes) when it holds that value already.
    bool ChangeProp(int32_t bit, bool on);
    // The same for a flag that changes the layout: lays the control out again and reports the property.
    void ChangeLayoutProp(int32_t bit, bool on, std::wstring_view name);
    // Sets one of the shadow's settings and reports it; nothing when it holds that value already. A setting of the
    // shadow's own pixels (colour, depth) builds it again; one of where and how strongly it shows (offsets,
    // opacity) repaints while there is a shadow.
    void ChangeShadowSetting(int32_t& setting, int32_t value, std::wstring_view name, bool rebuilds);

    // Layout, render cache, hit area, shadow.
    void Layout();
    void pvRelayout();
    bool pvRenderCache(bool forceRebuild, bool rebuildHitArea);
    void pvBuildHitArea();
    void pvBuildShadow();
    bool HitAreaContains(int32_t x, int32_t y) const;

    // Hover, fades and the shared service.
    void pvAttachCrossTalk();
    void StopHoverPoll();
    void StopFade();
    void pvHoverTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
    void pvFadeTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
    TIMERPROC pvCreateCallbackStub(int thunkNo);
    void pvFreeCallbackStubs();
    static void CALLBACK HoverTimerEntry(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
    static void CALLBACK FadeTimerEntry(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
    // What both entries do: run the timer's work (proc) on the control of that identity, kept alive meanwhile;
    // stop the timer when that control is gone or holds no such callback any more.
    using TimerProc = void (PngImage::*)(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
    static void RunTimerEntry(INT_PTR identity, TIMERPROC Fields::*callback, TimerProc proc, HWND hwnd, UINT msg,
                              UINT_PTR id, DWORD time);
    HWND TimerWindow() const;
    void SetOpacityValue(int64_t value);
    float ToContainerX(float x) const;
    float ToContainerY(float y) const;

    Fields state_;
};
