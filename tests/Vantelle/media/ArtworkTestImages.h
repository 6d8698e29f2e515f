#pragma once
// Encoded pictures for the artwork tests: real PNG and JPEG bytes of a given size, a JPEG with a
// stored orientation, a PNG padded to an exact byte count, and one that only declares its size.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cstdint>
#include <string>
#include <vector>

namespace artwork_test {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

inline Bytes chunk(const char* type, const Bytes& data) {
    Bytes out;
    put32(out, std::uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
    return out;
}

inline Bytes encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    writer.write(image);
    return Bytes(bytes.begin(), bytes.end());
}

// Left half red, right half blue.
inline QImage halves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height, QColor(255, 0, 0));
    p.fillRect(width / 2, 0, width - width / 2, height, QColor(0, 0, 255));
    return image;
}

inline Bytes png(int width, int height) { return encode(halves(width, height), "png"); }
inline Bytes jpeg(int width, int height, int quality = 90) { return encode(halves(width, height), "jpeg", quality); }

// An Exif segment with the given orientation right after the JPEG's start marker.
inline Bytes withOrientation(Bytes jpeg, std::uint16_t orientation) {
    const Bytes app1 = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
                        'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,
                        0x01, 0x00,
                        0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
                        std::uint8_t(orientation), std::uint8_t(orientation >> 8), 0, 0,
                        0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

// A valid PNG of exactly `total` bytes: a private ancillary chunk before IEND fills it up.
inline Bytes pngOfByteCount(std::size_t total, int width = 64, int height = 32) {
    Bytes image = png(width, height);
    const std::size_t iend = image.size() - 12;
    const std::size_t filler = total - image.size() - 12;
    Bytes pad = chunk("vnTp", Bytes(filler, 0x20));
    image.insert(image.begin() + std::ptrdiff_t(iend), pad.begin(), pad.end());
    return image;
}

// A well-formed PNG header declaring width × height, with (almost) no pixel data.
inline Bytes pngDeclaring(std::uint32_t width, std::uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    auto a = chunk("IHDR", ihdr);
    auto b = chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    auto c = chunk("IEND", {});
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace artwork_test
