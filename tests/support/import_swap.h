// Plays a machine's trouble for the code under test by taking the place of one of the system's functions.
#pragma once
#include <windows.h>

namespace testenv {

// While it lives, this test program's import `function` of `library` (KERNEL32 when none is named) goes to
// `replacement` instead, for every call the program's own code makes through its import table (the product's
// libraries linked into it among them; not the calls that system libraries make among themselves). With `module`,
// that loaded library's import instead (to play what the system does inside a call, such as the shell's saving of
// a file). The replacement reaches the system's own function through Original(). One swap of a function at a time
// in each module.
class ImportSwap {
public:
    ImportSwap(const char* function, void* replacement, const char* library = "kernel32.dll",
               HMODULE module = nullptr);
    ~ImportSwap();
    ImportSwap(const ImportSwap&) = delete;
    ImportSwap& operator=(const ImportSwap&) = delete;

    bool Swapped() const { return slot_ != nullptr; }
    void* Original() const { return original_; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace testenv
