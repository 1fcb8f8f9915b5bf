// The statement window: the installation statement, a picture taller than its viewport, scrolled by a vertical
// scroll bar, and the Next button that closes the window. Its controls come from the stored form FrmPot
// (installer/FrmPot.toml). The main window shows it modally; closing it with its close box does what Next does.
#pragma once
#include <cstdint>

#include "forms/Form.h"

class PngImage;
namespace forms {
class Image;
class PictureBox;
class VScrollBar;
}  // namespace forms

class FrmPot : public forms::Form {
public:
    FrmPot();

protected:
    void OnLoad() override;

private:
    void CmdNext_Click(int16_t Button);
    // The statement follows the scroll bar: Value 449 (Min) shows its top, 1378 (Max) its bottom edge.
    void VScroll1_Change();

    PngImage* CmdNext_ = nullptr;
    forms::PictureBox* Picture1_ = nullptr;
    forms::Image* Image1_ = nullptr;
    forms::VScrollBar* VScroll1_ = nullptr;
};
