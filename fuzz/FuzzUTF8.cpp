// Texts read from files as the program reads them (the background image's name.txt, the players'
// and the store's texts before their cuts): validation and repair agree, a repaired text is valid
// and keeps valid input as it is, and a file's read is capped and valid or nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool valid = files::isValidUTF8(bytes);
    const std::string repaired = files::repairingUTF8(bytes);
    FUZZ_CHECK(files::isValidUTF8(repaired));
    if (valid) FUZZ_CHECK(repaired == bytes);
    (void)characterCount(repaired);
    (void)characterPrefix(repaired, 5);

    static const std::filesystem::path file = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("vantelle-fuzz-utf8-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder / "name.txt";
    }();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    constexpr std::size_t cap = 256;
    if (const auto read = files::readUTF8(file, cap)) {
        FUZZ_CHECK(read->size() <= cap && files::isValidUTF8(*read));
        FUZZ_CHECK(size <= cap && valid);
    } else {
        FUZZ_CHECK(size > cap || !valid);
    }
    return 0;
}
