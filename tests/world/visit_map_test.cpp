// The flood, its cache and the walk back, on small painted maps with known answers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "path_fixture.h"
#include "support/log_reader.h"
#include "world/visit_map.h"

namespace qorse::testing {
namespace {

using Rows = std::vector<std::string>;

// ---------------------------------------------------------------- paths with known answers

struct PathCase {
    const char* name;
    Rows rows;
    int32_t unit_type;
    // Both ends are given as column and row, counted from 0. The text in path uses the same order,
    // so "1,1 2,1" is one step along a row.
    int32_t from_x, from_y, to_x, to_y;
    const char* path;  // "" when no path is found
};

// Each case checks the whole cell list, so a changed tie rule shows up even when the length stays
// right. The edge cases also fix that the map wraps both ways: from 0,1 to 9,1 on ten columns is a
// single step, as is 2,0 to 2,9 on ten rows.
TEST_F(PathTest, PathsOnPaintedMapsHaveTheirKnownCells) {
    // Twelve columns keep the direct way from column 1 to column 5 (4 steps) shorter than the way
    // over the edge (8 steps). With only three rows all rows touch, so the cells 4,0, 4,1 and 4,2
    // are equally cheap before 5,1, and nearness to the origin picks 4,1.
    const Rows plain12{"............", "............", "............"};
    const PathCase cases[] = {
        // Among the cheapest neighbours the walk back takes the one nearest the origin.
        {"straight", plain12, kWalker, 1, 1, 5, 1, "1,1 2,1 3,1 4,1 5,1"},
        {"along the row first", Rows(12, "............"), kWalker, 1, 1, 5, 3, "1,1 2,1 3,1 4,2 5,3"},
        {"straight down", {".....", ".....", ".....", ".....", "....."}, kWalker, 2, 0, 2, 2, "2,0 2,1 2,2"},
        // Equal distance and equal nearness: the earlier direction (NE before NW).
        {"around rock", {".....", "..#..", ".....", ".....", "....."}, kWalker, 2, 0, 2, 2, "2,0 3,1 2,2"},
        {"through the gap", {"..........", "....#.....", "....#.....", "....#.....", "....#....."}, kWalker,
         2, 2, 6, 2, "2,2 3,1 4,0 5,1 6,2"},
        {"west edge", {"..........", "..........", ".........."}, kWalker, 0, 1, 9, 1, "0,1 9,1"},
        {"north edge", Rows(10, "....."), kWalker, 2, 0, 2, 9, "2,0 2,9"},
        // The ship keeps to the water and rounds the land by the west coast.
        {"ship", {"~~~~~~~~", "~......~", "~~~~~~~~", "........"}, kShip, 3, 0, 3, 2,
         "3,0 2,0 1,0 0,1 1,2 2,2 3,2"},
        {"ship onto land", {"~~~~~~~~", "~......~", "~~~~~~~~", "........"}, kShip, 3, 0, 3, 1, ""},
        {"flyer over water", {"............", "..~~~~......", "............"}, kFlyer, 1, 1, 6, 1,
         "1,1 2,1 3,1 4,1 5,1 6,1"},
            // Hills cost 3: two plain steps around are cheaper than one hill (south-west comes
        // before north-west on a tie of both rules).
        {"around a hill", {".....", "..h..", "....."}, kWalker, 1, 1, 3, 1, "1,1 2,2 3,1"},
        {"island", {"..~~..~~....", "..~~..~~....", "..~~..~~...."}, kWalker, 0, 1, 4, 1, ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Painting again gives each case a fresh map, so no army of an earlier case stands in the
        // way.
        Paint(c.rows);
        Army* a = AddMover(c.from_x, c.from_y, c.unit_type);
        const int ok = Plan(a, c.to_x, c.to_y);
        // An empty expected path means the request must fail with 0, and the path text must then
        // be empty as well.
        EXPECT_EQ(ok, *c.path ? 1 : 0);
        EXPECT_EQ(PathText(), c.path);
    }
}

// Rows 0 and 2 are open, so the way around takes five steps, as many as straight through the
// water. The step count alone would not tell the two apart, hence the look at the terrain of every
// cell.
TEST_F(PathTest, AWalkerGoesAroundWaterThatAFlyerCrosses) {
    Paint({"............", "..~~~~......", "............"});
    Army* a = AddMover(1, 1, kWalker);
    ASSERT_EQ(Plan(a, 6, 1), 1);
    EXPECT_EQ(map().move_map.move_count, 5);
    // The move count is a number of steps, while the list holds both ends: five steps are six
    // locations, so the index runs up to and including 5.
    for (int32_t i = 0; i <= 5; ++i) EXPECT_EQ(map().TerrainTypeAt(map().move_map.moves[static_cast<size_t>(i)]), 0);
}

TEST_F(PathTest, ArmiesOnTheWayBlockButNotOnTheTarget) {
    struct Case {
        int32_t enemy_x, enemy_y;
        const char* path;
    };
    // An enemy on 3,1 forces a detour of equal length through 3,2, which wins over 3,0 by
    // direction order because both are equally cheap and equally near the origin. An enemy on the
    // target 5,1 changes nothing, since the target itself is exempt from blocking by armies.
    for (const Case& c : {Case{3, 1, "1,1 2,1 3,2 4,1 5,1"}, Case{5, 1, "1,1 2,1 3,1 4,1 5,1"}}) {
        Paint({"............", "............", "............"});
        AddMover(c.enemy_x, c.enemy_y, kWalker, 1);
        Army* a = AddMover(1, 1, kWalker);
        EXPECT_EQ(Plan(a, 5, 1), 1);
        EXPECT_EQ(PathText(), c.path) << c.enemy_x;
    }
}

// The target's exemption covers armies only: a target on another continent stays blocked like the
// rest of that land. Columns 8 to 11 do belong to the walker's continent, because they join
// columns 0 and 1 over the west edge, so column 9 must have been reached.
TEST_F(PathTest, ALandFloodNeverEntersAnotherContinent) {
    Paint({"..~~..~~....", "..~~..~~....", "..~~..~~...."});
    Army* a = AddMover(0, 1, kWalker);
    EXPECT_EQ(Plan(a, 4, 1), 0);
    for (int32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(map().visit_map.Distance(At(4, y)), kVisitBlocked);
        EXPECT_EQ(map().visit_map.Distance(At(5, y)), kVisitBlocked);
        EXPECT_LT(map().visit_map.Distance(At(9, y)), kVisitUnvisited);
    }
}

TEST_F(PathTest, IslandsStayApartOnASeaOfMoreThan32767Cells) {
    // Every pure water cell is a continent of its own: far more ids than 16 bits hold.
    Rows rows(200, std::string(200, '~'));
    // Three characters replace three, so the row stays 200 wide. The two islands cover columns 10
    // to 12 and 20 to 22, with seven columns of sea between them.
    rows[10].replace(10, 3, "...");
    rows[10].replace(20, 3, "...");
    Paint(rows);
    Army* a = AddMover(11, 10, kWalker);
    // Both answers are needed: the refusal shows that the islands have different ids, and the
    // success on the army's own island shows that it can move at all.
    EXPECT_EQ(Plan(a, 21, 10), 0);
    EXPECT_EQ(Plan(a, 12, 10), 1);
}

TEST_F(PathTest, TheLongestPathHas199Steps) {
    // A corridor between rock, longer than a path either way round.
    Rows rows{std::string(401, '#'), std::string(401, '.'), std::string(401, '#')};
    // The map wraps, so the width decides which way is shorter. On 401 columns location 199 is 199
    // steps east or 202 west, and location 200 is 200 east or 201 west, so the second target is
    // too far in both directions.
    Paint(rows);
    Army* a = AddMover(0, 1, kWalker);
    DebugCapture debug;
    // 199 steps are 200 locations with the origin counted, the longest list that is accepted.
    EXPECT_EQ(Plan(a, 199, 1), 1);
    EXPECT_EQ(map().move_map.move_count, 199);
    EXPECT_EQ(debug.Text(), "");
    EXPECT_EQ(Plan(a, 200, 1), 0);
    // A failed request resets the count; the 199 of the request before must not survive it.
    EXPECT_EQ(map().move_map.move_count, 0);
    EXPECT_EQ(debug.Text(), "max moves exceeded!\r\n");
}

TEST_F(PathTest, StepCostsAreClampedByTheKindOfFlood) {
    struct Case {
        int32_t unit_type;
        uint32_t mode;
        int32_t distance;  // of a location 4 steps away
    };
    // The distance over four plain steps gives the cost of one: 4 means 1 per step and 8 means 2.
    // The first two types must come out at 1 per step in both modes, while kWalker pays 1 for a
    // path and 2 in the land estimate.
    const Case cases[] = {
        {kFreeWalker, 0, 4},  {kNegativeWalker, 0, 4},  {kWalker, 0, 4},
        {kFreeWalker, kFindMoveEstimateLand, 4}, {kNegativeWalker, kFindMoveEstimateLand, 4},
        {kWalker, kFindMoveEstimateLand, 8},
    };
    for (const Case& c : cases) {
        Paint({"............", "............", "............"});
        Army* a = AddMover(1, 1, c.unit_type);
        FindMoveRequest r;
        r.army = a->id;
        // An estimate hands its result to the callback and needs no distant target, so the army's
        // own location serves here. The path branch below sets a real one.
        r.target = At(1, 1);
        r.mode = c.mode;
        if (c.mode) {
            int32_t seen = -1;
            r.callback_data = &seen;
            // The lambda captures nothing, so it computes the location itself: 5 + 12 is cell 5,1
            // of the twelve-wide map. The value -2 marks a call with null, and -1 remains if there
            // was no call.
            r.callback = [](void* data, const VisitMap* v) { *static_cast<int32_t*>(data) = v ? v->Distance(5 + 12) : -2; };
            r.mode = c.mode;
            EXPECT_EQ(map().move_map.FindPath(*a, r), 1);
            EXPECT_EQ(seen, c.distance) << c.unit_type;
        } else {
            r.target = At(5, 1);
            EXPECT_EQ(map().move_map.FindPath(*a, r), 1);
            EXPECT_EQ(map().visit_map.Distance(At(5, 1)), c.distance) << c.unit_type;
        }
    }
}

// ---------------------------------------------------------------- the flood cache

TEST_F(PathTest, AChangedTargetFloodsAgainOnlyWhenATargetIsOccupied) {
    struct Case {
        bool first_occupied, second_occupied;
        bool flooded_again;
    };
    // The costs leave an army on the target unblocked, so they depend on which cell was the
    // target. If the first target was occupied, its cell is open in the kept costs but should
    // block the second request; if the second is occupied, its cell is blocked but should be open.
    // With both empty the costs agree and the flood can be reused.
    for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        Paint({"............", "............", "............"});
        if (c.first_occupied) AddMover(5, 1, kWalker, 1);
        if (c.second_occupied) AddMover(7, 1, kWalker, 1);
        Army* a = AddMover(1, 1, kWalker);
        ASSERT_EQ(Plan(a, 5, 1), 1);
        ASSERT_EQ(Plan(a, 7, 1), 1);
        // The key keeps the target of the request that caused the flood, so it still names 5,1
        // when the second request was answered from the cache.
        EXPECT_EQ(map().visit_map.key().target, c.flooded_again ? At(7, 1) : At(5, 1));
    }
}

TEST_F(PathTest, ANewGridOfTheSameSizeIsFloodedAfresh) {
    Paint({".....", ".....", "....."});
    Army* a = AddMover(1, 1, kWalker);
    ASSERT_EQ(Plan(a, 3, 1), 1);
    EXPECT_EQ(PathText(), "1,1 2,1 3,1");
    // Size, origin, target and unit type are all as before, so only the new grid can tell the
    // cache that its flood is stale. Through the hill the path would cost 3 + 1 = 4, around it 2.
    Paint({".....", "..h..", "....."});
    a = AddMover(1, 1, kWalker);
    ASSERT_EQ(Plan(a, 3, 1), 1);
    EXPECT_EQ(PathText(), "1,1 2,2 3,1");
}

TEST_F(PathTest, ATileChangedBetweenTwoEstimatesFloodsAgain) {
    Paint({".....", ".....", "....."});
    Army* a = AddMover(1, 1, kWalker);
    // Two estimates with the same key share one flood, unless the terrain changed between.
    auto estimate = [&] {
        FindMoveRequest r;
        r.army = a->id;
        r.target = At(3, 1);
        r.mode = kFindMoveEstimateLand;
        int32_t distance = -1;
        r.callback_data = &distance;
        r.callback = [](void* data, const VisitMap* v) {
            constexpr int32_t kChanged = 2 + 5 * 1;  // (2, 1) of the five-wide map
            if (v) *static_cast<int32_t*>(data) = v->Distance(kChanged);
        };
        EXPECT_EQ(map().move_map.FindPath(*a, r), 1);
        return distance;
    };
    const int32_t plain = estimate();
    // A positive distance shows that the callback received a flood, since the initial -1 would
    // remain otherwise. Without this check the comparison below could pass on a missing first
    // estimate.
    ASSERT_GT(plain, 0);
    // The terrain is changed in place on the same map, unlike a repaint, so the cache must notice
    // the edit itself.
    ASSERT_EQ(map().ForceTexture(2, 1, TileOf('h')), 1);
    EXPECT_GT(estimate(), plain) << "the hills cost more than the plain they replace";
}

TEST_F(PathTest, AResizeFitsTheArraysOnce) {
    Paint({"......", "......", "......", "......"});
    VisitMap& v = map().visit_map;
    v.FitToMap(map());
    EXPECT_EQ(v.LocationCount(), 24);
    // Flooded from the centre (3, 2) over costs of 1.
    EXPECT_EQ(v.Distance(At(3, 2)), 0);
    // The distance is the larger of the two offsets from the centre: three columns and two rows
    // give 3 diagonal or straight steps.
    EXPECT_EQ(v.Distance(At(0, 0)), 3);
    // Location 0 is the corner 0,0. A second flood would enter it from a cell at distance 2 and
    // give 2 + 7 = 9, so the 3 below proves that none was run.
    v.Costs()[0] = 7;  // a resize of the same size floods nothing
    v.FitToMap(map());
    EXPECT_EQ(v.Distance(At(0, 0)), 3);
}

TEST_F(PathTest, AnEstimateWithoutArraysCallsBackWithNull) {
    Paint({"......", "......"});
    Army* a = AddMover(1, 1, kWalker);
    // Releasing the arrays first makes the request allocate again, and the flag then makes that
    // allocation fail. With the arrays still in place there would be nothing to fail.
    map().visit_map.Release();
    map().visit_map.fail_next_allocation = true;
    FindMoveRequest r;
    r.army = a->id;
    r.target = At(2, 1);
    r.mode = kFindMoveEstimateLand;
    int calls = 0;
    // A non-null marker that is not dereferenced, so a callback that received null can be told
    // from one that was not called.
    const VisitMap* seen = reinterpret_cast<const VisitMap*>(1);
    // The callback gets a single data pointer, so both results travel through one record.
    struct Seen {
        int* calls;
        const VisitMap** seen;
    } record{&calls, &seen};
    r.callback_data = &record;
    r.callback = [](void* data, const VisitMap* v) {
        auto* into = static_cast<Seen*>(data);
        ++*into->calls;
        *into->seen = v;
    };
    EXPECT_EQ(map().move_map.FindPath(*a, r), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, nullptr);
}

// ---------------------------------------------------------------- against the plain list

// The open list as a sorted singly linked list with an insertion cursor, node by node, and
// the walk back, written plainly: the flood of the visit map must give the same distances
// and the same paths.
struct ListFlood {
    struct Node {
        int32_t location;
        Node* next;
    };
    // Filled by Run and read by Path, so Run must come first. The list nodes hold no distance of
    // their own; their order is judged through this array.
    std::vector<int32_t> distance;
    // Expects one cost for each cell of the map, none negative. A cost is paid on entering a cell,
    // and cells are taken in order of distance, so the first cell to reach a neighbour gives it
    // its final distance and nothing is ever lowered later.
    void Run(const Map& map, const std::vector<int32_t>& cost, int32_t origin) {
        const size_t n = cost.size();
        distance.assign(n, 0);
        for (size_t i = 0; i < n; ++i) distance[i] = cost[i] == kVisitBlocked ? kVisitBlocked : kVisitUnvisited;
        // Owns the nodes until the run ends, including those already taken off the list, so the
        // raw pointers stay valid.
        std::vector<std::unique_ptr<Node>> nodes;
        Node* head = nullptr;
        Node* cursor = nullptr;
        Node* before = nullptr;
        auto insert = [&](int32_t l, int32_t d) {
            nodes.push_back(std::make_unique<Node>(Node{l, nullptr}));
            Node* node = nodes.back().get();
            // The search resumes at the last inserted node and restarts at the head only when that
            // node lies too far along. In both cases it stops at the first node not nearer than d,
            // so a new node goes ahead of its equals: 4 put into 2, 4, 4 lands directly after the
            // 2.
            if (!cursor || distance[static_cast<size_t>(cursor->location)] > d) {
                cursor = head;
                before = nullptr;
            }
            while (cursor && distance[static_cast<size_t>(cursor->location)] < d) {
                before = cursor;
                cursor = cursor->next;
            }
            node->next = cursor;
            (before ? before->next : head) = node;
            // The cursor is now the new node and before is its predecessor, or null at the head.
            // The next insertion relies on this pair.
            cursor = node;
        };
        // The origin gets 0 whatever its own cost is, even on a blocked cell.
        distance[static_cast<size_t>(origin)] = 0;
        insert(origin, 0);
        while (head) {
            Node* g = head;
            head = g->next;
            // If the node just taken off was the cursor or its predecessor, the pair no longer
            // describes the list. Linking through it would hang new nodes onto a removed one and
            // lose them.
            if (g == cursor || g == before) cursor = before = nullptr;
            for (int d = 0; d < 8; ++d) {
                const int32_t nb = map.Neighbour(g->location, d);
                // One comparison skips blocked cells and those already reached, since only
                // untouched cells hold kVisitUnvisited. A neighbour equal to the cell itself
                // counts as none.
                if (nb == g->location || distance[static_cast<size_t>(nb)] != kVisitUnvisited) continue;
                distance[static_cast<size_t>(nb)] = distance[static_cast<size_t>(g->location)] + cost[static_cast<size_t>(nb)];
                insert(nb, distance[static_cast<size_t>(nb)]);
            }
        }
    }
    // Walks from the target to the origin by the cheapest neighbour and returns the locations in
    // travelling order, or an empty string on failure. It needs costs of at least 1, so that the
    // origin is the only cell at distance 0 and each step gets nearer to it.
    std::string Path(const Map& map, int32_t origin, int32_t target, int32_t capacity) const {
        const int32_t w = map.Width();
        // Nearness ignores the wrap: on a map 20 wide, columns 0 and 19 of one row are 361 apart,
        // not 1. Measuring over the edge would settle some ties differently.
        auto sq = [w](int32_t a, int32_t b) {
            const int32_t dx = a % w - b % w, dy = a / w - b / w;
            return dx * dx + dy * dy;
        };
        std::vector<int32_t> list{target};
        int32_t at = target;
        while (at != origin) {
            if (distance[static_cast<size_t>(at)] >= kVisitUnvisited) return "";
            int32_t kept = -1;
            for (int d = 0; d < 8; ++d) {
                const int32_t nb = map.Neighbour(at, d);
                if (nb == at) continue;
                const int32_t dn = distance[static_cast<size_t>(nb)];
                if (dn == 0) {
                    kept = nb;
                    break;
                }
                if (dn >= kVisitUnvisited) continue;
                // Both comparisons are strict, so on a full tie the earlier direction is kept.
                if (kept < 0 || dn < distance[static_cast<size_t>(kept)] ||
                    (dn == distance[static_cast<size_t>(kept)] && sq(nb, origin) < sq(kept, origin)))
                    kept = nb;
            }
            if (kept < 0) return "";
            list.push_back(at = kept);
            // The capacity counts locations, both ends included. With 3, a path of three cells
            // passes because the third is the origin; a path of four fails when its third cell is
            // added.
            if (at != origin && static_cast<int32_t>(list.size()) >= capacity) return "";
        }
        std::string out;
        for (auto it = list.rbegin(); it != list.rend(); ++it) out += std::to_string(*it) + " ";
        return out;
    }
};

TEST_F(PathTest, FloodsAndPathsEqualThoseOfThePlainSortedList) {
    std::mt19937 random(7);  // test data only
    for (int round = 0; round < 6; ++round) {
        const int32_t w = 20 + round * 7, h = 15 + round * 3;
        Paint(Rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.')));
        const auto n = static_cast<size_t>(w * h);
        std::vector<int32_t> cost(n);
        std::vector<uint8_t> bytes(n);
        // Zero costs (which only `testvisit` floods with) make the order among equals matter.
        const int32_t lowest = round % 2 ? 0 : 1;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t r = random() % 100;
            cost[i] = r < 12 ? kVisitBlocked : lowest + static_cast<int32_t>(random() % 9);
            // Few kinds of cost make many ties, which the walk back must settle alike.
            bytes[i] = static_cast<uint8_t>(1 + random() % (round < 3 ? 3 : 255));
        }
        // The origin may fall on a blocked cell; the two floods must agree there too.
        const auto origin = static_cast<int32_t>(random() % n);
        ListFlood plain;
        plain.Run(map(), cost, origin);
        VisitMap v;
        ASSERT_EQ(v.Allocate(static_cast<int32_t>(n)), 1);
        v.FitToMap(map());
        // The costs go in after the fit, because fitting floods over costs of its own.
        v.Costs() = cost;
        v.Flood(origin);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(v.Distance(static_cast<int32_t>(i)), plain.distance[i]) << i;

        // Paths over byte costs stop their flood early; they must not differ from the whole
        // flood's.
        std::vector<int32_t> byte_cost(bytes.begin(), bytes.end());
        plain.Run(map(), byte_cost, origin);
        for (int t = 0; t < 60; ++t) {
            const auto target = static_cast<int32_t>(random() % n);
            int32_t moves[kMaxMoves];
            int32_t count = 0;
            const int ok = map().visit_map.FindPathOverCosts(map(), origin, target, moves, bytes.data(), &count,
                                                             kMaxMoves, kFindMoveSafe);
            std::string got;
            // A failed request leaves the text empty, which must match the empty string of the
            // plain walk.
            for (int32_t i = 0; ok && i <= count; ++i) got += std::to_string(moves[i]) + " ";
            if (origin == target) continue;
            EXPECT_EQ(got, plain.Path(map(), origin, target, kMaxMoves)) << round << " " << target;
        }
    }
}

// The default path on painted terrain with armies in the way, and the cache: a later request
// from the same origin is answered over the costs of the first one's flood, even after an
// army stepped into the way.
TEST_F(PathTest, DefaultPathsEqualThoseOfThePlainFloodOverTheFirstRequestsCosts) {
    std::mt19937 random(11);  // test data only
    const char kinds[] = {'.', '.', '.', '.', 'h', 'f', '.', '~', '#'};
    int found = 0;
    for (int round = 0; round < 4; ++round) {
        const int32_t w = 30 + round * 5, h = 20;
        Rows rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
        for (std::string& r : rows)
            for (char& c : r) c = kinds[random() % sizeof kinds];
        Paint(rows);
        const auto n = static_cast<size_t>(w * h);
        std::vector<Army*> enemies;
        for (int e = 0; e < 25; ++e) enemies.push_back(AddMover(static_cast<int32_t>(random() % w), static_cast<int32_t>(random() % h), kWalker, 1));
        int32_t ox, oy;
        // Draws again until the cell is plain and free, so that the walker starts on land with no
        // enemy on its cell.
        do {
            ox = static_cast<int32_t>(random() % w);
            oy = static_cast<int32_t>(random() % h);
        } while (rows[static_cast<size_t>(oy)][static_cast<size_t>(ox)] != '.' || map().IsOccupied(At(ox, oy)));
        Army* a = AddMover(ox, oy, kWalker);
        const int32_t origin = At(ox, oy);

        // The first request's costs, as the flood would set them all at once.
        const int32_t first_target = static_cast<int32_t>(random() % n);
        std::vector<int32_t> cost(n);
        {
            auto ids = world_->geography().Ready(map());
            const int32_t home = world_->geography().ContinentAt(origin);
            const int32_t step[] = {1, 9, 1, 3, 2};  // the walker's, by terrain type
            for (size_t i = 0; i < n; ++i) {
                const auto l = static_cast<int32_t>(i);
                // The continent is tested first, so even the first target is blocked when it lies
                // elsewhere. The origin is exempt from the army test because the walker itself
                // stands on it.
                if (world_->geography().ContinentAt(l) != home) cost[i] = kVisitBlocked;
                else if (l != origin && l != first_target && map().IsBlockedForPath(l)) cost[i] = kVisitBlocked;
                else cost[i] = step[map().TerrainTypeAt(l)];
            }
        }
        ListFlood plain;
        plain.Run(map(), cost, origin);
        auto path_of = [&](int32_t target) {
            FindMoveRequest r;
            r.target = target;
            std::string got;
            PathMover m;
            MakePathMover(map(), *a, &m);
            int32_t count = 0;
            if (map().visit_map.FindPath(map(), m, origin, target, map().move_map.moves.data(), &count, kMaxMoves, 0))
                for (int32_t i = 0; i <= count; ++i) got += std::to_string(map().move_map.moves[static_cast<size_t>(i)]) + " ";
            return got;
        };
        EXPECT_EQ(path_of(first_target), plain.Path(map(), origin, first_target, kMaxMoves)) << round;
        for (int t = 0; t < 30; ++t) {
            // An army steps elsewhere between two requests: the reused flood does not see it.
            Army* moved = enemies[random() % enemies.size()];
            map().MoveSprite(moved, moved->location, static_cast<int32_t>(random() % n));
            int32_t target;
            do target = static_cast<int32_t>(random() % n);
            while (map().IsBlockedForPath(target));
            // The costs computed above would no longer be the ones in use, so the remaining
            // requests of this round are dropped.
            if (map().IsBlockedForPath(first_target)) break;  // that would flood afresh
            // Computed over the costs from before any army moved, which is what the reused flood
            // must still reflect.
            const std::string expected = plain.Path(map(), origin, target, kMaxMoves);
            EXPECT_EQ(path_of(target), expected) << round << " " << target;
            found += !expected.empty();
        }
    }
    EXPECT_GT(found, 60);  // most targets are reachable: the comparison is not of failures
}

TEST_F(PathTest, APathDependsOnlyOnTheMapAndTheRequest) {
    const Rows rows{"....h.......", "..~~hh..f...", "..~..h..ff..", "....h......."};
    std::string first;
    for (int i = 0; i < 3; ++i) {
        Paint(rows);
        // Another flood in between leaves nothing behind that changes the answer.
        Army* other = AddMover(9, 3, kWalker);
        // This flood starts from another origin and its result does not matter. The other army
        // stays on 9,3 in every round, so it affects the compared paths alike.
        Plan(other, 0, 0);
        Army* a = AddMover(0, 2, kWalker);
        ASSERT_EQ(Plan(a, 11, 1), 1);
        // The first round only records the path; the comparison has meaning from the second round
        // on.
        if (i == 0) first = PathText();
        EXPECT_EQ(PathText(), first);
    }
}

}  // namespace
}  // namespace qorse::testing
