// The setup program's main window.
#pragma once
#include "forms/Form.h"

class FrmInstall : public forms::Form {
public:
    FrmInstall();

protected:
    void Unloaded() override;
};
