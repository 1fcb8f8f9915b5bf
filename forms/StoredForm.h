// Stored forms: what a form file holds (the form's own settings and its controls with their stored property sets,
// in stacking order) and the property bag through which a control reads and writes its stored settings.
//
// A form file is text, one value per line; binary values (pictures, byte arrays) live in files of their own that
// the form file names. At run time both come from the executable's resources, at design time from a folder.
//
// The syntax is TOML (UTF-8): a [form] table with the form's name and settings, then one [[control]] table per
// control in stacking order, bottom first; the controls inside a picture box follow it as [[control.control]]
// tables (indented by the writer, two spaces a level). `kind` and `name` are a control's own lines; every other
// line of a table is one stored value:
//
//     [form]
//     name = "FrmPot"
//     caption = "Quorvel浏览器——安装声明"
//     clientwidth = 754
//
//     [[control]]
//     kind = "PictureBox"
//     name = "Picture1"
//     left = 12
//
//       [[control.control]]
//       kind = "Image"
//       name = "Image1"
//       picture = { file = "Statement.png" }
//
//     [[control]]
//     kind = "PngImage"
//     name = "CmdNext"
//     image = { file = "CmdNext.png" }
//     opacity = 70
//     shadowcolor = 0x000000
//     intensity = 0.25
//     enabled = false
//
// Whole-line comments ("# ...", with the blank lines that follow them) stay with the form, control or key that
// comes after them, and the writer writes them back there. A comment at the end of a line stays at the end of
// that line, with the blanks before it: after a key's value (its last line, for a text over several lines), a
// table's header, a control's kind or name.
//
// Values: integers in decimal, colours in hexadecimal (0x8000000F is the pattern of the 32-bit value
// -2147483633); singles with a decimal point or an exponent (a whole number reads as a single as well);
// Booleans; texts as TOML strings; byte arrays and pictures as `{ file = "NAME" }`, NAME a plain file name
// (letters, digits, '.', '_', '-'), `{ file = "" }` an empty array. Keys are matched without regard to case and
// appear once per table; the writer keeps them in the order held, so a file it wrote reads back and writes out
// the same bytes.
//
// In the executable, a form file is a resource of type FORM named by the form in upper case (FRMPOT), each file
// it names a resource of type FORMFILE named by the file name in upper case (STATEMENT.PNG), both in language
// 2052. cmake/forms.cmake's qv_form_resources() embeds a form file with the files it names.
#pragma once
#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Win32Handles.h"

namespace forms {

// A form that cannot be loaded or saved: a malformed form file, a missing referenced file, a value of the wrong
// type or out of range, a window the system does not make. The text names the file and the line, the key or the
// system's reason; loading the form fails as a whole.
class FormFileError : public std::runtime_error {
public:
    explicit FormFileError(const std::wstring& text);
    const std::wstring& text() const { return text_; }

private:
    std::wstring text_;
};

// One stored value. Integers hold every integer kind (16-bit, 32-bit, colours as their 32-bit pattern); a byte
// array also carries a picture (the bytes of an image file).
using StoredValue = std::variant<bool, int64_t, double, std::wstring, std::vector<uint8_t>>;

struct StoredProperty {
    std::wstring key;  // as written; keys are matched without regard to case
    StoredValue value;
    int line = 0;  // where the value stands in its file, for messages (0 = not from a file)
    bool hexadecimal = false;  // an integer written in hexadecimal (colours)
    std::wstring file;         // the file a byte array came from and is written back to; empty: a name is made
    std::wstring comment;      // whole-line comments before the key, line by line, each line ending with "\n"
    std::wstring lineEnd;      // the comment at the end of the value's line, blanks before it included (" # note")
};

using StoredProperties = std::vector<StoredProperty>;

// The comments at the end of a table's own lines, each with the blanks before it (" # note"); "" for none.
struct StoredLineEnds {
    std::wstring header;  // after "[form]" or "[[control]]"
    std::wstring kind;    // after a control's kind (a form has none)
    std::wstring name;    // after the name
};

struct StoredControl {
    std::wstring kind;  // "PngImage", "Label", "Timer", "PictureBox", "Image", "Shape", "VScrollBar", "TextBox",
                        // "CommandButton", "ComboBox"
    std::wstring name;  // unique on its form
    StoredProperties properties;  // the container's settings (Left, Top, ...) and the control's own
    std::vector<StoredControl> children;  // controls inside a container control (a picture box), bottom first
    int line = 0;
    std::wstring comment;  // whole-line comments before the control's table
    StoredLineEnds lineEnds;
};

struct StoredForm {
    std::wstring name;            // "FrmInstall"
    std::wstring fileName;        // for messages
    StoredProperties properties;  // the form's own settings (caption, client size, ...)
    std::vector<StoredControl> controls;  // stacking order, bottom first
    std::wstring comment;     // whole-line comments before the [form] table
    std::wstring endComment;  // whole-line comments after the last value
    bool crlf = false;        // the file's lines end in CR LF (its first line does): written so, every one of them
    StoredLineEnds lineEnds;
};

// Finds the bytes of a file that a form file names (a picture, for instance); nullopt when there is none.
using StoredFileSource = std::function<std::optional<std::vector<uint8_t>>(const std::wstring& name)>;
// Receives a file that a form file names, when a form is written.
using StoredFileSink = std::function<void(const std::wstring& name, const std::vector<uint8_t>& bytes)>;

// Reads a form file (UTF-8 text). Throws FormFileError.
StoredForm ParseStoredForm(std::string_view text, const std::wstring& fileName, const StoredFileSource& files);
// Writes a form file, every line ending as the form's lines do (crlf); binary values go to the sink under the name they were read from, else under one made from
// the form, control and key ("FrmPot.CmdNext.image.png"); an empty array names no file. Throws FormFileError for
// what a form file cannot hold (an empty form, control or kind name, a control name or key given twice, a
// control's key "kind", "name" or "control", a text that is not valid UTF-16, two different byte arrays under
// one file name, a comment with a line that is no comment, a comment at a line's end that is none or holds a line
// break); the sink then receives nothing.
std::string WriteStoredForm(const StoredForm& form, const StoredFileSink& files);
// The form file of that name and its referenced files from the executable's resources (language 2052). Throws
// FormFileError.
StoredForm LoadStoredFormResource(const std::wstring& formName, HMODULE module = nullptr);

// The stored property set of one control (or form) as the control sees it. Reads of a missing key give the
// default; a value of the wrong type or out of the type's range throws FormFileError naming the owner, the key and
// its line. A write replaces a held value in its place (keeping the key's spelling) or adds the key last; a value
// equal to its default removes the key. A bag over nothing reads defaults and keeps nothing.
class PropertyBag {
public:
    PropertyBag() = default;
    PropertyBag(StoredProperties& properties, std::wstring owner)
        : properties_(&properties), owner_(std::move(owner)) {}
    // A bag whose writes keep every value, defaults too (the settings in full, as Form::ShownSettings gives them).
    PropertyBag(StoredProperties& properties, std::wstring owner, bool keepDefaults)
        : properties_(&properties), owner_(std::move(owner)), keepDefaults_(keepDefaults) {}

    bool ReadBool(std::wstring_view key, bool defaultValue) const;
    int16_t ReadInt16(std::wstring_view key, int16_t defaultValue) const;
    int32_t ReadInt32(std::wstring_view key, int32_t defaultValue) const;
    // A whole number reads as a single too.
    float ReadSingle(std::wstring_view key, float defaultValue) const;
    // A colour: any 32-bit pattern (0x8000000F, the system's button face, included).
    OLE_COLOR ReadColor(std::wstring_view key, OLE_COLOR defaultValue) const;
    std::wstring ReadText(std::wstring_view key, const std::wstring& defaultValue) const;
    // Byte arrays and pictures: empty when missing.
    std::vector<uint8_t> ReadBytes(std::wstring_view key) const;
    // A picture object made from the stored image file; none when missing or empty. Throws when the file is no
    // picture that the system's picture loader takes (damaged files never reach it).
    win::ComPtr<IPicture> ReadPicture(std::wstring_view key) const;

    void WriteBool(std::wstring_view key, bool value, bool defaultValue);
    void WriteInt16(std::wstring_view key, int16_t value, int16_t defaultValue);
    void WriteInt32(std::wstring_view key, int32_t value, int32_t defaultValue);
    void WriteSingle(std::wstring_view key, float value, float defaultValue);
    void WriteColor(std::wstring_view key, OLE_COLOR value, OLE_COLOR defaultValue);
    void WriteText(std::wstring_view key, const std::wstring& value, const std::wstring& defaultValue);
    // An empty array is written as an empty value (it is never a default). The bytes held already keep the file
    // they came from.
    void WriteBytes(std::wstring_view key, const std::vector<uint8_t>& value);
    // Stores the picture as an image file (throws when the picture cannot be saved); none removes the key.
    void WritePicture(std::wstring_view key, IPicture* picture);

    // The same reads limited to min..max (a single also to finite values): a value outside throws FormFileError
    // naming the owner, the key, its line and the range.
    int32_t ReadInt32(std::wstring_view key, int32_t defaultValue, int32_t min, int32_t max) const;
    float ReadSingle(std::wstring_view key, float defaultValue, float min, float max) const;

    bool Has(std::wstring_view key) const;
    // The file a stored byte array came from ("" when none or when the key is missing).
    std::wstring FileOf(std::wstring_view key) const;
    // Refuses the key's stored value: throws FormFileError naming the owner, the key, its line and the reason.
    [[noreturn]] void Refuse(std::wstring_view key, const std::wstring& reason) const;

private:
    // A value equal to its default is left out, unless the bag keeps defaults.
    bool Omits(bool isDefault) const { return isDefault && !keepDefaults_; }

    StoredProperties* properties_ = nullptr;
    std::wstring owner_;  // "FrmInstall.toml: FrmInstall.ImgBj", for messages
    bool keepDefaults_ = false;
};

}  // namespace forms
