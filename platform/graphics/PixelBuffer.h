#pragma once
// A frame's pixels as a capture hands them out: BGRA, 4 bytes per pixel, rows possibly padded.
// Shared by reference (std::shared_ptr), so a sample keeps its buffer alive after newer frames
// arrive. Readers lock the base address first; the lock may fail, and the base address may be
// missing, and readers must cope with both.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Image.h"

namespace platform {

class PixelBuffer {
public:
    enum class LockFlags { none, readOnly };

    // Zero-filled; bytesPerRow 0 means 4 × width. Absent for negative sizes, a too small stride or
    // more than 1 GiB.
    static std::shared_ptr<PixelBuffer> create(int width, int height, std::size_t bytesPerRow = 0);
    // A BGRA copy of an image's pixels.
    static std::shared_ptr<PixelBuffer> copyOf(const Image& image, std::size_t bytesPerRow = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }

    // True when locked; each successful lock needs one unlock.
    bool lockBaseAddress(LockFlags flags);
    void unlockBaseAddress(LockFlags flags);
    bool isLocked() const { return locks_.load() > 0; }
    // Null while not locked (and always when the buffer is made to have none).
    const std::uint8_t* baseAddress() const;
    // For the producer that fills the frame before handing it out; no lock needed.
    std::uint8_t* mutableBytes() { return bytes_.data(); }

    // A copy of the pixels as a BGRA image (needs no lock).
    Image makeImage(double scale = 1.0) const;

    // Failure injection for readers' fallbacks.
    void setLockFails(bool fails) { lockFails_ = fails; }
    void setHasBaseAddress(bool has) { hasBaseAddress_ = has; }

private:
    PixelBuffer() = default;

    std::vector<std::uint8_t> bytes_;
    int width_ = 0;
    int height_ = 0;
    std::size_t bytesPerRow_ = 0;
    std::atomic<int> locks_{0};
    std::atomic<bool> lockFails_{false};
    std::atomic<bool> hasBaseAddress_{true};
};

}  // namespace platform
