// The setup program's main window: the welcome, folder, installing and finish screens, played by chained fades of
// its image controls, and the install steps run on its timer.
//
// Its controls come from the stored form FrmInstall (installer/FrmInstall.toml, in the executable's resources).
// Each screen is a set of those controls made visible, faded in, faded out and hidden; every step of the sequence
// starts from a FadeTerminated handler that looks at the opacity the fade reached:
//   welcome:    ImgBj fades in, then the tint ImgBj2 and the title, then the text ImgTip, then the button
//               ImgCommandOk, which waits for a click;
//   folder:     ImgTip fades out, ImgTip2 in, then the install button, the folder line LbPath and the link
//               LbChangePath (the folder dialog), which wait for a click on ImgInstall;
//   statement:  ImgTip2 fades out; from inside its FadeTerminated handler the progress bar and ImgTip3 start
//               fading in and the statement window FrmPot is shown modally (the fades go on behind it); when it
//               closes the install timer starts;
//   installing: one install step per 700 ms tick of TimInstall while the fill ImgCZ grows (a step that makes
//               files or shortcuts works off the window's thread and may take more ticks; the last step waits,
//               tick by tick, for the registration to end); the tick that overfills the bar says in a message box
//               what did not happen (a registration, a shortcut), then shows the finish button and fades the bar
//               out. A folder or payload file that cannot be made stops the install: a message box names it and
//               the folder screen comes back, to choose another folder (or, for a file in use, to close the
//               program that holds it, or for a full drive to free space, and install again);
//   finish:     ImgTip3 fades out, ImgTip4 in; CmdFinish starts the installed browser and ends the program.
// Closing the window ends the program wherever the sequence is.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "forms/Form.h"
#include "installer/FrmPot.h"
#include "installer/InstallSteps.h"

class PngImage;
namespace forms {
class Label;
class TextBox;
class Timer;
}  // namespace forms

class FrmInstall : public forms::Form {
public:
    FrmInstall();

    // The window's initialisation, the first of the program's logic: loads the form (every control is made and
    // restores its stored settings and picture) and starts the welcome sequence. The window is shown after it.
    void Initialize();

    // The statement window this window shows before the install steps.
    FrmPot& Pot() { return frmPot_; }
    // The install folder of the last install step ("" before the first) and the number of steps done.
    const std::wstring& InstallPath() const { return InstallPath_; }
    int16_t StepCount() const { return StepCount_; }

protected:
    void OnLoad() override;
    void Unloaded() override;

private:
    // The sequence (rows of the screen choreography).
    void ImgBj_FadeTerminated(int32_t CurrentOpacity);
    void ImgBj2_FadeTerminated(int32_t CurrentOpacity);
    void ImgTip_FadeTerminated(int32_t CurrentOpacity);
    void ImgTip2_FadeTerminated(int32_t CurrentOpacity);
    void ImgTip3_FadeTerminated(int32_t CurrentOpacity);
    void ImgCommandOk_Click(int16_t Button);
    void ImgInstall_Click(int16_t Button);
    void CmdFinish_Click(int16_t Button);
    void LbChangePath_Click();
    void TimInstall_Timer();
    // A message box owned by this window, with the setup program's caption.
    void Message(const std::wstring& text, UINT icon);
    // After an install that stopped: back to the folder screen, ready for another folder.
    void ReturnToFolderScreen();
    // The looks of the three buttons: pressed (faded, with its shadow) and released.
    void WireButton(PngImage& button);

    // The controls, while the form is loaded.
    PngImage* ImgBj_ = nullptr;
    PngImage* ImgBj2_ = nullptr;
    PngImage* ImgTitle_ = nullptr;
    PngImage* ImgTip_ = nullptr;
    PngImage* ImgCommandOk_ = nullptr;
    PngImage* ImgTip2_ = nullptr;
    PngImage* ImgInstall_ = nullptr;
    PngImage* ImgPathChange_ = nullptr;
    PngImage* ImgCzBj_ = nullptr;
    PngImage* ImgCZ_ = nullptr;
    PngImage* ImgCZl_ = nullptr;
    PngImage* ImgTip3_ = nullptr;
    PngImage* ImgTip4_ = nullptr;
    PngImage* CmdFinish_ = nullptr;
    forms::Label* LbVal_ = nullptr;
    forms::Label* LbPath_ = nullptr;
    forms::Label* LbChangePath_ = nullptr;
    forms::Timer* TimInstall_ = nullptr;
    forms::TextBox* TxRegOcx_ = nullptr;

    std::wstring InstallPath_;
    int16_t StepCount_ = 0;
    bool stepAtWork_ = false;  // a step begun and not yet done (install::Installation::StepDone)
    float startProgress_ = 0;  // the fill's stored width
    std::unique_ptr<install::Installation> install_;
    FrmPot frmPot_;
};
