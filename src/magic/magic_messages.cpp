// The magic's game messages: ADD_SPELL (a spell effect on a cell) and ADD_MISSILE (a missile
// from its launch record). Each is decoded and handled on every computer, the sender
// included; a record whose spell, cells or type name nothing is refused with a debug line.

#include "magic/magic.h"
#include "magic/missile.h"
#include "magic/spell_effect.h"
#include "platform/debug_output.h"
#include "world/world.h"

namespace qorse {

namespace {

bool msg_AddSpell(Game& game, MessageView msg) {
    SpellContext c;
    if (!DecodeWire(kAddSpellWire, msg, &c)) return false;
    ApplyAddSpell(game, c);
    return true;
}

// Nothing of ours posts it (every computer adds its missiles itself); a peer's record is
// checked before it flies.
bool msg_AddMissile(Game& game, MessageView msg) {
    MissileLaunch l;
    if (!DecodeWire(kMissileLaunchWire, msg, &l)) return false;
    Magic* magic = MagicOf(&game);
    World* world = WorldOf(game);
    if (!world || !CheckLaunch(*world, l) || !magic || !magic->missile_types.Get(l.type)) {
        platform::DebugOutput("ADD_MISSILE: bad launch record, refused\r\n");
        return true;
    }
    AddMissile(*world, l);
    return true;
}

constexpr MessageHandlerEntry<Game> kMagicMessageHandlers[] = {
    {ADD_SPELL, msg_AddSpell},
    {ADD_MISSILE, msg_AddMissile},
};

}  // namespace

std::span<const MessageHandlerEntry<Game>> MagicMessageHandlers() { return kMagicMessageHandlers; }

}  // namespace qorse
