/*
 * Runs a form's life on its window: Load reads the stored settings when the form has a source,
 * creates the window under an owner, registers the form as loaded, sets its icons, builds the
 * stored controls and calls OnLoad. If any of these steps fails, TearDown removes what was made.
 * TearDown is shared by Unload, a window the system destroys, the destructor and a failing Load.
 * ShowModal remembers the forms it disables in disabledByModal_, and EndModal enables exactly
 * those again. The form keeps its icons in bigIcon_ and smallIcon_ for as long as the window uses
 * them.
 */
#include "forms/Form.h"

#include <algorithm>

#include "base/ScopeExit.h"
#include "engine/cImage32.h"
#include "forms/Application.h"
#include "forms/StoredFormText.h"

namespace forms {

namespace {

// The class name is both registered and used by CreateWindowExW in CreateFormWindow.
constexpr wchar_t kFormClass[] = L"QuorvelForm";
// A fixed dialog frame with a close box, without minimise and maximise boxes.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// Loads the executable's icon resource at the requested size; a missing resource gives an empty
// UniqueIcon.
UniqueIcon IconFromResource(WORD id, int width, int height) {
    return UniqueIcon(static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
}

// An icon file decoded by the program's own icon reader (the file is untrusted: the system's icon loader does
// not check damaged files), the entry closest to width x height made into an icon with its alpha channel.
UniqueIcon IconFromFile(const std::vector<uint8_t>& file, int width, int height) {
    // Works on a copy so that the settings' bytes stay exactly as given.
    std::vector<uint8_t> bytes = file;
    cImage32 image;
    if (!image.LoadPicture_Stream(bytes, width, height) || !image.Handle()) return {};
    std::vector<uint8_t> pixels;
    if (!image.GetDIBbits(pixels, false, true, true, true, false, 0, 0, 0, 0, false)) return {};
    const int w = image.Width(), h = image.Height();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height makes a top-down DIB, so the first row of pixels is the top row of the
    // icon.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win::WindowDC screen;
    win::UniqueBitmap color(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // The pixels must fill w x h x 4 bytes (4096 for 32 x 32); a shorter buffer gives no icon
    // rather than a partial copy.
    if (!color || !bits || pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) return {};
    std::copy_n(pixels.data(), static_cast<size_t>(w) * static_cast<size_t>(h) * 4, static_cast<uint8_t*>(bits));
    // Monochrome rows are padded to whole 16-bit words, so a 20-pixel-wide mask takes (20 + 15) /
    // 16 * 2 = 4 bytes per row. An all-zero mask leaves transparency to the alpha channel.
    const std::vector<uint8_t> zeros(static_cast<size_t>((w + 15) / 16 * 2) * static_cast<size_t>(h), 0);
    win::UniqueBitmap mask(CreateBitmap(w, h, 1, 1, zeros.data()));
    if (!mask) return {};
    ICONINFO ii{};
    ii.fIcon = TRUE;
    ii.hbmColor = color.get();
    ii.hbmMask = mask.get();
    return UniqueIcon(CreateIconIndirect(&ii));  // copies both bitmaps
}

}  // namespace

// Applying the settings at once means scale, colour, font and pointer already hold before the form
// loads.
Form::Form(FormSettings settings) : settings_(std::move(settings)) { ApplySettings(); }

Form::~Form() {
    // The derived form is gone already: end without calling into it (no Unloaded, no window messages).
    if (IsLoaded()) {
        EndModal();
        TearDown();
    }
}

void Form::ApplySettings() {
    // A user scale uses the four stored values, and any other mode is set directly. If either
    // setter fails, the form falls back to pixels.
    const bool scaled = settings_.scaleMode == vbUser
                            ? SetUserScale(settings_.scaleLeft, settings_.scaleTop, settings_.scaleWidth,
                                           settings_.scaleHeight)
                            : SetScaleMode(settings_.scaleMode);
    if (!scaled) SetScaleMode(vbPixels);
    SetBackColor(settings_.backColor);
    SetFont(settings_.font);
    SetMousePointer(settings_.mousePointer);
    SetMouseIcon(settings_.mouseIcon);
    SetOLEDropMode(settings_.oleDropMode);
}

bool Form::Load() {
    if (IsLoaded()) return true;
    // Guards against re-entry: a Load reached from OnLoad or from a stored reader returns false
    // instead of loading twice.
    if (loading_) return false;
    loading_ = true;
    const ScopeExit done([this] { loading_ = false; });
    try {
        // readStored_ is set only for a form with a source; it replaces settings_ before the
        // window is made, so the window takes the stored size and caption.
        if (readStored_) readStored_(*this);
        // pendingOwner_ is set only while ShowModal loads the form.
        CreateFormWindow(pendingOwner_ ? pendingOwner_ : ApplicationWindow());
        detail::FormLoaded(this);
        LoadIcons();
        if (buildStored_) buildStored_(*this);
        OnLoad();
    } catch (...) {
        // Leaves no window, controls or loaded registration behind, then passes the error on.
        TearDown();
        throw;
    }
    return true;
}

void Form::EnsureLoaded() {
    if (!IsLoaded()) Load();
}

std::wstring Form::Subject() const {
    // For example, an empty file name and the name Main give Form "Main".
    if (!stored_.fileName.empty()) return stored_.fileName;
    if (!stored_.name.empty()) return L"Form \"" + stored_.name + L"\"";
    return L"A form";
}

void Form::CreateFormWindow(HWND owner) {
    // What the system says, with the stored values that shape the window.
    auto fail = [this](DWORD error) {
        throw FormFileError(Subject() + L": the system did not make the form's window: " +
                            stored::SystemMessage(error) + L" (error " + std::to_wstring(error) +
                            L"). Its caption has " + std::to_wstring(settings_.caption.size()) +
                            L" characters, its client area is " + std::to_wstring(settings_.clientWidth) + L" x " +
                            std::to_wstring(settings_.clientHeight) + L" pixels.");
    };
    if (!RegisterContainerClass(kFormClass)) fail(GetLastError());
    DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    if (settings_.showInTaskbar) exStyle |= WS_EX_APPWINDOW;
    // Grows the client rectangle to the outer window size needed for this style, so the client
    // area keeps exactly the stored pixels.
    RECT frame{0, 0, settings_.clientWidth, settings_.clientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, exStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;

    // CW_USEDEFAULT stays for vbStartUpWindowsDefault and for any value not listed below.
    int left = CW_USEDEFAULT, top = CW_USEDEFAULT;
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    switch (settings_.startUpPosition) {
    case vbStartUpManual:
        left = settings_.left;
        top = settings_.top;
        break;
    case vbStartUpOwner:
        // The form is centred on its owner only when the owner is visible; otherwise it falls
        // through to the screen, since around still holds the screen size.
        if (owner && IsWindowVisible(owner)) {
            GetWindowRect(owner, &around);
            left = around.left + (around.right - around.left - width) / 2;
            top = around.top + (around.bottom - around.top - height) / 2;
            // Centred on an owner near the screen's edge, the form still shows its title bar and as much of
            // itself as the work area holds.
            RECT work{};
            if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
                // For example, with a 1920-pixel work area, a width of 500 and left 1700, min
                // gives 1420. The outer max keeps the top-left corner, and so the title bar,
                // inside the work area even when the form is larger.
                left = std::max<int>(std::min<int>(left, work.right - width), work.left);
                top = std::max<int>(std::min<int>(top, work.bottom - height), work.top);
            }
            break;
        }
        [[fallthrough]];
    case vbStartUpScreen:
        // For example, a 1920-pixel screen and a width of 500 give left = (1920 - 500) / 2 = 710.
        left = around.left + (around.right - around.left - width) / 2;
        top = around.top + (around.bottom - around.top - height) / 2;
        break;
    default:
        break;
    }
    CreateWindowExW(exStyle, kFormClass, settings_.caption.c_str(), kStyle, left, top, width, height, owner, nullptr,
                    GetModuleHandleW(nullptr), static_cast<Container*>(this));
    // Success is judged by hwnd(), not by the return value of CreateWindowExW.
    if (!hwnd()) fail(GetLastError());
    WindowAttached();
}

void Form::LoadIcons() {
    const int bigW = GetSystemMetrics(SM_CXICON), bigH = GetSystemMetrics(SM_CYICON);
    const int smallW = GetSystemMetrics(SM_CXSMICON), smallH = GetSystemMetrics(SM_CYSMICON);
    UniqueIcon big, small;
    // A resource id wins over icon bytes. With neither, both icons are null, which clears any icon
    // the window had.
    if (settings_.iconId) {
        big = IconFromResource(settings_.iconId, bigW, bigH);
        small = IconFromResource(settings_.iconId, smallW, smallH);
    } else if (!settings_.iconBytes.empty()) {
        big = IconFromFile(settings_.iconBytes, bigW, bigH);
        small = IconFromFile(settings_.iconBytes, smallW, smallH);
    }
    if (hwnd()) {
        SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
        SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    }
    // The window no longer uses the previous icons.
    bigIcon_ = std::move(big);
    smallIcon_ = std::move(small);
}

void Form::SetIcon(WORD iconId) {
    settings_.iconId = iconId;
    // Only one icon source applies at a time, so the other one is cleared.
    settings_.iconBytes.clear();
    if (IsLoaded()) LoadIcons();
}

void Form::SetIcon(std::vector<uint8_t> iconFile) {
    settings_.iconId = 0;
    settings_.iconBytes = std::move(iconFile);
    if (IsLoaded()) LoadIcons();
}

void Form::SetCaption(std::wstring caption) {
    settings_.caption = std::move(caption);
    if (IsLoaded()) SetWindowTextW(hwnd(), settings_.caption.c_str());
}

void Form::Show() {
    // Load is false only while the form is already loading, and then nothing is shown.
    if (!Load()) return;
    ShowWindow(hwnd(), SW_SHOW);
    UpdateShown(true);
    // hwnd() is checked again because the form may have lost its window meanwhile.
    if (hwnd()) UpdateWindow(hwnd());
}

void Form::ShowModal(Form* owner) {
    // A form that is already modal ignores a second ShowModal.
    if (modal_) return;
    HWND ownerWindow = nullptr;
    if (owner && owner != this && owner->IsLoaded()) {
        ownerWindow = owner->hwnd();
    } else if (HWND active = GetActiveWindow()) {
        // The active window counts only when it belongs to another loaded form; any other active
        // window leads to the application window as owner.
        for (Form* f : LoadedForms())
            if (f != this && f->hwnd() == active) ownerWindow = active;
    }
    if (!ownerWindow) ownerWindow = ApplicationWindow();
    if (IsLoaded()) {
        SetWindowLongPtrW(hwnd(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(ownerWindow));
    } else {
        pendingOwner_ = ownerWindow;
        const ScopeExit clear([this] { pendingOwner_ = nullptr; });
        if (!Load()) return;
    }

    // Only forms that are enabled now are recorded, so EndModal does not enable a form that
    // something else disabled, such as an outer modal form.
    disabledByModal_.clear();
    for (Form* f : LoadedForms()) {
        if (f != this && f->hwnd() && IsWindowEnabled(f->hwnd())) {
            EnableWindow(f->hwnd(), FALSE);
            disabledByModal_.push_back(f->hwnd());
        }
    }
    modal_ = true;
    // Ends the modal state on every exit, including an exception rethrown from the loop.
    const ScopeExit end([this] { EndModal(); });

    Show();
    MSG msg;
    // The loop stops as soon as the form hides or unloads, which is how Hide, Unload and the close
    // box end ShowModal.
    while (IsLoaded() && IsWindowVisible(hwnd())) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // GetMessageW consumes WM_QUIT, so it is posted again with its exit code for the outer
            // loop.
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that ends the program
            break;
        }
        // A negative result is an error from GetMessageW, and the loop ends.
        if (got < 0) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // Exceptions that event handlers raised during dispatch surface here and leave the loop.
        RethrowKeptException();
    }
}

void Form::EndModal() {
    if (!modal_) return;
    modal_ = false;
    // Records whether this form was active before any other window is enabled.
    const bool active = hwnd() && GetActiveWindow() == hwnd();
    for (HWND h : disabledByModal_)
        if (IsWindow(h)) EnableWindow(h, TRUE);
    disabledByModal_.clear();
    // Hand the activation back to the owner before this window hides or goes.
    if (HWND owner = hwnd() ? GetWindow(hwnd(), GW_OWNER) : nullptr;
        active && owner && IsWindowVisible(owner) && IsWindowEnabled(owner))
        SetActiveWindow(owner);
}

void Form::Hide() {
    if (!IsLoaded()) return;
    // Ending the modal state first lets the ShowModal loop stop at its next check.
    EndModal();
    ShowWindow(hwnd(), SW_HIDE);
    UpdateShown(false);
}

void Form::Unload() {
    if (!IsLoaded()) return;
    EndModal();
    try {
        // If control notifications throw, the form is still torn down, but Unloaded is not called.
        UpdateShown(false);
    } catch (...) {
        TearDown();
        throw;
    }
    TearDown();
    Unloaded();
}

void Form::TearDown() {
    // Controls go before the window, and the icons only once the window no longer uses them.
    ReleaseControls();
    DestroyContainerWindow();
    bigIcon_.reset();
    smallIcon_.reset();
    detail::FormUnloaded(this);
}

// Covers a window the system destroyed, for instance together with the application window.
void Form::WindowDestroyed() {
    EndModal();
    TearDown();
    Unloaded();
}

LRESULT Form::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The close box unloads the form instead of letting the default handler destroy the window, so
    // the usual unload order holds.
    if (msg == WM_CLOSE) {
        Unload();
        return 0;
    }
    return Container::WindowMessage(msg, wParam, lParam);
}

void Form::NotePropertyChanged(Control& control, std::wstring_view property) {
    // The flag is set before the handler runs, so the handler already sees Changed() true.
    changed_ = true;
    if (ControlPropertyChanged) ControlPropertyChanged(control, property);
}

}  // namespace forms
