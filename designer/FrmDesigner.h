// The designer's own window: what is selected on the designed form, the button that opens the selection's
// property page and the button that saves the form. The designed form (DesignSurface) stands below it.
// Closing the window (or the designed form) asks whether to save a changed form, then ends the program.
#pragma once
#include <filesystem>
#include <memory>

#include "designer/DesignSurface.h"
#include "designer/PropertyDialog.h"
#include "forms/Form.h"
#include "forms/StandardControls.h"

class FrmDesigner : public forms::Form {
public:
    explicit FrmDesigner(std::filesystem::path formFile);
    ~FrmDesigner() override;

    DesignSurface& Surface() { return *surface_; }
    forms::CommandButton* PropertiesButton() const { return Find<forms::CommandButton>(L"cmdProperties"); }
    forms::CommandButton* SaveButton() const { return Find<forms::CommandButton>(L"cmdSave"); }
    forms::Label* SelectionLabel() const { return Find<forms::Label>(L"lblSelection"); }

    // The property page of the selection (an image control's "Image Source"); none for other selections.
    std::shared_ptr<PropertyPage> PageForSelection() const;
    // Shows the selection's property page in a modal dialog; false when the selection has none.
    bool ShowPropertyPages();
    // Saves the designed form; a failure is shown in a message box. True when saved.
    bool SaveForm();

protected:
    void OnLoad() override;
    void Unloaded() override;
    LRESULT WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateLooks();
    // Tells the developer of the image controls whose stored pictures could not be decoded (they show the
    // placeholder; saving keeps the file each one names until another picture is chosen for it).
    void ReportUndecodedPictures();
    // Asks whether to save a changed form; false when the developer cancels (or saving failed).
    bool MayClose();

    std::unique_ptr<DesignSurface> surface_;
    bool closing_ = false;
    std::wstring loadNotice_;  // shown once the designer's window is up
};
