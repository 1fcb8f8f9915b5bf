// The form being designed: a form read from a form file and loaded with the ambient user mode off, so that its
// controls are in design mode (image controls show a checkerboard in place of no picture, keep the source bytes
// of their pictures and keep no render cache). Its controls do not get the mouse: a press on one selects it
// instead, and a frame around it shows the selection. Saving writes the controls' stored settings back into the
// form file.
#pragma once
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "designer/FormDocument.h"
#include "forms/Form.h"

class DesignSurface : public forms::Form {
public:
    explicit DesignSurface(std::filesystem::path formFile);
    ~DesignSurface() override;

    FormDocument& Document() { return document_; }

    // The selected control; none when nothing is selected.
    const std::shared_ptr<forms::Control>& Selection() const { return selection_; }
    void Select(std::shared_ptr<forms::Control> control);
    // The control under a point of the screen on this form (the innermost one in picture boxes); none when the
    // point is on no shown control.
    std::shared_ptr<forms::Control> ControlAt(POINT screen) const;
    // The frame drawn around the selection, in the client pixels of the selection's container window.
    static RECT FrameAround(const RECT& bounds);

    // Writes the form file (and the files it names) from the controls' stored settings and clears Changed.
    // Throws forms::FormFileError.
    void Save();

    std::function<void()> SelectionChanged;
    // The close box was pressed: the designer decides.
    std::function<void()> CloseRequested;

protected:
    void OnLoad() override;
    void Unloaded() override;
    LRESULT WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK FramePainter(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data);
    bool Owns(HWND window) const;
    void StopFraming();
    void InvalidateFrame() const;

    FormDocument document_;
    std::shared_ptr<forms::Control> selection_;
    HWND framed_ = nullptr;  // the selection's container window, whose painting draws the frame
    HHOOK hook_ = nullptr;
};
