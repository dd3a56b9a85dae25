#pragma once
// The machine settings the game once kept in the system registry, kept in a small text file:
// QORSE_SETTINGS names it, else $XDG_CONFIG_HOME/qorse/settings.ini, else
// $HOME/.config/qorse/settings.ini.
//
//   ; the special edition
//   [SOFTWARE\Corvan OnLine\Setup\QOR]
//   Special=1
//   [SOFTWARE\Corvan OnLine\Setup\QORSE]
//   CDPath=/media/cdrom
//
// A section is a key, named by its path as the game writes it; key paths and value names are
// matched without regard to case ("/" and "\" alike in key paths). Values are text; leading
// and trailing blanks are dropped. Lines starting with ";" are comments.
//
// Like the registry, a read tells three things apart: the value was read, it is absent, or it
// is there but cannot be read as asked (the game treats a key that opens with an unreadable
// value differently from a missing key).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorse::platform {

enum class SettingRead { kOk, kAbsent, kUnreadable };

// An open key: the values of one section.
class SettingsKey {
public:
    // The text of a value. max_bytes is the reader's buffer size counting the terminating
    // zero, as the registry counts it: a text of max_bytes or more bytes cannot be read.
    SettingRead ReadString(std::string_view name, size_t max_bytes, std::string* out) const;
    // A 4-byte value: decimal (-2147483648..4294967295) or "0x" and 1 to 8 hex digits; any
    // other text cannot be read.
    SettingRead ReadUint32(std::string_view name, uint32_t* out) const;

private:
    friend class Settings;
    const std::string* Find(std::string_view name) const;
    std::vector<std::pair<std::string, std::string>> values_;  // in file order; last one wins
};

class Settings {
public:
    // The file at DefaultPath(); an absent file gives no keys.
    static Settings Load();
    // An absent file gives no keys; an unreadable or oversized one (over 1 MiB) gives no keys
    // and a debug line.
    static Settings LoadFile(const std::string& path);
    static Settings Parse(std::string_view text, std::string_view source = "settings");
    // Empty when neither QORSE_SETTINGS, XDG_CONFIG_HOME nor HOME gives a place.
    static std::string DefaultPath();

    // The key, or nothing when the file has no such section (nor one below it, which would
    // make the key exist, as registry keys do).
    std::optional<SettingsKey> OpenKey(std::string_view path) const;

private:
    struct Section {
        std::string path;  // as written
        SettingsKey key;
    };
    std::vector<Section> sections_;
};

}  // namespace qorse::platform
