/*
 * Converts text both ways between single-byte code page 1252 and UTF-8, through Unicode code
 * points. Encoding widens each byte with kHigh and writes one to three bytes; decoding reads a
 * whole sequence, then searches kHigh backwards for its byte. The functions keep no state between
 * calls.
 */
#include "platform/window_text.h"

#include <cstdint>

namespace qorse::platform {

namespace {

// 0x80..0x9F; the five holes of the code page stand for the C1 controls of the same number.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t ToUnicode(uint8_t c) { return (c >= 0x80 && c < 0xA0) ? kHigh[c - 0x80] : c; }

// The holes map to themselves, so 0x81 is found at index 1 and returns as 0x81, while 0x80 is in
// no slot and becomes '?'.
uint8_t FromUnicode(char32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<uint8_t>(u);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == u) return static_cast<uint8_t>(0x80 + i);
    }
    return '?';
}

// Three bytes are enough because ToUnicode yields nothing above 0x2122. For example 0x20AC becomes
// E2 82 AC.
void AppendUtf8(std::string* out, char32_t u) {
    if (u < 0x80) {
        out->push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (u >> 6)));
        out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (u >> 12)));
        out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The cast comes first because a signed char would turn bytes from 0x80 up into huge code
    // points.
    for (char c : text) AppendUtf8(&out, ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        // Length 0 marks a byte that cannot lead a sequence, such as a stray continuation byte.
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                        : (lead & 0xF8) == 0xF0 ? 4 : 0;
        char32_t u = length == 1 ? lead : length == 2 ? (lead & 0x1F)
                                       : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
        bool ok = length != 0 && i + length <= text.size();
        for (size_t k = 1; ok && k < length; ++k) {
            const uint8_t c = static_cast<uint8_t>(text[i + k]);
            ok = (c & 0xC0) == 0x80;
            u = (u << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(FromUnicode(u)));
        i += length;
    }
    return out;
}

}  // namespace qorse::platform
