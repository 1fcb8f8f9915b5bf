/*
 * Drawing helpers used by forms and controls. They check a pixel value against what a window takes
 * and say why when it does not fit, and they resolve stored colours. They also build a GDI font
 * from a FontSpec, check and map mouse pointer numbers to system cursors, and convert between
 * picture objects and cursor handles.
 */
#include "forms/Drawing.h"

#include <algorithm>
#include <cmath>

#include <olectl.h>

#include <cwchar>
#include <iterator>
#include <string>

#include "base/Arithmetic.h"
#include "forms/ScaleMode.h"

namespace forms {

std::optional<std::wstring> OutsideWindowRange(double pixels, bool isPosition) {
    const int32_t lo = isPosition ? kMinWindowPosition : 0, hi = isPosition ? kMaxWindowPosition : kMaxWindowSize;
    // A NaN fails both comparisons and so gets a message. For example, a position of -40000 gives
    // "-40000 pixels, outside the -32768 to 32767 pixels a window takes".
    if (pixels >= lo && pixels <= hi) return std::nullopt;
    wchar_t value[32];
    std::swprintf(value, std::size(value), L"%.10g", pixels);
    return std::wstring(value) + L" pixels, outside the " + std::to_wstring(lo) + L" to " + std::to_wstring(hi) +
           L" pixels a window takes";
}

COLORREF TranslateColor(OleColor color) {
    // For example, 0x8000000F resolves to GetSysColor(15); a plain colour loses its top byte.
    if (color & 0x80000000u) return GetSysColor(static_cast<int>(color & 0xFF));
    return static_cast<COLORREF>(color & 0x00FFFFFFu);
}

UniqueFont FontSpec::Create() const {
    LOGFONTW lf{};
    // Stored forms hold sizes above 0 and up to kMaxFontSize; a size set in code is kept in that range too.
    const double points = std::isfinite(size) ? std::clamp(double{size}, 0.0, double{kMaxFontSize}) : 0.0;
    // A negative lfHeight asks for the character height. For example, 8.25 points at 96 pixels per
    // inch gives 11 and a height of -11. A non-finite size gives 0, and the font mapper then picks
    // its default height.
    lf.lfHeight = -static_cast<LONG>(RoundHalfEven(points * ScreenPixelsPerInch(true) / 72.0));
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikethrough;
    lf.lfCharSet = static_cast<BYTE>(charset);
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    // At most LF_FACESIZE - 1 characters are copied; the zeroed struct keeps the terminator.
    wcsncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
    return UniqueFont(CreateFontIndirectW(&lf));
}

bool IsMousePointer(int pointer) { return (pointer >= 0 && pointer <= 15) || pointer == vbCustom; }

// 0, 1, 99 and any other unlisted value all fall back to the arrow; 5 and 15 both give
// IDC_SIZEALL.
HCURSOR SystemCursor(int pointer) {
    LPCWSTR id = IDC_ARROW;
    switch (pointer) {
    case 2: id = IDC_CROSS; break;
    case 3: id = IDC_IBEAM; break;
    case 4: id = IDC_ICON; break;
    case 5: id = IDC_SIZEALL; break;
    case 6: id = IDC_SIZENESW; break;
    case 7: id = IDC_SIZENS; break;
    case 8: id = IDC_SIZENWSE; break;
    case 9: id = IDC_SIZEWE; break;
    case 10: id = IDC_UPARROW; break;
    case 11: id = IDC_WAIT; break;
    case 12: id = IDC_NO; break;
    case 13: id = IDC_APPSTARTING; break;
    case 14: id = IDC_HELP; break;
    case 15: id = IDC_SIZEALL; break;
    default: break;
    }
    return LoadCursorW(nullptr, id);
}

HCURSOR PictureCursor(IPicture* picture) {
    if (!picture) return nullptr;
    SHORT type = PICTYPE_NONE;
    if (FAILED(picture->get_Type(&type)) || type != PICTYPE_ICON) return nullptr;
    OLE_HANDLE handle = 0;
    if (FAILED(picture->get_Handle(&handle))) return nullptr;
    // Picture handles are 32-bit values; user handles widen with their sign on 64-bit Windows.
    return reinterpret_cast<HCURSOR>(static_cast<INT_PTR>(static_cast<LONG>(handle)));
}

win::ComPtr<IPicture> CursorPicture(HCURSOR cursor) {
    win::ComPtr<IPicture> picture;
    if (!cursor) return picture;
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_ICON;
    desc.icon.hicon = cursor;
    // With fOwn TRUE the picture destroys the handle itself. On failure the cursor is destroyed
    // here, so the caller gives up the cursor either way.
    if (FAILED(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, picture.put_void()))) {
        DestroyCursor(cursor);
        picture.reset();
    }
    return picture;
}

}  // namespace forms
