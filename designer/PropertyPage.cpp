/*
 * Runs a page's steps for the dialog: controls before initialisation, then the selection, then
 * applying; ChangedChanged is raised only when the flag flips.
 */
#include "designer/PropertyPage.h"

PropertyPage::PropertyPage() { SetBorderStyle(0); }

void PropertyPage::SetChanged(bool changed) {
    if (changed_ == changed) return;
    changed_ = changed;
    forms::RaiseEvent(ChangedChanged);
}

void PropertyPage::Create() {
    CreateControls();
    PropertyPage_Initialize();
}

void PropertyPage::SetSelection(std::vector<std::shared_ptr<forms::Control>> controls) {
    selected_ = std::move(controls);
    PropertyPage_SelectionChanged();
}

bool PropertyPage::Apply() {
    const bool changed = PropertyPage_ApplyChanges();
    // The flag is cleared even when the page refuses its candidate.
    SetChanged(false);
    return changed;
}
