// What the test run was asked to hide, set by the runner's variant (see tests/CMakeLists.txt).
#pragma once
#include <cstddef>
#include <filesystem>

namespace testenv {
bool GdiplusHidden();
bool ZlibHidden();
// A fresh, empty folder for one test's files, removed again at the end of the run.
std::filesystem::path TempDir();
// The repository's test data (tests/data: public conformance suites, fixtures made by scripts in tools/), which
// the build links beside the test programs.
std::filesystem::path TestData();
// The large generated input sets (the mutation tests) are tried whole unless QV_TEST_SAMPLE=N asks for every N-th
// input: tools/test.sh sets it for the emulated 32-bit system, where a test program runs many times slower. Each
// variant starts at another input, so that the variants together try more of the set.
size_t SampleEvery();
bool InSample(size_t index);
}  // namespace testenv
