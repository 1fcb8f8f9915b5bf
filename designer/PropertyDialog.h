// The property dialog: one property page above the buttons OK, Cancel and Apply.
//
// OK applies the page when its changed flag is set and closes the dialog; Cancel closes it without applying;
// Apply (enabled only while the flag is set) applies the page and leaves the dialog open. Applied is raised
// after every application that changed the selection, so that the designer can take note of it.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "designer/PropertyPage.h"
#include "forms/Form.h"
#include "forms/StandardControls.h"

class PropertyDialog : public forms::Form {
public:
    PropertyDialog(std::shared_ptr<PropertyPage> page, std::vector<std::shared_ptr<forms::Control>> selection);
    ~PropertyDialog() override;

    PropertyPage& Page() const { return *page_; }
    // The buttons; nullptr while the dialog is not loaded.
    forms::CommandButton* OkButton() const { return Find<forms::CommandButton>(L"cmdOK"); }
    forms::CommandButton* CancelButton() const { return Find<forms::CommandButton>(L"cmdCancel"); }
    forms::CommandButton* ApplyButton() const { return Find<forms::CommandButton>(L"cmdApply"); }

    std::function<void()> Applied;

protected:
    void OnLoad() override;

private:
    void ApplyPage();

    std::shared_ptr<PropertyPage> page_;
    std::vector<std::shared_ptr<forms::Control>> selection_;
};
