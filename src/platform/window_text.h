#pragma once
// The game's text is code page 1252, as the original platform's narrow calls were; the window
// system speaks UTF-8. Typed characters go one way, titles and message boxes the other.

#include <string>
#include <string_view>

namespace qorse::platform {

std::string Cp1252ToUtf8(std::string_view text);
// A character 1252 cannot hold becomes '?', as the original's conversion gave; a malformed
// sequence gives one '?' per byte it spoils.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace qorse::platform
