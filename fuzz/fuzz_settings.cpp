// Reads arbitrary bytes as a settings file. Every key path and value name the text spells
// can be opened and read without harm, a text value is never longer than the buffer it was
// read for, and reading the same text twice gives the same answers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"
#include "fuzz_check.h"

namespace {

// What a line between "[" and "]" or before "=" spells, untrimmed; the reader must cope
// with whatever comes.
void Names(std::string_view text, std::vector<std::string>* keys, std::vector<std::string>* values) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line[0] == '[') {
            const size_t close = line.find(']');
            keys->emplace_back(close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1));
        } else if (size_t eq = line.find('='); eq != std::string_view::npos) {
            values->emplace_back(line.substr(0, eq));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qorse::platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Settings first = Settings::Parse(text, "fuzz");
    const Settings second = Settings::Parse(text, "fuzz");
    std::vector<std::string> keys, values;
    Names(text, &keys, &values);
    keys.emplace_back("");
    values.emplace_back("");
    for (const std::string& path : keys) {
        const auto key = first.OpenKey(path);
        const auto same = second.OpenKey(path);
        Check(key.has_value() == same.has_value());
        if (!key) continue;
        for (const std::string& name : values) {
            for (size_t max : {size_t{0}, size_t{1}, size_t{8}, size_t{260}}) {
                std::string a = "untouched", b = "untouched";
                const SettingRead read = key->ReadString(name, max, &a);
                Check(read == same->ReadString(name, max, &b) && a == b);
                if (read == SettingRead::kOk) Check(a.size() < max);
                else Check(a == "untouched");
            }
            uint32_t x = 7, y = 7;
            const SettingRead read = key->ReadUint32(name, &x);
            Check(read == same->ReadUint32(name, &y) && x == y);
            if (read != SettingRead::kOk) Check(x == 7);
        }
    }
    return 0;
}
