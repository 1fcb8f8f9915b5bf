// The whole-file writer under Wine: the new content written under a name of its own beside the file, never over a
// file that is there already, and moved over the file once complete; a file that another program holds for a
// moment (a virus scanner) waited for, one held for good reported, a read-only file reported at once, and no
// temporary file left on any failure.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <optional>
#include <vector>

#include "base/ScopeExit.h"
#include "base/Win32Handles.h"
#include "platform/Files.h"
#include "support/file_holder.h"
#include "support/import_swap.h"
#include "support/read_only_rename.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::vector<std::wstring> Listing(const fs::path& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

// Every file in `folder` writable again, so that the folder can be removed whatever a test left there.
void MakeWritable(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

platform::WriteResult Write(const fs::path& file, const std::string& bytes) {
    return platform::WriteWholeFile(file.wstring(), bytes.data(), bytes.size());
}

// Files of the user's that carry the names a save once wrote first ("<name>.saving"), one of them read-only: the
// writes beside them succeed and leave them exactly as they were.
TEST(WholeFileWriterTest, UsersFilesWithTheTemporarySuffixAreNeverTouched) {
    const fs::path folder = testenv::TempDir();
    const ScopeExit writable([&] { MakeWritable(folder); });
    WriteAll(folder / L"Form.toml", "old form");
    WriteAll(folder / L"Form.toml.saving", "the user's own notes");
    WriteAll(folder / L"Logo.png.saving", "a read-only file of the user's");
    ASSERT_TRUE(SetFileAttributesW((folder / L"Logo.png.saving").c_str(), FILE_ATTRIBUTE_READONLY));

    const platform::WriteResult form = Write(folder / L"Form.toml", "new form");
    EXPECT_TRUE(form) << form.step << " " << form.error;
    const platform::WriteResult logo = Write(folder / L"Logo.png", "new logo");
    EXPECT_TRUE(logo) << logo.step << " " << logo.error;

    EXPECT_EQ(ReadAll(folder / L"Form.toml"), "new form");
    EXPECT_EQ(ReadAll(folder / L"Logo.png"), "new logo");
    EXPECT_EQ(ReadAll(folder / L"Form.toml.saving"), "the user's own notes");
    EXPECT_EQ(ReadAll(folder / L"Logo.png.saving"), "a read-only file of the user's");
    EXPECT_TRUE(GetFileAttributesW((folder / L"Logo.png.saving").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Listing(folder), (std::vector<std::wstring>{L"Form.toml", L"Form.toml.saving", L"Logo.png",
                                                          L"Logo.png.saving"}));
}

// Every file the writer makes, as CreateFileW is asked for it; the first `taken` new files are refused as
// existing with `takenError`.
class CreationLog {
public:
    CreationLog(int taken, DWORD takenError) : swap_("CreateFileW", reinterpret_cast<void*>(&Create)) {
        taken_ = taken;
        takenError_ = takenError;
        names_.clear();
        dispositions_.clear();
        original_ = reinterpret_cast<decltype(&CreateFileW)>(swap_.Original());
        EXPECT_TRUE(swap_.Swapped());
    }
    const std::vector<std::wstring>& Names() const { return names_; }
    const std::vector<DWORD>& Dispositions() const { return dispositions_; }

private:
    static HANDLE WINAPI Create(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE model) {
        if (disposition != OPEN_EXISTING) {
            names_.push_back(name);
            dispositions_.push_back(disposition);
            if (taken_ > 0) {
                --taken_;
                SetLastError(takenError_);
                return INVALID_HANDLE_VALUE;
            }
        }
        return original_(name, access, share, security, disposition, flags, model);
    }
    testenv::ImportSwap swap_;
    static inline int taken_ = 0;
    static inline DWORD takenError_ = 0;
    static inline std::vector<std::wstring> names_;
    static inline std::vector<DWORD> dispositions_;
    static inline decltype(&CreateFileW) original_ = nullptr;
};

// Whether `name` is `file` followed by a temporary name's part: ".", eight hexadecimal digits, ".saving".
bool IsTemporaryOf(const std::wstring& name, const std::wstring& file) {
    if (name.size() != file.size() + platform::kTemporaryNameExtra || name.compare(0, file.size(), file) != 0)
        return false;
    const std::wstring rest = name.substr(file.size());
    const auto hexadecimal = [](wchar_t c) { return std::iswxdigit(c) != 0; };
    return rest[0] == L'.' && std::all_of(rest.begin() + 1, rest.begin() + 9, hexadecimal) &&
           rest.substr(9) == platform::kTemporarySuffix;
}

// The temporary file is made new, never opened over an existing one; a name that turns out taken is given up for
// another, and a writer that finds every name taken fails without touching the file.
TEST(WholeFileWriterTest, ATakenTemporaryNameGivesWayToAnother) {
    for (const DWORD takenError : {DWORD{ERROR_FILE_EXISTS}, DWORD{ERROR_ALREADY_EXISTS}}) {
        SCOPED_TRACE(takenError);
        const fs::path folder = testenv::TempDir();
        const fs::path file = folder / L"Form.toml";
        WriteAll(file, "old");
        std::vector<std::wstring> names;
        std::vector<DWORD> dispositions;
        platform::WriteResult result;
        {
            CreationLog log(3, takenError);
            result = Write(file, "new");
            names = log.Names();
            dispositions = log.Dispositions();
        }
        EXPECT_TRUE(result) << result.step << " " << result.error;
        EXPECT_EQ(ReadAll(file), "new");
        ASSERT_EQ(names.size(), 4u);
        EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()).size(), 4u) << "a taken name was tried again";
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(IsTemporaryOf(names[i], file.wstring())) << fs::path(names[i]);
            EXPECT_EQ(dispositions[i], static_cast<DWORD>(CREATE_NEW)) << fs::path(names[i]);
        }
        EXPECT_EQ(Listing(folder), std::vector<std::wstring>{L"Form.toml"});

        // Every name taken: the write fails at its start, naming the file, and the file stays.
        {
            CreationLog log(1 << 20, takenError);
            result = Write(file, "newer");
            EXPECT_GT(log.Names().size(), 1u);
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(result.step, platform::WriteResult::kCreate);
        EXPECT_EQ(result.file, file.wstring());
        EXPECT_EQ(ReadAll(file), "new");
        EXPECT_EQ(Listing(folder), std::vector<std::wstring>{L"Form.toml"});
    }
}

// Another program that opens the folder's files for half a second whenever a new file appears there (reading,
// sharing reading and writing but not deletion, as a scanner does) holds up the replacement only until it lets
// go. One that never lets go makes the write fail as a replacement; in both cases the file is whole (new or old)
// and no temporary file stays. The new file itself cannot be held: the scanner never has it open.
TEST(WholeFileWriterTest, AFileHeldForAMomentIsWaitedForAndOneHeldForGoodIsReported) {
    struct Case {
        const char* name;
        DWORD holdMs;
        bool written;
    };
    const Case cases[] = {
        {"HeldForAMoment", 500, true},
        {"HeldForGood", testenv::FileHolder::kForever, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = testenv::TempDir();
        const fs::path file = folder / L"Quorvel3Tolmish.exe";
        WriteAll(file, "the earlier program");
        platform::WriteResult result;
        int holds = 0, held = 0;
        {
            testenv::FileHolder scanner(folder, c.holdMs);
            ASSERT_TRUE(scanner.Watching());
            result = Write(file, "the new program");
            holds = scanner.Holds();
            held = scanner.FilesHeld();
        }
        EXPECT_EQ(holds, 1);
        EXPECT_EQ(held, 1) << "the scanner opened the new file";
        EXPECT_EQ(static_cast<bool>(result), c.written) << result.step << " " << result.error;
        if (c.written) {
            EXPECT_EQ(ReadAll(file), "the new program");
        } else {
            EXPECT_EQ(result.step, platform::WriteResult::kReplace);
            // The system says only access denied for the replacement: the reason is the file in use.
            EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << result.error;
            EXPECT_EQ(result.file, file.wstring());
            EXPECT_EQ(ReadAll(file), "the earlier program");
        }
        EXPECT_EQ(Listing(folder), std::vector<std::wstring>{L"Quorvel3Tolmish.exe"});
    }
}

// A file marked read-only is never replaced: Windows refuses that with access denied, which Wine does not (the
// refusal is played here, as Windows gives it). The write says so at once, instead of waiting as for a file that
// another program holds, and leaves the file, its mark and its folder exactly as they were. Marked before the
// write, no rename is even tried; marked while the new content was being written, the first refusal ends it.
TEST(WholeFileWriterTest, AReadOnlyFileIsReportedAtOnceAndLeftAsItWas) {
    struct Case {
        const char* name;
        bool markedWhileWriting;
        int renames;
    };
    const Case cases[] = {
        {"MarkedBefore", false, 0},
        {"MarkedWhileWriting", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = testenv::TempDir();
        const ScopeExit writable([&] { MakeWritable(folder); });
        const fs::path file = folder / L"Quorvel3Tolmish.exe";
        WriteAll(file, "the earlier program");
        const auto mark = [&] { return SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY) != FALSE; };
        std::function<void()> markWhileWriting;
        if (c.markedWhileWriting) {
            markWhileWriting = [&] { EXPECT_TRUE(mark()); };
        } else {
            ASSERT_TRUE(mark());
        }
        platform::WriteResult result;
        DWORD lastError = 0;
        int renames = 0, refused = 0;
        {
            testenv::ReadOnlyRenameRefused windows(markWhileWriting);
            ASSERT_TRUE(windows.Swapped());
            result = Write(file, "the new program");
            lastError = GetLastError();
            renames = windows.Renames();
            refused = windows.Refused();
        }
        EXPECT_EQ(result.step, platform::WriteResult::kReadOnly) << result.error;
        EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(lastError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(result.file, file.wstring());
        EXPECT_EQ(renames, c.renames) << "a read-only file was waited for as a held one";
        EXPECT_EQ(refused, c.renames);
        EXPECT_EQ(ReadAll(file), "the earlier program");
        EXPECT_TRUE(platform::IsReadOnlyFile(file.wstring()));
        EXPECT_EQ(Listing(folder), std::vector<std::wstring>{L"Quorvel3Tolmish.exe"});
    }
}

// A program started from `file` (a copy of this test program, held before its first instruction): it runs until
// this ends. The system keeps no handle of its own open to the file of a running program.
class RunningProgram {
public:
    explicit RunningProgram(const fs::path& file) {
        std::wstring line = L"\"" + file.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                           &startup, &info)) {
            CloseHandle(info.hThread);
            process_.reset(info.hProcess);
        }
    }
    ~RunningProgram() {
        if (!process_) return;
        TerminateProcess(process_.get(), 0);
        WaitForSingleObject(process_.get(), 10000);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    bool Runs() const { return static_cast<bool>(process_); }

private:
    win::UniqueKernelHandle process_;
};

fs::path ThisProgram() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length < MAX_PATH ? length : 0);
}

// Who holds a file, as a write or a replacement would meet it: another program's open handle (one that shares
// reading only, as a copy does, and one that shares everything, as a scanner does) and a program that runs from
// the file; an idle file and a missing one are held by nobody. The answer is the same whether or not the file is
// marked read-only, with Windows' refusal of a write-open of a marked file played; the file stays exactly as it
// was, its mark too. A running program is told from the system's process list by its file's path, in any case.
TEST(HeldFileTest, AnotherProgramsHoldIsToldWhateverTheFilesMark) {
    enum class Hold { kNone, kOpenSharingReading, kOpenSharingEverything, kRunning, kMissing };
    struct Case {
        const char* name;
        Hold hold;
        DWORD held;
    };
    const Case cases[] = {
        {"Idle", Hold::kNone, 0},
        {"OpenSharingReading", Hold::kOpenSharingReading, ERROR_SHARING_VIOLATION},
        {"OpenSharingEverything", Hold::kOpenSharingEverything, ERROR_SHARING_VIOLATION},
        {"RunningProgram", Hold::kRunning, ERROR_SHARING_VIOLATION},
        {"Missing", Hold::kMissing, 0},
    };
    const fs::path program = ThisProgram();
    ASSERT_FALSE(program.empty());
    for (const Case& c : cases) {
        for (const bool marked : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (marked ? ", marked read-only" : ""));
            const fs::path folder = testenv::TempDir();
            const ScopeExit writable([&] { MakeWritable(folder); });
            const fs::path file = folder / L"Quorvel3Tolmish.exe";
            if (c.hold != Hold::kMissing) {
                ASSERT_TRUE(CopyFileW(program.c_str(), file.c_str(), FALSE));
            }
            std::optional<RunningProgram> running;
            if (c.hold == Hold::kRunning) {
                running.emplace(file);
                ASSERT_TRUE(running->Runs());
            }
            const DWORD shared = c.hold == Hold::kOpenSharingEverything
                                     ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                     : FILE_SHARE_READ;
            const win::UniqueFile open(c.hold == Hold::kOpenSharingReading || c.hold == Hold::kOpenSharingEverything
                                           ? CreateFileW(file.c_str(), GENERIC_READ, shared, nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr)
                                           : INVALID_HANDLE_VALUE);
            if (c.hold == Hold::kOpenSharingReading || c.hold == Hold::kOpenSharingEverything) {
                ASSERT_TRUE(open);
            }
            if (marked && c.hold != Hold::kMissing) {
                ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
            }
            const DWORD attributes = GetFileAttributesW(file.c_str());
            const std::string bytes = c.hold == Hold::kMissing ? std::string() : ReadAll(file);
            DWORD held = 0;
            int refused = 0;
            {
                testenv::ReadOnlyWriteOpenRefused windows;
                ASSERT_TRUE(windows.Swapped());
                held = platform::HeldByAnotherProgram(file.wstring());
                refused = windows.Refused();
            }
            EXPECT_EQ(held, c.held);
            EXPECT_EQ(refused, 0) << "a write-open of a marked file was asked: Windows refuses it before it looks";
            EXPECT_EQ(platform::RunsAsProgram(file.wstring()), c.hold == Hold::kRunning);
            EXPECT_EQ(GetFileAttributesW(file.c_str()), attributes);
            if (c.hold != Hold::kMissing) {
                EXPECT_EQ(ReadAll(file), bytes);
            }
            EXPECT_EQ(Listing(folder), c.hold == Hold::kMissing ? std::vector<std::wstring>{}
                                                                 : std::vector<std::wstring>{L"Quorvel3Tolmish.exe"});
        }
    }
}

// A replacement of a running program's file fails (the system says access denied, after a while of trying): the
// write reports the file in use, and leaves the file as it was.
TEST(WholeFileWriterTest, AProgramThatRunsFromTheFileIsReportedAsHoldingIt) {
    const fs::path folder = testenv::TempDir();
    const fs::path file = folder / L"Quorvel3Tolmish.exe";
    const fs::path program = ThisProgram();
    ASSERT_TRUE(CopyFileW(program.c_str(), file.c_str(), FALSE));
    const std::string before = ReadAll(file);
    platform::WriteResult result;
    {
        RunningProgram running(file);
        ASSERT_TRUE(running.Runs());
        result = Write(file, "the new program");
    }
    EXPECT_EQ(result.step, platform::WriteResult::kReplace);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(result.file, file.wstring());
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(Listing(folder), std::vector<std::wstring>{L"Quorvel3Tolmish.exe"});
}

}  // namespace
