/*
 * Keeps registry-style keys in the settings file, each as a bracketed section line followed by its
 * name=value lines. Apart from RegistryGetString, which asks Settings, the functions work on a
 * fresh Lines, and those that change something write the whole text back. Sections are matched by
 * their KeyForm, while the file keeps the spelling it was given. RegistrySetString needs the key's
 * section line to be there already; RegistryCreateKey adds it.
 */
#include "platform/registry.h"

#include <filesystem>

#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "platform/settings.h"

namespace qorse::platform {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The result is a view into s, so it lives no longer than the text behind it.
std::string_view Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Key paths compare without regard to case, "/" read as "\", with no separator at the ends.
std::string KeyForm(std::string_view path) {
    std::string s;
    for (char c : Trim(path)) s += c == '/' ? '\\' : Lower(c);
    while (!s.empty() && s.back() == '\\') s.pop_back();
    while (!s.empty() && s.front() == '\\') s.erase(s.begin());
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The settings file as lines, with the key each line belongs to.
struct Lines {
    std::string path;
    std::vector<std::string> text;

    static Lines Read() {
        Lines l;
        l.path = Settings::DefaultPath();
        std::string data;
        // A file that cannot be read gives no lines, the same as an empty one; path stays set, so
        // a later Write can still create it.
        if (!l.path.empty() && ReadWholeFile(l.path, &data)) {
            size_t start = 0;
            while (start < data.size()) {
                size_t end = data.find('\n', start);
                if (end == std::string::npos) end = data.size();
                std::string line = data.substr(start, end - start);
                // Dropping the "\r" lets files with either line ending parse alike; Write ends
                // each line with "\n" alone.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                l.text.push_back(std::move(line));
                start = end + 1;
            }
        }
        return l;
    }
    bool Write() const {
        if (path.empty()) return false;
        std::string data;
        for (const std::string& line : text) data += line + "\n";
        std::error_code ec;
        // ec is not looked at: the result of Write comes from ReplaceFile.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        std::string reason;
        if (!ReplaceFile(path, data, &reason)) {
            DebugOutput("Registry - " + path + ": " + reason + "\r\n");
            return false;
        }
        return true;
    }
    // The key form of a section line, or nothing for another line.
    static std::optional<std::string> SectionOf(std::string_view line) {
        line = Trim(line);
        if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
        return KeyForm(line.substr(1, line.size() - 2));
    }
    // The test for a separator right after form keeps "software\foobar" from counting as below
    // "software\foo". A key is not below itself, and nothing is below an empty form, since key
    // forms never start with a separator.
    static bool IsBelow(const std::string& key, const std::string& form) {
        return key.size() > form.size() && key.compare(0, form.size(), form) == 0 && key[form.size()] == '\\';
    }
    // The index of the key's section line; npos when there is none.
    size_t Find(const std::string& form) const {
        // When a key has several section lines, the first one is the one found.
        for (size_t i = 0; i < text.size(); ++i)
            if (auto s = SectionOf(text[i]); s && *s == form) return i;
        return std::string::npos;
    }
    // The end of the section that starts at line i.
    size_t EndOf(size_t i) const {
        size_t j = i + 1;
        while (j < text.size() && !SectionOf(text[j])) ++j;
        return j;
    }
};

// The keys that the system's own installation holds: the session library's among them.
constexpr const char* kInstalledKeys[] = {"software", "software\\microsoft", "software\\microsoft\\directplay"};

}  // namespace

// A key also exists when only a deeper one has a section: "[A\B\C]" makes "A" and "A\B" exist. The
// installed keys exist without any line in the file.
bool RegistryKeyExists(std::string_view path) {
    const std::string form = KeyForm(path);
    if (form.empty()) return false;
    for (const char* k : kInstalledKeys)
        if (form == k) return true;
    const Lines l = Lines::Read();
    for (const std::string& line : l.text)
        if (auto s = Lines::SectionOf(line); s && (*s == form || Lines::IsBelow(*s, form))) return true;
    return false;
}

bool RegistryCreateKey(std::string_view path) {
    const std::string form = KeyForm(path);
    if (form.empty()) return false;
    Lines l = Lines::Read();
    // A key that already has its section is a success and the file is not written. Only a section
    // line counts here, so a key that exists merely through a deeper one still gets its own.
    if (l.Find(form) != std::string::npos) return true;
    l.text.push_back("[" + std::string(Trim(path)) + "]");
    return l.Write();
}

bool RegistrySetString(std::string_view path, std::string_view name, std::string_view value) {
    const std::string form = KeyForm(path);
    // A value is one line: a name with "=" or a line break in it, or a value with a line
    // break, would become something else when read back.
    if (form.empty() || Trim(name).empty() || name.find_first_of("=\r\n") != std::string_view::npos ||
        value.find_first_of("\r\n") != std::string_view::npos)
        return false;
    Lines l = Lines::Read();
    const size_t at = l.Find(form);
    // Stricter than RegistryKeyExists: an installed key, or one implied by a deeper section, is
    // refused until it has a section line of its own.
    if (at == std::string::npos) return false;
    const size_t end = l.EndOf(at);
    for (size_t i = at + 1; i < end; ++i) {
        const size_t eq = l.text[i].find('=');
        if (eq != std::string::npos && SameName(Trim(std::string_view(l.text[i]).substr(0, eq)), Trim(name)))
            l.text.erase(l.text.begin() + static_cast<std::ptrdiff_t>(i--));
    }
    // The new entry goes last in its section, just before the next section line or at the end of
    // the file. EndOf is asked again because erasing lines moves that place.
    l.text.insert(l.text.begin() + static_cast<std::ptrdiff_t>(l.EndOf(at)),
                  std::string(Trim(name)) + "=" + std::string(value));
    return l.Write();
}

std::optional<std::string> RegistryGetString(std::string_view path, std::string_view name) {
    const std::optional<SettingsKey> key = Settings::Load().OpenKey(path);
    std::string out;
    // A missing key and any read result but kOk both give nullopt, so the caller cannot tell them
    // apart.
    if (!key || key->ReadString(name, 4096, &out) != SettingRead::kOk) return std::nullopt;
    return out;
}

bool RegistryDeleteKey(std::string_view path) {
    const std::string form = KeyForm(path);
    if (form.empty()) return false;
    Lines l = Lines::Read();
    bool any = false;
    for (size_t i = 0; i < l.text.size();) {
        const auto s = Lines::SectionOf(l.text[i]);
        if (s && (*s == form || Lines::IsBelow(*s, form))) {
            // The section line goes with everything up to the next section line. i stays put
            // because that next line has now moved to i and must be tested too; this also catches
            // repeated sections of one key.
            l.text.erase(l.text.begin() + static_cast<std::ptrdiff_t>(i),
                         l.text.begin() + static_cast<std::ptrdiff_t>(l.EndOf(i)));
            any = true;
        } else {
            ++i;
        }
    }
    // When nothing matched, the result is false and the file is not written.
    return any && l.Write();
}

std::vector<std::string> RegistrySubkeys(std::string_view path) {
    const std::string form = KeyForm(path);
    std::vector<std::string> names;
    const Lines l = Lines::Read();
    for (const std::string& line : l.text) {
        const auto s = Lines::SectionOf(line);
        if (!s || !Lines::IsBelow(*s, form)) continue;
        // The name of the level right below, as written.
        std::string_view inner = Trim(line);
        inner = Trim(inner.substr(1, inner.size() - 2));
        std::string original;
        for (char c : inner) original += c == '/' ? '\\' : c;
        while (!original.empty() && original.front() == '\\') original.erase(original.begin());
        // original has lost the same leading characters as the key form, and lowering case keeps
        // the length, so form.size() + 1 lands just past the separator. For "software\foo" (12
        // characters) and "[Software\Foo\Bar\Baz]", the text from 13 on is "Bar\Baz", which is
        // then cut to "Bar".
        std::string rest = original.substr(form.size() + 1);
        rest = rest.substr(0, rest.find('\\'));
        // Several deeper sections can share one child, so each name is listed once, in file order
        // and in the spelling met first. A doubled separator after the parent leaves rest empty,
        // and such a line is passed over.
        bool seen = false;
        for (const std::string& n : names) seen = seen || SameName(n, rest);
        if (!seen && !rest.empty()) names.push_back(rest);
    }
    return names;
}

}  // namespace qorse::platform
