#pragma once
// The flood of movement costs outward from one origin over the whole map, and the walk back
// from a target downhill in the accumulated cost. The map owns one, used only under the
// find-move service's busy lock (on the worker and on the main thread alike).

#include <cstdint>
#include <vector>

namespace qorse {

class Army;
class Map;
struct FindMoveRequest;

inline constexpr int32_t kVisitBlocked = 0x7fffffff;
inline constexpr int32_t kVisitUnvisited = 0x7ffffffe;

class VisitMap {
public:
    VisitMap() = default;
    ~VisitMap();
    VisitMap(const VisitMap&) = delete;
    VisitMap& operator=(const VisitMap&) = delete;

    // Fits the arrays to the map's size (the resize request); nothing when it already fits.
    void FitToMap(const Map& map);
    int32_t LocationCount() const { return location_count_; }
    // The accumulated cost from the origin of the last flood; kVisitUnvisited or more is
    // unreachable. Callers check the location.
    int32_t Distance(int32_t location) const {
        return distances_[static_cast<size_t>(location)];
    }

private:
    std::vector<int32_t> distances_;
    std::vector<int32_t> costs_;
    int32_t location_count_ = 0;
    int32_t width_ = 0;
};

}  // namespace qorse
