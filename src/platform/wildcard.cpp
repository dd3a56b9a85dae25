#include "platform/wildcard.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace qorse::platform {

namespace fs = std::filesystem;

namespace {

// The original search rewrote the pattern before matching: "?" became a question mark that
// also matches nothing before a dot or at the end, a dot before "?" or "*" (or at the end)
// one that also matches the end of the name, and a "*" before a dot one that stops at the
// name's last dot.
enum Token : unsigned char { kLiteral, kStar, kStarToLastDot, kQuestion, kDot };

struct Element {
    Token token;
    unsigned char ch;
};

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

std::vector<Element> Compile(std::string_view pattern) {
    if (pattern == "*.*") pattern = "*";
    std::vector<Element> out;
    out.reserve(pattern.size());
    for (size_t k = 0; k < pattern.size(); ++k) {
        char c = pattern[k];
        char next = k + 1 < pattern.size() ? pattern[k + 1] : '\0';
        if (c == '?')
            out.push_back({kQuestion, 0});
        else if (c == '.' && (next == '?' || next == '*' || next == '\0'))
            out.push_back({kDot, 0});
        else if (c == '*' && next == '.')
            out.push_back({kStarToLastDot, 0});
        else if (c == '*') {
            if (out.empty() || out.back().token != kStar) out.push_back({kStar, 0});
        } else
            out.push_back({kLiteral, Fold(static_cast<unsigned char>(c))});
    }
    return out;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    std::vector<Element> p = Compile(pattern);
    const size_t m = p.size();
    const size_t last_dot = name.rfind('.');
    // Every pattern position still possible after the characters consumed so far; the
    // epsilon moves only go forward, so one ascending pass closes the set.
    std::vector<char> active(m + 1, 0), next(m + 1, 0);
    active[0] = 1;
    for (size_t ni = 0;; ++ni) {
        const bool at_end = ni == name.size();
        const char c = at_end ? '\0' : name[ni];
        for (size_t k = 0; k < m; ++k) {
            if (!active[k]) continue;
            switch (p[k].token) {
                case kStar:
                case kStarToLastDot: active[k + 1] = 1; break;
                case kQuestion:
                    if (at_end || c == '.') {
                        size_t j = k;
                        while (j < m && p[j].token == kQuestion) ++j;
                        active[j] = 1;
                    }
                    break;
                case kDot:
                    if (at_end) active[k + 1] = 1;
                    break;
                case kLiteral: break;
            }
        }
        if (at_end) return active[m] != 0;

        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        const unsigned char folded = Fold(static_cast<unsigned char>(c));
        for (size_t k = 0; k < m; ++k) {
            if (!active[k]) continue;
            size_t to = m + 1;  // none
            switch (p[k].token) {
                case kLiteral: if (p[k].ch == folded) to = k + 1; break;
                case kStar: to = k; break;
                case kStarToLastDot: if (c != '.' || ni != last_dot) to = k; break;
                case kQuestion: if (c != '.') to = k + 1; break;
                case kDot: if (c == '.') to = k + 1; break;
            }
            if (to <= m) {
                next[to] = 1;
                any = true;
            }
        }
        if (!any) return false;
        active.swap(next);
    }
}

ListStatus ListMatching(std::string_view filespec, bool dot_entries,
                        std::vector<std::string>* names) {
    names->clear();
    std::string normal = NormalizeSeparators(filespec);
    size_t slash = normal.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : normal.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? normal : normal.substr(slash + 1);
    // No name on disk is longer than 255 bytes, and the bound keeps matching cheap.
    if (pattern.empty() || pattern.size() > 255) return ListStatus::kInvalidFilespec;
    if (folder.find_first_of("*?") != std::string::npos) return ListStatus::kInvalidFilespec;

    std::string where = folder.empty() ? std::string(".") : ResolvePath(folder);
    std::error_code ec;
    if (!fs::is_directory(where, ec)) return ListStatus::kInvalidFilespec;

    fs::directory_iterator it(where, ec);
    if (ec) return ListStatus::kError;
    std::vector<std::string> found;
    while (it != fs::directory_iterator()) {
        std::string name = it->path().filename().string();
        if (WildcardMatch(pattern, name)) found.push_back(std::move(name));
        it.increment(ec);
        if (ec) return ListStatus::kError;
    }
    std::sort(found.begin(), found.end());

    if (dot_entries) {
        for (const char* dots : {".", ".."})
            if (WildcardMatch(pattern, dots)) names->push_back(dots);
    }
    names->insert(names->end(), std::make_move_iterator(found.begin()),
                  std::make_move_iterator(found.end()));
    return names->empty() ? ListStatus::kNoMatch : ListStatus::kOk;
}

}  // namespace qorse::platform
