// The path pool's first fit: over long random runs of placements, walks, truncations,
// releases and loaded paths, every path lands where a plain scan from the start of the pool
// puts it, a path that finds no run is refused as the scan refuses it, and the pool holds
// the same bytes as the scan's.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "armies/army_path.h"
#include "platform/record_io.h"
#include "support/log_reader.h"

namespace qorse {
namespace {

// The pool as a plain byte array with the first fit that scans from the start.
struct ScanPool {
    explicit ScanPool(int32_t size) : bytes(static_cast<size_t>(size), kPathStepFree) {}

    int32_t FindRun(int32_t count) const {
        if (count <= 0 || count > static_cast<int32_t>(bytes.size())) return -1;
        int32_t run = 0;
        for (int32_t i = 0; i < static_cast<int32_t>(bytes.size()); ++i) {
            run = bytes[static_cast<size_t>(i)] == kPathStepFree ? run + 1 : 0;
            if (run == count) return i - count + 1;
        }
        return -1;
    }
    int32_t Place(const std::vector<uint8_t>& stored) {
        const int32_t start = FindRun(static_cast<int32_t>(stored.size()));
        for (size_t i = 0; start >= 0 && i < stored.size(); ++i) bytes[static_cast<size_t>(start) + i] = stored[i];
        return start;
    }
    bool Valid(int32_t p) const { return p >= 0 && p < static_cast<int32_t>(bytes.size()); }
    void Step(int32_t* p) {
        if (!Valid(*p)) {
            *p = -1;
            return;
        }
        uint8_t& b = bytes[static_cast<size_t>(*p)];
        const bool last = (b & kPathStepLast) != 0;
        b = kPathStepFree;
        *p = last ? -1 : *p + 1;
    }
    void Release(int32_t* p) {
        while (Valid(*p)) Step(p);
        *p = -1;
    }
    void Truncate(int32_t p) {
        if (!Valid(p) || bytes[static_cast<size_t>(p)] == kPathStepFree) return;
        uint8_t& b = bytes[static_cast<size_t>(p)];
        if (b & kPathStepLast) return;
        b |= kPathStepLast;
        int32_t rest = p + 1;
        Release(&rest);
    }
    int32_t FreeBytes() const {
        int32_t n = 0;
        for (uint8_t b : bytes) n += b == kPathStepFree ? 1 : 0;
        return n;
    }

    std::vector<uint8_t> bytes;
};

struct Rng {
    uint32_t state;
    uint32_t Next(uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    }
};

// The bytes a path is stored as: the directions with the last step marked.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& steps) {
    std::vector<uint8_t> out = steps;
    if (!out.empty()) out.back() |= kPathStepLast;
    return out;
}

// The whole pool as the saved paths would show it: the path from every position. Two pools
// with the same bytes show the same list; a free byte shows as an empty path.
std::vector<uint8_t> Image(const ArmyPath& pool) {
    std::vector<uint8_t> out;
    for (int32_t p = 0; p < pool.size(); ++p) {
        const std::vector<uint8_t> steps = pool.Steps(p);
        if (steps.empty()) {
            out.push_back(kPathStepFree);
        } else {
            out.push_back(static_cast<uint8_t>(steps[0] | (pool.IsLastStep(p) ? kPathStepLast : 0)));
        }
    }
    return out;
}

struct Case {
    const char* name;
    int32_t pool_size;
    int32_t longest;  // paths of 1..longest steps, and now and then a longer one
    int operations;
    uint32_t seed;
};

TEST(ArmyPathTest, FirstFitGivesTheScansSlotsOverLongRandomRuns) {
    const Case cases[] = {
        {"a small pool that is often full", 700, 60, 40000, 7},
        {"one step paths and long ones in a pool of odd size", 1013, 130, 40000, 11},
        {"the game's pool under 88-step paths", kArmyPathPoolSize, 88, 20000, 3},
    };
    testing::DebugCapture debug;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArmyPath pool;
        ASSERT_EQ(pool.Init(c.pool_size), 1);
        ScanPool scan(c.pool_size);
        Rng rng{c.seed};
        std::vector<int32_t> held, held_scan;  // the paths' next steps, in both pools
        int refused = 0, placed = 0;
        for (int op = 0; op < c.operations; ++op) {
            const uint32_t kind = rng.Next(100);
            if (kind < 40 || held.empty()) {
                // A new path; now and then one longer than any free run, or than the pool.
                int32_t n = 1 + static_cast<int32_t>(rng.Next(static_cast<uint32_t>(c.longest)));
                if (rng.Next(50) == 0) n = c.pool_size / 2 + static_cast<int32_t>(rng.Next(static_cast<uint32_t>(c.pool_size)));
                std::vector<uint8_t> steps(static_cast<size_t>(n));
                for (uint8_t& s : steps) s = static_cast<uint8_t>(rng.Next(8));
                int32_t got = -1;
                if (n <= kArmyPathPoolSize && rng.Next(4) == 0) {
                    // Through the saved form, as a loaded army's path.
                    RecordWriter w;
                    w.WriteI32(n);
                    for (uint8_t b : Stored(steps)) w.WriteU8(b);
                    const std::vector<uint8_t> record = w.Take();
                    RecordReader in(record);
                    ASSERT_TRUE(pool.LoadPath(in, &got));
                } else {
                    got = pool.Allocate(steps);
                }
                const int32_t expected = scan.Place(Stored(steps));
                ASSERT_EQ(got, expected) << "operation " << op << ", " << n << " steps";
                if (got < 0) {
                    ++refused;
                    continue;
                }
                ++placed;
                held.push_back(got);
                held_scan.push_back(expected);
                continue;
            }
            const size_t i = rng.Next(static_cast<uint32_t>(held.size()));
            if (kind < 75) {
                // Walks a few steps, freeing them.
                for (uint32_t k = rng.Next(6); k > 0 && held[i] >= 0; --k) {
                    pool.NextStep(&held[i], true);
                    scan.Step(&held_scan[i]);
                }
            } else if (kind < 85) {
                const int32_t at = held[i] + static_cast<int32_t>(rng.Next(4));
                pool.Truncate(at);
                scan.Truncate(held_scan[i] + (at - held[i]));
            } else {
                pool.Release(&held[i]);
                scan.Release(&held_scan[i]);
            }
            ASSERT_EQ(held[i], held_scan[i]) << "operation " << op;
            if (held[i] < 0) {
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
                held_scan.erase(held_scan.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (c.pool_size < 5000 || op % 1000 == 0) {
                ASSERT_EQ(pool.FreeBytes(), scan.FreeBytes()) << "operation " << op;
            }
        }
        EXPECT_EQ(Image(pool), scan.bytes);
        // Both kinds of answer were seen often.
        EXPECT_GT(placed, c.operations / 5);
        EXPECT_GT(refused, 20);
        for (int32_t& p : held) pool.Release(&p);
        EXPECT_EQ(pool.FreeBytes(), c.pool_size);
        std::vector<uint8_t> whole(static_cast<size_t>(c.pool_size), 1);
        EXPECT_EQ(pool.Allocate(whole), 0) << "the runs joined again into one";
    }
    EXPECT_NE(debug.Text().find("Out of ArmyPath space\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qorse
