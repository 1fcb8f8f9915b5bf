// Small owners for Win32 handles and COM pointers, so that every path releases what it made.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace win {

template <typename H>
constexpr H NoHandle() {
    return H{};
}

// Owns a handle of one kind; Close is the function that releases it, Empty() the value that means "none".
template <typename H, auto Close, auto Empty = &NoHandle<H>>
class Unique {
public:
    Unique() = default;
    explicit Unique(H h) : h_(h) {}
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    Unique(Unique&& o) noexcept : h_(std::exchange(o.h_, Empty())) {}
    Unique& operator=(Unique&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, Empty()));
        return *this;
    }
    ~Unique() { reset(); }

    H get() const { return h_; }
    explicit operator bool() const { return h_ != Empty(); }
    H release() { return std::exchange(h_, Empty()); }
    void reset(H h = Empty()) {
        if (h_ != Empty()) Close(h_);
        h_ = h;
    }

private:
    H h_ = Empty();
};

inline void CloseGdiObject(HGDIOBJ h) { DeleteObject(h); }
inline void CloseDC(HDC h) { DeleteDC(h); }
inline void CloseLibrary(HMODULE h) { FreeLibrary(h); }
inline void CloseGlobal(HGLOBAL h) { GlobalFree(h); }
inline void CloseFile(HANDLE h) { CloseHandle(h); }
inline HANDLE NoFile() { return INVALID_HANDLE_VALUE; }

using UniqueBitmap = Unique<HBITMAP, CloseGdiObject>;
using UniqueRegion = Unique<HRGN, CloseGdiObject>;
using UniqueBrush = Unique<HBRUSH, CloseGdiObject>;
using UniqueMemoryDC = Unique<HDC, CloseDC>;
using UniqueLibrary = Unique<HMODULE, CloseLibrary>;
using UniqueGlobal = Unique<HGLOBAL, CloseGlobal>;

// A file handle; INVALID_HANDLE_VALUE is the empty value, as CreateFile reports it.
using UniqueFile = Unique<HANDLE, CloseFile, &NoFile>;
// A kernel object's handle whose empty value is null (processes, threads, events).
using UniqueKernelHandle = Unique<HANDLE, CloseFile>;

// Global memory locked for one use and unlocked again on scope exit.
class LockedBlock {
public:
    explicit LockedBlock(HGLOBAL memory)
        : memory_(memory), data_(memory ? GlobalLock(memory) : nullptr), size_(data_ ? GlobalSize(memory) : 0) {}
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    ~LockedBlock() {
        if (data_) GlobalUnlock(memory_);
    }
    explicit operator bool() const { return data_ != nullptr; }
    void* data() const { return data_; }
    // The whole block as the system sizes it (which may be more than was asked for).
    std::span<uint8_t> bytes() const { return {static_cast<uint8_t*>(data_), size_}; }

private:
    HGLOBAL memory_;
    void* data_;
    size_t size_;
};

// The information of an icon or cursor, with the two bitmaps GetIconInfo makes for the caller.
class IconInfo {
public:
    explicit IconInfo(HICON icon) {
        ICONINFO info{};
        if (!icon || !GetIconInfo(icon, &info)) return;
        ok_ = true;
        isIcon_ = info.fIcon != FALSE;
        color_.reset(info.hbmColor);
        mask_.reset(info.hbmMask);
    }
    explicit operator bool() const { return ok_; }
    bool isIcon() const { return isIcon_; }
    HBITMAP color() const { return color_.get(); }  // nullptr for a monochrome icon
    HBITMAP mask() const { return mask_.get(); }

private:
    bool ok_ = false;
    bool isIcon_ = false;
    UniqueBitmap color_, mask_;
};

// A window's (or the screen's) device context, released again on scope exit.
class WindowDC {
public:
    explicit WindowDC(HWND hwnd = nullptr) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    ~WindowDC() {
        if (dc_) ReleaseDC(hwnd_, dc_);
    }
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

// Selects an object into a device context and selects the previous one back on scope exit.
class SelectScope {
public:
    SelectScope(HDC dc, HGDIOBJ obj) : dc_(dc), old_(dc && obj ? SelectObject(dc, obj) : nullptr) {}
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;
    ~SelectScope() {
        if (old_) SelectObject(dc_, old_);
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Owns one reference to a COM interface.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }

private:
    T* p_ = nullptr;
};

// Owns a VARIANT: whatever it holds (a string, an interface) is freed on scope exit.
struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    ~Variant() { VariantClear(this); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

// A per-thread library start (COM, OLE) for the scope: End balances Start only when Start succeeded.
template <auto Start, auto End>
class ThreadScope {
public:
    ThreadScope() : result_(Start()), started_(SUCCEEDED(result_)) {}
    ~ThreadScope() {
        if (started_) End();
    }
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;
    explicit operator bool() const { return started_; }
    // What Start returned: the system's reason when it failed.
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
    bool started_;
};

inline HRESULT StartCom() { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
inline void EndCom() { CoUninitialize(); }
inline HRESULT StartOle() { return OleInitialize(nullptr); }
inline void EndOle() { OleUninitialize(); }

// COM on this thread, in a single-threaded apartment.
using ComScope = ThreadScope<&StartCom, &EndCom>;
// OLE (drag and drop, the clipboard) on this thread.
using OleScope = ThreadScope<&StartOle, &EndOle>;

}  // namespace win
