#include "designer/FormDocument.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "base/Limits.h"
#include "base/ScopeExit.h"
#include "base/Win32Handles.h"
#include "forms/Form.h"
#include "forms/StoredFormText.h"
#include "platform/Files.h"

namespace {

std::wstring FailedText(const std::filesystem::path& path, const std::wstring& what, DWORD error) {
    return path.wstring() + L": " + what + L" (" + forms::stored::SystemMessage(error) + L")";
}

[[noreturn]] void Fail(const std::filesystem::path& path, const std::wstring& what, DWORD error) {
    throw forms::FormFileError(FailedText(path, what, error));
}

std::wstring ReadOnlyText(const std::filesystem::path& path) {
    return path.wstring() + L" is read-only, so the form was not saved. Clear the file's read-only attribute (in its "
                            L"properties) and save again.";
}

std::wstring InUseText(const std::filesystem::path& path) {
    return path.wstring() + L" is in use by another program, so the form was not saved. Close it there and save "
                            L"again.";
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

// What went wrong when the whole-file writer failed: a file marked read-only or in use by another program as such,
// any other failure with the step and the system's reason.
std::wstring FailureText(const platform::WriteResult& result) {
    const std::filesystem::path file = result.file;
    switch (result.step) {
    case platform::WriteResult::kReadOnly: return ReadOnlyText(file);
    case platform::WriteResult::kCreate: return FailedText(file, L"cannot be created", result.error);
    case platform::WriteResult::kWrite: return FailedText(file, L"cannot be written", result.error);
    case platform::WriteResult::kReplace:
        if (platform::InUse(result.error)) return InUseText(file);
        return FailedText(file, L"cannot be replaced", result.error);
    case platform::WriteResult::kDone: break;
    }
    return {};
}

using NamedFiles = std::vector<std::pair<std::wstring, const std::vector<uint8_t>*>>;

// Opens the form that `text` and `files` (the files it names) make, as the designer opens a form file, and closes
// it again: the settings it then shows (Form::ShownSettings). Throws forms::FormFileError with the reader's own
// words (the control, the key, its line and the reason) when the reader refuses it.
forms::StoredForm OpenOnce(const std::string& text, const std::wstring& fileName, const NamedFiles& files) {
    const forms::StoredFileSource named = [&](const std::wstring& name) -> std::optional<std::vector<uint8_t>> {
        for (const auto& [known, bytes] : files)
            if (forms::stored::UpperName(known) == forms::stored::UpperName(name)) return *bytes;
        return std::nullopt;
    };
    forms::Form form(std::function<forms::StoredForm()>([&] { return forms::ParseStoredForm(text, fileName, named); }));
    form.SetUserMode(false);
    form.Load();
    const ScopeExit unload([&] { form.Unload(); });
    return form.ShownSettings();
}

// The text to write for the form to be saved (`saved`, its files into `files`): one that opens as the designer
// shows it (`shown`, Form::ShownSettings). The text is opened once as the designer opens it; every setting that
// then reads back otherwise is written out as shown, defaults too, and the text is opened once more. Throws
// forms::FormFileError when the reader refuses the text, or when a setting still reads back otherwise, naming the
// form file, the control and the key.
std::string TextOpeningAsShown(const std::filesystem::path& path, forms::StoredForm& saved,
                               const forms::StoredForm& shown, NamedFiles& files) {
    auto write = [&] {
        files.clear();
        return forms::WriteStoredForm(
            saved, [&](const std::wstring& name, const std::vector<uint8_t>& bytes) { files.emplace_back(name, &bytes); });
    };
    auto readBack = [&](const std::string& text) {
        try {
            return forms::DifferingSettings(shown, OpenOnce(text, path.filename().wstring(), files));
        } catch (const forms::FormFileError& error) {
            throw forms::FormFileError(path.wstring() + L": the form was not saved, as it could not be opened again: " +
                                       error.text());
        }
    };
    std::string text = write();
    auto differences = readBack(text);
    if (differences.empty()) return text;
    forms::SpellOut(saved, shown, differences);
    text = write();
    differences = readBack(text);
    if (differences.empty()) return text;
    std::wstring told = path.wstring() + L": the form was not saved, as it would open otherwise than it is shown:";
    for (const forms::SettingDifference& d : differences) {
        told += L"\n" + d.owner;
        told += d.key.empty() ? L": the control is " + d.shown + L" as shown and " + d.readBack + L" read back"
                              : L", key \"" + d.key + L"\": " + d.shown + L" as shown, " + d.readBack + L" read back";
    }
    throw forms::FormFileError(told);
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

void FormDocument::Write(const forms::StoredForm& form, const forms::StoredForm& shown) {
    // Nothing is written that cannot be opened again, or that opens otherwise than shown: the text and its files
    // are read back first, as the designer and the program read them.
    forms::StoredForm saved = form;
    NamedFiles files;
    const std::string text = TextOpeningAsShown(path_, saved, shown, files);
    // Where each file goes (the form file last) and what it holds now: a file that holds its bytes already is left
    // untouched.
    struct Target {
        std::filesystem::path path;
        const void* bytes;
        size_t size;
        std::optional<std::vector<uint8_t>> before;  // what the file held when the save began; none: no such file
        bool changes;
    };
    std::vector<Target> targets;
    std::map<std::wstring, std::filesystem::path> found = found_;
    const auto add = [&targets](std::filesystem::path path, const void* bytes, size_t size) {
        auto before = ReadIfPresent(path);
        const bool changes =
            !before || before->size() != size || (size > 0 && std::memcmp(before->data(), bytes, size) != 0);
        targets.push_back({std::move(path), bytes, size, std::move(before), changes});
    };
    for (const auto& [name, bytes] : files) {
        if (!forms::stored::IsPlainFileName(name))
            throw forms::FormFileError(path_.wstring() + L": \"" + name + L"\" is not a plain file name");
        const auto at = found.find(forms::stored::UpperName(name));
        const std::filesystem::path target = at != found.end() ? at->second : path_.parent_path() / name;
        found[forms::stored::UpperName(name)] = target;
        add(target, bytes->data(), bytes->size());
    }
    add(path_, text.data(), text.size());
    // Before anything is written, every file to be replaced is looked at: one marked read-only or one that another
    // program has open refuses the save (the system would refuse to replace it). A program that opens a file for a
    // moment (a virus scanner, an indexer) is waited for, as the writer waits for it.
    for (const Target& t : targets) {
        if (!t.changes || !t.before) continue;
        const std::wstring file = t.path.wstring();
        if (platform::IsReadOnlyFile(file)) throw forms::FormFileError(ReadOnlyText(t.path));
        const bool free = platform::RetryWhileHeld([&file] {
            const DWORD held = platform::HeldByAnotherProgram(file);
            SetLastError(held);
            return held == 0;
        });
        if (!free) throw forms::FormFileError(InUseText(t.path));
    }
    // The save changes every file or none: should a replacement fail all the same, the files replaced before it get
    // back what they held (a file the save made is removed again).
    std::vector<const Target*> replaced;
    for (const Target& t : targets) {
        if (!t.changes) continue;
        const platform::WriteResult result = platform::WriteWholeFile(t.path.wstring(), t.bytes, t.size);
        if (result) {
            replaced.push_back(&t);
            continue;
        }
        std::wstring kept;  // the files that could not be put back
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            const Target& r = **it;
            DWORD error = 0;
            if (r.before) {
                const auto back = platform::WriteWholeFile(r.path.wstring(), r.before->data(), r.before->size());
                if (back) continue;
                error = back.error;
            } else {
                if (platform::RemoveFile(r.path.wstring(), true)) continue;
                error = GetLastError();
            }
            kept += L"\n" + FailedText(r.path, r.before ? L"holds what this save wrote" : L"was made by this save",
                                        error);
        }
        if (kept.empty()) throw forms::FormFileError(FailureText(result) + L" No file was changed.");
        throw forms::FormFileError(FailureText(result) +
                                   L"\n\nThese files could not be put back as they were; every other file holds what "
                                   L"it held before:" + kept);
    }
    found_ = std::move(found);
}
