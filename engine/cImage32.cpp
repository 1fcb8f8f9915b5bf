/*
 * Makes, clears and releases the image's 32-bit bitmap section, manages the memory device context
 * it is selected into, and derives the capability flags that gate the AlphaBlend and GDI+ paths.
 * InitializeDIB always destroys the current image first, then takes a cleared section of the same
 * size from the reserve or makes a new one. DestroyDIB gives the section back to the reserve.
 * While the section is selected, previous_ holds what the own context had before. DestroyDIB,
 * LoadDIBinDC(false) and ManageOwnDC(false) put that object back before the context goes.
 */
#include "engine/cImage32.h"

#include <cstring>
#include <string>

#include "base/Pixels.h"
#include "base/Win32Handles.h"
#include "codecs/cGDIPlus.h"
#include "engine/SectionReserve.h"
#include "engine/modParsers.h"

SystemVersion SystemVersion::Query() {
    SystemVersion v;
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    // GetVersionExA is deprecated in the headers but still answers; the short structure is the fallback.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
    if (!ok) {
        info = OSVERSIONINFOEXA{};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        ok = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
    }
#pragma GCC diagnostic pop
    if (ok) {
        v.platformId = info.dwPlatformId;
        v.major = info.dwMajorVersion;
        v.minor = info.dwMinorVersion;
        v.servicePackMajor = info.wServicePackMajor;
    }
    return v;
}

uint32_t SystemVersion::Capabilities() const {
    // Windows 98 and ME get AlphaBlend as usable but not in use, so isAlphaBlendFriendly(true) can
    // switch it on; NT 4 with service pack 6 gets 0, with neither AlphaBlend flag set.
    if (platformId == VER_PLATFORM_WIN32_WINDOWS)
        return minor != 0 ? capAlphaBlendUsable | capWin98ME  // Windows 98, ME
                          : capNoGDIplus;                     // Windows 95
    if (major > 4) return capAlphaBlendUsable | capAlphaBlendInUse;  // Windows 2000 and later
    return servicePackMajor < 6 ? capNoGDIplus : 0u;                  // NT 4 and earlier
}

cImage32::cImage32(const SystemVersion& version) : caps_(version.Capabilities()) {
    // High-quality interpolation starts on only when GDI+ could be started.
    isGDIplusEnabled(true);
    if (isGDIplusEnabled()) highQuality_ = true;
}

void cImage32::isAlphaBlendFriendly(bool Enabled) {
    if (!Enabled)
        caps_ &= ~capAlphaBlendInUse;
    else if (caps_ & capAlphaBlendUsable)
        caps_ |= capAlphaBlendInUse;
}

void cImage32::isGDIplusEnabled(bool Enabled) {
    if (Enabled == isGDIplusEnabled()) return;
    caps_ &= ~capGDIplusInUse;
    if (!Enabled || (caps_ & capNoGDIplus)) return;
    // Whether GDI+ starts does not change while the program runs: asked once, not for every new image.
    static const bool starts = cGDIPlus().isGDIplusOk();
    if (starts) caps_ |= capGDIplusInUse;
}

bool cImage32::isZlibEnabled() const {
    std::string name;
    int32_t kind = 0;
    bool isCdecl = false, hasCompress2 = false;
    // Only whether zlib was found matters; the details it reports are dropped.
    return modParsers::LocateZlib(name, kind, isCdecl, hasCompress2, true);
}

// A memory context compatible with the screen (no context given means the screen's).
HDC cImage32::CreateOwnDC() const { return CreateCompatibleDC(nullptr); }

bool cImage32::InitializeDIB(int32_t Width, int32_t Height) {
    DestroyDIB();
    // A negative Height is taken as its absolute value, except INT32_MIN, whose negation does not
    // fit in 32 bits.
    if (Width < 0 || Height == 0) return false;
    if (Height < 0) {
        if (Height == INT32_MIN) return false;
        Height = -Height;
    }
    int32_t imageSize;
    // Example: 40000 x 20000 is 800,000,000 pixels, but 3,200,000,000 bytes passes 2^31 - 1, so
    // false.
    if (__builtin_mul_overflow(Width, Height, &imageSize) || __builtin_mul_overflow(imageSize, 4, &imageSize))
        return false;

    BITMAPINFO info = BitmapInfo(Width, Height, 32);
    info.bmiHeader.biSizeImage = static_cast<DWORD>(imageSize);

    // A small section that an earlier image gave up, cleared, or a new one. A section of RGB colours takes
    // nothing from a device context, so none is fetched for it.
    uint8_t* kept = nullptr;
    void* bits = nullptr;
    if (HBITMAP section = sectionreserve::Take(Width, Height, kept)) {
        handle_.reset(section);
        bits = kept;
    } else {
        handle_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    }
    if (manageOwnDC_ && !ownDC_) ownDC_.reset(CreateOwnDC());
    if (!handle_) return false;
    bits_ = static_cast<uint8_t*>(bits);
    width_ = Width;
    height_ = Height;
    // A blank image is fully transparent, so it counts as having alpha.
    alpha_ = true;
    imageType_ = imgBlank;
    return true;
}

void cImage32::DestroyDIB() {
    // The section leaves the own context before either goes.
    if (ownDC_ && previous_) SelectObject(ownDC_.get(), previous_);
    ownDC_.reset();
    if (handle_) {
        // The section goes to the reserve, which keeps or deletes it; kept source bytes are
        // dropped only when there was a section.
        sectionreserve::Give(handle_.release(), bits_, width_, height_);
        sourceBytes_.clear();
        sourceBytes_.shrink_to_fit();
    }
    bits_ = nullptr;
    width_ = height_ = 0;
    previous_ = nullptr;
    alpha_ = false;
    imageType_ = imgNone;
    iconEntry_ = {};
}

void cImage32::EraseDIB() {
    if (!handle_) return;
    // With premultiplied pixels, all-zero bytes are fully transparent.
    std::memset(bits_, 0, static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    imageType_ = imgBlank;
    alpha_ = true;
}

HDC cImage32::LoadDIBinDC(bool bLoad) {
    if (bLoad) {
        if (!handle_) return nullptr;
        if (!ownDC_) ownDC_.reset(CreateOwnDC());
        // Selecting only while previous_ is null keeps the first saved object across repeated
        // loads, so one unload restores it.
        if (ownDC_ && !previous_) previous_ = SelectObject(ownDC_.get(), handle_.get());
        return ownDC_.get();
    }
    if (previous_) {
        SelectObject(ownDC_.get(), previous_);
        // Under ManageOwnDC the context stays for the next load; otherwise it goes with the
        // selection.
        if (!manageOwnDC_) ownDC_.reset();
        previous_ = nullptr;
    }
    return nullptr;
}

void cImage32::ManageOwnDC(bool bManage) {
    if (!bManage) {
        if (ownDC_) {
            // Turning management off puts the context's earlier object back and deletes the
            // context; turning it on makes one only when there is an image.
            if (handle_ && previous_) SelectObject(ownDC_.get(), previous_);
            previous_ = nullptr;
            ownDC_.reset();
        }
    } else if (!ownDC_ && handle_) {
        ownDC_.reset(CreateOwnDC());
    }
    manageOwnDC_ = bManage;
}

bool cImage32::GetOrginalFormat(std::vector<uint8_t>& outStream) const {
    outStream = sourceBytes_;
    return !outStream.empty();
}
