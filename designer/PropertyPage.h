// Property pages: design-time pages on which a developer edits the controls selected in the designer.
//
// A page is a container of its own (a picture box without a border, measured in twips) that the property dialog
// (designer/PropertyDialog.h) shows above its OK, Cancel and Apply buttons. The dialog
//  - creates the page's controls (CreateControls) and then raises PropertyPage_Initialize;
//  - hands the page the designer's selection and raises PropertyPage_SelectionChanged (the page clears its
//    changed flag there);
//  - raises PropertyPage_ApplyChanges when the developer presses OK or Apply while the changed flag is set, and
//    clears the flag afterwards; the page answers whether it changed the selection (a page that refuses its
//    candidate, telling the developer why, changes nothing).
// The changed flag (Changed / SetChanged) enables the dialog's Apply button.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/StandardControls.h"

class PropertyPage : public forms::PictureBox {
public:
    PropertyPage();

    // The page's caption: the title of the dialog that shows it.
    virtual std::wstring Caption() const = 0;
    // The page's size in twips.
    virtual double PageWidth() const = 0;
    virtual double PageHeight() const = 0;

    // The controls the designer has selected, the first one first.
    const std::vector<std::shared_ptr<forms::Control>>& SelectedControls() const { return selected_; }

    bool Changed() const { return changed_; }
    void SetChanged(bool changed);
    // Raised when the changed flag takes a new value.
    std::function<void()> ChangedChanged;

    // --- For the dialog.
    // The page is on the dialog: its controls are made and the page initialised.
    void Create();
    void SetSelection(std::vector<std::shared_ptr<forms::Control>> controls);
    // Applies the page to the selection and clears the changed flag; whether the selection changed.
    bool Apply();

protected:
    // Places the page's controls (in twips).
    virtual void CreateControls() = 0;
    virtual void PropertyPage_Initialize() {}
    virtual void PropertyPage_SelectionChanged() {}
    // Whether the selection changed.
    virtual bool PropertyPage_ApplyChanges() { return false; }

private:
    std::vector<std::shared_ptr<forms::Control>> selected_;
    bool changed_ = false;
};
