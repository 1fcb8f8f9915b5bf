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
#include <cmath>
#include <exception>
#include <string>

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
            StoredProperty p = std::move(*written);
            p.key = h.key;
            p.comment = h.comment;
            p.lineEnd = h.lineEnd;
            const double* d = std::get_if<double>(&p.value);
            if (std::holds_alternative<int64_t>(h.value) && d && std::trunc(*d) == *d && std::fabs(*d) < 0x1p53)
                p.value = static_cast<int64_t>(*d);
            out.push_back(std::move(p));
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

}  // namespace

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

StoredForm Form::WrittenForm() {
    StoredForm out;
    out.name = stored_.name;
    out.fileName = stored_.fileName;
    out.comment = stored_.comment;
    out.lineEnds = stored_.lineEnds;
    out.endComment = stored_.endComment;
    out.crlf = stored_.crlf;
    PropertyBag bag(out.properties, out.name);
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
    SaveStoredControls(out.controls);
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
    const double left = bag.ReadSingle(L"Left", 0, -FLT_MAX, FLT_MAX), top = bag.ReadSingle(L"Top", 0, -FLT_MAX, FLT_MAX);
    const double width = bag.ReadSingle(L"Width", 0, 0, FLT_MAX), height = bag.ReadSingle(L"Height", 0, 0, FLT_MAX);
    const double pixels[4] = {scale_.PositionToPixelsX(left), scale_.PositionToPixelsY(top),
                              std::abs(scale_.ToPixelsX(width)), std::abs(scale_.ToPixelsY(height))};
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

void Container::SaveStoredControls(std::vector<StoredControl>& controls) {
    controls.clear();
    for (const auto& c : controls_) {
        StoredControl stored;
        stored.kind = std::wstring(c->TypeName());
        stored.name = c->Name();
        PropertyBag bag(stored.properties, stored.name);
        bag.WriteSingle(L"Left", static_cast<float>(c->Left()), 0);
        bag.WriteSingle(L"Top", static_cast<float>(c->Top()), 0);
        bag.WriteSingle(L"Width", static_cast<float>(c->Width()), 0);
        bag.WriteSingle(L"Height", static_cast<float>(c->Height()), 0);
        bag.WriteBool(L"Visible", c->visible_, true);
        bag.WriteBool(L"Enabled", c->enabled_, true);
        bag.WriteText(L"Tag", c->tag_, L"");
        c->WriteProperties(bag);
        if (auto* inner = dynamic_cast<Container*>(c.get())) inner->SaveStoredControls(stored.children);
        controls.push_back(std::move(stored));
    }
}

}  // namespace forms
