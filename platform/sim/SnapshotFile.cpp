#include "platform/sim/SnapshotFile.h"

#include <QBuffer>
#include <QImageWriter>

#include "platform/graphics/QtImage.h"
#include "platform/sim/InputFiles.h"

namespace platform::sim {

std::vector<std::uint8_t> encodeSnapshotPNG(const Image& image) {
    if (image.isEmpty()) throw RunFileError("cannot encode an empty snapshot");
    const QImage q = toQImage(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(1);  // zlib's fastest level that still compresses
    if (!writer.write(q)) throw RunFileError("cannot encode the snapshot: " + writer.errorString().toStdString());
    return {bytes.begin(), bytes.end()};
}

void writeSnapshotFile(const std::filesystem::path& path, const Image& image) {
    const auto png = encodeSnapshotPNG(image);
    writeWholeFile(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace platform::sim
