/*
 * Turns the text of a settings file into sections of name and value pairs and answers lookups by
 * key path and value name. Load finds the path, LoadFile reads the bytes under a size limit, and
 * Parse splits them into lines and fills the sections; a failure in the first two gives an object
 * without sections. Values stay text until a read asks for a number or sets a length limit.
 * OpenKey hands out a copy of a section's values, so a key stays usable after its Settings object
 * is gone.
 */
#include "platform/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"
#include "platform/record_io.h"

namespace qorse::platform {

namespace {

constexpr size_t kMaxFileSize = 1 << 20;

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Folds A to Z alone, whatever the locale, so other letters in a UTF-8 name must match byte for
// byte.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Key paths compare without regard to case, with "/" read as "\".
std::string KeyForm(std::string_view path) {
    std::string s(path);
    for (char& c : s) c = c == '/' ? '\\' : Lower(c);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts the whole text or nothing: on false, out keeps its earlier value. A bare "0x" is too
// short for the hex branch and fails in the decimal one at the "x".
bool ParseUint32(std::string_view s, uint32_t* out) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        if (s.size() > 8) return false;
        uint32_t v = 0;
        for (char c : s) {
            int d = HexDigit(c);
            if (d < 0) return false;
            v = v << 4 | static_cast<uint32_t>(d);
        }
        *out = v;
        return true;
    }
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty()) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so v is at most 4294967295 before the next multiplication and
        // a long run of digits cannot wrap the 64 bits.
        if (v > 0xFFFFFFFFu) return false;
    }
    // A negative number is stored as its two's complement: "-1" gives 0xFFFFFFFF and
    // "-2147483648", the lowest accepted, gives 0x80000000.
    if (negative && v > 0x80000000u) return false;
    *out = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
    return true;
}

}  // namespace

// Searches from the back because Parse appends a repeated name instead of replacing it: after
// Special=1 and a later Special=0 the read sees 0. The pointer refers into values_.
const std::string* SettingsKey::Find(std::string_view name) const {
    for (auto it = values_.rbegin(); it != values_.rend(); ++it)
        if (SameName(it->first, name)) return &it->second;
    return nullptr;
}

SettingRead SettingsKey::ReadString(std::string_view name, size_t max_bytes, std::string* out) const {
    const std::string* v = Find(name);
    if (!v) return SettingRead::kAbsent;
    // With max_bytes 5, "abcd" fits beside its terminating zero and "abcde" does not; out is left
    // alone then.
    if (v->size() >= max_bytes) return SettingRead::kUnreadable;
    *out = *v;
    return SettingRead::kOk;
}

SettingRead SettingsKey::ReadUint32(std::string_view name, uint32_t* out) const {
    const std::string* v = Find(name);
    if (!v) return SettingRead::kAbsent;
    return ParseUint32(*v, out) ? SettingRead::kOk : SettingRead::kUnreadable;
}

std::string Settings::DefaultPath() {
    // A variable set to an empty text counts as unset here and below, and the next one is tried.
    if (const char* p = std::getenv("QORSE_SETTINGS"); p && *p) return p;
    // A relative XDG_CONFIG_HOME is invalid by its own rules and is ignored.
    if (const char* p = std::getenv("XDG_CONFIG_HOME"); p && *p == '/')
        return std::string(p) + "/qorse/settings.ini";
    if (const char* p = std::getenv("HOME"); p && *p)
        return std::string(p) + "/.config/qorse/settings.ini";
    return {};
}

Settings Settings::Load() {
    std::string path = DefaultPath();
    return path.empty() ? Settings() : LoadFile(path);
}

Settings Settings::LoadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // A missing file or folder is an ordinary state and stays silent; other failures, such as
        // a refused permission, are reported.
        if (errno != ENOENT && errno != ENOTDIR)
            DebugOutput("Settings - " + path + ": cannot open: " + std::strerror(errno) + "\r\n");
        return Settings();
    }
    std::string text;
    char buf[4096];
    size_t n;
    // The size is tested before each block, so text passes the limit by at most 4096 bytes however
    // large the file is, and a file of exactly 1 MiB is still accepted.
    while (text.size() <= kMaxFileSize && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || text.size() > kMaxFileSize) {
        DebugOutput("Settings - " + path +
                    (failed ? ": cannot read\r\n" : ": larger than 1 MiB, ignored\r\n"));
        return Settings();
    }
    return Parse(text, path);
}

Settings Settings::Parse(std::string_view text, std::string_view source) {
    Settings s;
    size_t current = 0;  // index of the section being read + 1; 0 outside any
    int line_number = 0;
    auto complain = [&](const char* why) {
        DebugOutput("Settings - " + std::string(source) + ":" + std::to_string(line_number) + ": " +
                    why + "\r\n");
    };
    RecordReader lines(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    for (std::span<const uint8_t> bytes; lines.ReadUntil('\n', &bytes);) {
        std::string_view line(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ++line_number;
        // Goes before Trim, which drops blanks and tabs but not the carriage return of a CRLF
        // line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.find('\0') != std::string_view::npos) {
            complain("a zero byte; line ignored");
            continue;
        }
        if (line[0] == '[') {
            // Cleared first, so that values under a faulty key line are dropped and do not land in
            // the section above it.
            current = 0;
            // A lone "[" ends here too, so the length minus 2 below cannot go under zero.
            if (line.back() != ']') {
                complain("a key line without \"]\"; its values are ignored");
                continue;
            }
            std::string_view path = Trim(line.substr(1, line.size() - 2));
            if (path.empty()) {
                complain("an empty key path; its values are ignored");
                continue;
            }
            std::string form = KeyForm(path);
            // A path seen before reopens its section: the new values join the earlier ones and the
            // first spelling is kept. An index is held, not a pointer, because push_back may move
            // the sections.
            for (size_t i = 0; i < s.sections_.size(); ++i)
                if (KeyForm(s.sections_[i].path) == form) current = i + 1;
            if (!current) {
                s.sections_.push_back(Section{std::string(path), SettingsKey()});
                current = s.sections_.size();
            }
            continue;
        }
        // The first "=" splits, so "A=b=c" gives A the value "b=c". An empty value is stored; an
        // empty name is not.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || Trim(line.substr(0, eq)).empty()) {
            complain("not Name=value; line ignored");
            continue;
        }
        if (!current) {
            complain("a value outside any key; line ignored");
            continue;
        }
        s.sections_[current - 1].key.values_.emplace_back(std::string(Trim(line.substr(0, eq))),
                                                          std::string(Trim(line.substr(eq + 1))));
    }
    return s;
}

std::optional<SettingsKey> Settings::OpenKey(std::string_view path) const {
    std::string form = KeyForm(Trim(path));
    if (form.empty()) return std::nullopt;
    std::optional<SettingsKey> found;
    for (const Section& sec : sections_) {
        std::string sf = KeyForm(sec.path);
        if (sf == form) return sec.key;
        // The character after the prefix must be a separator: "Setup\QORSE" does not make
        // "Setup\QOR" exist, but it does make "Setup" exist. Such a key opens without values, and
        // the search goes on because its own section may follow.
        if (sf.size() > form.size() && sf.compare(0, form.size(), form) == 0 && sf[form.size()] == '\\')
            found = SettingsKey();
    }
    return found;
}

}  // namespace qorse::platform
