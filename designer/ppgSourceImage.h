// ppgSourceImage: the image control's property page, "Image Source". The developer chooses the picture of the
// selected image control here: from a file (the open dialog, or a file dropped on the page), from the clipboard (a
// picture or a copied file), at a chosen size when the file holds icons or cursors, or no picture at all. The page
// shows the candidate in its own image control (the preview, which keeps the source bytes of whatever it loads)
// and describes it; applying hands the candidate's source bytes to the selected control, which then shows the
// picture at its own size.
//
// Controls (positions and sizes in twips):
//   ucPreview1    PngImage      180, 240; 2835 x 2835   the preview, centred in Shape1 once it has a picture
//   Shape1        Shape         150, 210; 2880 x 2880   the preview's frame
//   cmdBrowse     CommandButton 3090, 240; 1605 x 2100  the open dialog
//   cmdClipBoard  CommandButton 3090, 2400; 1605 x 480  the clipboard
//   Command1      CommandButton 3090, 2940; 1605 x 480  no picture
//   cboIcon       ComboBox      120, 3120; 2955 x 330   the sizes of an icon or cursor file (hidden otherwise)
//   lblFormat     Label         165, 3120; 4605 x 345   the size and format of any other picture
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/PngImage.h"
#include "designer/PropertyPage.h"
#include "platform/DataObject.h"

class ppgSourceImage : public PropertyPage {
public:
    static constexpr std::wstring_view kTypeName = L"ppgSourceImage";
    std::wstring_view TypeName() const override { return kTypeName; }

    std::wstring Caption() const override { return L"Image Source"; }
    double PageWidth() const override { return 4800; }
    double PageHeight() const override { return 3600; }

    // The first selected control when it is an image control; none otherwise.
    const std::shared_ptr<PngImage>& TargetControl() const { return TargetControl_; }

    // The open dialog's filter: (description, pattern) pairs in order; with GDI+ the TIFF patterns join in.
    static std::vector<std::pair<std::wstring, std::wstring>> OpenDialogFilters(bool gdiplus);
    // The text and the sort key of the icon-size list's item for one entry of SourceIconSizes (width, height,
    // bit depth, colour code).
    static std::wstring IconSizeText(const std::array<int32_t, 4>& entry);
    static int32_t IconSizeKey(const std::array<int32_t, 4>& entry);
    // The width, height and bit depth that such a text names (a part it lacks is 0).
    static std::array<int32_t, 3> IconSizeFromText(std::wstring_view text);

protected:
    void CreateControls() override;
    void PropertyPage_Initialize() override;
    void PropertyPage_SelectionChanged() override;
    bool PropertyPage_ApplyChanges() override;

private:
    void PropertyPage_OLEDragDrop(platform::DataObject& Data);
    void cboIcon_Click();
    void cmdBrowse_Click();
    void cmdClipBoard_Click();
    void Command1_Click();

    std::wstring ShowOpenImageDialog();
    void FitPreview();
    void ClearPreview();
    void GetSelectedIconSize(int32_t& width, int32_t& height, int32_t& bitDepth);
    // Of the file's entries of the selected item's size and depth, how many come before it (items alike keep the
    // file's order); 0 while the list is hidden.
    int32_t SelectedIconOrdinal() const;
    // `shown`: the icon entry (width, height, bit depth, ordinal: cImage32::ShownIconEntry) to select in the list;
    // none (zeros) or one the list lacks selects the largest.
    bool DescribeImage(const std::array<int32_t, 4>& shown = {});
    int32_t GetClipboardFileNames(std::vector<std::wstring>& names);
    void ReadDroppedFileNamesW(platform::DataObject& Data);

    // The preview's size in pixels, as the loaders take it.
    void PreviewPixels(int32_t& width, int32_t& height) const;
    // Loads a file into the cleared preview, describes it and marks the page changed; a file that cannot be
    // decoded is reported to the developer and leaves the candidate and the page as they were.
    void LoadCandidateFile(const std::wstring& fileName);
    // A new candidate, or none: what the page knew of the last one goes.
    void ForgetCandidate();
    // Why the file cannot become the candidate at the preview's size; empty when it can.
    std::wstring UnusableFileReason(const std::wstring& fileName, int32_t width, int32_t height) const;
    // Why the selected control cannot take a picture of that size as applying gives it (at its own size), so
    // that a form saved with it could not be read again; empty when it can.
    std::wstring TargetRefusal(int32_t width, int32_t height) const;
    // Tells the developer that the candidate (the file, or a picture without one) cannot be used, why, and what
    // stays.
    void TellUnusable(const std::wstring& fileName, const std::wstring& reason, const wchar_t* outcome) const;

    std::shared_ptr<PngImage> TargetControl_;
    std::wstring candidateFile_;  // the file the candidate was read from; empty for other candidates
    // The icon or cursor file whose images the list offers, as read (the preview loads each choice from it, and
    // keeps nothing of it when a choice cannot be decoded).
    std::vector<uint8_t> iconFile_;
    // Why the candidate cannot be applied (the image chosen in the list cannot be decoded, the copied picture or
    // the dropped names cannot be read); empty when it can.
    std::wstring candidateFault_;
    // The developer chose no picture (Command1): applying clears the control's. Nothing else does.
    bool noPictureChosen_ = false;
    PngImage* ucPreview1 = nullptr;
    forms::Shape* Shape1 = nullptr;
    forms::CommandButton* cmdBrowse = nullptr;
    forms::CommandButton* cmdClipBoard = nullptr;
    forms::CommandButton* Command1 = nullptr;
    forms::ComboBox* cboIcon = nullptr;
    forms::Label* lblFormat = nullptr;
};
