#include "engine/SectionReserve.h"

#include <cstring>
#include <mutex>

#include "base/Limits.h"

namespace sectionreserve {

namespace {

struct Kept {
    HBITMAP section;
    uint8_t* bits;
    int32_t width, height;
};

// Oldest first. Never destroyed: images that live until the program ends may still give their sections back
// while static objects are destroyed, and the system frees what is left when the process ends.
struct Reserve {
    std::mutex lock;
    Kept kept[kKept];
    size_t count = 0;
};

Reserve& TheReserve() {
    static Reserve* const reserve = new Reserve();
    return *reserve;
}

}  // namespace

HBITMAP Take(int32_t width, int32_t height, uint8_t*& bits) {
    Reserve& r = TheReserve();
    Kept found{};
    {
        std::lock_guard<std::mutex> guard(r.lock);
        for (size_t i = r.count; i-- > 0;) {  // the most recent first
            if (r.kept[i].width != width || r.kept[i].height != height) continue;
            found = r.kept[i];
            std::memmove(&r.kept[i], &r.kept[i + 1], (r.count - i - 1) * sizeof(Kept));
            --r.count;
            break;
        }
    }
    if (!found.section) return nullptr;
    GdiFlush();  // drawing batched for the section's last owner lands before the bytes are cleared
    std::memset(found.bits, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    bits = found.bits;
    return found.section;
}

void Give(HBITMAP section, uint8_t* bits, int32_t width, int32_t height) {
    if (!section) return;
    if (!bits || width < 1 || height < 1 ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > limits::kLargestKeptSection) {
        DeleteObject(section);
        return;
    }
    HBITMAP dropped = nullptr;
    {
        Reserve& r = TheReserve();
        std::lock_guard<std::mutex> guard(r.lock);
        if (r.count == kKept) {
            dropped = r.kept[0].section;
            std::memmove(&r.kept[0], &r.kept[1], (kKept - 1) * sizeof(Kept));
            --r.count;
        }
        r.kept[r.count++] = {section, bits, width, height};
    }
    if (dropped) DeleteObject(dropped);
}

}  // namespace sectionreserve
