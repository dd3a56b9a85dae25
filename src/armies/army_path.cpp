#include "armies/army_path.h"

#include "platform/debug_output.h"

namespace qorse {

namespace {

constexpr const char* kOutOfSpace = "Out of ArmyPath space\r\n";

}  // namespace

int ArmyPath::Init(int32_t length) {
    if (length <= 0) return 0;
    bytes_.assign(static_cast<size_t>(length), kPathStepFree);
    return 1;
}

int32_t ArmyPath::FindRun(int32_t count) const {
    int32_t run = 0;
    for (int32_t i = 0; i < size(); ++i) {
        run = bytes_[static_cast<size_t>(i)] == kPathStepFree ? run + 1 : 0;
        if (run == count) return i - count + 1;
    }
    return -1;
}

int32_t ArmyPath::Allocate(std::span<const uint8_t> steps) {
    const auto count = static_cast<int32_t>(steps.size());
    const int32_t start = count > 0 && count <= size() ? FindRun(count) : -1;
    if (start < 0) {
        platform::DebugOutput(kOutOfSpace);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i)
        bytes_[static_cast<size_t>(start + i)] = static_cast<uint8_t>(steps[static_cast<size_t>(i)] & 7);
    bytes_[static_cast<size_t>(start + count - 1)] |= kPathStepLast;
    return start;
}

int32_t ArmyPath::NextStep(int32_t* position, bool release) {
    if (!Valid(*position)) {
        *position = -1;
        return kPathNoStep;
    }
    uint8_t& b = bytes_[static_cast<size_t>(*position)];
    const int32_t direction = b & 7;
    const bool last = (b & kPathStepLast) != 0;
    if (release) b = kPathStepFree;
    *position = last ? -1 : *position + 1;
    return direction;
}

int32_t ArmyPath::PeekStep(int32_t position) const {
    return Valid(position) ? bytes_[static_cast<size_t>(position)] & 7 : kPathNoStep;
}

bool ArmyPath::IsLastStep(int32_t position) const {
    return !Valid(position) || (bytes_[static_cast<size_t>(position)] & kPathStepLast) != 0;
}

void ArmyPath::SetStep(int32_t position, int32_t direction) {
    if (!Valid(position)) return;
    uint8_t& b = bytes_[static_cast<size_t>(position)];
    if (b == kPathStepFree) return;
    b = static_cast<uint8_t>((b & kPathStepLast) | (direction & 7));
}

void ArmyPath::Truncate(int32_t position) {
    if (!Valid(position) || bytes_[static_cast<size_t>(position)] == kPathStepFree) return;
    uint8_t& b = bytes_[static_cast<size_t>(position)];
    if (b & kPathStepLast) return;
    b |= kPathStepLast;
    int32_t rest = position + 1;
    Release(&rest);
}

void ArmyPath::Release(int32_t* position) {
    while (Valid(*position)) NextStep(position, true);
    *position = -1;
}

std::vector<uint8_t> ArmyPath::Steps(int32_t position) const {
    std::vector<uint8_t> out;
    for (int32_t p = position; Valid(p) && bytes_[static_cast<size_t>(p)] != kPathStepFree; ++p) {
        out.push_back(static_cast<uint8_t>(bytes_[static_cast<size_t>(p)] & 7));
        if (bytes_[static_cast<size_t>(p)] & kPathStepLast) break;
    }
    return out;
}

void ArmyPath::SavePath(RecordWriter& out, int32_t position) const {
    int32_t k = 0;
    for (int32_t p = position; Valid(p) && bytes_[static_cast<size_t>(p)] != kPathStepFree; ++p) {
        ++k;
        if (bytes_[static_cast<size_t>(p)] & kPathStepLast) break;
    }
    out.WriteI32(k);
    for (int32_t i = 0; i < k; ++i) out.WriteU8(bytes_[static_cast<size_t>(position + i)]);
}

bool ArmyPath::LoadPath(RecordReader& in, int32_t* position) {
    *position = -1;
    uint32_t k = 0;
    if (!in.ReadCount(static_cast<uint32_t>(kArmyPathPoolSize), 1, &k)) return false;
    if (k == 0) return true;
    std::span<const uint8_t> steps;
    if (!in.ReadSpan(k, &steps)) return false;
    for (uint32_t i = 0; i < k; ++i) {
        const uint8_t b = steps[i];
        const bool last = (b & kPathStepLast) != 0;
        if ((b & ~uint8_t{0x0f}) != 0 || last != (i + 1 == k)) return false;
    }
    const int32_t start = static_cast<int32_t>(k) <= size() ? FindRun(static_cast<int32_t>(k)) : -1;
    if (start < 0) {
        platform::DebugOutput(kOutOfSpace);
        return true;
    }
    for (uint32_t i = 0; i < k; ++i) bytes_[static_cast<size_t>(start) + i] = steps[i];
    *position = start;
    return true;
}

int32_t ArmyPath::FreeBytes() const {
    int32_t n = 0;
    for (uint8_t b : bytes_) n += b == kPathStepFree ? 1 : 0;
    return n;
}

}  // namespace qorse
