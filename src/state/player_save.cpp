// The player record of a save game. Every record the player embeds (historic events,
// relation records, the two brains, the stolen-resource records) is written here field by
// field in its own saved form, and read back with the version gates of the format being read.

#include "state/player.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/record_io.h"

namespace qorse {

namespace {

// Limits of the counts a file gives, beyond the bytes that must follow them.
constexpr uint32_t kMaxHistoricEvents = 1u << 16;
constexpr uint32_t kMaxPromises = 1u << 12;
constexpr size_t kHistoricEventSize = 24;
constexpr size_t kPromiseSize = 20;

bool ValidPlayerOrNone(int32_t p) { return p >= -1 && p < kPlayerCount; }

void WriteSpells(RecordWriter& out, const SpellKnowledge& spells) {
    std::vector<uint8_t> bytes;
    spells.Save(&bytes);
    out.WriteBytes(bytes);
}

bool ReadSpells(RecordReader& in, int32_t definitions, SpellKnowledge* spells) {
    size_t pos = in.position();
    if (!spells->Load(in.bytes(), &pos, definitions)) return false;
    return in.Skip(pos - in.position());
}

bool ReadWords(RecordReader& in, std::span<int32_t> words) {
    for (int32_t& w : words)
        if (!in.ReadI32(&w)) return false;
    return true;
}

void WriteWords(RecordWriter& out, std::span<const int32_t> words) {
    for (int32_t w : words) out.WriteI32(w);
}

// ---- relation record ----

void SaveRelation(RecordWriter& out, const PlayerRelation& r) {
    out.WriteI32(r.me);
    out.WriteI32(r.you);
    out.WriteI32(r.treaty_bits);
    out.WriteI32(static_cast<int32_t>(r.promises.size()));
    for (const Promise& p : r.promises)
        WriteWords(out, std::array{p.kind, p.target, p.amount, p.start_turn, p.progress});
    WriteWords(out, r.intel.levels);
    WriteWords(out, r.intel.display);
    WriteWords(out, r.intel.reserved);
    out.WriteI32(r.intel.countdown);
    out.WriteI32(r.intel.display_flag);
    WriteSpells(out, r.spells);
    out.WriteI32(r.diplomatic_level);
    out.WriteI32(r.contact_count);
}

bool LoadRelation(RecordReader& in, int32_t version, int32_t definitions, PlayerRelation* r) {
    if (!in.ReadI32(&r->me) || !in.ReadI32(&r->you) || !in.ReadI32(&r->treaty_bits)) return false;
    if (!ValidPlayerOrNone(r->me) || !ValidPlayerOrNone(r->you)) return false;
    if (version < 107 && !in.Skip(4)) return false;
    uint32_t n = 0;
    if (!in.ReadCount(kMaxPromises, kPromiseSize, &n)) return false;
    // In their saved order, as the events.
    r->promises.clear();
    r->promises.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        Promise p;
        in.ReadI32(&p.kind);
        in.ReadI32(&p.target);
        in.ReadI32(&p.amount);
        in.ReadI32(&p.start_turn);
        in.ReadI32(&p.progress);
        r->promises.push_back(p);
    }
    if (version >= 78) {
        IntelRecord& intel = r->intel;
        if (!ReadWords(in, intel.levels) || !ReadWords(in, intel.display) || !ReadWords(in, intel.reserved) ||
            !in.ReadI32(&intel.countdown) || !in.ReadI32(&intel.display_flag))
            return false;
        if (!ReadSpells(in, definitions, &r->spells)) return false;
    }
    if (version >= 91 && !in.ReadI32(&r->diplomatic_level)) return false;
    if (version >= 107) return in.ReadI32(&r->contact_count);
    r->contact_count = 10;
    return !in.failed();
}

// ---- the two brains ----

void SaveTurnAI(RecordWriter& out, const TurnAIRecord& t) {
    out.WriteI32(t.player);
    out.WriteI32(t.state);
    out.WriteI32(t.region_count);
    out.WriteI32(kResponseCodes);
    WriteWords(out, t.response_codes);
    WriteWords(out, t.relationships);
}

bool LoadTurnAI(RecordReader& in, int32_t version, TurnAIRecord* t) {
    int32_t region_count = 0;
    if (!in.ReadI32(&t->player) || !in.ReadI32(&t->state) || !in.ReadI32(&region_count)) return false;
    if (!ValidPlayerOrNone(t->player)) return false;
    int32_t n = 0;
    if (version >= 77) {
        if (!in.ReadI32(&n) || n < 0 || n > kResponseCodes) return false;
    } else if (version > 55) {
        n = 19;
    }
    if (!ReadWords(in, std::span(t->response_codes).first(static_cast<size_t>(n)))) return false;
    if (version > 90 && !ReadWords(in, t->relationships)) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the player record

int Player::Save(RecordWriter& out) const {
    out.WriteI32(index);
    out.WriteI32(race);
    out.WriteI32(faith);
    out.WriteI32(static_cast<int32_t>(historic_events.size()));
    for (const HistoricEvent& e : historic_events)
        WriteWords(out, std::array{e.type, e.who, e.what, e.count, e.first_time, e.last_time});
    for (const PlayerRelation& r : relations) SaveRelation(out, r);
    out.WriteI32(combat_ai.player);
    SaveTurnAI(out, turn_ai);
    for (size_t r = 0; r < kResourceCount; ++r) {
        out.WriteI32(turn_start_stocks[r]);
        out.WriteI32(stocks[r]);
        out.WriteI32(predicted_stocks[r]);
    }
    out.WriteI32(fame_from_actions);
    WriteSpells(out, spells);
    // The bytes after the terminator are zeros, whatever the name held before.
    out.WriteFixedString(std::string_view(name.data(), strnlen(name.data(), name.size())), name.size());
    // The word a load leaves: it marks the prediction out of date, and the game's load then
    // clears the combat sides. Written so, the loaded player saves the same word again.
    out.WriteU32((flags | kPlayerPredictionStale) & ~(kPlayerAttackingSide | kPlayerDefendingSide));
    for (const StolenResourceRecord& s : stolen_resources) WriteWords(out, s.words);
    out.WriteI32(leader_type);
    out.WriteI32(leader_unit_type);
    out.WriteI32(deficit_turns);
    return 1;
}

int Player::Load(RecordReader& in, int32_t version, int32_t spell_definitions) {
    // Everything is read into copies of the fields; the player takes them once all is read.
    struct Fields {
        int32_t race, faith;
        std::vector<HistoricEvent> events;
        std::array<PlayerRelation, kPlayerCount> relations;
        CombatAIRecord combat_ai;
        TurnAIRecord turn_ai;
        std::array<int32_t, kResourceCount> turn_start, stocks, predicted;
        int32_t fame;
        SpellKnowledge spells;
        std::array<char, 31> name;
        uint32_t flags;
        std::array<StolenResourceRecord, kPlayerCount> stolen;
        int32_t leader_type, leader_unit_type, deficit_turns;
    } f{race, faith, {}, relations, combat_ai, turn_ai, turn_start_stocks, stocks, predicted_stocks,
        fame_from_actions, spells, name, flags, stolen_resources, leader_type, leader_unit_type,
        deficit_turns};

    const size_t start = in.position();
    const auto refuse = [&] {
        in.Rewind(start);
        return 0;
    };
    int32_t stored_index = 0;
    if (!in.ReadI32(&stored_index) || stored_index != index) return refuse();
    if (!in.ReadI32(&f.race) || !in.ReadI32(&f.faith)) return refuse();
    uint32_t n = 0;
    if (!in.ReadCount(kMaxHistoricEvents, kHistoricEventSize, &n)) return refuse();
    f.events.resize(n);
    // The events come back in their saved order: a loaded player is the one that was saved
    // (linking each at the head as it is read would turn the list round at every load).
    for (uint32_t i = 0; i < n; ++i) {
        HistoricEvent& e = f.events[i];
        in.ReadI32(&e.type);
        in.ReadI32(&e.who);
        in.ReadI32(&e.what);
        in.ReadI32(&e.count);
        in.ReadI32(&e.first_time);
        in.ReadI32(&e.last_time);
    }
    for (PlayerRelation& r : f.relations)
        if (!LoadRelation(in, version, spell_definitions, &r)) return refuse();
    if (!in.ReadI32(&f.combat_ai.player) || !ValidPlayerOrNone(f.combat_ai.player)) return refuse();
    if (!LoadTurnAI(in, version, &f.turn_ai)) return refuse();
    if (version >= 57) {
        for (size_t r = 0; r < kResourceCount; ++r) {
            in.ReadI32(&f.turn_start[r]);
            in.ReadI32(&f.stocks[r]);
            in.ReadI32(&f.predicted[r]);
        }
        if (version >= 68) in.ReadI32(&f.fame);
        if (in.failed() || !ReadSpells(in, spell_definitions, &f.spells)) return refuse();
    }
    if (version >= 76) {
        std::span<const uint8_t> bytes;
        if (!in.ReadSpan(f.name.size(), &bytes)) return refuse();
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(f.name.data()));
        f.name.back() = 0;  // a name without its terminator is cut to 30 characters
    }
    if (version >= 86) in.ReadU32(&f.flags);
    if (version >= 104)
        for (StolenResourceRecord& s : f.stolen) ReadWords(in, s.words);
    if (version >= 110) {
        in.ReadI32(&f.leader_type);
        in.ReadI32(&f.leader_unit_type);
    }
    if (version >= 111) in.ReadI32(&f.deficit_turns);
    if (in.failed()) return refuse();

    race = f.race;
    faith = f.faith;
    historic_events = std::move(f.events);
    for (HistoricEvent& e : historic_events) e.serial = next_event_serial_++;
    relations = std::move(f.relations);
    combat_ai = f.combat_ai;
    turn_ai = f.turn_ai;
    turn_start_stocks = f.turn_start;
    stocks = f.stocks;
    predicted_stocks = f.predicted;
    fame_from_actions = f.fame;
    spells = std::move(f.spells);
    name = f.name;
    flags = f.flags | kPlayerPredictionStale;
    stolen_resources = f.stolen;
    leader_type = f.leader_type;
    leader_unit_type = f.leader_unit_type;
    deficit_turns = f.deficit_turns;
    return 1;
}

}  // namespace qorse
