#include "designer/FormDocument.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "base/Limits.h"
#include "base/Win32Handles.h"
#include "forms/Form.h"
#include "forms/StoredFormText.h"
#include "platform/Files.h"

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, const std::wstring& what, DWORD error) {
    throw forms::FormFileError(path.wstring() + L": " + what + L" (" + forms::stored::SystemMessage(error) + L")");
}

[[noreturn]] void FailReadOnly(const std::filesystem::path& path) {
    throw forms::FormFileError(path.wstring() + L" is read-only, so the form was not saved. Clear the file's "
                               L"read-only attribute (in its properties) and save again.");
}

// The file's bytes; nullopt when there is no such file.
std::optional<std::vector<uint8_t>> ReadIfPresent(const std::filesystem::path& path) {
    win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        Fail(path, L"cannot be opened", error);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) Fail(path, L"cannot be read", GetLastError());
    if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > limits::kMaxDesignerFileBytes)
        throw forms::FormFileError(path.wstring() + L": the file is larger than " +
                                   std::to_wstring(limits::kMaxDesignerFileBytes >> 20) + L" MiB");
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        if (!ReadFile(file.get(), bytes.data() + done, want, &got, nullptr)) Fail(path, L"cannot be read", GetLastError());
        if (got == 0) break;  // the file became shorter
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

// Whether the file holds exactly these bytes (false when it cannot be read).
bool Holds(const std::filesystem::path& path, const void* bytes, size_t size) {
    const auto held = ReadIfPresent(path);
    return held && held->size() == size && (size == 0 || std::memcmp(held->data(), bytes, size) == 0);
}

// Replaces the file's content through the whole-file writer, whatever it holds.
void Replace(const std::filesystem::path& path, const void* bytes, size_t size) {
    const platform::WriteResult result = platform::WriteWholeFile(path.wstring(), bytes, size);
    switch (result.step) {
    case platform::WriteResult::kDone: return;
    case platform::WriteResult::kCreate: Fail(result.file, L"cannot be created", result.error);
    case platform::WriteResult::kWrite: Fail(result.file, L"cannot be written", result.error);
    case platform::WriteResult::kReplace: Fail(result.file, L"cannot be replaced", result.error);
    case platform::WriteResult::kReadOnly: FailReadOnly(result.file);
    }
}

// Opens the form that `text` and `files` (the files it names) make, as the designer opens a form file, and closes
// it again: throws forms::FormFileError with the reader's own words (the control, the key, its line and the
// reason) when the reader refuses it.
void OpenOnce(const std::string& text, const std::wstring& fileName,
              const std::vector<std::pair<std::wstring, const std::vector<uint8_t>*>>& files) {
    const forms::StoredFileSource named = [&](const std::wstring& name) -> std::optional<std::vector<uint8_t>> {
        for (const auto& [known, bytes] : files)
            if (forms::stored::UpperName(known) == forms::stored::UpperName(name)) return *bytes;
        return std::nullopt;
    };
    forms::Form form(std::function<forms::StoredForm()>([&] { return forms::ParseStoredForm(text, fileName, named); }));
    form.SetUserMode(false);
    form.Load();
    form.Unload();
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    auto bytes = ReadIfPresent(path);
    if (!bytes) Fail(path, L"cannot be opened", ERROR_FILE_NOT_FOUND);
    return std::move(*bytes);
}

FormDocument::FormDocument(std::filesystem::path formFile) : path_(std::filesystem::absolute(formFile)) {}

std::vector<std::filesystem::path> FormDocument::SearchFolders() const {
    const std::filesystem::path folder = path_.parent_path();
    return {folder, folder.parent_path() / L"assets"};
}

forms::StoredForm FormDocument::Read() {
    const std::vector<uint8_t> text = ReadWholeFile(path_);
    std::map<std::wstring, std::filesystem::path> found;
    const auto folders = SearchFolders();
    forms::StoredForm form = forms::ParseStoredForm(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path_.filename().wstring(),
        [&](const std::wstring& name) -> std::optional<std::vector<uint8_t>> {
            // The reader hands over plain file names only: they stay inside the folder.
            for (const auto& folder : folders) {
                const std::filesystem::path candidate = folder / name;
                if (auto bytes = ReadIfPresent(candidate)) {
                    found[forms::stored::UpperName(name)] = candidate;
                    return bytes;
                }
            }
            return std::nullopt;
        });
    found_ = std::move(found);
    return form;
}

void FormDocument::Write(const forms::StoredForm& form) {
    std::vector<std::pair<std::wstring, const std::vector<uint8_t>*>> files;
    const std::string text = forms::WriteStoredForm(
        form, [&](const std::wstring& name, const std::vector<uint8_t>& bytes) { files.emplace_back(name, &bytes); });
    // Nothing is written that cannot be opened again: the text and its files are read back first, as the designer
    // and the program read them.
    try {
        OpenOnce(text, path_.filename().wstring(), files);
    } catch (const forms::FormFileError& error) {
        throw forms::FormFileError(path_.wstring() + L": the form was not saved, as it could not be opened again: " +
                                   error.text());
    }
    // Where each file goes, and whether it holds its bytes already (then it is left untouched); a file to be
    // replaced that is marked read-only refuses the save before anything is written (the system would refuse to
    // replace it).
    struct Target {
        std::wstring name;
        std::filesystem::path path;
        const std::vector<uint8_t>* bytes;
        bool unchanged;
    };
    std::vector<Target> targets;
    for (const auto& [name, bytes] : files) {
        if (!forms::stored::IsPlainFileName(name))
            throw forms::FormFileError(path_.wstring() + L": \"" + name + L"\" is not a plain file name");
        const auto at = found_.find(forms::stored::UpperName(name));
        const std::filesystem::path target = at != found_.end() ? at->second : path_.parent_path() / name;
        const bool unchanged = Holds(target, bytes->data(), bytes->size());
        if (!unchanged && platform::IsReadOnlyFile(target.wstring())) FailReadOnly(target);
        targets.push_back({name, target, bytes, unchanged});
    }
    const bool formUnchanged = Holds(path_, text.data(), text.size());
    if (!formUnchanged && platform::IsReadOnlyFile(path_.wstring())) FailReadOnly(path_);
    for (const Target& t : targets) {
        if (!t.unchanged) Replace(t.path, t.bytes->data(), t.bytes->size());
        found_[forms::stored::UpperName(t.name)] = t.path;
    }
    if (!formUnchanged) Replace(path_, text.data(), text.size());
}
