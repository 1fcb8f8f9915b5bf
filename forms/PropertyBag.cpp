// The property bag: typed reads and writes of one control's (or form's) stored values.
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include "base/ByteReader.h"
#include "base/Pixels.h"
#include "codecs/cBMPparser.h"
#include "engine/modParsers.h"
#include "forms/StoredForm.h"
#include "forms/StoredFormText.h"

namespace forms {

namespace {

// Scans the list in order and returns the first entry whose key stored::SameName matches, so a
// later duplicate is never seen. A null list finds nothing, which makes every read return its
// default and Has return false.
StoredProperty* Find(StoredProperties* properties, std::wstring_view key) {
    if (!properties) return nullptr;
    for (StoredProperty& p : *properties)
        if (stored::SameName(p.key, key)) return &p;
    return nullptr;
}

// Names the variant alternative for error messages by its index: 0 bool, 1 int64_t, 2 double, 3
// text, and any other index a file. The order must follow StoredValue's alternatives.
const wchar_t* Describe(const StoredValue& value) {
    switch (value.index()) {
        case 0: return L"a Boolean";
        case 1: return L"an integer";
        case 2: return L"a number with a fraction";
        case 3: return L"a text";
        default: return L"a file";
    }
}

// Builds "owner, key "k" (line N): message" and throws it. The line part is left out when the line
// is 0, which is what Store sets for values written in memory.
[[noreturn]] void Fail(const std::wstring& owner, const StoredProperty& p, const std::wstring& message) {
    std::wstring text = owner + L", key \"" + p.key + L"\"";
    if (p.line > 0) text += L" (line " + std::to_wstring(p.line) + L")";
    throw FormFileError(text + L": " + message);
}

[[noreturn]] void WrongType(const std::wstring& owner, const StoredProperty& p, const wchar_t* expected) {
    Fail(owner, p, std::wstring(expected) + L" is expected, the value is " + Describe(p.value));
}

// Only the int64_t alternative passes; a double is not rounded to an integer. The range is
// inclusive, so 40000 read as a 16-bit integer fails as "out of its range".
int64_t Integer(const std::wstring& owner, const StoredProperty& p, const wchar_t* expected, int64_t min,
                int64_t max) {
    const int64_t* v = std::get_if<int64_t>(&p.value);
    if (!v) WrongType(owner, p, expected);
    if (*v < min || *v > max)
        Fail(owner, p, std::wstring(expected) + L" is expected, " + std::to_wstring(*v) + L" is out of its range");
    return *v;
}

// The double that a single's shortest decimal text reads as, so that the form file holds "0.1" for 0.1f and reads
// back the same single.
double SingleAsDouble(float value) {
    // Infinities and NaN go straight to the double.
    if (!std::isfinite(value)) return value;
    char text[32];
    // std::to_chars with no format writes the shortest text that reads back as the same float. For
    // 0.1f that is "0.1", while plain widening gives 0.100000001490116….
    const auto written = std::to_chars(text, text + sizeof text, value);
    double d = value;
    // If parsing fails, from_chars leaves d unchanged, so the exact widened value from the line
    // above stands.
    std::from_chars(text, written.ptr, d);
    return d;
}

// Icon and cursor files go to the system picture loader only when every directory entry and the bitmap or PNG
// file it points at lie wholly inside the bytes: the loader trusts the sizes they give.
bool IconFileIsWhole(std::span<const uint8_t> b) {
    // The directory is a 6-byte header with the image count at offset 4. It is followed by 16-byte
    // entries whose image size sits at +8 and image offset at +12.
    ByteReader file(b);
    const size_t count = file.LE16(4);
    // A file with no images is refused. The whole directory must fit, with 64-bit arithmetic so
    // the size cannot overflow.
    if (count == 0 || !file.Has(6, 16 * uint64_t{count})) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t entry = 6 + 16 * uint64_t{i};
        const uint32_t size = file.LE32(entry + 8), offset = file.LE32(entry + 12);
        // Fewer than 40 bytes cannot hold a BITMAPINFOHEADER. The check also makes the 8-byte PNG
        // signature compare below read inside the image.
        if (!file.Has(offset, size) || size < 40) return false;
        ByteReader data(file.Span(offset, size));
        // A PNG image only has to lie inside the file; its inner structure is not checked here.
        if (std::memcmp(data.bytes().data(), "\x89PNG\r\n\x1a\n", 8) == 0) continue;
        const uint32_t headerSize = data.LE32(0);
        const int32_t width = static_cast<int32_t>(data.LE32(4));
        const int32_t height = static_cast<int32_t>(data.LE32(8));
        const uint16_t planes = data.LE16(12), bits = data.LE16(14);
        const uint32_t compression = data.LE32(16), used = data.LE32(32);
        // An icon bitmap's height counts the colour rows and the mask rows together, so it must be
        // even and at most twice the 256-pixel width limit.
        if (headerSize < 40 || headerSize > size || width < 1 || width > 256 || height < 2 || height > 512 ||
            height % 2 != 0 || planes != 1 || !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32) ||
            compression != BI_RGB)
            return false;
        // Palette entries: up to 8 bits, the used count, or 2^bits when it is 0. For example, 4
        // bits with used 0 gives 16 entries, 64 bytes. Above 8 bits, only the used count.
        const uint64_t colors = bits <= 8 ? (used ? used : uint64_t{1} << bits) : used;
        if (bits <= 8 && used > (uint64_t{1} << bits)) return false;
        const uint64_t rows = static_cast<uint64_t>(height / 2);
        const uint32_t columns = static_cast<uint32_t>(width);
        const uint64_t colorRow = PaddedRowBytes(bits, columns), maskRow = PaddedRowBytes(1, columns);
        // The header, a 4-byte palette entry each, and half the height in colour rows plus mask
        // rows (as PaddedRowBytes sizes them) must all fit in the image's bytes.
        if (uint64_t{headerSize} + 4 * colors + (colorRow + maskRow) * rows > size) return false;
    }
    return true;
}

// Reserved word 0 with type 1 or 2 marks an icon or cursor. The size test runs first, so no header
// is read from fewer than 6 bytes. Every other file goes to cBMPparser's check.
bool SafeForPictureLoader(std::span<const uint8_t> bytes) {
    ByteReader file(bytes);
    const bool iconOrCursor = bytes.size() >= 6 && file.LE16(0) == 0 && (file.LE16(2) == 1 || file.LE16(2) == 2);
    return iconOrCursor ? IconFileIsWhole(bytes) : cBMPparser::IsSafeForSystemDecoders(bytes);
}

}  // namespace

// True for a stored value of any type, whether or not a typed read would accept it.
bool PropertyBag::Has(std::wstring_view key) const { return Find(properties_, key) != nullptr; }

// A missing key gives the default. A present value of any other type throws rather than
// converting.
bool PropertyBag::ReadBool(std::wstring_view key, bool defaultValue) const {
    const StoredProperty* p = Find(properties_, key);
    if (!p) return defaultValue;
    const bool* v = std::get_if<bool>(&p->value);
    if (!v) WrongType(owner_, *p, L"a Boolean");
    return *v;
}

int16_t PropertyBag::ReadInt16(std::wstring_view key, int16_t defaultValue) const {
    const StoredProperty* p = Find(properties_, key);
    if (!p) return defaultValue;
    return static_cast<int16_t>(Integer(owner_, *p, L"a 16-bit integer", INT16_MIN, INT16_MAX));
}

int32_t PropertyBag::ReadInt32(std::wstring_view key, int32_t defaultValue) const {
    const StoredProperty* p = Find(properties_, key);
    if (!p) return defaultValue;
    return static_cast<int32_t>(Integer(owner_, *p, L"a 32-bit integer", INT32_MIN, INT32_MAX));
}

// The default is checked too. A default outside min..max throws through Refuse's message without a
// line, since the key is absent.
int32_t PropertyBag::ReadInt32(std::wstring_view key, int32_t defaultValue, int32_t min, int32_t max) const {
    const int32_t value = ReadInt32(key, defaultValue);
    if (value < min || value > max)
        Refuse(key, L"an integer from " + std::to_wstring(min) + L" to " + std::to_wstring(max) + L" is expected, " +
                        std::to_wstring(value) + L" is out of that range");
    return value;
}

float PropertyBag::ReadSingle(std::wstring_view key, float defaultValue, float min, float max) const {
    const float value = ReadSingle(key, defaultValue);
    // Written as a negated conjunction so that NaN fails the check as well.
    if (!(value >= min && value <= max)) {
        std::wostringstream text;
        text << L"a number from " << min << L" to " << max << L" is expected, " << value << L" is out of that range";
        Refuse(key, text.str());
    }
    return value;
}

// The file the value was loaded from, or empty for a missing key. Store clears it on every write,
// but WriteBytes skips the write for unchanged bytes.
std::wstring PropertyBag::FileOf(std::wstring_view key) const {
    const StoredProperty* p = Find(properties_, key);
    return p ? p->file : std::wstring();
}

// Cites the stored line through Fail when the key exists. Otherwise it throws the same text
// without a line. It always throws.
void PropertyBag::Refuse(std::wstring_view key, const std::wstring& reason) const {
    if (const StoredProperty* p = Find(properties_, key)) Fail(owner_, *p, reason);
    throw FormFileError(owner_ + L", key \"" + std::wstring(key) + L"\": " + reason);
}

OLE_COLOR PropertyBag::ReadColor(std::wstring_view key, OLE_COLOR defaultValue) const {
    const StoredProperty* p = Find(properties_, key);
    if (!p) return defaultValue;
    // The range accepts both the signed form that WriteColor stores and the unsigned spelling:
    // 0x8000000F is stored as -2147483633, and either casts back to the same 32 bits.
    return static_cast<OLE_COLOR>(Integer(owner_, *p, L"a colour", INT32_MIN, UINT32_MAX));
}

float PropertyBag::ReadSingle(std::wstring_view key, float defaultValue) const {
    const StoredProperty* p = Find(properties_, key);
    if (!p) return defaultValue;
    // An integer is accepted and rounds to the nearest single.
    if (const int64_t* i = std::get_if<int64_t>(&p->value)) return static_cast<float>(*i);
    const double* v = std::get_if<double>(&p->value);
    if (!v) WrongType(owner_, *p, L"a single-precision number");
    // Above the largest single by half a step or more, the value no longer rounds to a single.
    if (std::isfinite(*v) && std::fabs(*v) >= 0x1.ffffffp127)
        Fail(owner_, *p, L"a single-precision number is expected, the value is out of its range");
    // Infinities and NaN pass the range check unchanged.
    return static_cast<float>(*v);
}

std::wstring PropertyBag::ReadText(std::wstring_view key, const std::wstring& defaultValue) const {
    const StoredProperty* p = Find(properties_, key);
    if (!p) return defaultValue;
    const std::wstring* v = std::get_if<std::wstring>(&p->value);
    if (!v) WrongType(owner_, *p, L"a text");
    return *v;
}

std::vector<uint8_t> PropertyBag::ReadBytes(std::wstring_view key) const {
    const StoredProperty* p = Find(properties_, key);
    // A missing key reads as no bytes, the same as a stored empty file.
    if (!p) return {};
    const auto* v = std::get_if<std::vector<uint8_t>>(&p->value);
    if (!v) WrongType(owner_, *p, L"a file");
    return *v;
}

win::ComPtr<IPicture> PropertyBag::ReadPicture(std::wstring_view key) const {
    win::ComPtr<IPicture> picture;
    const std::vector<uint8_t> bytes = ReadBytes(key);
    // An absent or empty file is no picture, not an error.
    if (bytes.empty()) return picture;
    // The system loader is reached only when the byte checks pass; a refused file gets the same
    // error as one the loader cannot read.
    if (SafeForPictureLoader(bytes)) picture = modParsers::PictureFromBytes(bytes, 0, bytes.size());
    // Find cannot be null here: non-empty bytes mean the key was found.
    if (!picture) Fail(owner_, *Find(properties_, key), L"the file holds no picture that the system can load");
    return picture;
}

namespace {

// Writes or replaces the value, or removes it when it equals the default. A replaced value keeps its key's
// spelling and its place.
void Store(StoredProperties* properties, std::wstring_view key, StoredValue value, bool isDefault,
           bool hexadecimal = false) {
    // Without a list, writes are dropped.
    if (!properties) return;
    StoredProperty* p = Find(properties, key);
    if (isDefault) {
        // The element's index is recovered from its pointer into the vector's storage.
        if (p) properties->erase(properties->begin() + (p - properties->data()));
        return;
    }
    if (!p) {
        properties->push_back(StoredProperty{std::wstring(key), std::move(value), 0, hexadecimal, {}, {}, {}});
        return;
    }
    p->value = std::move(value);
    p->line = 0;
    p->hexadecimal = hexadecimal;
    p->file.clear();
}

}  // namespace

void PropertyBag::WriteBool(std::wstring_view key, bool value, bool defaultValue) {
    // Whether the value is left out is decided by Omits from its equality with the default.
    Store(properties_, key, value, Omits(value == defaultValue));
}

void PropertyBag::WriteInt16(std::wstring_view key, int16_t value, int16_t defaultValue) {
    // Widened to int64_t, the alternative the integer reads accept.
    Store(properties_, key, int64_t{value}, Omits(value == defaultValue));
}

void PropertyBag::WriteInt32(std::wstring_view key, int32_t value, int32_t defaultValue) {
    Store(properties_, key, int64_t{value}, Omits(value == defaultValue));
}

void PropertyBag::WriteColor(std::wstring_view key, OLE_COLOR value, OLE_COLOR defaultValue) {
    // Kept as the 32-bit value, as the integer reads see a colour.
    Store(properties_, key, int64_t{static_cast<int32_t>(value)}, Omits(value == defaultValue), true);
}

void PropertyBag::WriteSingle(std::wstring_view key, float value, float defaultValue) {
    // The default is compared as a float, before widening.
    Store(properties_, key, SingleAsDouble(value), Omits(value == defaultValue));
}

void PropertyBag::WriteText(std::wstring_view key, const std::wstring& value, const std::wstring& defaultValue) {
    Store(properties_, key, value, Omits(value == defaultValue));
}

// Never removes the key: an empty vector is stored as an empty file.
void PropertyBag::WriteBytes(std::wstring_view key, const std::vector<uint8_t>& value) {
    // The same bytes again keep the file they came from.
    if (const StoredProperty* p = Find(properties_, key)) {
        const auto* held = std::get_if<std::vector<uint8_t>>(&p->value);
        // Identical bytes return early, which keeps the existing line and file.
        if (held && *held == value) return;
    }
    Store(properties_, key, value, false);
}

void PropertyBag::WritePicture(std::wstring_view key, IPicture* picture) {
    if (!picture) {
        // A null picture removes the key; the empty value is ignored because isDefault is true.
        Store(properties_, key, {}, true);
        return;
    }
    win::ComPtr<IStream> stream;
    LONG size = 0;
    std::vector<uint8_t> bytes;
    HGLOBAL memory = nullptr;
    // The stream owns its HGLOBAL (freed on release). Each step must succeed, with a positive
    // saved size and a block at least that large.
    if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put())) &&
        SUCCEEDED(picture->SaveAsFile(stream.get(), TRUE, &size)) && size > 0 &&
        SUCCEEDED(GetHGlobalFromStream(stream.get(), &memory)) && GlobalSize(memory) >= static_cast<SIZE_T>(size)) {
        if (const void* data = GlobalLock(memory)) {
            bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            GlobalUnlock(memory);
        }
    }
    // Any failed step leaves the bytes empty.
    if (bytes.empty())
        throw FormFileError(owner_ + L", key \"" + std::wstring(key) + L"\": the picture cannot be saved as a file");
    // Goes through WriteBytes, so re-saving the same picture bytes keeps the source file.
    WriteBytes(key, bytes);
}

}  // namespace forms
