/*
 * Turns an Image into the bytes of a PNG and writes them to a path. Pixels are brought to
 * straight-alpha RGBA, filtered row by row into one buffer and deflated by Qt; the result is then
 * framed by hand as signature, IHDR, one IDAT and IEND. Failures to encode are thrown as
 * RunFileError.
 */
#include "platform/sim/SnapshotFile.h"

#include <QByteArray>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/sim/InputFiles.h"

namespace platform::sim {

namespace {

// PNG's CRC-32 (ISO 3309), table-driven.
const std::array<std::uint32_t, 256>& crcTable() {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// The length field counts only the data, while the CRC covers type and data; so start is taken
// after the length has been written.
void chunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t size) {
    putBigEndian(out, std::uint32_t(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    std::uint32_t c = 0xffffffffu;
    const auto& table = crcTable();
    for (std::size_t i = start; i < out.size(); ++i) c = table[(c ^ out[i]) & 0xff] ^ (c >> 8);
    putBigEndian(out, c ^ 0xffffffffu);
}

}  // namespace

std::vector<std::uint8_t> encodeSnapshotPNG(const Image& image) {
    if (image.isEmpty()) throw RunFileError("cannot encode an empty snapshot");
    const int w = image.width(), h = image.height();
    const bool bgra = image.pixelFormat() == PixelFormat::bgra8Premultiplied;
    // Straight-alpha RGBA rows, each with the Sub filter (the difference to the pixel on the
    // left), which keeps flat and gradient areas small at zlib's fastest level.
    const std::size_t rowBytes = std::size_t(w) * 4 + 1;
    // Left uninitialized because the loop writes every byte: one filter byte and w * 4 samples per
    // row.
    QByteArray raw(qsizetype(rowBytes * std::size_t(h)), Qt::Uninitialized);
    std::vector<std::uint8_t> straight(std::size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = image.row(y);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = src + std::size_t(x) * 4;
            std::uint8_t r = bgra ? p[2] : p[0], g = p[1], b = bgra ? p[0] : p[2];
            const std::uint8_t a = p[3];
            // Undoes premultiplication, rounding to nearest: a stored 64 at alpha 128 gives (64 *
            // 255 + 64) / 128 = 128. Alpha 0 must skip this, as it would divide by zero; alpha 255
            // needs no change. The clamp catches a colour larger than its alpha, which would
            // otherwise wrap in eight bits.
            if (a != 255 && a != 0) {
                r = std::uint8_t(std::min(255, (r * 255 + a / 2) / a));
                g = std::uint8_t(std::min(255, (g * 255 + a / 2) / a));
                b = std::uint8_t(std::min(255, (b * 255 + a / 2) / a));
            }
            std::uint8_t* d = straight.data() + std::size_t(x) * 4;
            d[0] = r;
            d[1] = g;
            d[2] = b;
            d[3] = a;
        }
        auto* row = reinterpret_cast<std::uint8_t*>(raw.data()) + rowBytes * std::size_t(y);
        row[0] = 1;  // Sub
        // Differences wrap modulo 256, as PNG expects: 10 after 250 is stored as 16. The first
        // pixel has no left neighbour, so 0 is subtracted.
        for (std::size_t i = 0; i < straight.size(); ++i)
            row[1 + i] = std::uint8_t(straight[i] - (i >= 4 ? straight[i - 4] : 0));
    }
    // qCompress writes zlib's stream after a 4-byte length of its own.
    const QByteArray packed = qCompress(raw, 1);
    if (packed.size() <= 4) throw RunFileError("cannot encode the snapshot");

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    putBigEndian(header, std::uint32_t(w));
    putBigEndian(header, std::uint32_t(h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    chunk(out, "IHDR", header.data(), header.size());
    // Skips Qt's length prefix, which is not part of the zlib stream and would make the IDAT
    // unreadable.
    chunk(out, "IDAT", reinterpret_cast<const std::uint8_t*>(packed.constData()) + 4, std::size_t(packed.size() - 4));
    chunk(out, "IEND", nullptr, 0);
    return out;
}

void writeSnapshotFile(const std::filesystem::path& path, const Image& image) {
    // Encoding finishes before the path is touched, so an image that cannot be encoded leaves an
    // existing file as it was.
    const auto png = encodeSnapshotPNG(image);
    writeWholeFile(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace platform::sim
