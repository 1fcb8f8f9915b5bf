#include "designer/ppgSourceImage.h"

#include <commdlg.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "base/Arithmetic.h"
#include "platform/Clipboard.h"

namespace {

// The flags of the open dialog: the file must exist, explorer style, long names, resizable, not added to the
// recently used documents.
constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES | OFN_ENABLESIZING | OFN_DONTADDTORECENT;
static_assert(kOpenFlags == 0x02A81000);
// The file name buffer of the open dialog, in characters.
constexpr DWORD kFileNameBuffer = 256;

// The value of the leading decimal digits of a text, blanks skipped; 0 when there are none.
int32_t NumericValue(std::wstring_view text) {
    int64_t value = 0;
    for (const wchar_t c : text) {
        if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r') continue;
        if (c < L'0' || c > L'9') break;
        value = std::min<int64_t>(value * 10 + (c - L'0'), INT32_MAX);
    }
    return static_cast<int32_t>(value);
}

}  // namespace

// --- The layout.

void ppgSourceImage::CreateControls() {
    SetOLEDropMode(forms::vbOLEDropManual);
    OLEDragDrop = [this](platform::DataObject& data, int32_t&, int16_t, int16_t, float, float) {
        PropertyPage_OLEDragDrop(data);
    };

    ucPreview1 = &Add<PngImage>(L"ucPreview1");
    ucPreview1->Move(180, 240, 2835, 2835);
    ucPreview1->SetOLEDropMode(forms::vbOLEDropManual);
    // What falls on the preview is a drop on the page.
    ucPreview1->OLEDragDrop = [this](platform::DataObject& data, int32_t&, int16_t&, int16_t&, float&, float&) {
        PropertyPage_OLEDragDrop(data);
    };

    Shape1 = &Add<forms::Shape>(L"Shape1");
    Shape1->Move(150, 210, 2880, 2880);

    cmdBrowse = &Add<forms::CommandButton>(L"cmdBrowse");
    cmdBrowse->SetCaption(L"浏览");
    cmdBrowse->Move(3090, 240, 1605, 2100);
    cmdBrowse->Click = [this] { cmdBrowse_Click(); };

    cmdClipBoard = &Add<forms::CommandButton>(L"cmdClipBoard");
    cmdClipBoard->SetCaption(L"从剪切板");
    cmdClipBoard->Move(3090, 2400, 1605, 480);
    cmdClipBoard->Click = [this] { cmdClipBoard_Click(); };

    Command1 = &Add<forms::CommandButton>(L"Command1");
    Command1->SetCaption(L"清除图片");
    Command1->Move(3090, 2940, 1605, 480);
    Command1->Click = [this] { Command1_Click(); };

    cboIcon = &Add<forms::ComboBox>(L"cboIcon");
    forms::FontSpec arial = cboIcon->Font();
    arial.name = L"Arial";
    arial.size = 8.25f;
    cboIcon->SetFont(arial);
    cboIcon->Move(120, 3120, 2955, 330);
    cboIcon->SetVisible(false);
    cboIcon->Click = [this] { cboIcon_Click(); };

    lblFormat = &Add<forms::Label>(L"lblFormat");
    lblFormat->SetCaption(L"");
    lblFormat->Move(165, 3120, 4605, 345);
}

// --- Handlers of the property dialog.

void ppgSourceImage::PropertyPage_Initialize() { ucPreview1->KeepOriginalFormat(true); }

void ppgSourceImage::PropertyPage_SelectionChanged() {
    ForgetCandidate();
    if (SelectedControls().empty()) {
        TargetControl_.reset();
    } else {
        ClearPreview();
        TargetControl_ = std::dynamic_pointer_cast<PngImage>(SelectedControls().front());
        std::vector<uint8_t> bytes;
        if (TargetControl_ && TargetControl_->GetOriginalBytes(bytes) && !bytes.empty()) {
            int32_t width = 0, height = 0;
            PreviewPixels(width, height);
            // Described and fitted whatever the load gives, so that nothing of the previous selection stays.
            ucPreview1->LoadImage_FromArray(bytes, &width, &height);
            // The control's picture is told by the file it was stored in, where there is one.
            candidateFile_ = TargetControl_->StoredPicture().value_or(std::wstring());
            // An icon file offers the image the control shows.
            if (!DescribeImage(TargetControl_->SourceImage().ShownIconEntry())) FitPreview();
        } else {
            ucPreview1->ClearImage();
        }
    }
    SetChanged(false);
}

bool ppgSourceImage::PropertyPage_ApplyChanges() {
    if (!TargetControl_) return false;
    // A candidate that cannot be used (an icon image or a copied picture that cannot be decoded, dropped names
    // that cannot be read) is no choice of "no picture": the control keeps its own.
    if (!candidateFault_.empty()) {
        TellUnusable(candidateFile_, candidateFault_, L"The control's picture stays as it was.");
        return false;
    }
    std::vector<uint8_t> bytes;
    if (noPictureChosen_) {
        TargetControl_->ClearImage();
    } else if (ucPreview1->GetOriginalBytes(bytes) && !bytes.empty()) {
        // The preview holds the picture as the control would load it (the icon image of the chosen size).
        const cImage32& candidate = ucPreview1->SourceImage();
        const std::wstring reason = TargetRefusal(candidate.Width(), candidate.Height());
        if (!reason.empty()) {
            TellUnusable(candidateFile_, reason, L"The control's picture stays as it was.");
            return false;
        }
        int32_t width = 0, height = 0, bitDepth = 0;
        GetSelectedIconSize(width, height, bitDepth);
        TargetControl_->LoadImageActualSize(bytes, width, height, bitDepth, SelectedIconOrdinal());
    } else {
        return false;  // no candidate: nothing to apply
    }
    return true;
}

void ppgSourceImage::PropertyPage_OLEDragDrop(platform::DataObject& Data) {
    if (Data.Files().empty()) return;
    ReadDroppedFileNamesW(Data);
    if (Data.Files().empty()) {
        ClearPreview();
        ForgetCandidate();
        candidateFault_ = L"the names of the dropped files cannot be read";
        return;
    }
    LoadCandidateFile(Data.Files().front());
}

// --- The page's own controls.

void ppgSourceImage::cboIcon_Click() {
    // Each choice is read from the icon file as the page read it (the preview's own bytes are gone after a
    // choice it could not decode); without one, from the preview's.
    std::vector<uint8_t> bytes = iconFile_;
    if (bytes.empty()) ucPreview1->GetOriginalBytes(bytes);
    ClearPreview();
    int32_t width = 0, height = 0, bitDepth = 0;
    GetSelectedIconSize(width, height, bitDepth);
    candidateFault_.clear();
    if (ucPreview1->LoadImage_FromArray(bytes, &width, &height, &bitDepth, SelectedIconOrdinal())) {
        FitPreview();
    } else {
        candidateFault_ = L"its image " + cboIcon->Text() +
                          L" cannot be decoded (its data is damaged or cut short, of a kind that is not read "
                          L"here, or too large)";
        TellUnusable(candidateFile_, candidateFault_,
                     L"Choose another image in the list. Applying this one leaves the control's picture as it was.");
    }
    SetChanged(true);
}

void ppgSourceImage::cmdBrowse_Click() {
    const std::wstring fileName = ShowOpenImageDialog();
    if (fileName.empty()) return;
    LoadCandidateFile(fileName);
}

void ppgSourceImage::cmdClipBoard_Click() {
    if (platform::ClipboardGetFormat(CF_BITMAP) || platform::ClipboardGetFormat(CF_DIB) ||
        platform::ClipboardGetFormat(CF_ENHMETAFILE) || platform::ClipboardGetFormat(CF_METAFILEPICT)) {
        // A picture: the label and the icon list stay as they are.
        ClearPreview();
        ForgetCandidate();
        if (ucPreview1->LoadImage_FromClipboard()) {
            FitPreview();
            SetChanged(true);
        } else {
            candidateFault_ = L"the copied picture cannot be read";
        }
        return;
    }
    std::vector<std::wstring> names;
    if (GetClipboardFileNames(names) > 0 && !names.empty()) LoadCandidateFile(names.front());
}

void ppgSourceImage::Command1_Click() {
    ClearPreview();
    ForgetCandidate();
    noPictureChosen_ = true;
    SetChanged(true);
}

// --- Private procedures.

void ppgSourceImage::LoadCandidateFile(const std::wstring& fileName) {
    int32_t width = 0, height = 0;
    PreviewPixels(width, height);
    // A file that cannot be used is no choice: the developer is told why and the candidate stays as it was.
    const std::wstring reason = UnusableFileReason(fileName, width, height);
    if (!reason.empty()) {
        TellUnusable(fileName, reason, L"The picture stays as it was.");
        return;
    }
    ClearPreview();
    ForgetCandidate();
    candidateFile_ = fileName;
    ucPreview1->LoadImage_FromFile(fileName, &width, &height);
    if (!DescribeImage()) FitPreview();
    SetChanged(true);
}

void ppgSourceImage::ForgetCandidate() {
    candidateFile_.clear();
    iconFile_.clear();
    candidateFault_.clear();
    noPictureChosen_ = false;
}

std::wstring ppgSourceImage::UnusableFileReason(const std::wstring& fileName, int32_t width, int32_t height) const {
    win::UniqueFile file(CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size)) return L"it cannot be read";
    if (size.QuadPart == 0) return L"it is empty";
    file.reset();
    cImage32 probe;
    // A picture whose size its file's header gives is judged by it before anything is decoded: a picture too large
    // for the control would take long to decode only to be refused.
    int32_t headerWidth = 0, headerHeight = 0;
    if (probe.PictureSize_File(fileName, width, height, 32, headerWidth, headerHeight)) {
        const std::wstring reason = TargetRefusal(headerWidth, headerHeight);
        if (!reason.empty()) return reason;
    }
    // Decoded once on its own, as the preview would load it.
    probe.gdiToken(ucPreview1->SourceImage().gdiToken());
    bool decoded = false;
    try {
        decoded = probe.LoadPicture_File(fileName, width, height, false, 32);
    } catch (...) {
        decoded = false;
    }
    if (decoded) return TargetRefusal(probe.Width(), probe.Height());
    return L"it holds no picture that can be decoded (the file is damaged or cut short, is of a kind that is not "
           L"read here, or its picture is too large)";
}

std::wstring ppgSourceImage::TargetRefusal(int32_t width, int32_t height) const {
    if (!TargetControl_) return {};
    const PngImage::DrawingSizes own = TargetControl_->SizesAtOwnSize(width, height);
    const std::wstring shown = std::wstring(L"the selected control would show it at its own size") +
                               (TargetControl_->RotateEnabled() ? L" and turn it" : L"");
    if (const auto why = PngImage::TooLargeToDraw(own)) return shown + L", which it cannot draw: " + why->reason;
    // Judged as the saved form holds that size: in the units of the control's container, read back as pixels.
    const forms::Container* container = TargetControl_->Parent();
    if (!container) return {};
    const forms::ScaleSpace& scale = container->Scale();
    const forms::ScaleSpace::StoredSingle stored[2] = {scale.StoredX(static_cast<double>(own.width), false),
                                                       scale.StoredY(static_cast<double>(own.height), false)};
    for (int i = 0; i < 2; ++i) {
        if (stored[i].readsBack) continue;
        wchar_t back[32];
        std::swprintf(back, std::size(back), L"%.10g",
                      i == 0 ? scale.ReadX(stored[i].units, false) : scale.ReadY(stored[i].units, false));
        return shown + (i == 0 ? L", a control width of " + std::to_wstring(own.width)
                               : L", a control height of " + std::to_wstring(own.height)) +
               L" pixels, which its form's units cannot hold: saved, it would read back as " + back + L" pixels";
    }
    return {};
}

void ppgSourceImage::TellUnusable(const std::wstring& fileName, const std::wstring& reason,
                                  const wchar_t* outcome) const {
    const std::wstring what = fileName.empty() ? std::wstring(L"The picture") : L"The file \"" + fileName + L"\"";
    const std::wstring text = what + L" cannot be used: " + reason + L".\n\n" + outcome;
    MessageBoxW(Window(), text.c_str(), Caption().c_str(), MB_ICONEXCLAMATION | MB_OK);
}

void ppgSourceImage::PreviewPixels(int32_t& width, int32_t& height) const {
    width = RoundToInt32(ScaleX(ucPreview1->Width(), ScaleMode(), forms::vbPixels));
    height = RoundToInt32(ScaleY(ucPreview1->Height(), ScaleMode(), forms::vbPixels));
}

std::vector<std::pair<std::wstring, std::wstring>> ppgSourceImage::OpenDialogFilters(bool gdiplus) {
    std::vector<std::pair<std::wstring, std::wstring>> filters = {
        {L"Image Files", std::wstring(L"*gif;*.bmp;*.jpg;*.jpeg;*.ico;*.cur;*.wmf;*.emf;*.png") +
                             (gdiplus ? L";*.tiff" : L"")},
        {L"Bitmaps", L"*.bmp"},
        {L"GIFs", L"*.gif"},
        {L"Icons and Cursors", L"*.ico;*.cur"},
        {L"JPGs", L"*.jpg;*.jpeg"},
        {L"Meta Files", L"*.wmf;*.emf"},
        {L"PNGs", L"*.png"},
    };
    if (gdiplus) filters.emplace_back(L"Tiff", L"*.tiff");
    filters.emplace_back(L"All Files", L"*.*");
    return filters;
}

std::wstring ppgSourceImage::ShowOpenImageDialog() {
    std::wstring filter;
    for (const auto& [description, pattern] : OpenDialogFilters(ucPreview1->GDIplusEnabled())) {
        filter += description;
        filter += L'\0';
        filter += pattern;
        filter += L'\0';
    }
    filter += L'\0';
    wchar_t fileName[kFileNameBuffer] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Window();
    ofn.hInstance = GetModuleHandleW(nullptr);
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = fileName;
    ofn.nMaxFile = kFileNameBuffer;
    ofn.lpstrTitle = L"Select Image";
    ofn.Flags = kOpenFlags;
    if (!GetOpenFileNameW(&ofn)) return {};
    return std::wstring(fileName, wcsnlen(fileName, kFileNameBuffer));
}

void ppgSourceImage::FitPreview() {
    const int32_t boxWidth = RoundToInt32(ScaleX(Shape1->Width(), ScaleMode(), forms::vbPixels) - 2);
    const int32_t boxHeight = RoundToInt32(ScaleY(Shape1->Height(), ScaleMode(), forms::vbPixels) - 2);
    int32_t w = 0, h = 0;
    ucPreview1->GetImageScales(w, h, PngImage::ScaleShrinkOnly, boxWidth, boxHeight);
    const double width = RoundToInt32(ScaleX(w, forms::vbPixels, ScaleMode()));
    const double height = RoundToInt32(ScaleY(h, forms::vbPixels, ScaleMode()));
    const double left = Shape1->Left() + RoundToInt32(Shape1->Width() - width) / 2;
    const double top = Shape1->Top() + RoundToInt32(Shape1->Height() - height) / 2;
    ucPreview1->Move(left, top, width, height);
    ucPreview1->SetVisible(true);
}

void ppgSourceImage::ClearPreview() {
    ucPreview1->SetVisible(false);
    ucPreview1->ClearImage();
}

void ppgSourceImage::GetSelectedIconSize(int32_t& width, int32_t& height, int32_t& bitDepth) {
    if (!cboIcon->Visible()) return;
    const std::array<int32_t, 3> size = IconSizeFromText(cboIcon->Text());
    width = size[0];
    height = size[1];
    bitDepth = size[2];
}

int32_t ppgSourceImage::SelectedIconOrdinal() const {
    const int selected = cboIcon->ListIndex();
    if (!cboIcon->Visible() || selected < 0) return 0;
    int32_t before = 0;
    for (int i = 0; i < selected; ++i) before += cboIcon->List(i) == cboIcon->List(selected);
    return before;
}

std::array<int32_t, 3> ppgSourceImage::IconSizeFromText(std::wstring_view text) {
    // "WWWxHHH {D bit, ...}": each side has three digits or more (an image 1000 pixels wide has four).
    const size_t times = text.find(L'x');
    const size_t brace = text.find(L'{');
    return {NumericValue(text.substr(0, times)),
            times == std::wstring_view::npos ? 0 : NumericValue(text.substr(times + 1)),
            brace == std::wstring_view::npos ? 0 : NumericValue(text.substr(brace + 1))};
}

std::wstring ppgSourceImage::IconSizeText(const std::array<int32_t, 4>& entry) {
    wchar_t size[48];
    std::swprintf(size, 48, L"%03d", entry[0]);
    std::wstring text = size;
    std::swprintf(size, 48, L"%03d", entry[1]);
    text += L"x";
    text += size;
    text += L" {" + std::to_wstring(entry[2]) + L" bit, ";
    switch (entry[3]) {
        case static_cast<int32_t>(0xFF000000u): text += L"True Color}"; break;
        case -1: text += L"True Color Alpha}"; break;
        case 0x00FFFF00: text += L"High Color}"; break;
        default: text += std::to_wstring(entry[3]) + L" colors}"; break;
    }
    return text;
}

int32_t ppgSourceImage::IconSizeKey(const std::array<int32_t, 4>& entry) {
    // Entries of damaged files may be of any size: the key is taken in 64 bits and kept within 32.
    const int64_t key = int64_t{entry[0]} * entry[1] + entry[2];
    return static_cast<int32_t>(std::clamp<int64_t>(key, INT32_MIN, INT32_MAX));
}

bool ppgSourceImage::DescribeImage(const std::array<int32_t, 4>& shown) {
    std::vector<std::array<int32_t, 4>> sizes;
    const int32_t count = ucPreview1->SourceImage().SourceIconSizes(sizes);
    iconFile_.clear();
    if (count > 0) {
        ucPreview1->GetOriginalBytes(iconFile_);
        lblFormat->SetVisible(false);
        cboIcon->Clear();
        for (const auto& entry : sizes) {
            const int32_t key = IconSizeKey(entry);
            int index = 0;
            while (index < cboIcon->ListCount() && cboIcon->ItemData(index) <= key) ++index;
            cboIcon->AddItem(IconSizeText(entry), index);
            cboIcon->SetItemData(index, key);
        }
        cboIcon->SetVisible(true);
    } else {
        const cImage32& picture = ucPreview1->SourceImage();
        std::wstring text = std::to_wstring(picture.Width()) + L" x " + std::to_wstring(picture.Height()) + L" - ";
        switch (picture.ImageType()) {
            case imgBitmap: text += L"Bitmap or JPG file"; break;
            case imgMetafile:
            case imgEnhMetafile: text += L"Windows Meta File"; break;
            case imgBitmapAlpha:
            case imgBitmapPremultiplied: text += L"Alpha Bitmap"; break;
            case imgGIF: text += picture.Alpha() ? L"Transparent GIF" : L"GIF file"; break;
            case imgPNG: text += L"PNG file"; break;
            default: break;
        }
        lblFormat->SetCaption(text);
        cboIcon->SetVisible(false);
        cboIcon->Clear();
        lblFormat->SetVisible(true);
    }
    if (cboIcon->ListCount() > 0) {
        // The image shown (of the items of its size and depth, which keep the file's order, the one of its
        // ordinal), else the largest. Selecting runs the list's click handler, as a developer's choice does.
        int index = cboIcon->ListCount() - 1;
        int32_t alike = 0;
        for (int i = 0; i < cboIcon->ListCount(); ++i) {
            if (shown[0] > 0 && IconSizeFromText(cboIcon->List(i)) == std::array{shown[0], shown[1], shown[2]} &&
                alike++ == shown[3]) {
                index = i;
                break;
            }
        }
        cboIcon->SetListIndex(index);
        cboIcon->SetEnabled(cboIcon->ListCount() > 1);
    }
    return cboIcon->ListCount() > 0;
}

int32_t ppgSourceImage::GetClipboardFileNames(std::vector<std::wstring>& names) {
    return ucPreview1->SourceImage().GetPastedFileNames(names);
}

void ppgSourceImage::ReadDroppedFileNamesW(platform::DataObject& Data) {
    ucPreview1->SourceImage().GetDroppedFileNames(Data);
}
