// The image as a PNG file image: GDI+'s encoder first, the own writer when that fails.
#include "codecs/cGDIPlus.h"
#include "codecs/cPNGwriter.h"
#include "engine/cImage32.h"

bool cImage32::SaveToStream_PNG(std::vector<uint8_t>& outStream) {
    if (!handle_) return false;
    if (cGDIPlus().SaveToPNG(L"", outStream, *this, gdiToken_)) return true;
    return cPNGwriter().SaveToPNG(*this, L"", outStream);
}
