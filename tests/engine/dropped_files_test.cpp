/*
 * Tests how cImage32 reads file names from a clipboard file list (CF_HDROP) and from a drop data
 * object. Each test holds the clipboard through testenv::ClipboardTurn and fills it with a list
 * from testenv::FileList, in wide form (true) or code-page form (false). It then either asks
 * GetPastedFileNames for the names, or builds a platform::DataObject with ClipboardDrop and passes
 * it to GetDroppedFileNames. The drop's own Files() list arrives as the names look after the ANSI
 * code page, which ThroughCodePage reproduces. The tests expect a wide list to be replaced by the
 * exact names and a code-page list to be left as the drop holds it.
 */
#include <gtest/gtest.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "engine/cImage32.h"
#include "platform/DataObject.h"
#include "support/clipboard_helper.h"

namespace {

// Names with characters that no ANSI code page holds, and one that every code page holds.
const std::vector<std::wstring> kWideNames = {
    L"C:\\users\\测试\\हिन्दी.png",
    L"C:\\dir with spaces\\😀 smile.gif",
    L"C:\\plain\\name.bmp",
};
const std::vector<std::wstring> kPlainNames = {L"C:\\one\\a.ico", L"D:\\two\\b c.cur"};

// What the system's ANSI calls make of a name.
std::wstring ThroughCodePage(const std::wstring& name) {
    // With a length of -1 the count n includes the terminating null, so the narrow buffer has room
    // for it.
    const int n = WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(n), '\0');
    // Characters the code page lacks are swapped for its default character here, which is where a
    // wide name loses information.
    WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, ansi.data(), n, nullptr, nullptr);
    const int m = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    std::wstring back(static_cast<size_t>(m), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, back.data(), m);
    // m counted the terminator that MultiByteToWideChar wrote, so it is cut off to make the result
    // compare equal to a plain name.
    back.resize(back.size() - 1);
    return back;
}

TEST(PastedFileNamesTest, WideNamesComeBackExactly) {
    testenv::ClipboardTurn turn;
    ASSERT_TRUE(testenv::SetClipboard({{CF_HDROP, testenv::FileList(kWideNames, true)}}));
    cImage32 img;
    std::vector<std::wstring> names;
    // The return value is the number of names read: three entries give 3.
    ASSERT_EQ(img.GetPastedFileNames(names), 3);
    EXPECT_EQ(names, kWideNames);
}

TEST(PastedFileNamesTest, CodePageNamesAreConverted) {
    testenv::ClipboardTurn turn;
    ASSERT_TRUE(testenv::SetClipboard({{CF_HDROP, testenv::FileList(kPlainNames, false)}}));
    cImage32 img;
    // The list starts with a stale entry, and the later equality shows that the names replace it
    // rather than being appended.
    std::vector<std::wstring> names = {L"old"};
    ASSERT_EQ(img.GetPastedFileNames(names), 2);
    EXPECT_EQ(names, kPlainNames);
}

TEST(PastedFileNamesTest, NoFileListLeavesTheListAlone) {
    testenv::ClipboardTurn turn;
    const wchar_t text[] = L"C:\\not\\a\\file\\list.txt";
    // Two clipboards without CF_HDROP: one with nothing at all, and one whose only content is text
    // that reads like a path.
    const std::vector<std::pair<UINT, HANDLE>> contents[] = {{}, {{CF_UNICODETEXT, testenv::GlobalCopy(text, sizeof(text))}}};
    for (const auto& content : contents) {
        ASSERT_TRUE(testenv::SetClipboard(content));
        cImage32 img;
        std::vector<std::wstring> names = {L"untouched"};
        // Without a file list the call returns 0 and leaves the caller's vector exactly as it was.
        EXPECT_EQ(img.GetPastedFileNames(names), 0);
        EXPECT_EQ(names, std::vector<std::wstring>{L"untouched"});
    }
}

TEST(DroppedFileNamesTest, WideNamesReplaceTheCodePageList) {
    testenv::ClipboardTurn turn;
    ASSERT_TRUE(testenv::SetClipboard({{CF_HDROP, testenv::FileList(kWideNames, true)}}));
    platform::DataObject drop = testenv::ClipboardDrop();
    ASSERT_EQ(drop.Files().size(), 3u);
    // Before cImage32 is involved, each entry matches the code-page round trip of its name; the
    // index is streamed so a failure shows which name differs.
    for (size_t i = 0; i < kWideNames.size(); ++i) EXPECT_EQ(drop.Files()[i], ThroughCodePage(kWideNames[i])) << i;
    // Under a UTF-8 code page the round trip loses nothing, so the loss can only be checked on
    // other code pages.
    if (GetACP() != CP_UTF8) {
        EXPECT_NE(drop.Files()[0], kWideNames[0]);  // the list the drop came with lost characters
    }

    cImage32 img;
    EXPECT_TRUE(img.GetDroppedFileNames(drop));
    EXPECT_EQ(drop.Files(), kWideNames);
}

TEST(DroppedFileNamesTest, CodePageDropStaysAsItIs) {
    testenv::ClipboardTurn turn;
    ASSERT_TRUE(testenv::SetClipboard({{CF_HDROP, testenv::FileList(kPlainNames, false)}}));
    platform::DataObject drop = testenv::ClipboardDrop();
    ASSERT_EQ(drop.Files(), kPlainNames);
    // The entry is changed by hand so the later check shows that a code-page list is not read
    // again from the clipboard.
    drop.Files()[1] = L"changed by the handler";
    cImage32 img;
    EXPECT_TRUE(img.GetDroppedFileNames(drop));
    EXPECT_EQ(drop.Files()[1], L"changed by the handler");
}

TEST(DroppedFileNamesTest, DropsWithoutFilesAreRefused) {
    testenv::ClipboardTurn turn;
    const wchar_t text[] = L"only text";
    ASSERT_TRUE(testenv::SetClipboard({{CF_UNICODETEXT, testenv::GlobalCopy(text, sizeof(text))}}));
    platform::DataObject drop = testenv::ClipboardDrop();
    EXPECT_TRUE(drop.Files().empty());
    cImage32 img;
    EXPECT_FALSE(img.GetDroppedFileNames(drop));
    // A DataObject made from null has no files and is refused in the same way as one holding only
    // text.
    platform::DataObject nothing(nullptr);
    EXPECT_FALSE(img.GetDroppedFileNames(nothing));
}

}  // namespace
