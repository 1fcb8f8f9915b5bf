// The forms runtime: forms, their controls and the program's user-interface thread. Small, plain Win32.
//
// What it offers:
//  - forms/Application.h  the hidden application window that owns every form (the top-most owner), the message
//                         loop, DoEvents, and exceptions from event handlers handed to the running loop.
//  - forms/Form.h         Form: a top-level window with a fixed dialog frame (no minimise or maximise), client
//                         size, caption, icon, back colour, centring, taskbar presence, default font, scale mode,
//                         mouse pointer; Show, ShowModal (disables the other forms and runs a nested message
//                         loop until the form unloads or hides; every window timer keeps running), Hide, Unload
//                         and the close box; the ambient user mode (run time / design time) and the
//                         property-changed record a designer reads. A form is built in code (FormSettings and
//                         Add<T>) or from a stored form (forms/StoredForm.h) when it loads.
//  - forms/Container.h    what forms and picture boxes share: controls in stacking order painted through one back
//                         buffer, the hit-test query and mouse routing with capture, Click/DblClick, keys to the
//                         focused control, drops, window timers on the container window, scale conversions.
//  - forms/Control.h      Control (windowless) and WindowedControl: the base of every control, with position and
//                         size in the container's units, Visible, Enabled, Tag, MousePointer, MouseIcon,
//                         OLEDropMode, and the notifications a control overrides (OnPaint, OnHitTest, OnMouse...,
//                         OnShow, OnHide, OnResize, stored settings).
//  - forms/StandardControls.h  Label, Timer, PictureBox, Image, Shape, VScrollBar, TextBox, CommandButton,
//                         ComboBox, with their events as std::function members.
//  - forms/ControlFactory.h    controls made by kind name; a higher layer registers its own kinds ("PngImage").
//  - forms/ScaleMode.h, forms/Drawing.h   scale modes and conversions; colours, fonts, mouse pointers.
//
// Everything runs on the one user-interface thread; nothing is locked.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/Container.h"
#include "forms/Drawing.h"
#include "forms/StoredForm.h"

namespace forms {

// Where a form first appears.
enum StartUpPositionConstants : int16_t {
    vbStartUpManual = 0,       // at FormSettings::left, top
    vbStartUpOwner = 1,        // centred on its owner form
    vbStartUpScreen = 2,       // centred on the screen
    vbStartUpWindowsDefault = 3,
};

// A form's settings as code gives them (a stored form gives them through its keys, see forms/FormBuilder.cpp).
struct FormSettings {
    int clientWidth = 0;   // pixels
    int clientHeight = 0;  // pixels
    OleColor backColor = 0xFFFFFF;
    std::wstring caption;
    WORD iconId = 0;                 // icon resource of the executable; 0 = none
    std::vector<uint8_t> iconBytes;  // else an icon file; empty = no icon
    bool showInTaskbar = true;
    int startUpPosition = vbStartUpScreen;
    int left = 0, top = 0;  // pixels, for vbStartUpManual
    int scaleMode = vbPixels;
    double scaleLeft = 0, scaleTop = 0, scaleWidth = 0, scaleHeight = 0;  // a user scale (scaleMode 0)
    FontSpec font{L"Tahoma", 9.0f};
    int mousePointer = vbDefault;
    win::ComPtr<IPicture> mouseIcon;
    int oleDropMode = vbOLEDropNone;
};

class Form : public Container {
public:
    explicit Form(FormSettings settings = {});
    // A form read from a stored form each time it loads: source gives the stored form (for instance
    // LoadStoredFormResource). See forms/FormBuilder.cpp for the keys.
    explicit Form(std::function<StoredForm()> source);
    ~Form() override;

    // Creates the window, still hidden, then the controls (from the stored form when there is one), then runs
    // OnLoad. True when the form is loaded; false only while it is loading already. Anything that building
    // throws (FormFileError, which a control's own errors become too, and OnLoad's errors) leaves no window and no
    // controls behind and reaches the caller; a window that the system does not make throws FormFileError naming
    // the form's file and the system's reason.
    bool Load();
    bool IsLoaded() const { return hwnd() != nullptr; }
    // Loads the form when needed and shows it (modeless).
    void Show();
    // Loads the form when needed, disables every other form, shows this one and runs a nested message loop until
    // it unloads or hides; then enables the other forms again. The owner (or the active form, or the application
    // window) becomes the form's owner window. Rethrows exceptions of event handlers as the message loop does.
    void ShowModal(Form* owner = nullptr);
    void Hide();
    // Raises OnHide on the shown controls, takes every control off, destroys the window, then calls Unloaded.
    // The form object stays and can load again. The close box unloads the form.
    void Unload();

    const std::wstring& Caption() const { return settings_.caption; }
    void SetCaption(std::wstring caption);
    // The icon as a resource id or an icon file (loaded again when the form is loaded).
    void SetIcon(WORD iconId);
    void SetIcon(std::vector<uint8_t> iconFile);
    // The client area in pixels.
    int ClientWidth() const { return settings_.clientWidth; }
    int ClientHeight() const { return settings_.clientHeight; }
    const FormSettings& Settings() const { return settings_; }

    // The ambient user mode of every control on the form: true at run time (the default), false in a form
    // designer. Set it before the form loads.
    bool UserMode() const override { return userMode_; }
    void SetUserMode(bool userMode) { userMode_ = userMode; }
    Form* OwnerForm() override { return this; }

    // Set when a control reports a property change (Control::PropertyChanged); a designer clears it after saving.
    bool Changed() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }
    // Raised on every property change a control reports.
    std::function<void(Control& control, std::wstring_view property)> ControlPropertyChanged;

    // The form's and its controls' settings as they write them (the container's settings and each control's
    // WriteProperties), in the order written. In a designer (user mode off when the form loaded) they are
    // written back into the stored form the form was built from: only settings changed since loading are written
    // anew, every other key stays as the file had it (place, spelling, comments), so that a form saved unchanged
    // gives back its file. A form that is not loaded has no controls to write: throws FormFileError.
    StoredForm SaveStoredForm();
    // The settings the form and its controls show, every one written with its value, defaults too (as
    // SaveStoredForm writes them before they go back into the stored form): what a saved form must read back as.
    // A form that is not loaded: throws FormFileError.
    StoredForm ShownSettings();

protected:
    // The window and the controls exist; the form is not shown yet. A form made in code adds its controls here.
    virtual void OnLoad() {}
    // After Unload destroyed the window (or the system did, with the application window). Not called when the
    // form object itself is destroyed.
    virtual void Unloaded() {}

    LRESULT WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void WindowDestroyed() override;
    void EnsureLoaded() override;

private:
    friend class Container;
    void NotePropertyChanged(Control& control, std::wstring_view property);
    // Throws FormFileError with the system's reason when the window is not made.
    void CreateFormWindow(HWND owner);
    // The form in messages: its file, else its name.
    std::wstring Subject() const;
    void LoadIcons();
    void TearDown();
    void EndModal();
    void ApplySettings();

    // Reading a stored form (forms/FormBuilder.cpp), reached through pointers so that a program without stored
    // forms does not link the reader.
    static void ReadStoredSettings(Form& form);
    static void BuildStoredControls(Form& form);
    // The settings as the form and its controls write them, in the order written; keepDefaults writes values
    // equal to their defaults too.
    StoredForm WrittenForm(bool keepDefaults = false);

    FormSettings settings_;
    std::function<StoredForm()> source_;
    void (*readStored_)(Form&) = nullptr;
    void (*buildStored_)(Form&) = nullptr;
    StoredForm stored_;
    std::optional<StoredForm> baseline_;  // in a designer: WrittenForm right after loading
    bool userMode_ = true;
    bool changed_ = false;
    bool loading_ = false;
    HWND pendingOwner_ = nullptr;
    bool modal_ = false;
    std::vector<HWND> disabledByModal_;
    UniqueIcon bigIcon_;
    UniqueIcon smallIcon_;
};

// A setting that a form read back from its saved text holds otherwise than the form that was saved showed it.
struct SettingDifference {
    std::wstring owner;  // the form's name, or the control's after it ("FrmTest.ImgLogo")
    std::wstring key;    // empty: the control itself is missing
    std::wstring shown, readBack;  // the values in words
};
// The settings of `readBack` that differ from `shown` (both as Form::ShownSettings gives them), the form's first,
// then its controls' in order: a key whose value differs, and a key that only one of them holds.
std::vector<SettingDifference> DifferingSettings(const StoredForm& shown, const StoredForm& readBack);
// Writes each differing setting into the stored form to be saved as `shown` holds it, defaults too, so that it
// reads back as shown: in place of its key (keeping the key's spelling and comment, an integer staying an integer
// while the value is whole), else after the owner's keys; a key that `shown` does not hold goes.
void SpellOut(StoredForm& saved, const StoredForm& shown, const std::vector<SettingDifference>& differences);

}  // namespace forms
