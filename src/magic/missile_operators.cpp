// The operators of the missiles: the type table, a scripted launch, and the current
// missile's launch record while its hit procedure runs.

#include "app/app.h"
#include "armies/army.h"
#include "magic/magic.h"
#include "magic/magic_units.h"
#include "magic/missile.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Scales a script's gravity on its way into the launch record and flips its sign: a script value
// of 900 is stored as about -1, and 0 stays 0.
constexpr float kScriptGravityFactor = -1.0f / 900.0f;

// Pushes 1 on success and only raises an error otherwise. The field ids are bound after the
// allocation has succeeded, so a refused count leaves both the type table and missile_ids as they
// were.
void op_maxmissiletypes(Interpreter& in) {
    const ScriptObject n = in.Pop();
    if (!n.is_number()) {
        in.RaiseError("maxmissiletypes - bad args");
        return;
    }
    Magic* m = MagicOf(in);
    if (!m || !m->missile_types.Allocate(IntegerPart(n))) {
        in.RaiseError("maxmissiletypes failed");
        return;
    }
    m->missile_ids.Init(MissileFields());
    in.PushInt(1);
}

// The new type's index goes on the stack before the failure test, so a full or unallocated table
// leaves -1 there as well as raising the error.
void op_addmissiletype(Interpreter& in) {
    int32_t sound = 0;
    if (!in.PopInt(&sound)) return;
    MissileType t;
    t.hit_sound = sound;
    // Operands come off in reverse: i runs 2, 1, 0, so the procedure pushed first lands in
    // procs[0], the missile's own kel.
    for (size_t i = 3; i-- > 0;) t.procs[i] = in.Pop();
    Magic* m = MagicOf(in);
    const int32_t index = m ? m->missile_types.Add(t) : -1;
    in.PushInt(index);
    if (index < 0) in.RaiseError("addmissiletype failed");
}

// CoerceNumber yields integer, fixed and float forms, of which only the float is kept. When the
// operand is refused, *out keeps its value.
bool PopFloat(Interpreter& in, float* out) {
    ScriptObject o;
    if (!PopNumber(in, &o)) return false;
    int32_t i = 0, fixed = 0;
    CoerceNumber(o, &i, &fixed, out);
    return true;
}

void op_launchmissile(Interpreter& in) {
    // Deepest first: source id, source unit, destination id, destination unit, spell, type,
    // action, hotspot, speed, gravity, flags, hit aura type, hit aura channel, starting
    // location, starting elevation, destination location, lifespan, launch sound, vortex DA,
    // vortex DDA, vortex turn time.
    MissileLaunch l;
    // The pops must mirror the push order listed above exactly. The chain stops at the first
    // refused operand and nothing is launched, though the operands already popped are gone.
    if (!in.PopInt(&l.vortex_turn_time) || !PopFloat(in, &l.vortex_dda) || !PopFloat(in, &l.vortex_da) ||
        !in.PopInt(&l.launch_sound) || !in.PopInt(&l.lifespan) || !in.PopInt(&l.destination_location) ||
        !PopFloat(in, &l.start_elevation) || !in.PopInt(&l.start_location) || !in.PopInt(&l.hit_aura_channel) ||
        !in.PopInt(&l.hit_aura_type) || !in.PopInt(&l.flags) || !PopFloat(in, &l.gravity) || !PopFloat(in, &l.speed) ||
        !in.PopInt(&l.hotspot) || !in.PopInt(&l.action) || !in.PopInt(&l.type) || !in.PopInt(&l.spell) ||
        !in.PopInt(&l.destination_unit) || !in.PopInt(&l.destination) || !in.PopInt(&l.source_unit) ||
        !in.PopInt(&l.source))
        return;
    l.gravity *= kScriptGravityFactor;
    l.hit_sound = -1;
    World* world = WorldOf(in);
    if (!world) return;
    Map* map = &world->map();
    Army* source = world->FindArmy(l.source, kFindReadScope);
    Army* target = world->FindArmy(l.destination, kFindReadScope);
    // The unit's unique id is taken now, beside its index in the army; it is -1 when there is no
    // source army or no such unit.
    const Unit* u = source ? source->UnitAt(l.source_unit) : nullptr;
    l.source_unit_unique_id = u ? u->unique_id : -1;
    // A negative location means "where the sprite is". The fallback accepts sprites other than
    // armies, so such a source supplies the start cell and is still flagged kMissileNoSource
    // below.
    if (l.start_location < 0)
        if (Sprite* s = AnySprite(world, l.source)) l.start_location = s->location;
    if (l.destination_location < 0)
        if (Sprite* s = AnySprite(world, l.destination)) l.destination_location = s->location;
    // Checked after the fallback, so a negative location with no sprite behind it ends here.
    if (!map->ValidLocation(l.start_location)) {
        in.RaiseError("invalid missile starting location");
        return;
    }
    if (!map->ValidLocation(l.destination_location)) {
        in.RaiseError("invalid missile destination location");
        return;
    }
    if (!source) l.flags |= kMissileNoSource;
    if (!target) l.flags |= kMissileNoTarget;
    // Runs only once both locations have passed, so a refused launch does not start the source's
    // action.
    if (l.action >= 0 && source) source->StartAction(l.action);
    AddMissile(*world, l);
}

// A non-null result implies a non-null *magic, which is why the callers use it unchecked. The
// pointer leads into the live missile's record, so a write through it changes that missile and not
// a copy.
MissileLaunch* CurrentMissile(Interpreter& in, Magic** magic) {
    Magic* m = MagicOf(in);
    *magic = m;
    World* world = m ? m->world() : nullptr;
    Sprite* s = world ? world->FindSprite(m->current_missile, kSpriteMissile) : nullptr;
    if (!s) {
        in.RaiseError("no current missile");
        return nullptr;
    }
    return &static_cast<Missile*>(s)->launch;
}

void op_getmissiledata(Interpreter& in) {
    int32_t id = 0;
    if (!in.PopInt(&id)) return;
    Magic* m = nullptr;
    if (MissileLaunch* l = CurrentMissile(in, &m)) m->missile_ids.Get(in, id, l);
}

// The value lies above the id, so it is lifted off to reach the id and pushed back for Set, which
// finds it on the stack.
void op_setmissiledata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id = 0;
    if (!in.PopInt(&id)) return;
    Magic* m = nullptr;
    MissileLaunch* l = CurrentMissile(in, &m);
    if (!l) return;
    in.Push(value);
    m->missile_ids.Set(in, id, l);
}

constexpr OperatorEntry kMissileOperators[] = {
    {"maxmissiletypes", op_maxmissiletypes},
    {"addmissiletype", op_addmissiletype},
    {"launchmissile", op_launchmissile},
    {"getmissiledata", op_getmissiledata},
    {"setmissiledata", op_setmissiledata},
};

}  // namespace

std::span<const OperatorEntry> MissileOperators() { return kMissileOperators; }

}  // namespace qorse
