// The installer's own forms in the designer: laid out as in the repository (the form files in installer/, the
// pictures they name in assets/), opened, and saved unchanged, they give back the same files. The test program
// carries the forms and their files as resources, exactly as the repository holds them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "control/PngImage.h"
#include "designer/DesignSurface.h"
#include "designer_test_support.h"
#include "forms/ControlFactory.h"
#include "forms/StoredFormText.h"
#include "platform/Resources.h"
#include "support/test_env.h"

using namespace designertest;

namespace {

fixtures::Bytes Resource(const wchar_t* type, const std::wstring& name) {
    const auto bytes = platform::FindResourceBytes(type, forms::stored::UpperName(name));
    if (!bytes) return {};
    return fixtures::Bytes(bytes->begin(), bytes->end());
}

TEST(InstallerFormsTest, SavedUnchangedTheyGiveTheSameFiles) {
    forms::RegisterControlKind<PngImage>();
    formstest::ParkCursor();
    const auto root = testenv::TempDir();
    std::filesystem::create_directories(root / L"installer");
    std::filesystem::create_directories(root / L"assets");
    for (const std::wstring form : {L"FrmInstall", L"FrmPot"}) {
        SCOPED_TRACE(std::string(form.begin(), form.end()));
        const fixtures::Bytes text = Resource(L"FORM", form);
        ASSERT_FALSE(text.empty());
        // The files it names, into assets/.
        std::map<std::wstring, fixtures::Bytes> files;
        forms::ParseStoredForm(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), form,
                               [&](const std::wstring& name) -> std::optional<std::vector<uint8_t>> {
                                   files[name] = Resource(L"FORMFILE", name);
                                   return files[name];
                               });
        ASSERT_FALSE(files.empty());
        const auto formFile = root / L"installer" / (form + L".toml");
        WriteFile(formFile, text);
        for (const auto& [name, bytes] : files) WriteFile(root / L"assets" / name, bytes);

        DesignSurface surface(formFile);
        surface.Show();
        ASSERT_TRUE(surface.IsLoaded());
        EXPECT_FALSE(surface.UserMode());
        size_t images = 0;
        for (const auto& c : surface.Controls()) images += dynamic_cast<PngImage*>(c.get()) != nullptr;
        EXPECT_GT(images, 0u);
        surface.Save();
        surface.Unload();

        const fixtures::Bytes saved = ReadFile(formFile);
        EXPECT_EQ(std::string(saved.begin(), saved.end()), std::string(text.begin(), text.end()));
        for (const auto& [name, bytes] : files) EXPECT_EQ(ReadFile(root / L"assets" / name), bytes) << std::string(name.begin(), name.end());
        // Nothing new beside the form file.
        size_t beside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(root / L"installer")) beside += entry.is_regular_file();
        EXPECT_EQ(beside, form == L"FrmInstall" ? 1u : 2u);
    }
}

}  // namespace
