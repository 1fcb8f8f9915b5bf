/*
 * A registry of control makers keyed by kind name, seeded with nine standard kinds when it is
 * first used. Registering a kind replaces the maker of a matching entry in place or appends a new
 * entry, so each name appears once. MakeControl calls the maker of the first matching entry.
 */
#include "forms/ControlFactory.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "forms/StandardControls.h"

namespace forms {

namespace {

struct Kind {
    std::wstring name;
    ControlMaker make;
};

template <class T>
Kind Standard() {
    return {std::wstring(T::kTypeName), [] { return std::make_shared<T>(); }};
}

std::vector<Kind>& Kinds() {
    static std::vector<Kind> kinds = {Standard<Label>(),       Standard<Timer>(),      Standard<PictureBox>(),
                                      Standard<Image>(),       Standard<Shape>(),      Standard<VScrollBar>(),
                                      Standard<TextBox>(),     Standard<CommandButton>(), Standard<ComboBox>()};
    return kinds;
}

// The comparison is ordinal and ignores case, so "label" and "Label" name the same kind.
bool SameKind(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace

void RegisterControlKind(std::wstring kind, ControlMaker make) {
    for (Kind& k : Kinds()) {
        if (SameKind(k.name, kind)) {
            k.make = std::move(make);
            return;
        }
    }
    Kinds().push_back({std::move(kind), std::move(make)});
}

std::shared_ptr<Control> MakeControl(std::wstring_view kind) {
    for (const Kind& k : Kinds())
        if (SameKind(k.name, kind) && k.make) return k.make();
    return nullptr;
}

}  // namespace forms
