// Forms and controls from stored forms, and back: the form's own keys and the keys a container keeps for every
// control; each control reads and writes the rest itself (ReadProperties / WriteProperties, beside its class).
//
// A form's own keys: Caption; ClientWidth, ClientHeight (pixels); BackColor; ScaleMode, and for a user scale
// (ScaleMode 0) ScaleLeft, ScaleTop, ScaleWidth, ScaleHeight; StartUpPosition, and for a manual position Left,
// Top (pixels); ShowInTaskbar; Icon (an icon file); the font keys (FontName, FontSize, FontBold, FontItalic,
// FontUnderline, FontStrikethru, FontCharset); MousePointer, MouseIcon; OLEDropMode.
// Every control: Left, Top, Width, Height (in its container's scale units), Visible, Enabled, Tag; then its own
// keys (the standard controls': forms/StandardControls.h), read by its ReadProperties.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "forms/ControlFactory.h"
#include "forms/Form.h"
#include "forms/StandardControls.h"
#include "forms/StoredForm.h"
#include "forms/StoredFormText.h"

namespace forms {

namespace {

const FontSpec kDefaultFormFont{};  // the font of a form that stores none

std::wstring Where(const std::wstring& fileName, int line) {
    std::wstring where = fileName.empty() ? std::wstring(L"form") : fileName;
    if (line > 0) where += L": line " + std::to_wstring(line);
    return where;
}

// The owner of a stored property set in messages: the file, then the form or the control.
std::wstring Owner(const std::wstring& fileName, const std::wstring& name) {
    return fileName.empty() ? name : fileName + L": " + name;
}

const StoredProperty* FindKey(const StoredProperties& properties, std::wstring_view key) {
    for (const StoredProperty& p : properties)
        if (stored::SameName(p.key, key)) return &p;
    return nullptr;
}

const StoredControl* FindControl(const std::vector<StoredControl>& controls, const StoredControl& like) {
    for (const StoredControl& c : controls)
        if (stored::SameName(c.name, like.name) && stored::SameName(c.kind, like.kind)) return &c;
    return nullptr;
}

// A setting written anew in place of its held key: the key keeps its spelling and its comment, and an integer
// stays an integer while the new value is whole.
StoredProperty InPlaceOf(StoredProperty written, const StoredProperty& held) {
    written.key = held.key;
    written.comment = held.comment;
    written.lineEnd = held.lineEnd;
    const double* d = std::get_if<double>(&written.value);
    if (std::holds_alternative<int64_t>(held.value) && d && std::trunc(*d) == *d && std::fabs(*d) < 0x1p53)
        written.value = static_cast<int64_t>(*d);
    return written;
}

// The settings as written now, in the form of the stored set they were read from (held); base holds them as
// written right after loading. A setting written as it was then is unchanged: its held key stays as the file had
// it (its place, spelling, comment and the way its value was written, a default spelled out included), and a key
// that the file left out because the control derives it (the size of a label that sizes itself) stays out. A
// changed setting replaces its held key in its place, keeping the spelling and the comment, an integer staying an
// integer while the new value is whole; a new key follows in the order written; a held key no longer written
// goes. So a form saved unchanged gives back the file it was read from.
StoredProperties InHeldForm(StoredProperties now, const StoredProperties& held, const StoredProperties& base) {
    StoredProperties out;
    out.reserve(now.size());
    for (const StoredProperty& h : held) {
        const auto it = std::find_if(now.begin(), now.end(),
                                     [&](const StoredProperty& p) { return stored::SameName(p.key, h.key); });
        StoredProperty* written = it == now.end() ? nullptr : &*it;
        const StoredProperty* then = FindKey(base, h.key);
        if (written ? then && then->value == written->value : !then) {
            out.push_back(h);
        } else if (written) {
            out.push_back(InPlaceOf(std::move(*written), h));
        }
        if (written) now.erase(it);
    }
    for (StoredProperty& p : now) {
        const StoredProperty* then = FindKey(base, p.key);
        if (then && then->value == p.value) continue;
        out.push_back(std::move(p));
    }
    return out;
}

// The controls as written now in the form of the stored controls they were read from (see above).
std::vector<StoredControl> InHeldForm(std::vector<StoredControl> now, const std::vector<StoredControl>& held,
                                      const std::vector<StoredControl>& base) {
    static const std::vector<StoredControl> kNoControls;
    static const StoredProperties kNoProperties;
    for (StoredControl& c : now) {
        const StoredControl* h = FindControl(held, c);
        if (!h) continue;
        const StoredControl* then = FindControl(base, c);
        c.kind = h->kind;
        c.name = h->name;
        c.line = h->line;
        c.comment = h->comment;
        c.lineEnds = h->lineEnds;
        c.properties = InHeldForm(std::move(c.properties), h->properties, then ? then->properties : kNoProperties);
        c.children = InHeldForm(std::move(c.children), h->children, then ? then->children : kNoControls);
    }
    return now;
}

// A stored value in words, for messages.
std::wstring Words(const StoredValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) return *b ? L"true" : L"false";
    if (const int64_t* i = std::get_if<int64_t>(&value)) return std::to_wstring(*i);
    if (const double* d = std::get_if<double>(&value)) {
        char text[32];  // the shortest that tells the value apart
        const auto written = std::to_chars(text, text + sizeof text, *d);
        return std::wstring(text, written.ptr);
    }
    if (const auto* t = std::get_if<std::wstring>(&value)) return L"\"" + *t + L"\"";
    const auto& bytes = std::get<std::vector<uint8_t>>(value);
    return bytes.empty() ? std::wstring(L"no file") : L"a file of " + std::to_wstring(bytes.size()) + L" bytes";
}

void CompareSettings(const std::wstring& owner, const StoredProperties& shown, const StoredProperties& readBack,
                     std::vector<SettingDifference>& out) {
    for (const StoredProperty& p : shown) {
        const StoredProperty* r = FindKey(readBack, p.key);
        if (!r || r->value != p.value) out.push_back({owner, p.key, Words(p.value), r ? Words(r->value) : L"none"});
    }
    for (const StoredProperty& r : readBack)
        if (!FindKey(shown, r.key)) out.push_back({owner, r.key, L"none", Words(r.value)});
}

void CompareControls(const std::wstring& formName, const std::vector<StoredControl>& shown,
                     const std::vector<StoredControl>& readBack, std::vector<SettingDifference>& out) {
    for (const StoredControl& c : shown) {
        const std::wstring owner = formName + L"." + c.name;
        const StoredControl* r = FindControl(readBack, c);
        if (!r) {
            out.push_back({owner, L"", c.kind, L"none"});
            continue;
        }
        CompareSettings(owner, c.properties, r->properties, out);
        CompareControls(formName, c.children, r->children, out);
    }
    for (const StoredControl& r : readBack)
        if (!FindControl(shown, r)) out.push_back({formName + L"." + r.name, L"", L"none", r.kind});
}

const StoredProperties* SettingsIn(const std::vector<StoredControl>& controls, std::wstring_view name) {
    for (const StoredControl& c : controls) {
        if (stored::SameName(c.name, name)) return &c.properties;
        if (const StoredProperties* inner = SettingsIn(c.children, name)) return inner;
    }
    return nullptr;
}

// The stored settings of the owner a difference names: the form's own, or a control's at any depth; nullptr when
// there is no such control.
const StoredProperties* SettingsOf(const StoredForm& form, const std::wstring& owner) {
    if (owner == form.name) return &form.properties;
    const std::wstring prefix = form.name + L".";
    if (owner.compare(0, prefix.size(), prefix) != 0) return nullptr;
    return SettingsIn(form.controls, std::wstring_view(owner).substr(prefix.size()));
}
StoredProperties* SettingsOf(StoredForm& form, const std::wstring& owner) {
    return const_cast<StoredProperties*>(SettingsOf(std::as_const(form), owner));
}

}  // namespace

std::vector<SettingDifference> DifferingSettings(const StoredForm& shown, const StoredForm& readBack) {
    std::vector<SettingDifference> out;
    CompareSettings(shown.name, shown.properties, readBack.properties, out);
    CompareControls(shown.name, shown.controls, readBack.controls, out);
    return out;
}

void SpellOut(StoredForm& saved, const StoredForm& shown, const std::vector<SettingDifference>& differences) {
    for (const SettingDifference& d : differences) {
        if (d.key.empty()) continue;  // a control that is missing is no setting to write
        StoredProperties* into = SettingsOf(saved, d.owner);
        const StoredProperties* from = SettingsOf(shown, d.owner);
        if (!into || !from) continue;
        const StoredProperty* want = FindKey(*from, d.key);
        const auto held = std::find_if(into->begin(), into->end(),
                                       [&](const StoredProperty& p) { return stored::SameName(p.key, d.key); });
        if (!want) {
            if (held != into->end()) into->erase(held);
        } else if (held == into->end()) {
            into->push_back(*want);
        } else if (held->value != want->value) {
            *held = InPlaceOf(*want, *held);
        }
    }
}

// --- Forms.

Form::Form(std::function<StoredForm()> source) : Form(FormSettings{}) {
    source_ = std::move(source);
    readStored_ = &Form::ReadStoredSettings;
    buildStored_ = &Form::BuildStoredControls;
}

void Form::ReadStoredSettings(Form& form) {
    form.stored_ = form.source_ ? form.source_() : StoredForm{};
    PropertyBag bag(form.stored_.properties, Owner(form.stored_.fileName, form.stored_.name));
    FormSettings s;
    s.caption = bag.ReadText(L"Caption", L"");
    s.clientWidth = bag.ReadInt32(L"ClientWidth", 0, 0, kMaxWindowSize);
    s.clientHeight = bag.ReadInt32(L"ClientHeight", 0, 0, kMaxWindowSize);
    s.backColor = bag.ReadColor(L"BackColor", kSysButtonFace);
    s.scaleMode = bag.ReadInt16(L"ScaleMode", vbTwips);
    if (!IsContainerScaleMode(s.scaleMode))
        throw FormFileError(Where(form.stored_.fileName, 0) + L": ScaleMode " + std::to_wstring(s.scaleMode) +
                            L" is no scale mode");
    if (s.scaleMode == vbUser) {
        s.scaleLeft = bag.ReadSingle(L"ScaleLeft", 0, -FLT_MAX, FLT_MAX);
        s.scaleTop = bag.ReadSingle(L"ScaleTop", 0, -FLT_MAX, FLT_MAX);
        s.scaleWidth = bag.ReadSingle(L"ScaleWidth", static_cast<float>(s.clientWidth), -FLT_MAX, FLT_MAX);
        s.scaleHeight = bag.ReadSingle(L"ScaleHeight", static_cast<float>(s.clientHeight), -FLT_MAX, FLT_MAX);
    }
    s.startUpPosition = bag.ReadInt16(L"StartUpPosition", vbStartUpWindowsDefault);
    if (s.startUpPosition == vbStartUpManual) {
        s.left = bag.ReadInt32(L"Left", 0, kMinWindowPosition, kMaxWindowPosition);
        s.top = bag.ReadInt32(L"Top", 0, kMinWindowPosition, kMaxWindowPosition);
    }
    s.showInTaskbar = bag.ReadBool(L"ShowInTaskbar", true);
    s.iconBytes = bag.ReadBytes(L"Icon");
    s.font = ReadFont(bag, kDefaultFormFont);
    s.mousePointer = bag.ReadInt16(L"MousePointer", vbDefault);
    s.mouseIcon = bag.ReadPicture(L"MouseIcon");
    s.oleDropMode = bag.ReadInt16(L"OLEDropMode", vbOLEDropNone);
    form.settings_ = std::move(s);
    form.ApplySettings();
}

void Form::BuildStoredControls(Form& form) {
    form.baseline_.reset();
    form.LoadStoredControls(form.stored_.controls, form.stored_.fileName);
    // In a designer: the settings as the controls write them right after loading, so that saving writes back
    // only what changed.
    if (!form.UserMode()) form.baseline_ = form.WrittenForm();
}

StoredForm Form::SaveStoredForm() {
    // Its controls exist only while it is loaded: written now, the form would lose every one of them.
    if (!IsLoaded()) throw FormFileError(Subject() + L": the form is not loaded, so it cannot be saved");
    StoredForm out = WrittenForm();
    if (!baseline_) return out;
    out.properties = InHeldForm(std::move(out.properties), stored_.properties, baseline_->properties);
    out.controls = InHeldForm(std::move(out.controls), stored_.controls, baseline_->controls);
    return out;
}

StoredForm Form::ShownSettings() {
    if (!IsLoaded()) throw FormFileError(Subject() + L": the form is not loaded, so it shows no settings");
    return WrittenForm(true);
}

StoredForm Form::WrittenForm(bool keepDefaults) {
    StoredForm out;
    out.name = stored_.name;
    out.fileName = stored_.fileName;
    out.comment = stored_.comment;
    out.lineEnds = stored_.lineEnds;
    out.endComment = stored_.endComment;
    out.crlf = stored_.crlf;
    PropertyBag bag(out.properties, out.name, keepDefaults);
    const FormSettings& s = settings_;
    bag.WriteText(L"Caption", s.caption, L"");
    bag.WriteInt32(L"ClientWidth", s.clientWidth, 0);
    bag.WriteInt32(L"ClientHeight", s.clientHeight, 0);
    bag.WriteColor(L"BackColor", BackColor(), kSysButtonFace);
    bag.WriteInt16(L"ScaleMode", static_cast<int16_t>(ScaleMode()), vbTwips);
    if (ScaleMode() == vbUser) {
        bag.WriteSingle(L"ScaleLeft", static_cast<float>(ScaleLeft()), 0);
        bag.WriteSingle(L"ScaleTop", static_cast<float>(ScaleTop()), 0);
        bag.WriteSingle(L"ScaleWidth", static_cast<float>(ScaleWidth()), static_cast<float>(s.clientWidth));
        bag.WriteSingle(L"ScaleHeight", static_cast<float>(ScaleHeight()), static_cast<float>(s.clientHeight));
    }
    bag.WriteInt16(L"StartUpPosition", static_cast<int16_t>(s.startUpPosition), vbStartUpWindowsDefault);
    if (s.startUpPosition == vbStartUpManual) {
        bag.WriteInt32(L"Left", s.left, 0);
        bag.WriteInt32(L"Top", s.top, 0);
    }
    bag.WriteBool(L"ShowInTaskbar", s.showInTaskbar, true);
    if (!s.iconBytes.empty()) bag.WriteBytes(L"Icon", s.iconBytes);
    WriteFont(bag, Font(), kDefaultFormFont);
    bag.WriteInt16(L"MousePointer", static_cast<int16_t>(MousePointer()), vbDefault);
    bag.WritePicture(L"MouseIcon", MouseIcon());
    bag.WriteInt16(L"OLEDropMode", static_cast<int16_t>(OLEDropMode()), vbOLEDropNone);
    SaveStoredControls(out.controls, keepDefaults);
    return out;
}

// --- Containers.

void Container::LoadStoredControls(std::vector<StoredControl>& controls, const std::wstring& fileName) {
    for (StoredControl& stored : controls) LoadStoredControl(stored, fileName);
}

void Container::LoadStoredControl(StoredControl& stored, const std::wstring& fileName) {
    std::shared_ptr<Control> control = MakeControl(stored.kind);
    if (!control)
        throw FormFileError(Where(fileName, stored.line) + L": \"" + stored.name + L"\" is of the unknown kind \"" +
                            stored.kind + L"\"");
    auto* inner = dynamic_cast<Container*>(control.get());
    if (!stored.children.empty() && !inner)
        throw FormFileError(Where(fileName, stored.line) + L": \"" + stored.name + L"\" (" + stored.kind +
                            L") cannot hold controls");
    if (Find(stored.name))
        throw FormFileError(Where(fileName, stored.line) + L": a second control named \"" + stored.name + L"\"");
    Place(control, stored.name);

    Form* form = OwnerForm();
    PropertyBag bag(stored.properties,
                    Owner(fileName, (form && !form->stored_.name.empty() ? form->stored_.name + L"." : L"") +
                                        stored.name));
    // In the container's units; in pixels within what a window takes.
    const float left = bag.ReadSingle(L"Left", 0, -FLT_MAX, FLT_MAX), top = bag.ReadSingle(L"Top", 0, -FLT_MAX, FLT_MAX);
    const float width = bag.ReadSingle(L"Width", 0, 0, FLT_MAX), height = bag.ReadSingle(L"Height", 0, 0, FLT_MAX);
    const double pixels[4] = {scale_.ReadX(left, true), scale_.ReadY(top, true), scale_.ReadX(width, false),
                              scale_.ReadY(height, false)};
    static constexpr std::wstring_view kBoundsKeys[4] = {L"Left", L"Top", L"Width", L"Height"};
    for (int i = 0; i < 4; ++i)
        if (const auto outside = OutsideWindowRange(pixels[i], i < 2))
            bag.Refuse(kBoundsKeys[i], L"the value is " + *outside);
    control->UpdateBounds(pixels[0], pixels[1], pixels[2], pixels[3]);
    control->visible_ = bag.ReadBool(L"Visible", true);
    control->enabled_ = bag.ReadBool(L"Enabled", true);
    control->tag_ = bag.ReadText(L"Tag", L"");
    try {
        control->ReadProperties(bag);
        Complete(*control);
    } catch (const FormFileError&) {
        throw;
    } catch (const std::exception& error) {
        // Whatever else stops the control (its own errors, those of its first layout) names where it stands.
        throw FormFileError(Where(fileName, stored.line) + L": \"" + stored.name + L"\" (" + stored.kind + L"): " +
                            stored::FromUtf8(error.what()).value_or(L"an error that gives no text"));
    }
    if (inner) inner->LoadStoredControls(stored.children, fileName);
}

void Container::SaveStoredControls(std::vector<StoredControl>& controls, bool keepDefaults) {
    controls.clear();
    for (const auto& c : controls_) {
        StoredControl stored;
        stored.kind = std::wstring(c->TypeName());
        stored.name = c->Name();
        PropertyBag bag(stored.properties, stored.name, keepDefaults);
        // Singles that read back as the control's pixels. Where no single does, the settings in full hold the
        // exact value in the container's units, which no stored form reads back as.
        const struct {
            const wchar_t* key;
            ScaleSpace::StoredSingle single;
            double exact;
        } bounds[] = {
            {L"Left", scale_.StoredX(c->left_, true), c->Left()},
            {L"Top", scale_.StoredY(c->top_, true), c->Top()},
            {L"Width", scale_.StoredX(c->width_, false), c->Width()},
            {L"Height", scale_.StoredY(c->height_, false), c->Height()},
        };
        for (const auto& b : bounds) {
            if (keepDefaults && !b.single.readsBack)
                stored.properties.push_back(StoredProperty{b.key, b.exact, 0, false, {}, {}});
            else
                bag.WriteSingle(b.key, b.single.units, 0);
        }
        bag.WriteBool(L"Visible", c->visible_, true);
        bag.WriteBool(L"Enabled", c->enabled_, true);
        bag.WriteText(L"Tag", c->tag_, L"");
        c->WriteProperties(bag);
        if (auto* inner = dynamic_cast<Container*>(c.get())) inner->SaveStoredControls(stored.children, keepDefaults);
        controls.push_back(std::move(stored));
    }
}

}  // namespace forms
