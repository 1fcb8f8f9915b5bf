/*
 * Runs a small designer window for one form file. It owns the design surface, places that form
 * below itself, shows which control is selected and offers buttons for the property page and for
 * saving. Surface events (selection, property change, close box) all lead to UpdateLooks or to
 * this window's own close. That close asks whether to save unsaved changes before both forms
 * unload and the message loop ends. Image controls whose stored pictures could not be decoded are
 * listed once, in a warning posted after load.
 */
#include "designer/FrmDesigner.h"

#include <string>
#include <utility>
#include <vector>

#include "control/PngImage.h"
#include "designer/ppgSourceImage.h"
#include "forms/Container.h"

namespace {

// Client size of the designer window in pixels; the label and buttons are laid out within it.
constexpr int kWidth = 360, kHeight = 68;
// Private message that shows the load notice once the window is up.
constexpr UINT kShowLoadNotice = WM_APP + 1;

// The image controls of a container and of the containers inside it, in stacking order.
void CollectImageControls(const forms::Container& container, std::vector<const PngImage*>& found) {
    // Depth-first: a container is listed before the controls inside it.
    for (const auto& control : container.Controls()) {
        if (const auto* image = dynamic_cast<const PngImage*>(control.get())) found.push_back(image);
        if (const auto* inner = dynamic_cast<const forms::Container*>(control.get()))
            CollectImageControls(*inner, found);
    }
}

// Fixed client size, manual start-up position and pixel scale mode, so that the Move calls in
// OnLoad are in client pixels.
forms::FormSettings DesignerSettings() {
    forms::FormSettings s;
    s.clientWidth = kWidth;
    s.clientHeight = kHeight;
    s.backColor = forms::kSysButtonFace;
    s.startUpPosition = forms::vbStartUpManual;
    s.scaleMode = forms::vbPixels;
    return s;
}

}  // namespace

FrmDesigner::FrmDesigner(std::filesystem::path formFile)
    : forms::Form(DesignerSettings()), surface_(std::make_unique<DesignSurface>(std::move(formFile))) {}

FrmDesigner::~FrmDesigner() {
    // The designed form goes first: its window is owned by the application, not by this one.
    surface_.reset();
}

void FrmDesigner::OnLoad() {
    auto& label = Add<forms::Label>(L"lblSelection");
    label.Move(8, 8, kWidth - 16, 16);
    auto& properties = Add<forms::CommandButton>(L"cmdProperties");
    properties.SetCaption(L"Properties...");
    properties.Move(8, 34, 110, 26);
    properties.Click = [this] { ShowPropertyPages(); };
    auto& save = Add<forms::CommandButton>(L"cmdSave");
    save.SetCaption(L"Save");
    save.Move(126, 34, 80, 26);
    save.Click = [this] { SaveForm(); };

    DesignSurface& surface = *surface_;
    // Each surface event refreshes the caption, the label and the button. A press on the surface's
    // close box becomes this window's WM_CLOSE, which asks about saving.
    surface.SelectionChanged = [this] { UpdateLooks(); };
    surface.ControlPropertyChanged = [this](forms::Control&, std::wstring_view) { UpdateLooks(); };
    surface.CloseRequested = [this] { PostMessageW(hwnd(), WM_CLOSE, 0, 0); };
    // Loaded before it is placed, since SetWindowPos needs its window.
    surface.Load();
    // The designed form stands below the designer's window.
    RECT frame{};
    GetWindowRect(hwnd(), &frame);
    // SWP_NOSIZE keeps the designed form's own size. For a designer whose window ends at y=300,
    // the form's top goes to 304.
    SetWindowPos(surface.hwnd(), nullptr, frame.left, frame.bottom + 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    surface.Show();
    UpdateLooks();
    ReportUndecodedPictures();
}

void FrmDesigner::ReportUndecodedPictures() {
    std::vector<const PngImage*> images;
    CollectImageControls(*surface_, images);
    std::wstring lines;
    for (const PngImage* image : images) {
        const auto& file = image->UndecodedStoredPicture();
        // nullopt means nothing to report. An empty name is reported as "its stored picture".
        if (!file) continue;
        const std::wstring what = file->empty() ? std::wstring(L"its stored picture") : L"\"" + *file + L"\"";
        lines += L"\n" + image->Name() + L": " + what;
    }
    if (lines.empty()) return;
    loadNotice_ = L"These image controls' pictures cannot be decoded; they show the placeholder. Saving keeps the "
                  L"file each one names until another picture, or none, is chosen for it:" + lines;
    // After the window is up, so that the notice stands over the designer.
    PostMessageW(hwnd(), kShowLoadNotice, 0, 0);
}

void FrmDesigner::Unloaded() {
    if (surface_) surface_->Unload();
    // closing_ tells a close through WM_CLOSE apart from other unloads; only that one ends the
    // message loop.
    if (closing_) PostQuitMessage(0);
}

LRESULT FrmDesigner::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kShowLoadNotice) {
        // exchange empties the notice, so a second kShowLoadNotice shows nothing.
        const std::wstring notice = std::exchange(loadNotice_, std::wstring());
        if (!notice.empty()) MessageBoxW(hwnd(), notice.c_str(), L"Quorvel Designer", MB_ICONWARNING | MB_OK);
        return 0;
    }
    if (msg == WM_CLOSE) {
        // MayClose may ask and save. Cancel or a failed save keeps both windows open, and
        // returning 0 keeps the default close from destroying the window.
        if (MayClose()) {
            closing_ = true;
            Unload();
        }
        return 0;
    }
    return forms::Form::WindowMessage(msg, wParam, lParam);
}

void FrmDesigner::UpdateLooks() {
    // Surface events can arrive while this form is not loaded, and then nothing is updated.
    if (!IsLoaded()) return;
    const DesignSurface& surface = *surface_;
    std::wstring caption = L"Quorvel Designer - " + surface_->Document().Path().filename().wstring();
    if (surface.Changed()) caption += L" *";
    SetCaption(caption);
    const auto& selected = surface.Selection();
    if (auto* label = SelectionLabel())
        label->SetCaption(selected ? selected->Name() + L" (" + std::wstring(selected->TypeName()) + L")"
                                   : std::wstring(L"Nothing selected"));
    // Properties is enabled only when a page exists for the selection, that is, for an image
    // control.
    if (auto* properties = PropertiesButton()) properties->SetEnabled(PageForSelection() != nullptr);
}

std::shared_ptr<PropertyPage> FrmDesigner::PageForSelection() const {
    // A new page each call; no other type of control has one.
    if (std::dynamic_pointer_cast<PngImage>(surface_->Selection())) return std::make_shared<ppgSourceImage>();
    return nullptr;
}

bool FrmDesigner::ShowPropertyPages() {
    auto page = PageForSelection();
    if (!page) return false;
    // The dialog gets the selection as its only object.
    PropertyDialog dialog(page, {surface_->Selection()});
    // Whatever a page applies changes the form, also where no control reports a property change (a picture
    // cleared).
    dialog.Applied = [this] {
        surface_->SetChanged(true);
        surface_->Refresh();
        UpdateLooks();
    };
    dialog.ShowModal(this);
    return true;
}

bool FrmDesigner::SaveForm() {
    try {
        // Every failure Save reports comes as FormFileError. Its text is shown, and the form stays
        // marked as changed.
        surface_->Save();
        UpdateLooks();
        return true;
    } catch (const forms::FormFileError& error) {
        MessageBoxW(hwnd(), error.text().c_str(), L"Quorvel Designer", MB_ICONERROR | MB_OK);
        return false;
    }
}

bool FrmDesigner::MayClose() {
    // Nothing to ask when the surface never loaded or holds no unsaved change.
    if (!surface_->IsLoaded() || !surface_->Changed()) return true;
    const std::wstring question =
        L"Save the changes to " + surface_->Document().Path().filename().wstring() + L"?";
    switch (MessageBoxW(hwnd(), question.c_str(), L"Quorvel Designer", MB_YESNOCANCEL | MB_ICONQUESTION)) {
        // Yes closes only if the save succeeds; Cancel, or dismissing the box, keeps the window.
        case IDYES: return SaveForm();
        case IDNO: return true;
        default: return false;
    }
}
