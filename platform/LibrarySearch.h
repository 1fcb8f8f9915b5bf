// Where the process looks for the libraries it loads at run time by name (GDI+, zlib): a setting of the whole
// process, made once at its start. Left alone, a process searches its own folder first, which is where a
// downloaded program sits beside whatever else was downloaded; the test programs rely on that to find their
// test zlib.
#pragma once

namespace platform {

// Limits every later load of a library by name to the system folder (the program's own folder, the current
// folder and PATH are no longer searched). A program calls it first thing. False when the system cannot limit
// the search (Windows 7 without its library-loading update); the current folder is then still dropped.
bool LimitLibrarySearchToSystemFolder() noexcept;

}  // namespace platform
