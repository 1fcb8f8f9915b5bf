// Form files: reading (through toml++), writing in the one canonical layout, and loading from resources.
#include "forms/StoredForm.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "base/Limits.h"
#include "forms/StoredFormText.h"
#include "platform/Resources.h"

// The writer below writes the canonical layout itself, so toml++'s formatters stay out; floats are parsed with
// <charconv>, which GCC has, instead of string streams, which would pull iostreams into the program.
#define TOML_ENABLE_FORMATTERS 0
#define TOML_ENABLE_WINDOWS_COMPAT 0
#define TOML_FLOAT_CHARCONV 1
#include <toml++/toml.h>

namespace forms {

FormFileError::FormFileError(const std::wstring& text) : std::runtime_error(stored::MessageUtf8(text)), text_(text) {}

namespace {

using stored::SameName;

// Where the string that starts at i (at its quote) ends. A string that does not end on its line ends there (the
// parser refuses it).
size_t PastString(std::string_view text, size_t i) {
    const char c = text[i];
    const bool multiLine = text.compare(i, 3, std::string(3, c)) == 0;
    const size_t delimiter = multiLine ? 3 : 1;
    i += delimiter;
    while (i < text.size()) {
        if (c == '"' && text[i] == '\\') {
            i += 2;  // an escape: the next character is the string's
            continue;
        }
        if (!multiLine && text[i] == '\n') break;
        if (text.compare(i, delimiter, std::string(delimiter, c)) == 0) {
            i += delimiter;
            // A multi-line string may end with one or two of its quotes before the delimiter.
            for (int extra = 0; multiLine && extra < 2 && i < text.size() && text[i] == c; ++extra) ++i;
            break;
        }
        ++i;
    }
    return std::min(i, text.size());
}

// How deep the tables and arrays that the text builds nest (the parser builds and frees them recursively, so its
// stack use grows with the depth, not with how many there are). A table header counts two levels a part ([a.b]:
// each part may be an array of tables and its table), a key one level a part (a.b = 1 builds the table a), an
// array or an inline table of a value one level more. Strings, comments and the dots of numbers count nothing.
// The count stops once it passes limit.
size_t NestingDepth(std::string_view text, size_t limit) {
    struct Open {
        bool table;    // an inline table, else an array
        size_t depth;  // the depth of the table or array itself
    };
    std::vector<Open> open;  // the arrays and inline tables of the value being read
    enum class At { LineStart, Header, AfterHeader, Key, Value } at = At::LineStart;
    size_t tableDepth = 0;  // the depth of the table the last header opened (the root's is 0)
    size_t depth = 0;       // of the key part or the value slot being read
    size_t deepest = 0;
    auto reach = [&](size_t d) {
        depth = d;
        deepest = std::max(deepest, d);
    };
    for (size_t i = 0; i < text.size() && deepest <= limit;) {
        const char c = text[i];
        if (c == '#') {
            i = text.find('\n', i);
            if (i == std::string_view::npos) break;
            continue;
        }
        if (at == At::LineStart) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c == '[') {
                at = At::Header;
                reach(2);
                ++i;
                continue;
            }
            at = At::Key;  // a key starts here: read it below
            reach(tableDepth + 1);
        }
        if (c == '"' || c == '\'') {
            i = PastString(text, i);
            continue;
        }
        ++i;
        switch (at) {
        case At::Header:
            if (c == '.') reach(depth + 2);
            if (c == ']') {
                tableDepth = depth;
                at = At::AfterHeader;
            }
            if (c == '\n') at = At::LineStart;
            break;
        case At::AfterHeader:
            if (c == '\n') at = At::LineStart;
            break;
        case At::Key:
            if (c == '.') reach(depth + 1);
            if (c == '=') at = At::Value;  // the value takes the key's slot
            if (c == '}' && !open.empty()) {  // an empty inline table
                open.pop_back();
                at = At::Value;
            }
            if (c == '\n' && open.empty()) at = At::LineStart;
            break;
        case At::Value:
            if (c == '[' || c == '{') {
                open.push_back({c == '{', depth});
                if (c == '{') at = At::Key;
                reach(depth + 1);  // its first value or key
            } else if ((c == ']' || c == '}') && !open.empty()) {
                open.pop_back();
            } else if (c == ',' && !open.empty()) {
                if (open.back().table) at = At::Key;
                depth = open.back().depth + 1;
            } else if (c == '\n' && open.empty()) {
                at = At::LineStart;
            }
            break;
        case At::LineStart:
            break;
        }
    }
    return deepest;
}

std::wstring Quoted(std::wstring_view text) { return L"\"" + std::wstring(text) + L"\""; }

int LineOf(const toml::source_region& source) {
    return source.begin.line > 0 && source.begin.line < INT32_MAX ? static_cast<int>(source.begin.line) : 0;
}

// ----------------------------------------------------------------------------------------------------------------
// Reading

int EndLineOf(const toml::source_region& source) {
    return source.end.line > 0 && source.end.line < INT32_MAX ? static_cast<int>(source.end.line) : 0;
}

// The comments of a form file. Whole-line ones: each block of comment lines (with the blank lines after them) by
// the line of the first value or table header that follows it; a block that nothing follows is the end's. Those
// at the end of a line: by that line, with the blanks before them and without the line's end.
struct Comments {
    std::map<int, std::string> before;
    std::string end;
    std::map<int, std::string> after;
};

Comments FindComments(std::string_view text) {
    Comments comments;
    std::string block, blanks, blanksBefore;  // blank lines since the last value, and before the block
    int line = 1;
    for (size_t at = 0; at < text.size(); ++line) {
        size_t next = text.find('\n', at);
        next = next == std::string_view::npos ? text.size() : next + 1;
        std::string content(text.substr(at, next - at));
        if (content.back() != '\n') content += '\n';
        const size_t first = content.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && content[first] == '#') {
            if (block.empty()) blanksBefore = blanks;
            block += content;
        } else if (first == std::string::npos) {
            (block.empty() ? blanks : block) += content;
        } else {
            if (!block.empty()) comments.before[line] = std::move(block);
            block.clear();
            blanks.clear();
            // A value or a table header, perhaps with a comment at its end. A text may run on over more lines (a
            // multi-line one, whose lines are no comments): the end of the line it ends on is looked at.
            size_t i = at + first;
            while (i < text.size() && text[i] != '\n') {
                if (text[i] == '"' || text[i] == '\'') {
                    const size_t end = PastString(text, i);
                    line += static_cast<int>(std::count(text.begin() + i, text.begin() + end, '\n'));
                    i = end;
                } else if (text[i] == '#') {
                    size_t from = i;
                    while (from > at && (text[from - 1] == ' ' || text[from - 1] == '\t')) --from;
                    size_t to = std::min(text.find('\n', i), text.size());
                    i = to;
                    if (text[to - 1] == '\r') --to;
                    comments.after[line] = std::string(text.substr(from, to - from));
                } else {
                    ++i;
                }
            }
            next = i < text.size() ? i + 1 : text.size();
        }
        at = next;
    }
    // At the end the blank lines before the comments are kept too: nothing else writes them.
    if (!block.empty()) comments.end = blanksBefore + block;
    return comments;
}

class Reader {
public:
    Reader(const std::wstring& fileName, const StoredFileSource& files) : fileName_(fileName), files_(files) {}

    void SetComments(Comments comments) { comments_ = std::move(comments); }

    [[noreturn]] void Fail(int line, const std::wstring& message) const {
        throw FormFileError(fileName_ + (line > 0 ? L", line " + std::to_wstring(line) : L"") + L": " + message);
    }

    StoredForm Read(const toml::table& root) {
        StoredForm form;
        form.fileName = fileName_;
        bool haveForm = false;
        const auto entries = InFileOrder(root);
        CheckKeysOnce(entries);
        for (const auto& [key, node] : entries) {
            const std::wstring name = KeyText(*key);
            const int line = LineOf(node->source());
            if (SameName(name, L"form")) {
                if (!node->is_table()) Fail(line, L"\"form\" must be a table: [form]");
                ReadForm(*node->as_table(), form);
                haveForm = true;
            } else if (SameName(name, L"control")) {
                ReadControls(*node, line, 1, form.controls);
            } else {
                Fail(line, L"unknown key " + Quoted(name) +
                               L": a form file holds a [form] table and [[control]] tables");
            }
        }
        if (!haveForm) Fail(0, L"no [form] table");
        form.endComment = Comment(comments_.end);
        return form;
    }

private:
    using Entry = std::pair<const toml::key*, const toml::node*>;

    // toml++ keeps a table's keys sorted; the file's order is the order of their positions.
    static std::vector<Entry> InFileOrder(const toml::table& table) {
        std::vector<Entry> entries;
        for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            const auto& pa = a.first->source().begin;
            const auto& pb = b.first->source().begin;
            return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
        });
        return entries;
    }

    std::wstring Comment(const std::string& text) const {
        if (text.empty()) return {};
        auto comment = stored::FromUtf8(text);
        if (!comment) Fail(0, L"a comment that is not UTF-8");
        return *comment;
    }
    std::wstring CommentBefore(int line) const {
        const auto found = comments_.before.find(line);
        return found == comments_.before.end() ? std::wstring() : Comment(found->second);
    }
    std::wstring CommentAtEnd(int line) const {
        const auto found = comments_.after.find(line);
        return found == comments_.after.end() ? std::wstring() : Comment(found->second);
    }

    std::wstring KeyText(const toml::key& key) const {
        auto text = stored::FromUtf8(key.str());
        if (!text) Fail(LineOf(key.source()), L"a key that is not UTF-8");
        return *text;
    }

    std::wstring Text(const toml::node& node) const {
        auto text = stored::FromUtf8(node.as_string()->get());
        if (!text) Fail(LineOf(node.source()), L"a text that is not UTF-8");
        return *text;
    }

    // Every key of a table once, whatever its case.
    void CheckKeysOnce(const std::vector<Entry>& entries) const {
        std::map<std::wstring, size_t> seen;  // key in upper case -> entry
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto [at, inserted] = seen.emplace(stored::UpperName(KeyText(*entries[i].first)), i);
            if (inserted) continue;
            const toml::key& first = *entries[at->second].first;
            Fail(LineOf(entries[i].first->source()), L"key " + Quoted(KeyText(*entries[i].first)) + L" repeats " +
                                                         Quoted(KeyText(first)) + L" of line " +
                                                         std::to_wstring(LineOf(first.source())));
        }
    }

    std::wstring RequiredName(const toml::node& node, const std::wstring& key) const {
        if (!node.is_string()) Fail(LineOf(node.source()), Quoted(key) + L" must be a text");
        std::wstring text = Text(node);
        if (text.empty()) Fail(LineOf(node.source()), Quoted(key) + L" must not be empty");
        return text;
    }

    void ReadForm(const toml::table& table, StoredForm& form) {
        const auto entries = InFileOrder(table);
        CheckKeysOnce(entries);
        for (const auto& [key, node] : entries) {
            std::wstring name = KeyText(*key);
            if (SameName(name, L"name")) {
                form.name = RequiredName(*node, name);
                form.lineEnds.name = CommentAtEnd(EndLineOf(node->source()));
            } else {
                form.properties.push_back(ReadProperty(std::move(name), *node));
            }
        }
        if (form.name.empty()) Fail(LineOf(table.source()), L"the [form] table has no \"name\"");
        form.comment = CommentBefore(LineOf(table.source()));
        form.lineEnds.header = CommentAtEnd(LineOf(table.source()));
    }

    void ReadControls(const toml::node& node, int line, int depth, std::vector<StoredControl>& controls) {
        if (!node.is_array_of_tables())
            Fail(line, L"\"control\" must be an array of tables: [[control]]");
        if (depth > limits::kMaxFormNesting)
            Fail(line, L"controls nested more than " + std::to_wstring(limits::kMaxFormNesting) + L" deep");
        for (const toml::node& element : *node.as_array()) controls.push_back(ReadControl(*element.as_table(), depth));
    }

    StoredControl ReadControl(const toml::table& table, int depth) {
        StoredControl control;
        control.line = LineOf(table.source());
        control.comment = CommentBefore(control.line);
        control.lineEnds.header = CommentAtEnd(control.line);
        const auto entries = InFileOrder(table);
        CheckKeysOnce(entries);
        for (const auto& [key, node] : entries) {
            std::wstring name = KeyText(*key);
            if (SameName(name, L"kind")) {
                control.kind = RequiredName(*node, name);
                control.lineEnds.kind = CommentAtEnd(EndLineOf(node->source()));
            } else if (SameName(name, L"name")) {
                control.name = RequiredName(*node, name);
                control.lineEnds.name = CommentAtEnd(EndLineOf(node->source()));
            } else if (SameName(name, L"control"))
                ReadControls(*node, LineOf(node->source()), depth + 1, control.children);
            else
                control.properties.push_back(ReadProperty(std::move(name), *node));
        }
        if (control.kind.empty() || control.name.empty())
            Fail(control.line, L"a control needs a \"kind\" and a \"name\"");
        const auto [first, inserted] = names_.emplace(stored::UpperName(control.name), control.line);
        if (!inserted)
            Fail(control.line, L"a second control named " + Quoted(control.name) + L" (the first is on line " +
                                   std::to_wstring(first->second) + L")");
        return control;
    }

    StoredProperty ReadProperty(std::wstring key, const toml::node& node) {
        StoredProperty property;
        property.line = LineOf(node.source());
        switch (node.type()) {
            case toml::node_type::boolean:
                property.value = node.as_boolean()->get();
                break;
            case toml::node_type::integer: {
                const auto& integer = *node.as_integer();
                int64_t v = integer.get();
                property.hexadecimal = (integer.flags() & toml::value_flags::format_as_hexadecimal) ==
                                       toml::value_flags::format_as_hexadecimal;
                // A hexadecimal 32-bit pattern with the top bit set is the negative 32-bit value.
                if (property.hexadecimal && v > INT32_MAX && v <= UINT32_MAX) v -= int64_t{1} << 32;
                property.value = v;
                break;
            }
            case toml::node_type::floating_point:
                property.value = node.as_floating_point()->get();
                break;
            case toml::node_type::string:
                property.value = Text(node);
                break;
            case toml::node_type::table:
                property.value = ReadFile(key, *node.as_table(), property.file);
                break;
            default:
                Fail(property.line, L"key " + Quoted(key) +
                                        L": an array, a date or a time is no stored value (values are Booleans, "
                                        L"integers, numbers, texts and { file = \"NAME\" })");
        }
        property.key = std::move(key);
        property.comment = CommentBefore(property.line);
        property.lineEnd = CommentAtEnd(EndLineOf(node.source()));
        return property;
    }

    std::vector<uint8_t> ReadFile(const std::wstring& key, const toml::table& table, std::wstring& fileName) const {
        const int line = LineOf(table.source());
        const toml::node* file = table.size() == 1 ? table.get("file") : nullptr;
        if (!file || !file->is_string())
            Fail(line, L"key " + Quoted(key) + L": a table value must be { file = \"NAME\" }");
        fileName = Text(*file);
        if (fileName.empty()) return {};
        if (!stored::IsPlainFileName(fileName))
            Fail(line, L"key " + Quoted(key) + L": " + Quoted(fileName) +
                           L" is not a plain file name (letters, digits, '.', '_', '-')");
        std::optional<std::vector<uint8_t>> bytes;
        if (files_) bytes = files_(fileName);
        if (!bytes) Fail(line, L"key " + Quoted(key) + L" names the file " + Quoted(fileName) + L", which is missing");
        return std::move(*bytes);
    }

    const std::wstring& fileName_;
    const StoredFileSource& files_;
    std::map<std::wstring, int> names_;  // control names on the form in upper case, with their lines
    Comments comments_;
};

// ----------------------------------------------------------------------------------------------------------------
// Writing

bool IsBareKey(std::string_view key) {
    if (key.empty()) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::string FloatText(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);  // the shortest text that reads back
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string IntegerText(int64_t v, bool hexadecimal) {
    char buffer[32];
    if (hexadecimal && v >= INT32_MIN) {
        const uint64_t pattern = v < 0 ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
        std::snprintf(buffer, sizeof buffer, "0x%06" PRIX64, pattern);
    } else {
        std::snprintf(buffer, sizeof buffer, "%" PRId64, v);
    }
    return buffer;
}

// The file extension that the bytes' format goes by.
const wchar_t* Extension(const std::vector<uint8_t>& b) {
    auto starts = [&b](std::initializer_list<uint8_t> sig) {
        return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
    };
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return L"png";
    if (starts({'G', 'I', 'F', '8'})) return L"gif";
    if (starts({'B', 'M'})) return L"bmp";
    if (starts({0, 0, 1, 0})) return L"ico";
    if (starts({0, 0, 2, 0})) return L"cur";
    if (starts({0xFF, 0xD8, 0xFF})) return L"jpg";
    return L"bin";
}

// A name part with everything that a plain file name may not hold replaced.
std::wstring NamePart(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
              c == L'-'))
            c = L'_';
    return out;
}

// Blank, or a comment after blanks, holding no control character but tabs (a line break included).
bool IsCommentLine(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    const bool control = std::any_of(line.begin(), line.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
    return !control && (first == std::string_view::npos || line[first] == '#');
}

class Writer {
public:
    explicit Writer(const StoredForm& form) : form_(form) {}

    std::string Write(const StoredFileSink& sink) {
        if (form_.name.empty()) throw FormFileError(L"Writing a form: the form has no name");
        out_ += Comment(form_.comment, form_.name);
        out_ += "[form]" + LineEnd(form_.lineEnds.header, form_.name) + "\n";
        out_ += "name = " + String(form_.name, form_.name, L"name") + LineEnd(form_.lineEnds.name, form_.name) + "\n";
        Properties(form_.properties, form_.name, L"", {L"name"}, "");
        for (const StoredControl& control : form_.controls) Control(control, 1);
        out_ += Comment(form_.endComment, form_.name);
        if (sink)
            for (const auto& [name, bytes] : files_) sink(name, *bytes);
        if (!form_.crlf) return std::move(out_);
        // Every line break is a line's end here: texts hold theirs escaped.
        std::string crlf;
        crlf.reserve(out_.size() + out_.size() / 16);
        for (const char c : out_) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        return crlf;
    }

private:
    [[noreturn]] void Fail(const std::wstring& owner, const std::wstring& message) const {
        throw FormFileError(L"Writing form " + Quoted(form_.name) + L", " + owner + L": " + message);
    }

    void Control(const StoredControl& control, int depth) {
        const std::wstring owner = form_.name + L"." + control.name;
        if (depth > limits::kMaxFormNesting)
            Fail(owner, L"controls nested more than " + std::to_wstring(limits::kMaxFormNesting) + L" deep");
        if (control.name.empty() || control.kind.empty()) Fail(owner, L"a control needs a kind and a name");
        if (!names_.insert(stored::UpperName(control.name)).second) Fail(owner, L"a second control of that name");

        const std::string indent(2 * static_cast<size_t>(depth - 1), ' ');
        out_ += '\n';
        out_ += Comment(control.comment, owner);
        out_ += indent;
        out_ += "[[control";
        for (int i = 1; i < depth; ++i) out_ += ".control";
        out_ += "]]" + LineEnd(control.lineEnds.header, owner) + "\n";
        out_ += indent + "kind = " + String(control.kind, owner, L"kind") + LineEnd(control.lineEnds.kind, owner) + "\n";
        out_ += indent + "name = " + String(control.name, owner, L"name") + LineEnd(control.lineEnds.name, owner) + "\n";
        Properties(control.properties, owner, control.name, {L"kind", L"name", L"control"}, indent);
        for (const StoredControl& child : control.children) Control(child, depth + 1);
    }

    // owner names the form or the control in messages; controlName is empty for the form's own properties.
    void Properties(const StoredProperties& properties, const std::wstring& owner, const std::wstring& controlName,
                    std::initializer_list<const wchar_t*> reserved, const std::string& indent) {
        for (size_t i = 0; i < properties.size(); ++i) {
            const StoredProperty& p = properties[i];
            for (const wchar_t* r : reserved)
                if (SameName(p.key, r)) Fail(owner, L"key " + Quoted(p.key) + L" is the table's own");
            for (size_t j = 0; j < i; ++j)
                if (SameName(p.key, properties[j].key)) Fail(owner, L"key " + Quoted(p.key) + L" given twice");
            out_ += Comment(p.comment, owner) + indent + Key(p.key, owner) + " = " + Value(p, owner, controlName) +
                    LineEnd(p.lineEnd, owner) + "\n";
        }
    }

    // Comment lines as they stand, each ending with a bare line break: each blank or starting with '#' after
    // blanks, and ending with a line break.
    std::string Comment(const std::wstring& comment, const std::wstring& owner) const {
        if (comment.empty()) return {};
        const auto utf8 = stored::ToUtf8(comment);
        if (!utf8) Fail(owner, L"a comment that is not valid UTF-16");
        const std::string_view text = *utf8;
        std::string out;
        out.reserve(text.size());
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            if (end == std::string_view::npos) Fail(owner, L"a comment that does not end with a line break");
            std::string_view line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!IsCommentLine(line)) Fail(owner, L"a comment line that is no comment");
            out.append(line);
            out += '\n';
            at = end + 1;
        }
        return out;
    }

    // A comment at the end of a line as it stands: blanks, then "#" and its text, on that one line.
    std::string LineEnd(const std::wstring& comment, const std::wstring& owner) const {
        if (comment.empty()) return {};
        const auto utf8 = stored::ToUtf8(comment);
        if (!utf8) Fail(owner, L"a comment that is not valid UTF-16");
        if (!IsCommentLine(*utf8) || utf8->find('#') == std::string::npos)
            Fail(owner, L"a comment at the end of a line that is no comment");
        return *utf8;
    }

    std::string Key(const std::wstring& key, const std::wstring& owner) const {
        const auto utf8 = stored::ToUtf8(key);
        if (!utf8) Fail(owner, L"a key that is not valid UTF-16");
        return IsBareKey(*utf8) ? *utf8 : String(key, owner, key);
    }

    std::string String(const std::wstring& text, const std::wstring& owner, const std::wstring& key) const {
        const auto utf8 = stored::ToUtf8(text);
        if (!utf8) Fail(owner, L"key " + Quoted(key) + L": a text that is not valid UTF-16");
        std::string out = "\"";
        for (const char ch : *utf8) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\f': out += "\\f"; break;
                case '\r': out += "\\r"; break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        char escape[8];
                        std::snprintf(escape, sizeof escape, "\\u%04X", c);
                        out += escape;
                    } else {
                        out += ch;
                    }
            }
        }
        return out + "\"";
    }

    std::string Value(const StoredProperty& p, const std::wstring& owner, const std::wstring& controlName) {
        if (const bool* b = std::get_if<bool>(&p.value)) return *b ? "true" : "false";
        if (const int64_t* i = std::get_if<int64_t>(&p.value)) return IntegerText(*i, p.hexadecimal);
        if (const double* d = std::get_if<double>(&p.value)) return FloatText(*d);
        if (const std::wstring* s = std::get_if<std::wstring>(&p.value)) return String(*s, owner, p.key);
        const auto& bytes = std::get<std::vector<uint8_t>>(p.value);
        return "{ file = " + String(FileFor(p, bytes, owner, controlName), owner, p.key) + " }";
    }

    std::wstring FileFor(const StoredProperty& p, const std::vector<uint8_t>& bytes, const std::wstring& owner,
                         const std::wstring& controlName) {
        if (bytes.empty()) return {};
        std::wstring name = p.file;
        if (name.empty()) {
            name = NamePart(form_.name);
            if (!controlName.empty()) name += L"." + NamePart(controlName);
            name += L"." + NamePart(p.key) + L"." + Extension(bytes);
        }
        if (!stored::IsPlainFileName(name))
            Fail(owner, L"key " + Quoted(p.key) + L": " + Quoted(name) + L" is not a plain file name");
        for (const auto& [known, knownBytes] : files_) {
            if (!SameName(known, name)) continue;
            if (*knownBytes != bytes)
                Fail(owner, L"key " + Quoted(p.key) + L": two different files named " + Quoted(name));
            return known;
        }
        files_.emplace_back(name, &bytes);
        return name;
    }

    const StoredForm& form_;
    std::string out_;
    std::set<std::wstring> names_;  // in upper case
    std::vector<std::pair<std::wstring, const std::vector<uint8_t>*>> files_;
};

}  // namespace

StoredForm ParseStoredForm(std::string_view text, const std::wstring& fileName, const StoredFileSource& files) {
    // A UTF-8 byte-order mark before the first line is no part of it: the nesting guard sees a table header there,
    // and the comments a comment there.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    Reader reader(fileName, files);
    if (NestingDepth(text, limits::kMaxFormDepth) > limits::kMaxFormDepth)
        reader.Fail(0, L"tables, keys and values nested more than " + std::to_wstring(limits::kMaxFormDepth) +
                           L" levels deep: no form file is nested that deeply");
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        const auto description = stored::FromUtf8(e.description());
        reader.Fail(LineOf(e.source()), description.value_or(L"not a form file"));
    }
    reader.SetComments(FindComments(text));
    StoredForm form = reader.Read(root);
    const size_t lineEnd = text.find('\n');
    form.crlf = lineEnd != std::string_view::npos && lineEnd > 0 && text[lineEnd - 1] == '\r';
    return form;
}

std::string WriteStoredForm(const StoredForm& form, const StoredFileSink& files) { return Writer(form).Write(files); }

StoredForm LoadStoredFormResource(const std::wstring& formName, HMODULE module) {
    const auto text = platform::FindResourceBytes(L"FORM", stored::UpperName(formName), module);
    if (!text)
        throw FormFileError(L"The program holds no form " + Quoted(formName) + L" (resource type FORM, name " +
                            stored::UpperName(formName) + L")");
    const std::string_view view(reinterpret_cast<const char*>(text->data()), text->size());
    return ParseStoredForm(view, formName + L" (FORM resource)",
                           [module](const std::wstring& name) -> std::optional<std::vector<uint8_t>> {
                               const auto bytes =
                                   platform::FindResourceBytes(L"FORMFILE", stored::UpperName(name), module);
                               if (!bytes) return std::nullopt;
                               return std::vector<uint8_t>(bytes->begin(), bytes->end());
                           });
}

}  // namespace forms
