/*
 * Keeps a map's objects in a table of slots indexed by sprite id, and derives from it the draw
 * order, turn and tick walks, picking, path balls and sprite files. Ids below reserved_ belong to
 * path balls that the list allocates itself, the rest to other sprites, and highest_id_ is the
 * upper limit for scans. Removal has two steps: sprites are retired into a queue, and FreeRetired
 * destroys them once no Walk is open. Link and Unlink re-sort the draw list at once, except during
 * a load, which sorts at its end. Init comes first, since it sizes the slots and stores the map
 * through which world, app and kinds are reached.
 */
#include "world/sprite_list.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "app/app.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/world.h"

namespace qorse {

namespace {

// Bits 1, 7, 9, 12 and 31 of an army's flags last one turn.
constexpr uint32_t kArmyTurnFlagsKept = 0x7fffed7d;

// Depth as a sort key with a total order: a depth that is not a number sorts last.
float DepthKey(const Sprite* s) {
    // A comparison with NaN is false both ways, which would break the strict weak ordering that
    // std::stable_sort requires.
    return std::isnan(s->depth) ? std::numeric_limits<float>::infinity() : s->depth;
}

}  // namespace

void SpriteList::ResetUnitCounters() {
    // Outside a combat the combat serial continues from the world's last one.
    if (World* w = world()) {
        App* app = w->app();
        // Without an app there is no view to ask, so the serials restart as they do outside
        // combat.
        const bool on_combat_screen = app && app->LocalSelection().view_mode == kCombatScreen;
        w->state().RestartSerials(on_combat_screen);
    }
}

// Marks a walk of the slots: removals inside it are never freed before it ends, and the
// loops re-read the slot array each step because a hook may re-create it.
class SpriteList::Walk {
public:
    // A counter and not a flag, so that walks can nest: a hook that opens and closes a walk of its
    // own leaves the outer one still holding FreeRetired off.
    explicit Walk(SpriteList& list) : list_(list) { ++list_.walking_; }
    ~Walk() { --list_.walking_; }
    // A copy would lower the counter a second time without ever having raised it.
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

private:
    SpriteList& list_;
};

// A sprite read from a file that has no slot yet, with the kind that will place it. The pointer
// owns the object, so whoever holds the vector has to place or destroy every entry.
struct SpriteList::Staged {
    Sprite* sprite;
    const SpriteKind* kind;
};

// Free only moves the sprites and the path ball array to the retired lists, so FreeRetired has to
// follow it to release them.
SpriteList::~SpriteList() {
    Free();
    FreeRetired();
}

World* SpriteList::world() const { return map_ ? map_->world() : nullptr; }

PathBallView* SpriteList::BallView() const {
    World* w = world();
    App* app = w ? w->app() : nullptr;
    return app && app->services.ui ? app->services.ui->PathBalls() : nullptr;
}

const SpriteKinds* SpriteList::kinds() const {
    World* w = world();
    return w ? &w->kinds() : nullptr;
}

// Decides by address and not by type code, so a path indicator allocated elsewhere, such as the
// scratch one of ReadRecords, does not count. Init allocates the array only for a positive count,
// so a non-null array implies that reserved_ is at least 1.
bool SpriteList::IsPathBall(const Sprite* sprite) const {
    if (!path_balls_ || !sprite) return false;
    const Sprite* first = &path_balls_[0];
    const Sprite* last = &path_balls_[static_cast<size_t>(reserved_ - 1)];
    // The built-in <= is unspecified for pointers into different objects; std::less_equal
    // guarantees a total order for them.
    std::less_equal<const Sprite*> le;
    return le(first, sprite) && le(sprite, last);
}

// ---------------------------------------------------------------- set-up and teardown

int SpriteList::Init(int32_t capacity, int32_t path_balls, Map* map) {
    // Tears down an earlier set-up, so that Init can be called again. The old sprites leave the
    // chains of the old map here, before map_ is replaced below.
    Free();
    // The path balls are taken out of the capacity, not added to it: capacity 1000 with 50 balls
    // gives ids 0..49 to the balls and leaves 950 slots for other sprites.
    if (capacity < 0 || path_balls < 0 || path_balls > capacity) return 0;
    try {
        slots_.assign(static_cast<size_t>(capacity), nullptr);
        draw_list_.assign(static_cast<size_t>(capacity), nullptr);
        path_balls_.reset(path_balls > 0 ? new PathIndicator[static_cast<size_t>(path_balls)]
                                         : nullptr);
    } catch (const std::bad_alloc&) {
        slots_.clear();
        draw_list_.clear();
        return 0;
    }
    // These are set before Clear, because it links the balls through Link, which takes its id
    // ranges from them.
    reserved_ = path_balls;
    map_ = map;
    capacity_ = capacity;
    Clear();
    return 1;
}

// Moves every sprite from its slot to the retired queue. The draw list, draw_count_ and
// highest_id_ are left as they were, so the callers reset them.
void SpriteList::RetireAll(bool path_balls_too) {
    for (size_t i = static_cast<size_t>(reserved_); i < slots_.size(); ++i) {
        Sprite* s = slots_[i];
        if (!s) continue;
        // A sprite that is freed must not stay on the chain of a map that lives on.
        if (map_) map_->UnlinkSpriteAt(s, s->location);
        Retire(s);
        slots_[i] = nullptr;
    }
    // The ball slots are only emptied; the records live on in path_balls_, from where Clear links
    // them again.
    for (size_t i = 0; i < slots_.size() && i < static_cast<size_t>(reserved_); ++i)
        slots_[i] = nullptr;
    // The array is parked whole and not freed, as a walk further up the call stack may still be
    // using one of its balls.
    if (path_balls_too && path_balls_) retired_path_balls_.push_back(std::move(path_balls_));
}

// Empties the list but keeps its size, its map and its ball records. highest_id_ drops to 0 before
// the balls are linked, so that Link raises it afresh from their ids.
void SpriteList::Clear() {
    RetireAll(false);
    draw_count_ = 0;
    highest_id_ = 0;
    LinkPathBalls();
    ResetUnitCounters();
}

void SpriteList::LinkPathBalls() {
    for (int32_t i = 0; i < reserved_ && path_balls_; ++i) Link(&path_balls_[static_cast<size_t>(i)]);
}

void SpriteList::Free() {
    // Runs before the fields are zeroed, since it needs reserved_ to tell the balls from the
    // sprites. map_ is left set.
    RetireAll(true);
    slots_.clear();
    draw_list_.clear();
    capacity_ = 0;
    draw_count_ = 0;
    highest_id_ = 0;
    reserved_ = 0;
    ResetUnitCounters();
}

// Only queues the sprite; it neither empties the slot nor takes it off a location chain. Retiring
// the same sprite twice queues it once, which prevents a double free.
void SpriteList::Retire(Sprite* sprite) {
    // Path balls are the list's own records, never freed one by one.
    if (!sprite || sprite->type == kSpritePathIndicator) return;
    // The set only answers "retired already?": the vector keeps the order they are freed in.
    if (retired_set_.insert(sprite).second) retired_.push_back(sprite);
}

// A kind may free its objects in its own way, for instance by giving them back to a pool. A list
// without a world has no table of kinds and falls back to delete.
void SpriteList::DestroyNow(Sprite* sprite) const {
    if (const SpriteKinds* k = kinds())
        k->Destroy(sprite);
    else
        delete sprite;
}

void SpriteList::FreeRetired() {
    // A loop further up may still hold a pointer to a retired sprite, so the queue is kept for a
    // later call.
    if (walking_ > 0) return;
    std::vector<Sprite*> retired;
    // The queue is swapped out first: a sprite whose destruction retires another one then appends
    // to the emptied member and not to the vector being iterated. The newcomer waits for the next
    // call.
    retired.swap(retired_);
    retired_set_.clear();
    for (Sprite* s : retired) DestroyNow(s);
    retired_path_balls_.clear();
}

// ---------------------------------------------------------------- ids and links

int32_t SpriteList::Link(Sprite* sprite) {
    // Returns the id the sprite ends up with, or -1 when it is null, the list has no slots, or its
    // id range is full.
    if (!sprite || slots_.empty()) return -1;
    int32_t id = sprite->id;
    // Linking a sprite that already stands in its slot changes nothing, so it never gets a second
    // slot.
    if (id >= 0 && id < capacity_ && slots_[static_cast<size_t>(id)] == sprite) return id;
    const bool ball = sprite->type == kSpritePathIndicator;
    // Each sort of sprite has its own range. With capacity 1000 and 50 balls, a ball searches
    // 0..49 and anything else 50..999, so sprites can never use up the ids of the balls.
    const int32_t lo = ball ? 0 : reserved_;
    const int32_t hi = ball ? reserved_ : capacity_;
    // A sprite keeps a free id of its range, so ids survive saving and loading.
    if (id < lo || id >= hi || slots_[static_cast<size_t>(id)]) {
        // Otherwise it gets the lowest free id: a sprite that comes with id 60 while slot 60 is
        // taken goes to the first empty slot from reserved_ upwards.
        id = -1;
        for (int32_t i = lo; i < hi; ++i)
            if (!slots_[static_cast<size_t>(i)]) {
                id = i;
                break;
            }
        if (id < 0) return -1;
    }
    slots_[static_cast<size_t>(id)] = sprite;
    sprite->id = id;
    sprite->list = this;
    highest_id_ = std::max(highest_id_, id);
    // Placing a whole file would otherwise sort the list once per sprite; the loaders sort once
    // after clearing loading_.
    if (!loading_) RebuildDrawList();
    return id;
}

// Empties the slot but neither frees the sprite nor changes its id and list fields. An empty slot
// counts as success; only an id out of range gives 0.
int SpriteList::Unlink(int32_t id) {
    if (id < 0 || id >= capacity_) {
        platform::DebugOutput("Unlink - invalid sprite_id\r\n");
        return 0;
    }
    if (!slots_[static_cast<size_t>(id)]) return 1;
    // When the top sprite goes, highest_id_ moves down to the next one in use: with 60, 61 and 75
    // taken, removing 75 brings it to 61. It stops at 0, which therefore also stands for an empty
    // list.
    slots_[static_cast<size_t>(id)] = nullptr;
    while (highest_id_ > 0 && !slots_[static_cast<size_t>(highest_id_)]) --highest_id_;
    // Also drops the removed sprite's pointer from draw_list_, which picking dereferences.
    RebuildDrawList();
    return 1;
}

Sprite* SpriteList::GetSprite(int32_t id) const {
    if (slots_.empty() || id < 0 || id >= capacity_) return nullptr;
    Sprite* s = slots_[static_cast<size_t>(id)];
    // A sprite whose id has been made negative is reported as absent even while a slot still
    // points at it.
    return s && s->id >= 0 ? s : nullptr;
}

// Path balls are not counted, so the result can be compared with capacity_ - reserved_, as Load
// does.
int32_t SpriteList::Count() const {
    int32_t n = 0;
    for (size_t i = static_cast<size_t>(reserved_); i < slots_.size(); ++i) n += slots_[i] != nullptr;
    return n;
}

// ---------------------------------------------------------------- walks

Sprite* SpriteList::NextOfType(const Sprite* after, int32_t type) {
    // Null starts behind the path balls; otherwise the search goes on after the id of the sprite
    // given, so that sprite must still exist.
    const int32_t start = after ? std::max(after->id + 1, 0) : reserved_;
    for (int32_t i = start; i <= highest_id_ && i < capacity_; ++i) {
        Sprite* s = slots_[static_cast<size_t>(i)];
        if (s && s->type == type) {
            // The next call resumes from this id, so it is made to agree with the slot; a stale
            // one would skip sprites or return them again.
            s->id = i;
            return s;
        }
    }
    return nullptr;
}

Army* SpriteList::NextArmy(Army* after) {
    World* w = world();
    if (!w) return nullptr;
    const Sprite* as = w->ArmySprite(after);
    const int32_t start = as ? std::max(as->id + 1, 0) : reserved_;
    for (int32_t i = start; i <= highest_id_ && i < capacity_; ++i) {
        if (!slots_[static_cast<size_t>(i)]) continue;
        // The lookup takes the id of any object, so an army held inside a city or a building is
        // found through its holder's slot.
        if (Army* army = w->FindArmy(i, kFindWriteScope)) {
            // A held army stands in no slot of its own. Giving it the id of the slot it was found
            // through lets the next call continue behind its holder instead of finding it again.
            if (Sprite* s = w->ArmySprite(army)) s->id = i;
            return army;
        }
    }
    return nullptr;
}

int32_t SpriteList::NextArmyId(int32_t after) {
    World* w = world();
    // The early return also keeps after + 1 below from overflowing when after is the largest
    // int32_t. Pass -1 to start.
    if (!w || after >= highest_id_) return -1;
    // Works like NextArmy but resumes from a plain id, so the army returned last may be gone by
    // the next call.
    for (int32_t i = std::max(after + 1, reserved_); i <= highest_id_ && i < capacity_; ++i) {
        if (!slots_[static_cast<size_t>(i)]) continue;
        if (Army* army = w->FindArmy(i, kFindWriteScope)) {
            if (Sprite* s = w->ArmySprite(army)) s->id = i;
            return i;
        }
    }
    return -1;
}

int32_t SpriteList::NextIdOfType(int32_t after, int32_t type) const {
    if (after >= highest_id_) return -1;
    for (int32_t i = std::max(after + 1, reserved_); i <= highest_id_ && i < capacity_; ++i) {
        const Sprite* s = slots_[static_cast<size_t>(i)];
        if (s && s->type == type) return i;
    }
    return -1;
}

// Goes by GetOwner alone, so the results mix all types of sprite that the player owns.
Sprite* SpriteList::NextOwnedBy(int32_t player, const Sprite* after) {
    const int32_t start = after ? std::max(after->id + 1, 0) : reserved_;
    for (int32_t i = start; i <= highest_id_ && i < capacity_; ++i) {
        Sprite* s = slots_[static_cast<size_t>(i)];
        if (s && s->GetOwner() == player) {
            s->id = i;
            return s;
        }
    }
    return nullptr;
}

// Returns the follower with the lowest id whose two keys both match. The keys are read through the
// registered kind, so without a follower kind nothing is found.
Sprite* SpriteList::FindFollower(int32_t leader_key, int32_t second_key) const {
    const SpriteKinds* k = kinds();
    const FollowerKind* follower = k ? k->follower() : nullptr;
    if (!follower) return nullptr;
    for (int32_t i = reserved_; i <= highest_id_ && i < capacity_; ++i) {
        Sprite* s = slots_[static_cast<size_t>(i)];
        if (!s || s->type != kSpriteFollower) continue;
        int32_t a, b;
        follower->GetKeys(*s, &a, &b);
        if (a == leader_key && b == second_key) return s;
    }
    return nullptr;
}

void SpriteList::RemoveFollowersOf(int32_t leader_key) {
    World* w = world();
    const FollowerKind* follower = w ? w->kinds().follower() : nullptr;
    if (!follower) return;
    Walk walk(*this);
    // Both limits are read anew at each step, because Unlink lowers highest_id_ when the topmost
    // sprite goes.
    for (size_t i = static_cast<size_t>(reserved_); i < slots_.size() && i <= size_t(highest_id_); ++i) {
        Sprite* s = slots_[i];
        if (!s || s->type != kSpriteFollower) continue;
        int32_t a, b;
        follower->GetKeys(*s, &a, &b);
        if (a == leader_key) w->RemoveSprite(s);
    }
}

void SpriteList::RemoveNonArmySprites() {
    World* w = world();
    if (!w) return;
    // The Walk keeps a removed sprite's memory valid until the loop is over, even if a hook calls
    // FreeRetired in between.
    Walk walk(*this);
    for (size_t i = static_cast<size_t>(reserved_); i < slots_.size() && i <= size_t(highest_id_); ++i) {
        Sprite* s = slots_[i];
        if (s && s->type != kSpriteArmy && s->type != kSpritePathIndicator) w->RemoveSprite(s);
    }
}

// ---------------------------------------------------------------- per-turn steps

template <class Step>
void SpriteList::ForEachOfCurrentPlayer(int32_t type, Step step) {
    // Runs a step on each sprite of one type that belongs to the player whose turn it is. A type
    // without a registered kind has no step to run, so the walk is skipped.
    World* w = world();
    if (!w) return;
    const SpriteKind* kind = w->kinds().Of(type);
    if (!kind) return;
    Walk walk(*this);
    for (size_t i = static_cast<size_t>(reserved_); i < slots_.size() && i <= size_t(highest_id_); ++i) {
        Sprite* s = slots_[i];
        // The slot and CurrentPlayer are read again for every sprite, so a step that removes a
        // later sprite keeps it from being stepped.
        if (s && s->type == type && s->GetOwner() == w->state().CurrentPlayer) step(*kind, *s);
    }
}

void SpriteList::BeginTurnCities() {
    ForEachOfCurrentPlayer(kSpriteCity, [](const SpriteKind& k, Sprite& s) { k.BeginTurn(s); });
    // Cleared after the walk, also when no city was stepped, so that no city remains the current
    // one beyond this phase.
    if (World* w = world()) w->state().CurrentCity = nullptr;
}

void SpriteList::BeginTurnArmies() {
    ForEachOfCurrentPlayer(kSpriteArmy, [](const SpriteKind& k, Sprite& s) { k.BeginTurn(s); });
    if (World* w = world()) w->state().CurrentArmy = nullptr;
}

void SpriteList::BeginTurnSpellEffects() {
    ForEachOfCurrentPlayer(kSpriteSpellEffect,
                           [](const SpriteKind& k, Sprite& s) { k.BeginTurn(s); });
}

void SpriteList::BeginTurnBuildings() {
    ForEachOfCurrentPlayer(kSpriteBuilding, [](const SpriteKind& k, Sprite& s) { k.BeginTurn(s); });
    if (World* w = world()) w->state().CurrentBuilding = nullptr;
}

void SpriteList::BeginTurnTerrainSprites() {
    ForEachOfCurrentPlayer(kSpriteTree, [](const SpriteKind& k, Sprite& s) { k.BeginTurn(s); });
}

// Unlike the begin-turn steps this one is not limited to the current player: each sprite outside
// the path balls gets it, whoever owns it.
void SpriteList::EndTurnAll() {
    Walk walk(*this);
    for (size_t i = static_cast<size_t>(reserved_); i < slots_.size() && i <= size_t(highest_id_); ++i)
        if (Sprite* s = slots_[i]) s->EndTurn();
}

void SpriteList::ResetArmyTurnFlags() {
    World* w = world();
    if (!w) return;
    Walk walk(*this);
    // Goes through FindArmy instead of checking the type, so armies held inside other objects lose
    // their turn flags too, and those of every player do.
    for (int32_t i = reserved_; i <= highest_id_ && i < capacity_; ++i) {
        if (!slots_[static_cast<size_t>(i)]) continue;
        if (Sprite* s = w->ArmySprite(w->FindArmy(i, kFindWriteScope)))
            s->flags &= kArmyTurnFlagsKept;
    }
}

// ---------------------------------------------------------------- ticking and graphics

int SpriteList::Tick(int32_t arg) {
    Walk walk(*this);
    int result = 0;
    World* w = world();
    // Starts at slot 0, so path balls tick as well.
    for (size_t i = 0; i < slots_.size() && i <= size_t(highest_id_); ++i) {
        Sprite* s = slots_[i];
        if (!s) continue;
        if (s->flags & kSpriteFlagNew) {
            // A sprite's first tick only asks for a redraw: it was just placed.
            if (w) w->state().RedrawRequest = 1;
            continue;
        }
        // The results are combined bit by bit, so a bit returned by a single sprite reaches the
        // caller.
        result |= s->Tick(arg);
    }
    // A separate pass, so that throughout the loop above new sprites still carry the flag,
    // whatever their id.
    for (size_t i = 0; i < slots_.size() && i <= size_t(highest_id_); ++i)
        if (Sprite* s = slots_[i]) s->flags &= ~kSpriteFlagNew;
    return result;
}

void SpriteList::UpdateScreenPositions() {
    Walk walk(*this);
    for (size_t i = 0; i < slots_.size() && i <= size_t(highest_id_); ++i)
        if (Sprite* s = slots_[i]) s->UpdateScreenPosition();
}

void SpriteList::UpdateAllGraphics() {
    Walk walk(*this);
    World* w = world();
    if (w && Count() > 0) w->state().FileActivity = 10;
    // The file-progress reporter counts the sprites here once it exists.
    for (size_t i = 0; i < slots_.size() && i <= size_t(highest_id_); ++i) {
        if (Sprite* s = slots_[i]) {
            s->UpdateGraphics();
            s->UpdateScreenPosition();
        }
    }
}

// Moves the stored positions instead of projecting every sprite again. Depths stay as they are, so
// the draw list needs no new sort.
void SpriteList::ShiftAll(int32_t dx, int32_t dy) {
    for (size_t i = 0; i < slots_.size() && i <= size_t(highest_id_); ++i) {
        if (Sprite* s = slots_[i]) {
            s->screen_x = WrapAdd(s->screen_x, dx);
            s->screen_y = WrapAdd(s->screen_y, dy);
        }
    }
}

// Path balls are included, since they carry kels of their own.
void SpriteList::RefreshKel(const Kel* kel) {
    for (size_t i = 0; i < slots_.size() && i <= size_t(highest_id_); ++i)
        if (Sprite* s = slots_[i]) s->RefreshKel(kel);
}

int SpriteList::SetZoomMode(int32_t mode) {
    if (mode < 0 || mode > 8) return 0;
    // Stored before the refresh, so that whatever reads the zoom during UpdateAllGraphics finds
    // the new mode. A mode outside 0..8 has left everything as it was.
    zoom_mode = mode;
    // The type tables release their cached graphics for the new zoom here once they exist
    // (unit, missile, mount, aura and terrain sprite types, buildings, spells).
    UpdateAllGraphics();
    return 1;
}

// Path balls never stand on a chain: a ball would block the path it shows.
void SpriteList::RelinkAll() {
    if (!map_) return;
    for (size_t i = static_cast<size_t>(reserved_); i < slots_.size() && i <= size_t(highest_id_); ++i) {
        Sprite* s = slots_[i];
        if (!s) continue;
        // A location that the map does not accept is replaced by 0, so each sprite handled here is
        // moved to a usable one.
        const int32_t to = map_->ValidLocation(s->location) ? s->location : 0;
        map_->MoveSprite(s, s->location, to);
    }
}

// ---------------------------------------------------------------- draw order and picking

void SpriteList::RebuildDrawList() {
    // A result of 0 means that siege layering is off or that it found no sprites; both cases fall
    // through to the depth sort.
    if (SortForSiege() == 0) SortByDepth();
}

int32_t SpriteList::SortByDepth() {
    draw_count_ = 0;
    // The balls fill the lowest slots, so starting at reserved_ is enough to leave them out. Each
    // slot adds at most one entry, so draw_list_, sized to the capacity, cannot overflow.
    const size_t from = path_balls_shown ? 0 : static_cast<size_t>(reserved_);
    for (size_t i = from; i < slots_.size() && i <= size_t(highest_id_); ++i)
        if (slots_[i]) draw_list_[static_cast<size_t>(draw_count_++)] = slots_[i];
    // The keys are read once, next to their sprites, so the sort touches no sprite; stable,
    // so that equal depths keep id order on every computer.
    sort_keys_.resize(static_cast<size_t>(draw_count_));
    for (size_t i = 0; i < sort_keys_.size(); ++i) sort_keys_[i] = {DepthKey(draw_list_[i]), draw_list_[i]};
    // Ascending, so the greatest depth ends up last; picking reads the list from the back and
    // meets that sprite first.
    std::stable_sort(sort_keys_.begin(), sort_keys_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < sort_keys_.size(); ++i) draw_list_[i] = sort_keys_[i].second;
    return draw_count_;
}

int32_t SpriteList::SortForSiege() {
    if (!siege_layering.on) return 0;
    draw_count_ = 0;
    // Path balls are left out here even when path_balls_shown is set.
    for (size_t i = static_cast<size_t>(reserved_); i < slots_.size() && i <= size_t(highest_id_); ++i)
        if (slots_[i]) draw_list_[static_cast<size_t>(draw_count_++)] = slots_[i];
    // Has to precede the LayerOf calls below, so that they see the order for the map's present
    // rotation.
    if (map_) siege_layering.SetOrderForView(map_->rotation_index);
    // The ranks are read once, next to their sprites; stable, so that equal keys keep id
    // order on every computer.
    siege_keys_.resize(static_cast<size_t>(draw_count_));
    for (size_t i = 0; i < siege_keys_.size(); ++i) {
        const Sprite* s = draw_list_[i];
        // The layer is compared first and the depth only within a layer: layer 1 at depth 50 sorts
        // before layer 2 at depth 3.
        siege_keys_[i] = {{siege_layering.LayerOf(map_, *s), DepthKey(s)}, draw_list_[i]};
    }
    std::stable_sort(siege_keys_.begin(), siege_keys_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < siege_keys_.size(); ++i) draw_list_[i] = siege_keys_[i].second;
    return draw_count_;
}

// Finds the sprite that best fits a screen point, or -1. Candidates are those whose rectangle
// holds the point; they are compared by opaque pixel, then by distance from the centre, then by
// size. A type of -1 accepts all types.
int32_t SpriteList::SpriteIdAtScreenOfType(int32_t x, int32_t y, int32_t type) {
    int32_t best = -1;
    bool best_pixel = false;
    int64_t best_d = 999, best_w = 999, best_h = 999;
    // Runs from the back of the draw order, so when the rules below do not separate two sprites,
    // the one later in the list is kept.
    for (int32_t k = draw_count_ - 1; k >= 0; --k) {
        Sprite* s = draw_list_[static_cast<size_t>(k)];
        if (type != -1 && s->type != type) continue;
        if (!s->HitTestRect(x, y)) continue;
        const bool pixel = s->HitTestPixel(x, y);
        ScreenRect b{};
        s->GetBounds(&b);
        // The rectangle is inclusive, hence the + 1: left 10 and right 19 make a width of 10. 64
        // bits keep the differences and the squares below from overflowing.
        const int64_t w = int64_t{b.right} - b.left + 1;
        const int64_t h = int64_t{b.bottom} - b.top + 1;
        const int64_t dx = x - (b.left + w / 2);
        const int64_t dy = y - (b.top + h / 2);
        const int64_t d = dx * dx + dy * dy;
        bool replace = false;
        // The first candidate is taken as it is, so the starting values of 999 never decide
        // anything.
        if (best < 0) {
            replace = true;
        } else if (pixel != best_pixel) {
            // An opaque pixel under the point beats a mere rectangle hit, whatever the distance or
            // size.
            replace = pixel;
        } else if (d + 18 < best_d) {
            // Squared distances have to differ by more than 18 to decide. Against a best of 100, a
            // candidate at 80 wins because 98 < 100, while one at 90 gives 108 and goes on to the
            // size test.
            replace = true;
        } else if (best_d >= d - 18 && best_d <= d + 18) {
            // At nearly equal distance the smaller sprite wins, but only by a margin: a 20 by 20
            // candidate counts as 23 * 23 = 529, which beats a best of 24 by 24 (576) but not one
            // of 22 by 22 (484).
            replace = (w + 3) * (h + 3) < best_w * best_h;
        }
        if (replace) {
            best = s->id;
            best_pixel = pixel;
            best_d = d;
            best_w = w;
            best_h = h;
        }
    }
    return best;
}

// ---------------------------------------------------------------- path balls

void SpriteList::HidePathBalls() {
    for (int32_t i = 0; i < reserved_; ++i) path_balls_[static_cast<size_t>(i)].Release();
}

void SpriteList::HideTargetBalls(int32_t key) {
    for (int32_t i = 0; i < reserved_; ++i) {
        PathIndicator& b = path_balls_[static_cast<size_t>(i)];
        // Balls set by ShowPathBall have key -1, so a key of 0 or more leaves the displayed path
        // alone.
        if (b.key == key) b.Release();
    }
}

bool SpriteList::ShowPathBall(int32_t index, const PathStep& step, int32_t kel) {
    PathIndicator* b = PathBall(index);
    // Refused before any field is written, so a bad index or location leaves the ball as it was.
    if (!b || !map_ || !map_->ValidLocation(step.location)) return false;
    b->location = step.location;
    b->step_cost = step.cost;
    b->step_direction = step.direction;
    b->mode = step.mode;
    // The record may have served as a target ball before. Left in place, its old key would let
    // HideTargetBalls release this step.
    b->countdown = 0;
    b->key = -1;
    // A negative kel keeps the one the ball already has.
    if (kel >= 0) b->SetKel(kel);
    // Steps beyond are shown with action 1, all others with action 0.
    b->SetAction(step.mode == kPathBallBeyond || step.mode == kPathBallLastBeyond ? 1 : 0);
    b->SetVisible(true);
    b->UpdateScreenPosition();
    b->draw_flags |= kDrawDirty;
    return true;
}

void SpriteList::ShowTargetBall(int32_t location, int32_t key, int32_t countdown, int32_t kel, int32_t x,
                                int32_t y) {
    if (reserved_ <= 0 || !map_ || !map_->ValidLocation(location)) return;
    // Releases the earlier ball of this key first, so a key never has two, and the freed record
    // can be used again at once.
    HideTargetBalls(key);
    // Stays 0 when every ball is visible: the first ball is then taken over, even if it shows
    // something else.
    int32_t index = 0;
    for (int32_t i = 0; i < reserved_; ++i) {
        if (!path_balls_[static_cast<size_t>(i)].Visible()) {
            index = i;
            break;
        }
    }
    PathIndicator& b = path_balls_[static_cast<size_t>(index)];
    b.location = location;
    if (kel >= 0) b.SetKel(kel);
    b.SetAction(kPathBallTarget);
    b.SetFacing(0);
    b.mode = kPathBallTarget;
    b.key = key;
    b.countdown = countdown;
    b.step_cost = 1;
    b.step_direction = -1;
    b.SetVisible(true);
    // The caller supplies the screen point, whereas ShowPathBall has it worked out by
    // UpdateScreenPosition.
    b.screen_x = x;
    b.screen_y = y;
    b.draw_flags |= kDrawDirty;
    ShowPathBallsInDrawOrder(true);
}

// ---------------------------------------------------------------- drag-box selection

int SpriteList::SelectArmiesInRect(Selection& selection, const ScreenRect& rect) {
    World* w = world();
    App* app = w ? w->app() : nullptr;
    if (!app) return 0;
    SelectionRulesService& rules = app->Rules();
    // The old selection goes before anything is tested, so a box that holds no army leaves nothing
    // selected.
    rules.Clear(*app, selection);
    const SpriteKinds* k = kinds();
    const ArmyKind* army_kind = k ? k->army() : nullptr;
    // The type and the kind are checked before AsArmy, which requires a sprite of the army type.
    // Only armies with a slot of their own qualify; those held inside another object are not
    // looked up.
    auto selectable = [&](Sprite* s) {
        return s && s->type == kSpriteArmy && army_kind &&
               !army_kind->IsOutOfPlay(army_kind->AsArmy(*s)) && s->IntersectsRect(rect);
    };
    const int mode = app->MilitarySelectionMode;
    if (mode == 1) {
        // Mode 1 takes armies of any owner and hands them over as one list. When more than
        // kSelectionListSize are in the box, those with the lowest ids are kept.
        std::array<int32_t, kSelectionListSize> ids{};
        int32_t n = 0;
        for (int32_t i = reserved_; i <= highest_id_ && i < capacity_ && n < kSelectionListSize; ++i)
            if (selectable(slots_[static_cast<size_t>(i)])) ids[static_cast<size_t>(n++)] = i;
        rules.SelectArmyList(*app, selection, ids.data(), n);
    } else if (mode == 0 || mode == 2) {
        for (int32_t i = reserved_; i <= highest_id_ && i < capacity_; ++i) {
            Sprite* s = slots_[static_cast<size_t>(i)];
            // Modes 0 and 2 take only armies of the selection's own player.
            if (!selectable(s) || s->GetOwner() != selection.player) continue;
            // A refusal ends the call at once: the armies added before it stay selected, and the
            // script procedure below is not run.
            if (!rules.AddArmy(*app, selection, s->id)) return 0;
        }
        if (mode == 0) rules.AddSameGroupArmies(*app, selection);
    }
    // Runs once the selection is complete, also when it came out empty.
    const ScriptObject proc = app->UserProcTable[1];
    if (app->interpreter && proc.is_proc()) app->interpreter->Execute(proc);
    return 1;
}

// ---------------------------------------------------------------- sprite files

bool SpriteList::Refuse(const char* reason) {
    // Keeps the reason in load_error_ and returns false, so that readers can record the error and
    // leave in one statement.
    load_error_ = reason;
    platform::DebugOutput(std::string(reason) + "\r\n");
    return false;
}

int SpriteList::Save(RecordWriter& out) const {
    // The count precedes the records but is known only after the flee marks are skipped, so a zero
    // holds its place. With 12 sprites, 2 of them flee marks, 10 is patched in.
    const size_t count_at = out.size();
    out.WriteI32(0);
    int32_t n = 0;
    // Starts behind the path balls, which are never written.
    for (size_t i = static_cast<size_t>(reserved_); i < slots_.size(); ++i) {
        Sprite* s = slots_[i];
        // Flee marks are laid out again by the combat that needs them, and no reader could
        // create one: a file that held one could not be read past it.
        if (!s || s->type == kSpriteFleeMark) continue;
        // The type code goes ahead of the sprite's own record, because the readers need it to
        // create the right object.
        out.WriteI32(s->type);
        s->Save(out);
        ++n;
    }
    out.PatchI32(count_at, n);
    return 1;
}

// Reads `count` records into objects that belong to no list yet. Flee marks and path balls
// are read and dropped: the list keeps its own path balls, and flee marks are rebuilt.
bool SpriteList::ReadRecords(RecordReader& in, int32_t count, bool check_locations,
                             std::vector<Staged>* out) {
    const SpriteKinds* k = kinds();
    GameState* state = world() ? &world()->state() : nullptr;
    for (int32_t n = 0; n < count; ++n) {
        // A long list moves the file-progress display on as it is read.
        if (state && n > 0 && n % 8 == 0) state->UpdateFileProgress(in.position());
        int32_t type;
        if (!in.ReadI32(&type)) return Refuse("SpriteList::Load - truncated sprite file");
        if (type == kSpriteFleeMark || type == kSpritePathIndicator) {
            // The object is built only to consume its record, so that the reader stands at the
            // next type code. A path ball needs its own class for that.
            std::unique_ptr<Sprite> scratch =
                type == kSpriteFleeMark ? std::make_unique<Sprite>() : std::make_unique<PathIndicator>();
            scratch->type = type;
            if (!scratch->Load(in)) return Refuse("SpriteList::Load - truncated sprite record");
            continue;
        }
        const SpriteKind* kind = k ? k->Of(type) : nullptr;
        // A record carries no length, so one of unknown type cannot be skipped and the whole file
        // is refused.
        if (!kind) return Refuse("Unrecognized sprite type");
        std::unique_ptr<Sprite> object = kind->Create();
        if (!object) return Refuse("SpriteList::Load - no memory for a sprite");
        Sprite* s = object.release();
        // Handed to the caller's vector before it is read, so that a record that fails halfway is
        // destroyed along with the others.
        out->push_back({s, kind});
        // Set before Load, so that the object can reach its list while it reads.
        s->list = this;
        if (!s->Load(in)) return Refuse("SpriteList::Load - truncated or inconsistent sprite record");
        // A location of -1 means that the sprite stands nowhere and is accepted; any other needs a
        // map that has it.
        if (check_locations && s->location != -1 && !(map_ && map_->ValidLocation(s->location)))
            return Refuse("SpriteList::Load - sprite location outside the map");
    }
    return true;
}

// Works in two phases: everything is read into staged objects first, then the list is emptied
// (unless appending) and the objects are placed. A file refused in the first phase leaves the
// present sprites in their slots.
int SpriteList::Load(RecordReader& in, bool append, std::array<CombatRecord, 2>* combat_records) {
    load_error_.clear();
    const size_t start = in.position();
    std::vector<Staged> staged;
    // The records read raise the unit counters, and re-registered units take new ids from
    // them, as the counters stand once the list is emptied: they are reset first, and come
    // back as they were when the file is refused.
    GameState* state = world() ? &world()->state() : nullptr;
    const std::array<int32_t, 3> counters =
        state ? std::array<int32_t, 3>{state->WorldUnitSerial, state->CombatUnitSerial, state->ArtifactSerial}
              : std::array<int32_t, 3>{};
    if (!append) ResetUnitCounters();
    // Units read with a new id enter the unit history as they are read: a refused file takes
    // them out again.
    ArmiesPart* armies = world() ? world()->armies() : nullptr;
    std::vector<std::array<int32_t, 3>>* history = armies ? armies->UnitHistory() : nullptr;
    const std::vector<std::array<int32_t, 3>> history_before = history ? *history : std::vector<std::array<int32_t, 3>>{};
    // Undoes the first phase: the staged objects are destroyed, and the reader, the serials and
    // the unit history return to their earlier state. The reason is null when ReadRecords has
    // already recorded one.
    auto fail = [&](const char* reason) {
        if (reason) Refuse(reason);
        for (Staged& st : staged) DestroyNow(st.sprite);
        in.Rewind(start);
        if (state) {
            state->WorldUnitSerial = counters[0];
            state->CombatUnitSerial = counters[1];
            state->ArtifactSerial = counters[2];
        }
        if (history) *history = history_before;
        return 0;
    };
    // A negative count reads as one beyond any capacity.
    const auto room = static_cast<uint32_t>(capacity_ - reserved_);
    uint32_t count = 0;
    // Each record takes at least its 4-byte type code and the base record, which lets the reader
    // check the count against the data before memory is reserved for it.
    if (!in.ReadCount(room, 4 + kSpriteBaseRecordSize, &count))
        return fail(count > room ? "SpriteList::Load - sprite count beyond the list's capacity"
                                 : "SpriteList::Load - truncated sprite file");
    staged.reserve(count);
    if (!ReadRecords(in, static_cast<int32_t>(count), true, &staged)) return fail(nullptr);
    // Read into a local copy, so the caller's records change only when the load succeeds.
    std::array<CombatRecord, 2> records{};
    if (combat_records)
        for (CombatRecord& r : records)
            if (!in.ReadBytes(r.data(), r.size()))
                return fail("SpriteList::Load - truncated combat records");
    // Appending has to leave room for what is there: capacity 1000, 50 balls and 200 sprites leave
    // 750. Dropped records take no slot, so the number staged is compared and not the count in the
    // file.
    const int32_t free_slots = capacity_ - reserved_ - (append ? Count() : 0);
    if (static_cast<int32_t>(staged.size()) > free_slots)
        return fail("SpriteList::Load - sprite count beyond the list's capacity");

    if (!append) {
        // Clear resets the serials, which reading has raised past the units now staged. They are
        // carried across it, or new units could receive numbers already in use.
        const std::array<int32_t, 3> read =
            state ? std::array<int32_t, 3>{state->WorldUnitSerial, state->CombatUnitSerial, state->ArtifactSerial}
                  : std::array<int32_t, 3>{};
        Clear();
        if (state) {
            state->WorldUnitSerial = read[0];
            state->CombatUnitSerial = read[1];
            state->ArtifactSerial = read[2];
        }
    }
    loading_ = 1;
    for (Staged& st : staged) {
        // By now the old list is gone, so a sprite that cannot be placed is dropped alone: the
        // rest still load and the result is 1, with the reason left in load_error_.
        if (!st.kind->Place(*st.sprite, *map_)) {
            Refuse("SpriteList::Load - a sprite could not be placed");
            DestroyNow(st.sprite);
        }
    }
    loading_ = 0;
    if (combat_records) *combat_records = records;
    if (append) UpdateAllGraphics();
    SortByDepth();
    return 1;
}

bool SpriteList::CheckTacticalFile(RecordReader& in) { return CheckRecords(in, "SpriteList::LoadOntoTacticalMap"); }

// A trial read: the records are parsed into temporary objects that are destroyed again, so no
// sprite enters the list.
bool SpriteList::CheckRecords(RecordReader& in, const char* reader) {
    load_error_.clear();
    const size_t start = in.position();
    // Locations in the file are those of a map not yet read (or the world map's, which the
    // deployment replaces by tactical ones), so they are not checked here.
    std::vector<Staged> staged;
    int32_t count = 0;
    const std::string who(reader);
    bool ok = in.ReadI32(&count) || Refuse((who + " - truncated sprite file").c_str());
    // The count is read as signed here, so a negative one is refused explicitly.
    if (ok && (count < 0 || count > capacity_ - reserved_))
        ok = Refuse((who + " - sprite count beyond the list's capacity").c_str());
    if (ok) ok = ReadRecords(in, count, false, &staged);
    for (Staged& st : staged) DestroyNow(st.sprite);
    // Done on success too, since LoadOntoTacticalMap reads the same bytes a second time.
    in.Rewind(start);
    return ok;
}

int SpriteList::LoadOntoTacticalMap(RecordReader& in, bool append) {
    // First the whole file is read as plain records, so that a bad one refuses it before
    // anything is deployed; then it is read again, deploying.
    if (!CheckTacticalFile(in)) return 0;
    int32_t count = 0;
    in.ReadI32(&count);
    // Comes after the check, so a refused file leaves the present sprites in place.
    if (!append) Clear();
    loading_ = 1;
    const SpriteKinds* k = kinds();
    for (int32_t n = 0; n < count; ++n) {
        int32_t type = 0;
        in.ReadI32(&type);
        const SpriteKind* kind = k ? k->Of(type) : nullptr;
        if (type == kSpriteFleeMark || type == kSpritePathIndicator || !kind) {
            // What the first pass dropped too: read past it.
            Sprite scratch;
            scratch.type = type;
            scratch.Load(in);
            continue;
        }
        std::unique_ptr<Sprite> object = kind->Create();
        if (!object) break;  // no memory now for what the first pass could make
        Sprite* s = object.release();
        // The object needs its list before it reads, as deploying works on the map that the list
        // belongs to.
        s->list = this;
        s->LoadOntoTacticalMap(in);
        // The object read is only the vessel, unless it linked itself.
        if (GetSprite(s->id) != s) DestroyNow(s);
    }
    loading_ = 0;
    SortByDepth();
    // The scripts may put placeholders in for the armies that came onto the map: the battle's
    // snapshot and a dungeon's level files alike.
    if (World* w = world()) {
        // Runs after the sort and with loading_ cleared, so the script sees the finished list, and
        // sprites it links or unlinks re-sort it as usual.
        const ScriptObject placeholder = w->state().ArmyPlaceholderProc;
        App* app = w->app();
        if (!placeholder.is_null() && app && app->interpreter) app->interpreter->Execute(placeholder);
    }
    return 1;
}

}  // namespace qorse
