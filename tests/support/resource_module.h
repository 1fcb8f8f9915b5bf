// A module with resources chosen by the test: a copy of the running test program whose resources are replaced
// through the system's resource update calls, loaded as a data file.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testenv {

struct TestResource {
    LPCWSTR type;  // MAKEINTRESOURCEW(n) or a name
    LPCWSTR name;
    LANGID language;
    std::vector<uint8_t> data;
};

class ResourceModule {
public:
    // Writes the module into a fresh temporary folder and loads it; module() is nullptr when that failed.
    explicit ResourceModule(const std::vector<TestResource>& resources);
    ~ResourceModule();
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;
    HMODULE module() const { return module_; }

private:
    HMODULE module_ = nullptr;
};

// A test suite whose tests share one resource module, made once for the suite from the resources that
// Derived::Resources() lists.
template <typename Derived>
class ResourceModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { module_ = std::make_unique<ResourceModule>(Derived::Resources()); }
    static void TearDownTestSuite() { module_.reset(); }
    static HMODULE Module() { return module_ ? module_->module() : nullptr; }

private:
    static inline std::unique_ptr<ResourceModule> module_;
};

// The data of an icon or cursor group resource and its images: the group directory names image ids
// firstId, firstId + 1, ... in the order of `images` (each a bitmap entry as in an icon file; cursors get a
// hot spot of (0, 0) in front).
std::vector<TestResource> IconGroupResources(bool icon, LPCWSTR name, WORD firstId, LANGID language,
                                             const std::vector<std::vector<uint8_t>>& images,
                                             const std::vector<std::pair<int, int>>& sizes);

}  // namespace testenv
