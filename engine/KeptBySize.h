// Working objects (bitmap sections, scratch images) kept between drawings, one per size: a fresh section for
// every drawing costs more in first touches of new memory than the drawing itself, and a repaint draws pictures
// of many sizes one after another, so a single kept object of the last size would be made anew on every draw.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine_detail {

// Keeps at most `count` objects of at most `bytes` bytes in all, the least recently given dropped first. T is
// movable, and a default T holds nothing.
template <class T>
class KeptBySize {
public:
    KeptBySize(size_t count, size_t bytes) : count_(count), bytes_(bytes) { kept_.reserve(count); }

    // The kept object of exactly this size (taken out), or a default T when none is kept.
    T Take(int32_t width, int32_t height) {
        for (size_t i = kept_.size(); i-- > 0;) {
            if (kept_[i].width != width || kept_[i].height != height) continue;
            T found = std::move(kept_[i].item);
            held_ -= kept_[i].bytes;
            kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
            return found;
        }
        return T{};
    }

    // Keeps the object (dropped at once when it alone passes the byte limit), dropping the least recently given
    // ones while either limit is passed. Never allocates: room for `count` entries is reserved up front.
    void Give(T item, int32_t width, int32_t height, size_t bytes) {
        if (bytes > bytes_) return;
        while (!kept_.empty() && (kept_.size() >= count_ || held_ > bytes_ - bytes)) {
            held_ -= kept_.front().bytes;
            kept_.erase(kept_.begin());
        }
        kept_.push_back({std::move(item), width, height, bytes});
        held_ += bytes;
    }

private:
    struct Entry {
        T item;
        int32_t width, height;
        size_t bytes;
    };
    std::vector<Entry> kept_;
    size_t count_, bytes_, held_ = 0;
};

}  // namespace engine_detail
