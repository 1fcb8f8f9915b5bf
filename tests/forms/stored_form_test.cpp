// Stored form files: the written layout, reading it back, malformed files, the property bag and the resources.
#include <gtest/gtest.h>
#include <olectl.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "forms/StoredForm.h"
#include "platform/Resources.h"
#include "support/image_fixtures.h"
#include "support/resource_module.h"

namespace {

using forms::FormFileError;
using forms::PropertyBag;
using forms::StoredControl;
using forms::StoredForm;
using forms::StoredProperty;
using Bytes = std::vector<uint8_t>;

// Files that a form names, by name.
struct Folder {
    // The parser reads files from here through source(), and the writer stores them here through
    // sink().
    std::map<std::wstring, Bytes> files;
    // Returns the bytes of a named file, or std::nullopt when the folder has none. The lambda
    // captures this, so the Folder must outlive every parse that calls it.
    forms::StoredFileSource source() const {
        return [this](const std::wstring& name) -> std::optional<Bytes> {
            const auto found = files.find(name);
            if (found == files.end()) return std::nullopt;
            return found->second;
        };
    }
    // Stores a file's bytes under its name; a second write under one name replaces the first.
    forms::StoredFileSink sink() {
        return [this](const std::wstring& name, const Bytes& bytes) { files[name] = bytes; };
    }
};

// Unnamed bytes like these are written under a name ending in .png, as kSampleText shows for
// Image1's picture, and ReadPicture refuses them as holding no picture.
const Bytes kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
// When the writer names these bytes itself, the name ends in .ico, as
// WritesOmitDefaultsAndKeepPlaceAndSpelling shows.
const Bytes kIcon = {0, 0, 1, 0, 9, 9};

StoredProperty Prop(std::wstring key, forms::StoredValue value, bool hex = false, std::wstring file = {}) {
    return StoredProperty{std::move(key), std::move(value), 0, hex, std::move(file), {}, {}};
}

// A form with every kind of value, a picture box holding a control, and a control after it.
StoredForm SampleForm() {
    StoredForm form;
    form.name = L"FrmPot";
    // The name is held in form.name, not among the properties. The values cover texts, integers in
    // decimal and in hexadecimal, fractional, whole and infinite doubles, a Boolean, a key that
    // needs quotes, and bytes with and without a file name.
    form.properties = {
        Prop(L"caption", std::wstring(L"Quorvel浏览器——安装声明")),
        Prop(L"clientwidth", int64_t{754}),
        Prop(L"backcolor", int64_t{0xFFFFFF}, true),
        Prop(L"maskcolor", int64_t{-2147483633}, true),  // 0x8000000F
        Prop(L"black", int64_t{0}, true),
        Prop(L"negative", int64_t{-72}),
        Prop(L"intensity", 0.1),
        Prop(L"whole", 2.0),
        Prop(L"huge", 1e21),
        Prop(L"infinite", -HUGE_VAL),
        Prop(L"showintaskbar", false),
        Prop(L"text", std::wstring(L"say \"hi\"\\ tab\t\r\n\x01 end")),
        Prop(L"two words", int64_t{1}),
        Prop(L"icon", kIcon, false, L"app.ico"),
    };
    StoredControl picture;
    picture.kind = L"PictureBox";
    picture.name = L"Picture1";
    picture.properties = {Prop(L"left", int64_t{12})};
    StoredControl image;
    image.kind = L"Image";
    image.name = L"Image1";
    // The picture has no file name, so the writer makes one from the form, the control and the
    // key; the empty bytes of none are written as file = "" and make no file.
    image.properties = {Prop(L"picture", kPng), Prop(L"none", Bytes{})};
    picture.children.push_back(image);
    StoredControl next;
    next.kind = L"PngImage";
    next.name = L"CmdNext";
    next.properties = {Prop(L"opacity", int64_t{70}), Prop(L"enabled", true)};
    form.controls = {picture, next};
    return form;
}

const char kSampleText[] =
    "[form]\n"
    "name = \"FrmPot\"\n"
    "caption = \"Quorvel浏览器——安装声明\"\n"
    "clientwidth = 754\n"
    "backcolor = 0xFFFFFF\n"
    "maskcolor = 0x8000000F\n"
    "black = 0x000000\n"
    "negative = -72\n"
    "intensity = 0.1\n"
    "whole = 2.0\n"
    "huge = 1e+21\n"
    "infinite = -inf\n"
    "showintaskbar = false\n"
    "text = \"say \\\"hi\\\"\\\\ tab\\t\\r\\n\\u0001 end\"\n"
    "\"two words\" = 1\n"
    "icon = { file = \"app.ico\" }\n"
    "\n"
    "[[control]]\n"
    "kind = \"PictureBox\"\n"
    "name = \"Picture1\"\n"
    "left = 12\n"
    "\n"
    "  [[control.control]]\n"
    "  kind = \"Image\"\n"
    "  name = \"Image1\"\n"
    "  picture = { file = \"FrmPot.Image1.picture.png\" }\n"
    "  none = { file = \"\" }\n"
    "\n"
    "[[control]]\n"
    "kind = \"PngImage\"\n"
    "name = \"CmdNext\"\n"
    "opacity = 70\n"
    "enabled = true\n";

// File names are compared only when the expected property has one, because reading fills in the
// generated name of bytes that had none. Lines and comments are not compared.
void ExpectSameProperties(const forms::StoredProperties& got, const forms::StoredProperties& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].key);
        EXPECT_EQ(got[i].key, want[i].key);
        EXPECT_EQ(got[i].value, want[i].value);
        EXPECT_EQ(got[i].hexadecimal, want[i].hexadecimal);
        if (!want[i].file.empty()) {
            EXPECT_EQ(got[i].file, want[i].file);
        }
    }
}

// Recurses into the children, so controls nested at any depth are compared.
void ExpectSameControls(const std::vector<StoredControl>& got, const std::vector<StoredControl>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].name, want[i].name);
        ExpectSameProperties(got[i].properties, want[i].properties);
        ExpectSameControls(got[i].children, want[i].children);
    }
}

// Write, compare with kSampleText, read back through the files just written, then write again and
// expect the same text and the same files.
TEST(StoredFormTest, WrittenInTheCanonicalLayoutAndReadBack) {
    const StoredForm form = SampleForm();
    Folder folder;
    const std::string text = forms::WriteStoredForm(form, folder.sink());
    EXPECT_EQ(text, kSampleText);
    // Named files keep their names, the others get one from form, control and key; an empty array names none.
    ASSERT_EQ(folder.files.size(), 2u);
    EXPECT_EQ(folder.files[L"app.ico"], kIcon);
    EXPECT_EQ(folder.files[L"FrmPot.Image1.picture.png"], kPng);

    const StoredForm read = forms::ParseStoredForm(text, L"FrmPot.toml", folder.source());
    EXPECT_EQ(read.name, L"FrmPot");
    EXPECT_EQ(read.fileName, L"FrmPot.toml");
    ExpectSameProperties(read.properties, form.properties);
    ExpectSameControls(read.controls, form.controls);
    EXPECT_EQ(read.properties[1].line, 4);     // clientwidth
    EXPECT_EQ(read.controls[0].line, 18);      // [[control]]
    EXPECT_EQ(read.controls[0].children[0].properties[0].file, L"FrmPot.Image1.picture.png");

    Folder again;
    EXPECT_EQ(forms::WriteStoredForm(read, again.sink()), text);
    EXPECT_EQ(again.files, folder.files);
}

// name and kind match in any case and are kept out of the properties. The other keys keep their
// file order and spelling. 0xff reads as 255 with the hexadecimal flag, a '…' literal string reads
// as a text, and a comment line before [form] is allowed.
TEST(StoredFormTest, HandWrittenFileReadsInFileOrderWithItsSpellings) {
    // Keys out of alphabetical order, in any case, a hexadecimal value below 32 bits, a literal string.
    const std::string text =
        "# the statement window\n"
        "[form]\n"
        "Name = 'FrmPot'\n"
        "zeta = 1\n"
        "Alpha = 0xff\n"
        "\n"
        "[[control]]\n"
        "NAME = \"b\"\n"
        "Kind = \"Label\"\n"
        "Caption = '版本:(3.1.5)'\n";
    // An empty source is enough here, because no value names a file.
    const StoredForm form = forms::ParseStoredForm(text, L"f.toml", {});
    EXPECT_EQ(form.name, L"FrmPot");
    ASSERT_EQ(form.properties.size(), 2u);
    EXPECT_EQ(form.properties[0].key, L"zeta");
    EXPECT_EQ(form.properties[1].key, L"Alpha");
    EXPECT_EQ(form.properties[1].value, forms::StoredValue(int64_t{255}));
    EXPECT_TRUE(form.properties[1].hexadecimal);
    ASSERT_EQ(form.controls.size(), 1u);
    EXPECT_EQ(form.controls[0].kind, L"Label");
    EXPECT_EQ(form.controls[0].name, L"b");
    EXPECT_EQ(form.controls[0].properties[0].value, forms::StoredValue(std::wstring(L"版本:(3.1.5)")));
}

// Whole-line comments stay where they stand: before the form, a control, a key, and at the end.
TEST(StoredFormTest, CommentsAreWrittenBackWhereTheyStood) {
    // A whole-line comment belongs to what follows it, together with its blank lines. The first
    // two lines and the blank line before [form] go to form.comment. The comment before
    // [[control]] goes to that control, and the indented lines go to value, the child's first
    // property. The blank line and the last comment after the final key go to endComment.
    const std::string text =
        "# The statement window.\n"
        "# Positions are pixels.\n"
        "\n"
        "[form]\n"
        "name = \"FrmPot\"\n"
        "caption = \"声明\"\n"
        "\n"
        "# A frame around the viewport.\n"
        "[[control]]\n"
        "kind = \"PictureBox\"\n"
        "name = \"Picture1\"\n"
        "\n"
        "  [[control.control]]\n"
        "  kind = \"VScrollBar\"\n"
        "  name = \"VScroll1\"\n"
        "  # The picture's top.\n"
        "  #\n"
        "  value = 449\n"
        "\n"
        "# end\n";
    const StoredForm form = forms::ParseStoredForm(text, L"FrmPot.toml", {});
    EXPECT_EQ(form.comment, L"# The statement window.\n# Positions are pixels.\n\n");
    EXPECT_EQ(form.controls[0].comment, L"# A frame around the viewport.\n");
    EXPECT_EQ(form.controls[0].children[0].properties[0].comment, L"  # The picture's top.\n  #\n");
    // The caption has no comment above it, so its comment is empty, not absent.
    EXPECT_EQ(form.properties[0].comment, L"");
    EXPECT_EQ(form.endComment, L"\n# end\n");
    // No value names a file, so no sink is given.
    EXPECT_EQ(forms::WriteStoredForm(form, {}), text);
}

// A comment at the end of a line stays at the end of that line, with the blanks before it: after the headers, the
// names, the kinds and the values, a picture's file among them; a '#' inside a text is none, and a text over
// several lines has its comment after its last line (and no comment among its lines). With CR LF the same.
TEST(StoredFormTest, CommentsAtTheEndOfALineStayThere) {
    const std::string text =
        "[form] # The statement window.\n"
        "name = \"FrmPot\"  # its name\n"
        "caption = \"a # b\" # not the text's\n"
        "tip = \"\"\"\n"
        "# inside the text\n"
        "x\"\"\" # after the text\n"
        "\n"
        "[[control]] # The frame.\n"
        "kind = \"PictureBox\" #kind\n"
        "name = \"Picture1\"\t# a tab before\n"
        "left = 10 # note\n"
        "\n"
        "  [[control.control]]   # 图片\n"
        "  kind = \"Image\"\n"
        "  name = \"Image1\"\n"
        "  picture = { file = \"p.png\" } # the picture\n"
        "  # a whole line\n"
        "  visible = false # 注释  \n";
    // The text over several lines is written on one.
    std::string written = text;
    // In the text expected back, the triple-quoted value becomes a one-line basic string whose
    // line break is the escape \n, and the comment after it stays where it was.
    written.replace(written.find("\"\"\"\n"), std::string("\"\"\"\n# inside the text\nx\"\"\"").size(),
                    "\"# inside the text\\nx\"");
    // Inserts a CR before every LF. The search resumes at at + 2, past the inserted CR and its LF,
    // so each LF gets exactly one CR.
    const auto crlf = [](std::string lines) {
        for (size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 2))
            lines.insert(at, "\r");
        return lines;
    };
    for (const bool withCrLf : {false, true}) {
        SCOPED_TRACE(withCrLf ? "CR LF" : "LF");
        Folder folder;
        folder.files[L"p.png"] = kPng;
        const StoredForm form =
            forms::ParseStoredForm(withCrLf ? crlf(text) : text, L"FrmPot.toml", folder.source());
        // Each comment at the end of a header, name or kind line is kept with the blanks before
        // it, exactly as read.
        EXPECT_EQ(form.lineEnds.header, L" # The statement window.");
        EXPECT_EQ(form.lineEnds.name, L"  # its name");
        ASSERT_EQ(form.properties.size(), 2u);
        EXPECT_EQ(form.properties[0].value, forms::StoredValue(std::wstring(L"a # b")));
        EXPECT_EQ(form.properties[0].lineEnd, L" # not the text's");
        // The # inside the multi-line text is part of the value, which starts after the line break
        // that follows the opening quotes.
        EXPECT_EQ(form.properties[1].value, forms::StoredValue(std::wstring(L"# inside the text\nx")));
        EXPECT_EQ(form.properties[1].lineEnd, L" # after the text");
        ASSERT_EQ(form.controls.size(), 1u);
        const StoredControl& frame = form.controls[0];
        EXPECT_EQ(frame.lineEnds.header, L" # The frame.");
        EXPECT_EQ(frame.lineEnds.kind, L" #kind");
        EXPECT_EQ(frame.lineEnds.name, L"\t# a tab before");
        EXPECT_EQ(frame.comment, L"");
        ASSERT_EQ(frame.properties.size(), 1u);
        EXPECT_EQ(frame.properties[0].lineEnd, L" # note");
        ASSERT_EQ(frame.children.size(), 1u);
        const StoredControl& image = frame.children[0];
        EXPECT_EQ(image.lineEnds.header, L"   # 图片");
        EXPECT_EQ(image.lineEnds.kind, L"");
        EXPECT_EQ(image.lineEnds.name, L"");
        ASSERT_EQ(image.properties.size(), 2u);
        EXPECT_EQ(image.properties[0].lineEnd, L" # the picture");
        // A whole-line comment keeps its own line break, which is CR LF in the CR LF pass.
        EXPECT_EQ(image.properties[1].comment, withCrLf ? L"  # a whole line\r\n" : L"  # a whole line\n");
        // The blanks after the comment text are kept as part of the line end.
        EXPECT_EQ(image.properties[1].lineEnd, L" # 注释  ");
        EXPECT_EQ(form.endComment, L"");

        Folder again;
        // In the CR LF pass every line is written with CR LF, while the \n escape inside the
        // one-line text stays an escape; p.png is written again under its own name.
        EXPECT_EQ(forms::WriteStoredForm(form, again.sink()), withCrLf ? crlf(written) : written);
        EXPECT_EQ(again.files, folder.files);
    }
}

// A form file whose lines end in CR LF is written with CR LF at the end of every line, comments and the lines a
// change adds included; one whose lines end in a bare line feed keeps them so.
TEST(StoredFormTest, EveryLineEndsAsTheFileEndedItsLines) {
    const std::string text =
        "# The statement window.\n"
        "\n"
        "[form]\n"
        "name = \"FrmPot\"\n"
        "caption = \"声明\"\n"
        "\n"
        "# A frame.\n"
        "[[control]]\n"
        "kind = \"PictureBox\"\n"
        "name = \"Picture1\"\n"
        "tag = \"two\\nlines\"\n"
        "\n"
        "# end\n";
    for (const std::string end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end.size() == 1 ? "LF" : "CR LF");
        std::string file;
        // Only real line feeds are replaced; the \n in tag's value is a backslash and an n, so it
        // stays as it is.
        for (const char c : text) file += c == '\n' ? end : std::string(1, c);
        StoredForm form = forms::ParseStoredForm(file, L"FrmPot.toml", {});
        // crlf records how the parsed file ended its lines, and the writer follows it.
        EXPECT_EQ(form.crlf, end.size() == 2);
        EXPECT_EQ(forms::WriteStoredForm(form, {}), file);
        // A property added after parsing, with a whole-line comment. It is written after the
        // control's last key, before the blank line and # end, with the file's line end after both
        // the comment and the key.
        form.controls[0].properties.push_back(StoredProperty{L"left", int64_t{12}, 0, false, {}, L"# Moved.\n", {}});
        std::string want = text;
        want.insert(want.find("\n\n# end"), "\n# Moved.\nleft = 12");
        std::string wantFile;
        for (const char c : want) wantFile += c == '\n' ? end : std::string(1, c);
        EXPECT_EQ(forms::WriteStoredForm(form, {}), wantFile);
    }
}

struct MalformedCase {
    const char* name;
    std::string text;
    std::wstring want;  // part of the message
};

std::string Repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

// Builds a form whose control headers each nest inside the previous one, each with a kind and a
// name, so a depth of 9 is one level over the 8 that are accepted.
std::string Nested(int depth) {
    std::string text = "[form]\nname = \"F\"\n";
    for (int d = 1; d <= depth; ++d) {
        text += "[[control";
        for (int i = 1; i < d; ++i) text += ".control";
        text += "]]\nkind = \"PictureBox\"\nname = \"P" + std::to_string(d) + "\"\n";
    }
    return text;
}

TEST(StoredFormTest, MalformedFilesNameTheFileAndTheLine) {
    const std::string head = "[form]\nname = \"F\"\n";  // lines 1 and 2
    // Duplicate keys and control names are compared without case, across nesting levels too.
    // Arrays, dates and times are refused as values, and a table value must be { file = "NAME" }
    // with a plain name present in the folder, so "..", folder separators and device names are
    // refused. Bad UTF-8 and NUL are refused anywhere, and strings with NULs are built with an
    // explicit length so the bytes after them survive.
    const MalformedCase cases[] = {
        {"syntax error", head + "opacity = \n", L"f.toml, line 3: "},
        {"unterminated text", "[form]\nname = \"F\ncaption = 1\n", L"f.toml, line 2: "},
        {"key given twice", head + "opacity = 1\nopacity = 2\n", L"f.toml, line 4: "},
        {"key given twice in another case", head + "opacity = 1\nOpacity = 2\n",
         L"f.toml, line 4: key \"Opacity\" repeats \"opacity\" of line 3"},
        {"no form table", "[[control]]\nkind = \"Label\"\nname = \"A\"\n", L"f.toml: no [form] table"},
        {"form without a name", "[form]\ncaption = \"x\"\n", L"f.toml, line 1: the [form] table has no \"name\""},
        {"name not a text", "[form]\nname = 5\n", L"f.toml, line 2: \"name\" must be a text"},
        {"unknown section", "title = \"x\"\n" + head, L"f.toml, line 1: unknown key \"title\""},
        {"control as a plain table", head + "[control]\nkind = \"Label\"\nname = \"A\"\n",
         L"f.toml, line 3: \"control\" must be an array of tables"},
        {"control without a kind", head + "\n[[control]]\nname = \"A\"\n",
         L"f.toml, line 4: a control needs a \"kind\" and a \"name\""},
        {"empty kind", head + "[[control]]\nkind = \"\"\nname = \"A\"\n",
         L"f.toml, line 4: \"kind\" must not be empty"},
        {"duplicate control name",
         head + "[[control]]\nkind = \"Label\"\nname = \"A\"\n[[control]]\nkind = \"Label\"\nname = \"a\"\n",
         L"f.toml, line 6: a second control named \"a\" (the first is on line 3)"},
        {"duplicate name inside a picture box",
         head + "[[control]]\nkind = \"Label\"\nname = \"A\"\n[[control]]\nkind = \"PictureBox\"\nname = \"P\"\n"
                "[[control.control]]\nkind = \"Label\"\nname = \"A\"\n",
         L"f.toml, line 9: a second control named \"A\""},
        {"array value", head + "pos = [1, 2]\n", L"f.toml, line 3: key \"pos\": an array, a date or a time"},
        {"date value", head + "when = 2024-01-01\n", L"f.toml, line 3: key \"when\": an array, a date or a time"},
        {"table value of another form", head + "image = { path = \"pic.png\" }\n",
         L"f.toml, line 3: key \"image\": a table value must be { file = \"NAME\" }"},
        {"missing file", head + "image = { file = \"gone.png\" }\n",
         L"f.toml, line 3: key \"image\" names the file \"gone.png\", which is missing"},
        {"file outside the folder", head + "image = { file = \"../pic.png\" }\n",
         L"f.toml, line 3: key \"image\": \"../pic.png\" is not a plain file name"},
        {"file in a folder", head + "image = { file = \"sub\\\\pic.png\" }\n", L"is not a plain file name"},
        {"device as a file", head + "image = { file = \"nul.png\" }\n", L"\"nul.png\" is not a plain file name"},
        {"bad UTF-8 in a text", head + "caption = \"\xC3\x28\"\n", L"f.toml, line 3: "},
        {"bad UTF-8 in a comment", head + "# \xFF\xFE\n", L"f.toml, line 3: "},
        {"NUL in a text", head + std::string("caption = \"a\0b\"\n", 16), L"f.toml, line 3: "},
        {"controls nested too deeply", Nested(9), L"controls nested more than 8 deep"},
        {"header nested beyond any form", "[form]\nname = \"F\"\n[[control" + std::string(50000, '.') + "]]\n",
         L"f.toml: tables, keys and values nested more than 64 levels deep"},
        {"dotted key nested beyond any form", head + Repeated("a.", 70) + "a = 1\n",
         L"f.toml: tables, keys and values nested more than 64 levels deep"},
        {"arrays nested beyond any form", head + "a = " + std::string(50000, '[') + "\n",
         L"f.toml: tables, keys and values nested more than 64 levels deep"},
        {"empty tables and arrays close where they end",
         head + "a = [{}, [], [[1], { b = {} }]]\n" + Repeated("[[control]]\n", 100),
         L"f.toml, line 3: key \"a\": an array"},
        {"inline tables nested beyond any form", head + "a = " + Repeated("{ b = ", 70) + "1" + std::string(70, '}'),
         L"f.toml: tables, keys and values nested more than 64 levels deep"},
        {"not text at all", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), L"f.toml, line 1: "},
    };
    // Only pic.png is present, so gone.png is missing, while the table { path = "pic.png" } names
    // a present file and is still refused for its key.
    Folder folder;
    folder.files[L"pic.png"] = kPng;
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            forms::ParseStoredForm(c.text, L"f.toml", folder.source());
            ADD_FAILURE() << "no error";
        } catch (const FormFileError& e) {
            // what() must not be empty either, so callers that read only what() still get a
            // message.
            EXPECT_NE(e.text().find(c.want), std::wstring::npos) << e.what();
            EXPECT_STRNE(e.what(), "");
        }
    }
    // Eight levels are a form, though.
    EXPECT_NO_THROW(forms::ParseStoredForm(Nested(8), L"f.toml", {}));
}

// A UTF-8 byte-order mark before the first line changes nothing: a header of 63 parts on the first line and a key
// of 63 parts in its table build a tree 126 levels deep, refused with the mark as without it; a comment on the first
// line is kept with the mark as without it.
TEST(StoredFormTest, AByteOrderMarkHidesNothingOnTheFirstLine) {
    // The header's 63 parts (62 "t." and a last "t") plus the key's 63 parts make 126 levels,
    // beyond the limit of 64.
    const std::string deep = "[" + Repeated("t.", 62) + "t]\n" + Repeated("k.", 62) + "k = 1\n[form]\nname = \"F\"\n";
    for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
        SCOPED_TRACE(mark.empty() ? "without the mark" : "with the mark");
        try {
            forms::ParseStoredForm(mark + deep, L"f.toml", {});
            ADD_FAILURE() << "no error";
        } catch (const FormFileError& e) {
            EXPECT_NE(e.text().find(L"f.toml: tables, keys and values nested more than 64 levels deep"),
                      std::wstring::npos)
                << e.what();
        }
    }
    // A form after the mark reads as without it, the comment on its first line too, which a save writes back.
    const std::string form = "# The first line.\n[form]\nname = \"F\"\ncaption = \"a\"\n";
    // The mark is dropped on reading and never written back: the text written is the form without
    // it, with the first comment kept.
    const StoredForm read = forms::ParseStoredForm("\xEF\xBB\xBF" + form, L"f.toml", {});
    EXPECT_EQ(read.name, L"F");
    EXPECT_EQ(read.comment, L"# The first line.\n");
    EXPECT_EQ(forms::WriteStoredForm(read, {}), form);
}

TEST(StoredFormTest, TheNestingLimitCountsDepthNotDotsInCommentsTextsOrNumbers) {
    // Dots and brackets inside comments and texts are not levels; 5000 of them must still read,
    // with the caption the line sets.
    const std::string dots(5000, '.'), brackets(5000, '[');
    struct Case {
        const char* name;
        std::string line;         // a line of the form
        std::wstring caption;     // what the caption reads, when the line sets it
    } cases[] = {
        {"a comment", "# " + dots + "\n", L""},
        {"a comment at the end of a line", "caption = \"a\" # " + brackets + "\n", L"a"},
        {"a text", "caption = \"" + dots + "\"\n", std::wstring(5000, L'.')},
        {"a text with an escaped quote", "caption = \"\\\"" + dots + "\"\n", L"\"" + std::wstring(5000, L'.')},
        {"a literal text", "caption = '{" + dots + "'\n", L"{" + std::wstring(5000, L'.')},
        {"a text over lines", "caption = \"\"\"\n" + dots + "\n" + dots + "\"\"\"\n",
         std::wstring(5000, L'.') + L"\n" + std::wstring(5000, L'.')},
        {"a literal text over lines", "caption = '''" + brackets + "'''\n", std::wstring(5000, L'[')},
        {"a text over lines ending in its quote", "caption = '''" + brackets + "''''\n",
         std::wstring(5000, L'[') + L"'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const StoredForm form = forms::ParseStoredForm("[form]\nname = \"F\"\n" + c.line, L"f.toml", {});
            // The name is not a property, so a line that sets no caption leaves the properties
            // empty and the expected caption empty.
            const std::wstring* caption =
                form.properties.empty() ? nullptr : std::get_if<std::wstring>(&form.properties.back().value);
            EXPECT_EQ(caption ? *caption : std::wstring(), c.caption);
        } catch (const FormFileError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // Levels after a text still count.
    try {
        // A dot inside the name's text does not stop the header after it from being counted: its
        // 5000 dots are refused.
        forms::ParseStoredForm("[form]\nname = \"F.\"\n[[control" + dots + "]]\n", L"f.toml", {});
        ADD_FAILURE() << "no error";
    } catch (const FormFileError& e) {
        EXPECT_NE(e.text().find(L"nested more than 64 levels deep"), std::wstring::npos) << e.what();
    }
    // A flat form of thousands of controls is no deeper than one of a few, whatever the count of dots, brackets
    // and braces of its headers, fractional positions and files.
    std::string flat = "[form]\nname = \"F\"\n";
    // Three thousand controls, each with fractional positions and an empty file table; they must
    // all read, so the depth counted for one control does not carry over to the next.
    for (int i = 0; i < 3000; ++i)
        flat += "\n[[control]]\nkind = \"Label\"\nname = \"L" + std::to_string(i) +
                "\"\nleft = 1.5\ntop = 2.25\nicon = { file = \"\" }\n";
    try {
        EXPECT_EQ(forms::ParseStoredForm(flat, L"f.toml", {}).controls.size(), 3000u);
    } catch (const FormFileError& e) {
        ADD_FAILURE() << e.what();
    }
}

// Each case breaks SampleForm in one way. Writing must throw a FormFileError that names the owner,
// FrmPot or FrmPot.CmdNext, and must leave the folder empty, so no file is stored before the whole
// form has been checked. Names, keys and file names are compared without case: CMDNEXT clashes
// with CmdNext across levels, Kind clashes with kind, and APP.ico holding other bytes clashes with
// app.ico.
TEST(StoredFormTest, WritingRefusesWhatAFileCannotHold) {
    struct Case {
        const char* name;
        void (*change)(StoredForm&);
        std::wstring want;
    } cases[] = {
        {"form without a name", [](StoredForm& f) { f.name.clear(); }, L"the form has no name"},
        {"control without a kind", [](StoredForm& f) { f.controls[1].kind.clear(); },
         L"FrmPot.CmdNext: a control needs a kind and a name"},
        {"two controls of one name", [](StoredForm& f) { f.controls[0].children[0].name = L"CMDNEXT"; },
         L"a second control of that name"},
        {"key given twice", [](StoredForm& f) { f.properties.push_back(Prop(L"Caption", int64_t{1})); },
         L"key \"Caption\" given twice"},
        {"a control's own key", [](StoredForm& f) { f.controls[1].properties.push_back(Prop(L"Kind", int64_t{1})); },
         L"key \"Kind\" is the table's own"},
        {"unpaired surrogate", [](StoredForm& f) { f.properties[0].value = std::wstring(1, wchar_t(0xD800)); },
         L"not valid UTF-16"},
        {"two files of one name",
         [](StoredForm& f) { f.controls[0].children[0].properties[0].file = L"APP.ico"; },
         L"two different files named \"APP.ico\""},
        {"file outside the folder", [](StoredForm& f) { f.properties.back().file = L"..\\app.ico"; },
         L"is not a plain file name"},
        {"a comment that is a value", [](StoredForm& f) { f.controls[1].comment = L"# fine\nopacity = 1\n"; },
         L"FrmPot.CmdNext: a comment line that is no comment"},
        {"a comment without its line break", [](StoredForm& f) { f.properties[0].comment = L"# open"; },
         L"a comment that does not end with a line break"},
        {"a value at a line's end", [](StoredForm& f) { f.controls[1].properties[0].lineEnd = L" opacity = 1"; },
         L"FrmPot.CmdNext: a comment at the end of a line that is no comment"},
        {"blanks at a line's end", [](StoredForm& f) { f.controls[1].lineEnds.name = L"  "; },
         L"FrmPot.CmdNext: a comment at the end of a line that is no comment"},
        {"a line break in a comment at a line's end", [](StoredForm& f) { f.lineEnds.header = L" # a\n# b"; },
         L"FrmPot: a comment at the end of a line that is no comment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoredForm form = SampleForm();
        c.change(form);
        Folder folder;
        try {
            forms::WriteStoredForm(form, folder.sink());
            ADD_FAILURE() << "no error";
        } catch (const FormFileError& e) {
            EXPECT_NE(e.text().find(c.want), std::wstring::npos) << e.what();
        }
        // Nothing may be written for a refused form, not even the files checked before the fault.
        EXPECT_TRUE(folder.files.empty());
    }
    // The same bytes under one name are one file.
    StoredForm shared = SampleForm();
    // The same bytes under the existing name app.ico make one file, so the count stays at two.
    shared.controls[1].properties.push_back(Prop(L"image", kIcon, false, L"app.ico"));
    Folder folder;
    EXPECT_NE(forms::WriteStoredForm(shared, folder.sink()).find("image = { file = \"app.ico\" }"), std::string::npos);
    EXPECT_EQ(folder.files.size(), 2u);
}

// ---- The property bag ----

StoredForm BagForm() {
    const std::string text =
        "[form]\n"
        "name = \"FrmInstall\"\n"
        "[[control]]\n"
        "kind = \"PngImage\"\n"
        "name = \"ImgBj\"\n"
        "opacity = 80\n"          // line 6
        "maskcolor = 0x8000000F\n"
        "backcolor = 0xFFFFFF\n"
        "enabled = false\n"
        "intensity = 0.1\n"       // line 10
        "scalecx = 2\n"
        "caption = \"版本\"\n"
        "big = 70000\n"
        "huge = 3000000000\n"
        "far = 1e39\n"            // line 15
        "image = { file = \"ImgBj.png\" }\n"
        "empty = { file = \"\" }\n";
    Folder folder;
    folder.files[L"ImgBj.png"] = kPng;
    return forms::ParseStoredForm(text, L"FrmInstall.toml", folder.source());
}

// Keys are matched without case. ReadInt32 of 0x8000000F gives its signed 32-bit value,
// −2147483633, and ReadColor gives the unsigned 0x8000000F. A small integer such as 80 reads as a
// colour too, and 3000000000 fits a colour though not an Int32.
TEST(PropertyBagTest, ReadsTypedValuesWithoutRegardToCase) {
    StoredForm form = BagForm();
    const PropertyBag bag(form.controls[0].properties, L"FrmInstall.ImgBj");
    EXPECT_EQ(bag.ReadInt32(L"Opacity", 100), 80);
    EXPECT_EQ(bag.ReadInt16(L"OPACITY", 100), 80);
    EXPECT_EQ(bag.ReadInt32(L"MaskColor", 0), -2147483633);
    EXPECT_EQ(bag.ReadColor(L"MaskColor", 0), 0x8000000Fu);
    EXPECT_EQ(bag.ReadColor(L"BackColor", 0), 0xFFFFFFu);
    EXPECT_EQ(bag.ReadInt32(L"BackColor", 0), 0xFFFFFF);
    EXPECT_EQ(bag.ReadColor(L"Opacity", 0), 80u);
    EXPECT_FALSE(bag.ReadBool(L"Enabled", true));
    EXPECT_EQ(bag.ReadSingle(L"Intensity", 0), 0.1f);
    EXPECT_EQ(bag.ReadSingle(L"ScaleCx", 0), 2.0f);  // a whole number is a single as well
    EXPECT_EQ(bag.ReadText(L"Caption", L""), L"版本");
    EXPECT_EQ(bag.ReadBytes(L"Image"), kPng);
    // file = "" reads as no bytes rather than as an error.
    EXPECT_TRUE(bag.ReadBytes(L"Empty").empty());
    EXPECT_TRUE(bag.Has(L"IMAGE"));
    EXPECT_FALSE(bag.Has(L"Mirror"));
    EXPECT_EQ(bag.ReadColor(L"huge", 0), 3000000000u);

    // Missing keys give the defaults.
    EXPECT_EQ(bag.ReadInt32(L"Mirror", -5), -5);
    EXPECT_EQ(bag.ReadInt16(L"MPointer", 3), 3);
    EXPECT_TRUE(bag.ReadBool(L"ShadowEnabled", true));
    EXPECT_EQ(bag.ReadSingle(L"Angle", 1.5f), 1.5f);
    EXPECT_EQ(bag.ReadColor(L"ShadowColor", 0x404040), 0x404040u);
    EXPECT_EQ(bag.ReadText(L"Tag", L"t"), L"t");
    EXPECT_TRUE(bag.ReadBytes(L"MIcon").empty());
    // ReadPicture of an absent key gives an empty pointer instead of throwing.
    EXPECT_FALSE(bag.ReadPicture(L"MIcon"));

    // A bag over nothing reads defaults and keeps nothing.
    PropertyBag none;
    EXPECT_EQ(none.ReadInt32(L"Opacity", 7), 7);
    none.WriteInt32(L"Opacity", 1, 7);
    EXPECT_FALSE(none.Has(L"Opacity"));
}

// Each message names the owner, the key as spelt in the file (Big is reported as "big"), its line,
// what was expected and what was found.
TEST(PropertyBagTest, WrongTypesNameOwnerKeyAndLine) {
    StoredForm form = BagForm();
    const PropertyBag bag(form.controls[0].properties, L"FrmInstall.ImgBj");
    struct Case {
        const char* name;
        void (*read)(const PropertyBag&);
        std::wstring want;
    } cases[] = {
        {"Boolean of an integer", [](const PropertyBag& b) { b.ReadBool(L"opacity", true); },
         L"FrmInstall.ImgBj, key \"opacity\" (line 6): a Boolean is expected, the value is an integer"},
        {"16 bits of 70000", [](const PropertyBag& b) { b.ReadInt16(L"Big", 0); },
         L"key \"big\" (line 13): a 16-bit integer is expected, 70000 is out of its range"},
        {"32 bits of 3000000000", [](const PropertyBag& b) { b.ReadInt32(L"Huge", 0); },
         L"key \"huge\" (line 14): a 32-bit integer is expected, 3000000000 is out of its range"},
        {"32 bits of a text", [](const PropertyBag& b) { b.ReadInt32(L"Caption", 0); },
         L"a 32-bit integer is expected, the value is a text"},
        {"32 bits of a number", [](const PropertyBag& b) { b.ReadInt32(L"Intensity", 0); },
         L"the value is a number with a fraction"},
        {"colour of a Boolean", [](const PropertyBag& b) { b.ReadColor(L"Enabled", 0); },
         L"a colour is expected, the value is a Boolean"},
        {"single of a text", [](const PropertyBag& b) { b.ReadSingle(L"Caption", 0); },
         L"a single-precision number is expected"},
        {"single beyond its range", [](const PropertyBag& b) { b.ReadSingle(L"far", 0); },
         L"key \"far\" (line 15): a single-precision number is expected, the value is out of its range"},
        {"text of an integer", [](const PropertyBag& b) { b.ReadText(L"Opacity", L""); }, L"a text is expected"},
        {"bytes of a text", [](const PropertyBag& b) { b.ReadBytes(L"Caption"); },
         L"a file is expected, the value is a text"},
        {"picture of a text", [](const PropertyBag& b) { b.ReadPicture(L"Caption"); }, L"a file is expected"},
        {"picture of no picture", [](const PropertyBag& b) { b.ReadPicture(L"Image"); },
         L"key \"image\" (line 16): the file holds no picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.read(bag);
            ADD_FAILURE() << "no error";
        } catch (const FormFileError& e) {
            EXPECT_NE(e.text().find(c.want), std::wstring::npos) << e.what();
        }
    }
}

// A write equal to its default removes the key, so opacity, enabled, big, huge and far leave the
// text. Any other write replaces an existing key in place with its stored spelling. A new key goes
// last, spelt as given, unless it equals its default, as ShadowColor and Tag do. A colour is
// written in hexadecimal.
TEST(PropertyBagTest, WritesOmitDefaultsAndKeepPlaceAndSpelling) {
    StoredForm form = BagForm();
    PropertyBag bag(form.controls[0].properties, L"FrmInstall.ImgBj");
    bag.WriteInt32(L"Opacity", 100, 100);         // the default: removed
    bag.WriteColor(L"BackColor", 0x80000005, 0xFFFFFF);  // replaced in place, as a colour
    bag.WriteBool(L"Enabled", true, true);        // removed
    bag.WriteSingle(L"Intensity", 0.25f, 0.0f);
    bag.WriteInt16(L"ScaleCx", 7, 0);
    bag.WriteText(L"Caption", L"新", L"");
    bag.WriteInt32(L"Big", 0, 0);
    bag.WriteInt32(L"Huge", 0, 0);
    bag.WriteSingle(L"Far", 0.0f, 0.0f);
    bag.WriteBytes(L"Image", kPng);               // the same bytes: still the file it came from
    bag.WriteBytes(L"Empty", {});
    bag.WriteInt16(L"MPointer", 2, 0);            // new keys go last, spelt as given
    bag.WriteSingle(L"Angle", 0.1f, 0.0f);
    bag.WriteColor(L"ShadowColor", 0x404040, 0x404040);
    bag.WriteText(L"Tag", L"", L"");

    Folder folder;
    const std::string text = forms::WriteStoredForm(form, folder.sink());
    EXPECT_EQ(text,
              "[form]\n"
              "name = \"FrmInstall\"\n"
              "\n"
              "[[control]]\n"
              "kind = \"PngImage\"\n"
              "name = \"ImgBj\"\n"
              "maskcolor = 0x8000000F\n"
              "backcolor = 0x80000005\n"
              "intensity = 0.25\n"
              "scalecx = 7\n"
              "caption = \"新\"\n"
              "image = { file = \"ImgBj.png\" }\n"
              "empty = { file = \"\" }\n"
              "MPointer = 2\n"
              "Angle = 0.1\n");

    // What was written reads back as written.
    StoredForm read = forms::ParseStoredForm(text, L"f.toml", folder.source());
    const PropertyBag again(read.controls[0].properties, L"FrmInstall.ImgBj");
    EXPECT_EQ(again.ReadInt32(L"Opacity", 100), 100);
    EXPECT_EQ(again.ReadColor(L"BackColor", 0xFFFFFF), 0x80000005u);
    EXPECT_EQ(again.ReadSingle(L"Angle", 0), 0.1f);
    EXPECT_EQ(again.ReadSingle(L"Intensity", 0), 0.25f);
    EXPECT_EQ(again.ReadInt16(L"ScaleCx", 0), 7);

    // New bytes get a new file of their own.
    bag.WriteBytes(L"Image", kIcon);
    Folder changed;
    EXPECT_NE(forms::WriteStoredForm(form, changed.sink()).find("image = { file = \"FrmInstall.ImgBj.image.ico\" }"),
              std::string::npos);
    EXPECT_EQ(changed.files[L"FrmInstall.ImgBj.image.ico"], kIcon);
}

TEST(PropertyBagTest, PicturesAsImageFiles) {
    using fixtures::IconFile, fixtures::SolidIconEntry;
    fixtures::IconEntry entry = SolidIconEntry(32, 32, 32, {10, 20, 30, 255});
    entry.planes = 3;  // the hot spot
    entry.bitCount = 5;
    // IconFile(2, …) builds a cursor file with one entry; the four copies below each spoil one
    // size it states.
    const Bytes cursor = IconFile(2, {entry});
    Bytes damaged = cursor;
    fixtures::PutU32At(damaged, 6 + 8, static_cast<uint32_t>(cursor.size()));  // the entry reaches past the end
    Bytes lying = cursor;
    fixtures::PutU32At(lying, 22 + 8, 2 * 100);  // its bitmap claims 100 rows, the entry holds 32

    Bytes many = IconFile(1, {SolidIconEntry(16, 16, 8, {1, 2, 3, 255})});
    fixtures::PutU16At(many, 4, 4000);  // a directory of 4000 entries in a file of one
    Bytes bitmap = fixtures::Bmp24(8, 8, std::vector<fixtures::Bgra>(64, {1, 2, 3, 255}));
    bitmap.resize(bitmap.size() - 100);  // rows missing

    // Only MIcon, the intact cursor named link.cur, may load; the others are each broken in one
    // way.
    forms::StoredProperties properties = {Prop(L"MIcon", cursor, false, L"link.cur"), Prop(L"Damaged", damaged),
                                          Prop(L"Lying", lying),  Prop(L"Many", many),
                                          Prop(L"Bitmap", bitmap), Prop(L"Short", Bytes{0, 0, 1, 0, 1})};
    PropertyBag bag(properties, L"FrmInstall.LbChangePath");
    // The picture is an icon whose handle is an HICON; GetIconInfo creates colour and mask
    // bitmaps, which the test deletes.
    win::ComPtr<IPicture> picture = bag.ReadPicture(L"MIcon");
    ASSERT_TRUE(picture);
    SHORT type = 0;
    picture->get_Type(&type);
    EXPECT_EQ(type, PICTYPE_ICON);
    OLE_HANDLE handle = 0;
    picture->get_Handle(&handle);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle)), &info));
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);

    // Damaged files never reach the system's loader, which trusts their sizes.
    for (const wchar_t* key : {L"Damaged", L"Lying", L"Many", L"Bitmap", L"Short"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(key)));
        // Each damaged file must throw FormFileError rather than yield a picture.
        EXPECT_THROW(bag.ReadPicture(key), FormFileError);
    }

    // Written as an image file that reads back as a picture; none removes the key.
    bag.WritePicture(L"Copy", picture.get());
    const Bytes written = bag.ReadBytes(L"Copy");
    ASSERT_GE(written.size(), 6u);
    EXPECT_EQ(written[0], 0);
    EXPECT_EQ(written[1], 0);
    EXPECT_TRUE(bag.ReadPicture(L"Copy"));
    // A null picture removes the key instead of storing empty bytes.
    bag.WritePicture(L"Copy", nullptr);
    EXPECT_FALSE(bag.Has(L"Copy"));
}

// ---- Resources ----

TEST(StoredFormResourceTest, EmbeddedFormWithTheFilesItNames) {
    // tests/forms/data/StoredSample.toml, embedded by qv_form_resources with the files it names.
    StoredForm form = forms::LoadStoredFormResource(L"storedsample");
    EXPECT_EQ(form.name, L"StoredSample");
    ASSERT_EQ(form.controls.size(), 1u);
    const PropertyBag bag(form.controls[0].properties, L"StoredSample.Sample");
    const Bytes data = bag.ReadBytes(L"Data");
    EXPECT_EQ(std::string(data.begin(), data.end()), "Bytes stored beside a form file.\n");
    // assets/link.cur, the link cursor: a picture of the cursor with its hot spot.
    const win::ComPtr<IPicture> cursor = bag.ReadPicture(L"MouseIcon");
    ASSERT_TRUE(cursor);
    OLE_HANDLE handle = 0;
    cursor->get_Handle(&handle);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle)), &info));
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    const Bytes file = bag.ReadBytes(L"MouseIcon");
    ASSERT_GE(file.size(), 14u);
    // In a cursor file, bytes 10 to 13 are the first entry's fields that hold the hot spot, x in
    // the low 16 bits and y in the high, and they must match what GetIconInfo reports.
    EXPECT_EQ(info.xHotspot, fixtures::GetU32(file, 10) & 0xFFFF);
    EXPECT_EQ(info.yHotspot, fixtures::GetU32(file, 10) >> 16);
    EXPECT_EQ(bag.ReadText(L"Caption", L""), L"存储的窗体");
}

// Two FORM resources are named SAMPLE in different languages. The loader takes the one in
// platform::kResourceLanguage, so the name read is "Sample" and not "English". Pic.png is found as
// the FORMFILE resource PIC.PNG, while the property keeps the spelling of the form text.
TEST(StoredFormResourceTest, ResourcesInTheProgramsLanguage) {
    constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const testenv::ResourceModule module({
        {L"FORM", L"SAMPLE", kEnglish, bytes("[form]\nname = \"English\"\n")},
        {L"FORM", L"SAMPLE", platform::kResourceLanguage,
         bytes("[form]\nname = \"Sample\"\nicon = { file = \"Pic.png\" }\n")},
        {L"FORMFILE", L"PIC.PNG", platform::kResourceLanguage, kPng},
        {L"FORM", L"BROKEN", platform::kResourceLanguage,
         bytes("[form]\nname = \"Broken\"\nicon = { file = \"gone.png\" }\n")},
    });
    ASSERT_NE(module.module(), nullptr);

    const StoredForm form = forms::LoadStoredFormResource(L"Sample", module.module());
    EXPECT_EQ(form.name, L"Sample");
    ASSERT_EQ(form.properties.size(), 1u);
    EXPECT_EQ(form.properties[0].value, forms::StoredValue(kPng));
    EXPECT_EQ(form.properties[0].file, L"Pic.png");

    try {
        forms::LoadStoredFormResource(L"Broken", module.module());
        ADD_FAILURE() << "no error";
    } catch (const FormFileError& e) {
        // A resource's errors name the form followed by "(FORM resource)" where a file name would
        // stand, and still give the line.
        EXPECT_NE(e.text().find(L"Broken (FORM resource), line 3: key \"icon\" names the file \"gone.png\", "
                                L"which is missing"),
                  std::wstring::npos)
            << e.what();
    }
    try {
        // A name with no resource is refused with a FormFileError rather than giving an empty
        // form.
        forms::LoadStoredFormResource(L"Absent", module.module());
        ADD_FAILURE() << "no error";
    } catch (const FormFileError& e) {
        EXPECT_NE(e.text().find(L"no form \"Absent\""), std::wstring::npos) << e.what();
    }
}

}  // namespace
