// The IUnknown half of the program's own COM objects: a reference count that starts at one (the maker's
// reference) and frees the object at zero, and QueryInterface for IUnknown and the interfaces named.
#pragma once
#include <windows.h>
#include <objbase.h>

namespace win {

// I: the interface the object implements; Iids: the identifiers it answers to besides IUnknown (I's own and
// those of the interfaces I derives from).
template <typename I, const IID&... Iids>
class ComObject : public I {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || ((iid == Iids) || ...)) {
            *out = static_cast<I*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

protected:
    // Only Release frees the object; the destructor is virtual so that it frees the whole object.
    virtual ~ComObject() = default;

private:
    LONG refs_ = 1;
};

}  // namespace win
