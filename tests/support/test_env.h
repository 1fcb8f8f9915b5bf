// What the test run was asked to hide, set by the runner's variant (see tests/CMakeLists.txt).
#pragma once
#include <filesystem>

namespace testenv {
bool GdiplusHidden();
bool ZlibHidden();
// A fresh, empty folder for one test's files, removed again at the end of the run.
std::filesystem::path TempDir();
// The repository's test data (tests/data: public conformance suites, fixtures made by scripts in tools/), which
// the build links beside the test programs.
std::filesystem::path TestData();
}  // namespace testenv
