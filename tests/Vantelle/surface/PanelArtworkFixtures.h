#pragma once
// Temporary artwork folders and image files for the artwork tests.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Files.h"
#include "platform/graphics/ImageIO.h"
#include "platform/graphics/QtImage.h"

namespace artworktest {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() / ("vantelle-artwork-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A drawing on white: a dark red disc in the middle and a blue bar along the bottom.
inline QImage drawing(int width, int height, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(width, height, format);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 20, 20));
    p.drawEllipse(QPointF(width / 2.0, height / 2.0), width / 4.0, height / 4.0);
    p.setBrush(QColor(20, 40, 200));
    p.drawRect(QRectF(0, height * 0.85, width, height * 0.1));
    return image;
}

inline std::string encoded(const QImage& image, const char* format, int transformation = 0) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (transformation) writer.setTransformation(QImageIOHandler::Transformations(transformation));
    writer.write(image);
    return bytes.toStdString();
}

inline void writeImage(const fs::path& path, const QImage& image, const char* format = "png") {
    writeBytes(path, encoded(image, format));
}

// The PNG's size as its file says, or (0, 0).
inline QSize pngSize(const fs::path& path) {
    QImage image;
    image.load(QString::fromStdString(path.string()));
    return image.size();
}

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header declares another size (the pixels stay those of a small image).
inline std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
    std::string png = encoded(drawing(8, 8), "png");
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put(16, width);
    put(20, height);
    put(29, crc32(png.substr(12, 17)));  // over "IHDR" and its 13 bytes
    return png;
}

}  // namespace artworktest
