// What forms and controls draw with: colours (with system colours), fonts and mouse pointers.
#pragma once
#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/Win32Handles.h"

namespace forms {

// A colour as stored: 0x00BBGGRR, or a system colour (high bit set, index in the low byte).
using OleColor = uint32_t;
constexpr OleColor kSysButtonFace = 0x8000000F;
constexpr OleColor kSysButtonText = 0x80000012;
constexpr OleColor kSysWindowText = 0x80000008;
constexpr OleColor kSysWindowBackground = 0x80000005;
// The plain colour: a system colour resolved through the system colour table, any other value as it is.
COLORREF TranslateColor(OleColor color);

inline void CloseIcon(HICON icon) { DestroyIcon(icon); }
using UniqueIcon = win::Unique<HICON, CloseIcon>;
using UniqueFont = win::Unique<HFONT, win::CloseGdiObject>;

// The largest size a stored font may have, in points; a size is above 0.
constexpr float kMaxFontSize = 2160.0f;

// What a window takes, in pixels: positions and sizes as window messages carry them (16 bits).
constexpr int32_t kMinWindowPosition = -32768;
constexpr int32_t kMaxWindowPosition = 32767;
constexpr int32_t kMaxWindowSize = 32767;
// The rule on a control's place and size in its container's client pixels, as a stored form keeps them: nullopt
// when a window takes `pixels` as a position (isPosition) or a size, else why not ("40000 pixels, outside the 0 to
// 32767 pixels a window takes"). Reading a stored form refuses a Left, Top, Width or Height it refuses, and no
// control takes such a place or size, so that a form written from its controls can be read again.
std::optional<std::wstring> OutsideWindowRange(double pixels, bool isPosition);

// A font as forms and controls store it. Sizes are points.
struct FontSpec {
    std::wstring name = L"MS Sans Serif";
    float size = 8.25f;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    int charset = DEFAULT_CHARSET;

    bool operator==(const FontSpec&) const = default;
    // The font at the screen's pixels per inch; none when the system refuses it.
    UniqueFont Create() const;
};

// Mouse pointers: 0 the default of the object, 1 arrow, 2 cross, 3 I-beam, 4 icon, 5 size, 6 size NE-SW,
// 7 size N-S, 8 size NW-SE, 9 size W-E, 10 up arrow, 11 hourglass, 12 no drop, 13 arrow and hourglass,
// 14 arrow and question mark, 15 size all, 99 the object's own icon (MouseIcon).
constexpr int vbDefault = 0;
constexpr int vbArrow = 1;
constexpr int vbIbeam = 3;
constexpr int vbHourglass = 11;
constexpr int vbCustom = 99;
bool IsMousePointer(int pointer);
// The system cursor of a pointer (1 to 15); the arrow for 0 and 99.
HCURSOR SystemCursor(int pointer);
// The cursor a picture object holds (an icon or a cursor picture); nullptr for none or another kind.
HCURSOR PictureCursor(IPicture* picture);
// A picture object that owns the cursor (or icon) and destroys it with itself; none when it cannot be made (the
// cursor is destroyed then).
win::ComPtr<IPicture> CursorPicture(HCURSOR cursor);

}  // namespace forms
