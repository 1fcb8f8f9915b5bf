#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/Errors.h"
#include "forms/StoredForm.h"
#include "platform/CodePage.h"

namespace {

struct MessageCase {
    const char* name;
    std::string_view utf8;
    std::wstring_view shown;
};

// The programs' error boxes show an exception's UTF-8 message; every character outside ASCII must arrive whole.
const MessageCase kMessages[] = {
    {.name = "plain ASCII", .utf8 = "Overflow (error 6)", .shown = L"Overflow (error 6)"},
    {.name = "Chinese error text",
     .utf8 = "\xE6\x97\xA0\xE6\xB3\x95\xE6\x89\x93\xE5\xBC\x80\xE6\x96\x87\xE4\xBB\xB6",
     .shown = L"\u65E0\u6CD5\u6253\u5F00\u6587\u4EF6"},
    {.name = "file name outside the code page",
     .utf8 = "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.png",
     .shown = L"\u0424\u0430\u0439\u043B \u03A9\u03BC\u03AD\u03B3\u03B1.png"},
    {.name = "character outside the basic plane",
     .utf8 = "\xE5\x9B\xBE\xE7\x89\x87\xF0\x9F\x98\x80.png",
     .shown = L"\u56FE\u7247\U0001F600.png"},
    {.name = "broken bytes keep what surrounds them", .utf8 = "a\xFF" "b", .shown = L"a\uFFFD" L"b"},
    {.name = "empty", .utf8 = "", .shown = L""},
};

TEST(CodePageTest, Utf8MessagesArriveWhole) {
    for (const MessageCase& c : kMessages) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::FromUtf8Message(c.utf8), c.shown);
    }
}

// The exceptions the programs catch carry their wide text in UTF-8; shown again, it is the text they were given.
TEST(CodePageTest, ExceptionTextsComeBackAsRaised) {
    const std::wstring name = L"\u56FE\u7247\U0001F600 \u0424\u0430\u0439\u043B.dll";
    const RuntimeError runtime(errors::kDllNotLoaded, L"\u65E0\u6CD5\u6253\u5F00 " + name, L"cCDECL");
    EXPECT_EQ(platform::FromUtf8Message(runtime.what()),
              L"cCDECL: \u65E0\u6CD5\u6253\u5F00 " + name + L" (error 0x80040000)");
    const forms::FormFileError stored(L"\u65E0\u6CD5\u6253\u5F00\u6587\u4EF6 " + name);
    EXPECT_EQ(platform::FromUtf8Message(stored.what()), stored.text());
}

}  // namespace
