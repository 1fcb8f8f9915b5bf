// What the test run was asked to hide, set by the runner's variant (see tests/CMakeLists.txt).
#pragma once
#include <filesystem>

namespace testenv {
bool GdiplusHidden();
bool ZlibHidden();
// A fresh, empty folder for one test's files, removed again at the end of the run.
std::filesystem::path TempDir();
// The shared test data folder (public conformance suites).
std::filesystem::path SharedTestData();
}  // namespace testenv
