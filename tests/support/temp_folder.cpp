#include "support/temp_folder.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace qorse::testing {
namespace {

// A random name part: the random device seeds it once per process, and a counter keeps two
// folders of one process apart even if the device were to repeat itself.
std::string RandomPart() {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t seed = [] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    }();
    std::mt19937_64 mix(seed + 0x9E3779B97F4A7C15ull * ++counter);
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string part;
    for (uint64_t v = mix(); part.size() < 12; v /= 36) part += kDigits[v % 36];
    return part;
}

}  // namespace

TempFolder::TempFolder(std::string_view label, Use use) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory answers false when the name exists already: that name belongs to
    // someone else, so draw another one, as mkdtemp does.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        std::filesystem::path candidate = base / ("qorse_" + std::string(label) + "_" + RandomPart());
        if (std::filesystem::create_directory(candidate)) path_ = std::move(candidate);
    }
    if (path_.empty()) throw std::runtime_error("no free temporary folder name under " + base.string());
    if (use == kEnter) {
        entered_from_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
}

TempFolder::~TempFolder() {
    std::error_code ec;
    if (!entered_from_.empty()) std::filesystem::current_path(entered_from_, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
    const std::string file = File(name);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

}  // namespace qorse::testing
