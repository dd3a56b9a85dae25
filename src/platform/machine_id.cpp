#include "platform/machine_id.h"

#include <cerrno>
#include <cstdio>
#include <sys/random.h>

namespace qorse::platform {

namespace {

bool FillRandom(uint8_t* data, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(data + got, size - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got == size) return true;
    // A kernel without the call: the device gives the same source.
    std::FILE* f = std::fopen("/dev/urandom", "rb");
    if (!f) return false;
    const bool ok = std::fread(data, 1, size, f) == size;
    std::fclose(f);
    return ok;
}

}  // namespace

bool NewMachineId(MachineId* out) {
    out->fill(0);
    MachineId id;
    if (!FillRandom(id.data(), id.size())) return false;
    // Version 4 in the high nibble of the third field (a little-endian 16-bit word at 6), the
    // variant 10 in the top bits of byte 8.
    id[7] = static_cast<uint8_t>((id[7] & 0x0F) | 0x40);
    id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);
    *out = id;
    return true;
}

}  // namespace qorse::platform
