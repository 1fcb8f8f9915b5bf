// PngImage: the transparent, windowless image control. It draws one 32-bit alpha image onto its container with
// opacity, an optional drop shadow, mirroring, a colour key, colour inversion, grey scale, lightness and rotation;
// answers the mouse by its hit area; tracks the cursor (MouseEnter / MouseExit, one control of a container at a
// time, through the container's shared cCrossComm); fades itself towards a target opacity in timed steps and
// reports the end (FadeTerminated); and restores its picture and settings from its form's stored property set.
//
// Colours are 0x00BBGGRR; a value with the high bit set is a system colour (index in the low byte).
// Positions and sizes that the control's own members take are control pixels.
#pragma once
#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    // Bits of the Props flag word.
    enum PropBits : int32_t {
        propStretchQuality = 0x001,
        propAutoSize = 0x004,
        propAutoRedraw = 0x008,
        propKeepOriginalFormat = 0x010,
        propCacheActive = 0x020,
        propInversedImage = 0x040,
        propShadowEnabled = 0x080,
        propRotateEnabled = 0x100,
    };
    enum ScaleMethods : int32_t { ScaleFit = 0, ScaleStretch = 1, ScaleShrinkOnly = 2, ScaleActualSize = 3, ScaleFixed = 4 };
    enum MirrorTypes : int32_t { MirrorNone = 0, MirrorHorizontal = 1, MirrorVertical = 2, MirrorBoth = 3 };
    enum HitTestStyles : int32_t { HitWholeControl = 0, HitImageBounds = 1, HitRowSpans = 2, HitExactShape = 3 };
    enum MaskSources : int32_t {
        MaskNone = 0,
        MaskFromColor = 1,
        MaskTopLeft = 2,
        MaskTopRight = 3,
        MaskBottomLeft = 4,
        MaskBottomRight = 5,
    };

    PngImage();
    ~PngImage() override;

    // --- Methods.
    void ClearImage();
    void Refresh();
    // Desired icon sizes below 1 become the control's inner size, a depth below 1 becomes 32; the replaced values
    // are written back. True when a picture was loaded.
    bool LoadImage_FromArray(std::vector<uint8_t>& inStream, int32_t* desiredIconWidth = nullptr,
                             int32_t* desiredIconHeight = nullptr, int32_t* desiredIconBitDepth = nullptr);
    bool LoadImage_FromFile(const std::wstring& FileName, int32_t* desiredIconWidth = nullptr,
                            int32_t* desiredIconHeight = nullptr, int32_t* desiredIconBitDepth = nullptr);
    bool LoadImage_FromStdPicture(IPicture* stdPic);
    bool LoadImage_FromClipboard();
    bool LoadImage_FromHandle(HANDLE Handle);
    bool LoadImage_FromResource(HMODULE resourceModule, const platform::ResourceId& ResSection,
                                const platform::ResourceId& ResID, int32_t* desiredIconWidth = nullptr,
                                int32_t* desiredIconHeight = nullptr, int32_t* desiredIconBitDepth = nullptr);
    bool LoadImage_FromOrignalBytes(int32_t* desiredIconWidth = nullptr, int32_t* desiredIconHeight = nullptr,
                                    int32_t* desiredIconBitDepth = nullptr);
    bool GetImageBytes(std::vector<uint8_t>& imgBytes, int32_t& scanWidth, bool asArray2D = false,
                       bool asBGRformat = true, bool asBottomUp = false, bool asPreMultiplied = false,
                       bool asFileFormat = false);
    bool SetImageBytes(const std::vector<uint8_t>& imgBytes, bool isBGRformat = true, bool isBottomUp = false);
    void GetImageScales(int32_t& Width, int32_t& Height, int32_t ScaleMethod = -1, int32_t desiredWidth = 0,
                        int32_t desiredHeight = 0, bool asRotatedImage = false);
    // Fades the opacity to FinalOpacity (clamped to 0..100) by FadeStepPercent per tick, FadeDelayInterval ms
    // apart (at least 10). The first tick runs inside the call.
    void FadeInOut(int32_t FinalOpacity, int32_t FadeStepPercent = 10, int32_t FadeDelayInterval = 30);
    void OffsetShadow(int32_t X, int32_t Y);
    void OffsetImage(bool SetOffsets, int32_t& X, int32_t& Y, int32_t& ShadowX, int32_t& ShadowY);
    bool isMouseOver() const;

    // --- Properties (read; write refuses values outside its range silently).
    int32_t ImageType() const;
    bool AutoRedraw() const;
    void AutoRedraw(bool Enable);
    int32_t HitTest() const;
    void HitTest(int32_t Style);
    int32_t MaskColor() const;
    void MaskColor(int32_t Color);
    int32_t MaskUsed() const;
    void MaskUsed(int32_t Style);
    bool InversedImage() const;
    void InversedImage(bool Inverse);
    bool AutoSize() const;
    void AutoSize(bool Value);
    int32_t BackColor() const;
    void BackColor(int32_t New_BackColor);
    int32_t ScaleMethod() const;
    void ScaleMethod(int32_t Method);
    bool StretchQuality() const;
    void StretchQuality(bool highQuality);
    int32_t Opacity() const;
    void Opacity(int32_t Opaqueness);
    int32_t Mirror() const;
    void Mirror(int32_t MirrorType);
    bool KeepOriginalFormat() const;
    void KeepOriginalFormat(bool Keep);
    int32_t grayScale() const;
    void grayScale(int32_t Style);
    bool RotateEnabled() const;
    void RotateEnabled(bool canRotate);
    int32_t Rotation() const;
    void Rotation(int32_t newAngle);
    // The control's own Enabled (also registers with / leaves the container's service at run time).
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
    void ShadowDepth(int32_t Depth);
    int32_t ShadowOpacity() const;
    void ShadowOpacity(int32_t Opaqueness);
    // MousePointer, MouseIcon and OLEDropMode are the forms::Control settings; their writes here add the change
    // notification.
    void MousePointerProperty(int32_t Pointer);
    void MouseIconProperty(win::ComPtr<IPicture> Icon);
    void OLEDropModeProperty(int32_t Value);
    bool GDIplusInitialized() const;
    bool GDIplusEnabled() const;
    float IntensityOffset() const;
    void IntensityOffset(float Adjustment);

    // --- Events (raised synchronously; a handler may re-enter the control).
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
    std::function<void(int32_t CurrentOpacity)> FadeTerminated;

    // --- For the program's own code (the property page).
    bool GetOriginalBytes(std::vector<uint8_t>& outStream);
    void LoadImageActualSize(std::vector<uint8_t>& bytes, int32_t width, int32_t height, int32_t depth);
    cImage32& SourceImage() { return *sourceImage_; }

    // --- ICrossComm.
    std::shared_ptr<cCrossComm> CrossTalkClass() override;
    void ReleaseMouseCapture() override;

    // --- Stored settings.
    void InitProperties() override;
    void ReadProperties(forms::PropertyBag& bag) override;
    void WriteProperties(forms::PropertyBag& bag) override;

    // (implementation: notifications from the container and private state follow)
private:
    std::unique_ptr<cImage32> sourceImage_;
};
