// Where the program looks for the libraries it loads.
#pragma once

namespace install {

// Takes the current folder (and the folders of PATH) out of the library search, so that no library is loaded
// from the folder the program was started in: libraries come from the program's own folder and the system
// folder only. The program's entry calls it first.
void RestrictLibrarySearch() noexcept;

}  // namespace install
