/*
 * Allocates zeroed frame storage, copies images into and out of it, and counts the locks that gate
 * the read pointer. copyOf allocates through create, so the same size limits hold for copies.
 * makeImage reads the bytes directly, whatever the lock count.
 */
#include "platform/graphics/PixelBuffer.h"

#include <cstring>

namespace platform {
namespace {
constexpr std::size_t maxBufferBytes = std::size_t(1) << 30;
}

std::shared_ptr<PixelBuffer> PixelBuffer::create(int width, int height, std::size_t bytesPerRow) {
    if (width < 0 || height < 0) return nullptr;
    if (bytesPerRow == 0) bytesPerRow = std::size_t(width) * 4;
    // Both checks divide instead of multiplying, so a huge size cannot wrap around and pass: at
    // height 1024 a row may take up to 1048576 bytes.
    if (bytesPerRow / 4 < std::size_t(width)) return nullptr;
    if (height > 0 && bytesPerRow > maxBufferBytes / std::size_t(height)) return nullptr;
    std::shared_ptr<PixelBuffer> buffer(new PixelBuffer());
    buffer->width_ = width;
    buffer->height_ = height;
    buffer->bytesPerRow_ = bytesPerRow;
    buffer->bytes_.assign(bytesPerRow * std::size_t(height), 0);
    return buffer;
}

std::shared_ptr<PixelBuffer> PixelBuffer::copyOf(const Image& image, std::size_t bytesPerRow) {
    auto buffer = create(image.width(), image.height(), bytesPerRow);
    if (!buffer) return nullptr;
    const Image bgra = image.converted(PixelFormat::bgra8Premultiplied);
    // Rows are copied one at a time because the two strides may differ; padding beyond width × 4
    // stays zero.
    for (int y = 0; y < bgra.height(); ++y)
        std::memcpy(buffer->bytes_.data() + std::size_t(y) * buffer->bytesPerRow_, bgra.row(y),
                    std::size_t(bgra.width()) * 4);
    return buffer;
}

bool PixelBuffer::lockBaseAddress(LockFlags) {
    if (lockFails_) return false;
    ++locks_;
    return true;
}

void PixelBuffer::unlockBaseAddress(LockFlags) {
    if (locks_.load() > 0) --locks_;
}

const std::uint8_t* PixelBuffer::baseAddress() const {
    if (locks_.load() == 0 || !hasBaseAddress_ || bytes_.empty()) return nullptr;
    return bytes_.data();
}

Image PixelBuffer::makeImage(double scale) const {
    return Image::copyOf(bytes_.data(), width_, height_, bytesPerRow_, PixelFormat::bgra8Premultiplied, scale);
}

}  // namespace platform
