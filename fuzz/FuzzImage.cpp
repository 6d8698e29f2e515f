// Image files and downloaded artwork as the program decodes them: a decoded image never exceeds
// the size its header declares nor the guard's pixel count, and a thumbnail never exceeds the
// size asked for.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/graphics/ImageIO.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto source = ImageSource::create(std::vector<std::uint8_t>(data, data + size));
    if (!source) return 0;
    const auto declared = source->declaredPixelSize();

    if (auto image = source->image()) {
        const double pixels = double(image->width()) * double(image->height());
        FUZZ_CHECK(pixels <= double(defaultMaxPixelCount));
        if (declared) FUZZ_CHECK(pixels <= declared->width * declared->height);
    }
    constexpr int side = 256;
    if (auto thumbnail = source->thumbnail(side)) {
        FUZZ_CHECK(thumbnail->width() <= side && thumbnail->height() <= side);
        FUZZ_CHECK(thumbnail->width() > 0 && thumbnail->height() > 0);
    }
    return 0;
}
