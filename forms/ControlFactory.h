// Controls made by kind name, as stored forms name them. The standard kinds (forms/StandardControls.h) are
// there from the start; a higher layer registers its own kinds before it loads a form that holds them:
//     forms::RegisterControlKind<PngImage>();   // PngImage::kTypeName == L"PngImage"
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "forms/Control.h"

namespace forms {

using ControlMaker = std::function<std::shared_ptr<Control>()>;

// Registers (or replaces) the maker of a kind; kinds are matched without regard to case.
void RegisterControlKind(std::wstring kind, ControlMaker make);
template <class T>
void RegisterControlKind() {
    RegisterControlKind(std::wstring(T::kTypeName), [] { return std::make_shared<T>(); });
}
// A new control of that kind; nullptr for a kind that nobody registered.
std::shared_ptr<Control> MakeControl(std::wstring_view kind);

}  // namespace forms
