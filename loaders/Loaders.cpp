// The image object's loaders: files and byte arrays through the loader chain, resources, picture objects,
// handles, the clipboard and the kept source bytes.
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "base/Errors.h"
#include "base/StreamWindow.h"
#include "base/Win32Handles.h"
#include "codecs/cBMPparser.h"
#include "codecs/cGDIPlus.h"
#include "codecs/cGIFparser.h"
#include "codecs/cICOparser.h"
#include "codecs/cPNGparser.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"
#include "platform/Clipboard.h"

namespace {

// Files and byte windows need more than this many bytes before any reader sees them.
constexpr int32_t kMinimumSourceBytes = 57;

// Reads up to `count` bytes from the start of the file; the array holds what was read.
void ReadFromStart(HANDLE file, int32_t count, std::vector<uint8_t>& bytes) {
    bytes.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
    DWORD read = 0;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        read = 0;
    bytes.resize(read);
}

// The file's size when it fits the 32-bit counts of the readers, else -1.
int32_t FileSize(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > INT32_MAX) return -1;
    return static_cast<int32_t>(size.QuadPart);
}

// The program's title for message boxes: its executable's name without the extension.
std::wstring ProgramTitle() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, n < MAX_PATH ? n : 0)).stem().wstring();
}

// The colour code the icon-size list shows for a bit depth.
int32_t IconColorCode(int32_t bitDepth) {
    switch (bitDepth) {
    case 1: return 2;
    case 2: return 4;
    case 4: return 16;
    case 8: return 256;
    case 24: return static_cast<int32_t>(0xFF000000u);
    default: return bitDepth < 24 ? 0x00FFFF00 : -1;
    }
}

// The icon reader's wishes as the chain hands them on: negative sizes become 0, depths outside 0..32 become 32.
void NormalIconWishes(int32_t& iconCx, int32_t& iconCy, int32_t& iconBitDepth) {
    if (iconCx < 0) iconCx = 0;
    if (iconCy < 0) iconCy = 0;
    if (iconBitDepth < 0 || iconBitDepth > 32) iconBitDepth = 32;
}

bool IsIconKind(int32_t type) {
    return type == imgIcon || type == imgCursor || type == imgIconAlpha || type == imgIconPNG ||
           type == imgCursorAlpha;
}

}  // namespace

win::UniqueFile cImage32::OpenSourceFile(const std::wstring& FileName) const {
    const bool wide = (caps_ & capAlphaBlendUsable) && !(caps_ & capWin98ME);
    return win::UniqueFile(modParsers::OpenFileHandle(FileName, true, wide));
}

bool cImage32::LoadPicture_File(const std::wstring& FileName, int32_t iconCx, int32_t iconCy, bool SaveFormat,
                                int32_t iconBitDepth) {
    const win::UniqueFile file = OpenSourceFile(FileName);
    if (!file) return false;
    try {
        if (FileSize(file.get()) < kMinimumSourceBytes) return false;
        std::vector<uint8_t> bytes;
        int32_t streamStart = 0, streamLength = 0;
        return LoadPicture_Dispatch(file.get(), FileName, bytes, iconCx, iconCy, streamStart, streamLength,
                                    SaveFormat, iconBitDepth);
    } catch (...) {
        return false;
    }
}

bool cImage32::PictureSize_File(const std::wstring& FileName, int32_t iconCx, int32_t iconCy, int32_t iconBitDepth,
                                int32_t& Width, int32_t& Height) const {
    try {
        const win::UniqueFile file = OpenSourceFile(FileName);
        if (!file) return false;
        const int32_t size = FileSize(file.get());
        if (size < kMinimumSourceBytes) return false;
        std::vector<uint8_t> bytes;
        ReadFromStart(file.get(), size, bytes);
        if (cPNGparser::HeaderSize(bytes, Width, Height)) return true;
        if (cGIFparser::HeaderSize(bytes, Width, Height)) return true;
        NormalIconWishes(iconCx, iconCy, iconBitDepth);
        cICOparser icon;
        int32_t length = static_cast<int32_t>(bytes.size());
        if (icon.LoadStream(bytes, iconCx, iconCy, nullptr, 0, length, iconBitDepth)) {
            const int32_t entry = icon.ChosenEntry(iconCx, iconCy, iconBitDepth, 0);
            Width = icon.Width(entry);
            Height = icon.Height(entry);
            return entry != 0;
        }
        return cBMPparser::HeaderSize(bytes, Width, Height);
    } catch (...) {
        return false;
    }
}

bool cImage32::LoadPicture_Stream(std::vector<uint8_t>& inStream, int32_t iconCx, int32_t iconCy,
                                  int32_t streamStart, int32_t streamLength, bool SaveFormat,
                                  int32_t iconBitDepth, int32_t iconOrdinal) {
    if (inStream.empty()) return false;
    if (streamStart < 0) streamStart = 0;
    // What lies from streamStart to the end of the array; a window reaching further is cut there.
    const int64_t available = static_cast<int64_t>(inStream.size()) - streamStart;
    if (streamLength == 0 || streamLength > available)
        streamLength = static_cast<int32_t>(std::clamp<int64_t>(available, -1, INT32_MAX));
    if (streamLength < kMinimumSourceBytes) return false;
    return LoadPicture_Dispatch(nullptr, std::wstring(), inStream, iconCx, iconCy, streamStart, streamLength,
                                SaveFormat, iconBitDepth, iconOrdinal);
}

bool cImage32::LoadPicture_Dispatch(HANDLE FileHandle, const std::wstring& FileName,
                                    std::vector<uint8_t>& inStream, int32_t& iconCx, int32_t& iconCy,
                                    int32_t& streamStart, int32_t& streamLength, bool SaveFormat,
                                    int32_t& iconBitDepth, int32_t iconOrdinal) {
    ++chainRuns_;
    DestroyDIB();
    NormalIconWishes(iconCx, iconCy, iconBitDepth);
    const bool fromFile = FileHandle != nullptr && FileHandle != INVALID_HANDLE_VALUE;

    bool taken;
    try {
        taken = fromFile ? cPNGparser().LoadFile(FileHandle, FileName, *this, gdiToken_)
                         : cPNGparser().LoadStream(inStream, *this, streamStart, streamLength, gdiToken_);
    } catch (const RuntimeError& error) {
        // An error the PNG reader left to its caller is shown, and the other readers are asked.
        MessageBoxW(nullptr, error.description.c_str(), ProgramTitle().c_str(), MB_OK);
        taken = false;
    }

    if (!taken) {
        if (fromFile) {
            // The other readers read the whole file from memory.
            ReadFromStart(FileHandle, FileSize(FileHandle), inStream);
            streamStart = 0;
            streamLength = static_cast<int32_t>(inStream.size());
        }
        if (!cGIFparser().LoadStream(inStream, *this, streamStart, streamLength) &&
            !cICOparser().LoadStream(inStream, iconCx, iconCy, this, streamStart, streamLength, iconBitDepth,
                                     gdiToken_, iconOrdinal))
            cBMPparser().LoadStream(inStream, *this, streamStart, streamLength);
    }

    // GDI+ reads what no reader made an image of; damaged BMP files and refused icons stay away from it as
    // from the system picture loader.
    const std::span<const uint8_t> window =
        fromFile ? std::span<const uint8_t>(inStream)
                 : codecs::StreamWindow<const uint8_t>(inStream, streamStart, streamLength);
    if (!handle_ && isGDIplusEnabled() && cBMPparser::IsSafeForSystemDecoders(window)) {
        cGDIPlus gdiplus;
        if (gdiplus.LoadWithGDIplus(fromFile ? FileName : std::wstring(), window, *this, gdiToken_) && SaveFormat)
            gdiplus.SaveToPNG(std::wstring(), inStream, *this, gdiToken_);
    }

    if (!handle_) return false;
    if (SaveFormat) {
        if (!inStream.empty() || !fromFile) {
            sourceBytes_ = inStream;
        } else {
            // A PNG read straight from the file: its bytes are read now.
            ReadFromStart(FileHandle, streamLength ? streamLength : FileSize(FileHandle), sourceBytes_);
        }
    }
    return true;
}

bool cImage32::LoadPicture_Resource(const platform::ResourceId& ResIndex, const platform::ResourceId& ResSection,
                                    HMODULE ResModule, int32_t iconCx, int32_t iconCy, int32_t streamStart,
                                    int32_t streamLength, int32_t iconBitDepth) {
    try {
        if (ResSection.isText()) {
            std::vector<uint8_t> data;
            if (!platform::LoadResData(ResIndex, ResSection, data, ResModule)) return false;
            return LoadPicture_Stream(data, iconCx, iconCy, streamStart, streamLength, false, iconBitDepth);
        }
        const win::ComPtr<IPicture> picture = platform::LoadResPicture(ResIndex, ResSection.number(), ResModule);
        return picture && LoadPicture_StdPicture(picture.get());
    } catch (...) {
        return false;
    }
}

bool cImage32::LoadPicture_StdPicture(IPicture* Picture) {
    DestroyDIB();
    SHORT type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    if (!Picture || FAILED(Picture->get_Type(&type)) || FAILED(Picture->get_Handle(&handle))) return false;
    const HANDLE gdiHandle = LongToHandle(static_cast<LONG>(handle));
    switch (type) {
    case PICTYPE_NONE:
        break;
    case PICTYPE_ICON:
        cICOparser().ConvertstdPicTo32bpp(static_cast<HICON>(gdiHandle), *this);
        break;
    case PICTYPE_BITMAP:
        cBMPparser().ConvertstdPicTo32bpp(nullptr, static_cast<HBITMAP>(gdiHandle), *this, 0);
        break;
    default:  // metafiles of either kind are drawn
        cBMPparser().ConvertstdPicTo32bpp(Picture, nullptr, *this, 0);
        break;
    }
    return Handle() != nullptr;
}

bool cImage32::LoadPicture_ByHandle(HANDLE Handle) {
    DestroyDIB();
    if (!Handle) return false;
    switch (const DWORD kind = GetObjectType(Handle)) {
    case OBJ_BITMAP:
        return cBMPparser().ConvertstdPicTo32bpp(nullptr, static_cast<HBITMAP>(Handle), *this, 0) && handle_;
    case OBJ_METAFILE:
    case OBJ_ENHMETAFILE: {
        // The picture object owns the handle from here on (and frees it when none results). A plain metafile
        // carries no size, so its picture has none and no image results.
        const win::ComPtr<IPicture> picture =
            modParsers::PictureFromHandle(Handle, kind == OBJ_ENHMETAFILE ? PICTYPE_ENHMETAFILE : PICTYPE_METAFILE);
        return picture && LoadPicture_StdPicture(picture.get());
    }
    default:
        if (!win::IconInfo(static_cast<HICON>(Handle))) return false;
        return cICOparser().ConvertstdPicTo32bpp(static_cast<HICON>(Handle), *this) && handle_;
    }
}

bool cImage32::LoadPicture_ClipBoard() {
    try {
        if (!platform::ClipboardGetFormat(CF_BITMAP) && !platform::ClipboardGetFormat(CF_DIB) &&
            !platform::ClipboardGetFormat(CF_ENHMETAFILE) && !platform::ClipboardGetFormat(CF_METAFILEPICT))
            return false;
        const win::ComPtr<IPicture> picture = platform::ClipboardGetPicture();
        return picture && LoadPicture_StdPicture(picture.get());
    } catch (...) {
        return false;
    }
}

bool cImage32::LoadPicture_FromOrignalFormat(int32_t iconCx, int32_t iconCy, int32_t iconBitDepth) {
    if (sourceBytes_.size() < static_cast<size_t>(kMinimumSourceBytes)) return false;
    std::vector<uint8_t> bytes = sourceBytes_;
    return LoadPicture_Stream(bytes, iconCx, iconCy, 0, 0, true, iconBitDepth);
}

int32_t cImage32::SourceIconSizes(std::vector<std::array<int32_t, 4>>& sizeArray) const {
    if (!handle_ || !IsIconKind(imageType_)) return 0;
    if (sourceBytes_.empty()) {
        sizeArray.assign(1, {width_, height_, 32, -1});
        return 1;
    }
    // The reader may write into the bytes it reads; it reads a copy.
    std::vector<uint8_t> bytes = sourceBytes_;
    int32_t length = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));
    cICOparser reader;
    if (!reader.LoadStream(bytes, 32, 32, nullptr, 0, length, 32, 0)) return 0;
    const int32_t count = reader.IconCount();
    sizeArray.assign(static_cast<size_t>(count), {});
    // Each entry by its true size (a PNG entry's is the PNG's own), as the reader chooses entries by it.
    for (int32_t i = 1; i <= count; ++i)
        sizeArray[i - 1] = {reader.Width(i), reader.Height(i), reader.bitDepth(i), IconColorCode(reader.bitDepth(i))};
    return count;
}
