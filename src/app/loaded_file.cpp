#include "app/loaded_file.h"

namespace qorse {

char* LoadedFile::ReadLine(char* destination, int32_t capacity) {
    if (!Buffer || ReadPos >= Size || !destination || capacity < 1) return nullptr;
    int32_t stored = 0;
    bool saw_cr = false, saw_lf = false;
    while (ReadPos < Size) {
        char c = Buffer[ReadPos];
        const bool is_cr = c == '\r', is_lf = c == '\n';
        // A line ends before the first byte that follows its break; a second CR or LF
        // starts the next line.
        if ((saw_cr || saw_lf) && !((is_cr && !saw_cr) || (is_lf && !saw_lf))) break;
        if (stored < capacity - 1) destination[stored++] = c;
        ++ReadPos;
        saw_cr |= is_cr;
        saw_lf |= is_lf;
    }
    destination[stored] = 0;
    return destination;
}

}  // namespace qorse
