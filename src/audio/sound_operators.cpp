/*
 * Lets scripts drive the sound manager: an operator pops its operands from the interpreter's
 * stack, fetches the manager through SoundOf and calls it or sets its fields. Operands come off
 * the stack even when there is no manager, and an operator that returns a value then pushes a
 * fixed default, so a script's stack stays balanced. Single effects go through PlayAs, which
 * leaves the play's settings in the manager's shared request before starting it. Music and speech
 * use two streams chosen by number, 0 and 1. The table at the end ties script names to these
 * functions, and SoundOperators hands it out.
 */
#include "audio/sound_operators.h"

#include <string>

#include "app/app.h"
#include "audio/sound_manager.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "platform/clock.h"
#include "script/operand_pop.h"

namespace qorse {

// The dynamic_cast gives null both for an absent service and for one of another type, so callers
// need only one test.
SoundManager* SoundOf(Interpreter& in) {
    App* app = HostOf(in);
    return app ? dynamic_cast<SoundManager*>(app->services.sound) : nullptr;
}

namespace {

// The string operand's text, or null after raising 14.
const char* PopText(Interpreter& in, std::string* out) {
    // The returned pointer lies inside *out and serves the callers only as a success test; they go
    // on with the string itself. The copy goes by the record's length, not by a terminator.
    StringRec* s = PopString(in);
    if (!s) return nullptr;
    out->assign(s->data ? s->data : "", static_cast<size_t>(s->length()));
    return out->c_str();
}

// Has to pass before a class is cast to size_t for indexing, where -1 would turn into a huge
// index.
bool ValidClass(int32_t c) { return c >= 0 && c < kTerrainSoundSets; }

// PlayFx is handed the effect alone; requester, volume and loop travel in the shared request, so
// they must be written before the call. The result is the channel, negative when nothing was
// started.
int PlayAs(SoundManager* sm, int32_t effect, int32_t requester, int32_t volume, int32_t loop) {
    sm->request.requester = requester;
    sm->request.effect = effect;
    sm->request.volume = volume;
    sm->request.loop = loop;
    return sm->PlayFx(effect);
}

// ---- effects ----

void op_setmaxsoundfx(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (SoundManager* sm = SoundOf(in)) sm->SetMaxSoundFx(n);
}

void op_addsoundfx(Interpreter& in) {
    std::string name;
    // A name that is not a string still takes its entry (whose plays fail).
    if (!PopText(in, &name)) name.clear();
    SoundManager* sm = SoundOf(in);
    // Something is pushed on every path, -1 standing for no manager, because the script expects an
    // entry number whatever happened to the name.
    in.PushInt(sm ? sm->AddSoundFx(name) : -1);
}

void op_playunitsoundfx(Interpreter& in) {
    int32_t effect, requester, loop;
    if (!PopInts(in, effect, requester, loop)) return;
    // The script picks the requester number here, so a later stopsoundfx with the same number can
    // end this play.
    if (SoundManager* sm = SoundOf(in)) PlayAs(sm, effect, requester, sm->FxAttenuation, loop);
}

void op_interruptsound(Interpreter& in) {
    int32_t effect;
    if (!in.PopInt(&effect)) return;
    SoundManager* sm = SoundOf(in);
    if (!sm) return;
    // The stop comes first so that the new effect replaces what the interface requester was
    // playing. The playsoundfx family plays under that same requester and is cut off too.
    sm->StopRequester(kInterfaceRequester);
    PlayAs(sm, effect, kInterfaceRequester, sm->FxAttenuation, 0);
}

void op_smartsound(Interpreter& in) {
    int32_t effect;
    if (!in.PopInt(&effect)) return;
    if (SoundManager* sm = SoundOf(in)) sm->SmartSound(effect);
}

void op_loadstaticsound(Interpreter& in) {
    int32_t effect;
    if (!in.PopInt(&effect)) return;
    if (SoundManager* sm = SoundOf(in)) sm->LoadStatic(effect);
}

void op_loaddynamicsound(Interpreter& in) {
    int32_t effect;
    if (!in.PopInt(&effect)) return;
    if (SoundManager* sm = SoundOf(in)) sm->LoadDynamic(effect);
}

// ---- plays and stops for scripts ----

template <bool kSpeech, int32_t kLoop>
void op_playsound(Interpreter& in) {
    // kSpeech changes only which attenuation applies: a voice played this way is still an effect
    // on a channel, not the speech stream that stopspeech ends.
    int32_t effect;
    if (!in.PopInt(&effect)) return;
    if (SoundManager* sm = SoundOf(in))
        PlayAs(sm, effect, kInterfaceRequester, kSpeech ? sm->SpeechAttenuation : sm->FxAttenuation, kLoop);
}

void op_playsoundfxwait(Interpreter& in) {
    int32_t effect;
    if (!in.PopInt(&effect)) return;
    SoundManager* sm = SoundOf(in);
    if (!sm) return;
    const int channel = PlayAs(sm, effect, kInterfaceRequester, sm->FxAttenuation, 0);
    // A negative channel has nothing to wait for. Otherwise the script is held here, polling
    // between short sleeps, until the channel falls silent; the play is started with loop 0 so
    // that this moment comes.
    if (channel < 0) return;
    while (sm->ChannelSounding(channel)) platform::Sleep(5);
}

void op_stopsoundfx(Interpreter& in) {
    int32_t requester;
    if (!in.PopInt(&requester)) return;
    if (SoundManager* sm = SoundOf(in)) sm->StopRequester(requester);
}

void op_stopallsoundfx(Interpreter& in) {
    if (SoundManager* sm = SoundOf(in)) sm->StopAllFx();
}

void op_issoundplaying(Interpreter& in) {
    int32_t effect;
    if (!in.PopInt(&effect)) return;
    // A channel counts only if it both holds this effect and is still sounding. The scan ends at
    // the first match, so the answer is 0 or 1 however many channels play the effect.
    int playing = 0;
    if (SoundManager* sm = SoundOf(in))
        for (int c = 0; c < kSoundChannels && !playing; ++c)
            if (sm->ChannelEffect(c) == effect && sm->ChannelSounding(c)) playing = 1;
    in.PushInt(playing);
}

// ---- volumes ----

enum VolumeKind { kMusic, kFx, kSpeech, kAmbient };

// Ambient leaves the switch by break and shares the final return, so every path yields a
// reference. It points into the manager and is valid only as long as the manager is.
int32_t& AttenuationOf(SoundManager* sm, VolumeKind kind) {
    switch (kind) {
        case kMusic: return sm->MusicAttenuation;
        case kFx: return sm->FxAttenuation;
        case kSpeech: return sm->SpeechAttenuation;
        case kAmbient: break;
    }
    return sm->AmbientAttenuation;
}

// Stores a level for later plays. Music goes through PresetMusicVolume, which, unlike
// SetMusicVolume, neither changes a sounding tune nor starts one.
template <VolumeKind kKind>
void op_presetvolume(Interpreter& in) {
    int32_t v;
    if (!in.PopInt(&v)) return;
    SoundManager* sm = SoundOf(in);
    // Without a device the operand is dropped after the pop, and the matching get operator keeps
    // reporting the old level.
    if (!sm || !sm->HasDevice()) return;
    const int32_t a = VolumeToAttenuation(v);
    switch (kKind) {
        case kMusic: sm->PresetMusicVolume(a); break;
        case kFx: sm->FxAttenuation = a; break;
        case kSpeech: sm->SetSpeechVolume(a); break;
        case kAmbient:
            // Both ambient levels are written together so that the loop's own volume does not lag
            // behind the general one.
            sm->AmbientAttenuation = a;
            sm->AmbientLoopVolume = a;
            break;
    }
}

void op_setmusicvolume(Interpreter& in) {
    int32_t v;
    if (!in.PopInt(&v)) return;
    if (SoundManager* sm = SoundOf(in)) sm->SetMusicVolume(VolumeToAttenuation(v));
}

void op_setsoundfxvolume(Interpreter& in) {
    int32_t v;
    if (!in.PopInt(&v)) return;
    SoundManager* sm = SoundOf(in);
    // The device is tested here, while setmusicvolume leaves that test to SetMusicVolume itself.
    // SetSpeechVolume has no such test and stores its value either way.
    if (sm && sm->HasDevice()) sm->SetFxVolume(VolumeToAttenuation(v));
}

void op_setspeechvolume(Interpreter& in) {
    int32_t v;
    if (!in.PopInt(&v)) return;
    if (SoundManager* sm = SoundOf(in)) sm->SetSpeechVolume(VolumeToAttenuation(v));
}

void op_setambientvolume(Interpreter& in) {
    int32_t v;
    if (!in.PopInt(&v)) return;
    SoundManager* sm = SoundOf(in);
    if (!sm) return;
    sm->SetAmbientVolume(VolumeToAttenuation(v));
    // -1 is no valid class, so the earlier choice is forgotten before the ambience is asked for
    // again. A volume of 0 forgets it too but starts nothing; 1 or more starts the ambience at the
    // new level.
    sm->AmbientClassChosen = -1;
    if (v >= 1) sm->PlayTerrainAmbiance();
}

template <VolumeKind kKind>
void op_getvolume(Interpreter& in) {
    SoundManager* sm = SoundOf(in);
    // The manager keeps attenuations while scripts speak in volumes, hence the conversion back.
    // With no manager the answer is 100.
    in.PushInt(sm ? AttenuationToVolume(AttenuationOf(sm, kKind)) : 100);
}

void op_fadeoutmusic(Interpreter& in) {
    if (SoundManager* sm = SoundOf(in)) sm->FadeOutMusic();
}

// ---- ambience and buttons ----

void op_playterrainambiance(Interpreter& in) {
    SoundManager* sm = SoundOf(in);
    if (!sm) return;
    // Clears the chosen class as setambientvolume does, but leaves the volume alone.
    sm->AmbientClassChosen = -1;
    sm->PlayTerrainAmbiance();
}

void op_setambientloop(Interpreter& in) {
    int32_t terrain_class, effect;
    if (!PopInts(in, terrain_class, effect)) return;
    SoundManager* sm = SoundOf(in);
    // A class out of range is ignored without an error; its operands are already off the stack.
    if (sm && ValidClass(terrain_class)) sm->terrain_sounds[static_cast<size_t>(terrain_class)].loop_effect = effect;
}

void op_addambientsound(Interpreter& in) {
    int32_t terrain_class, effect;
    if (!PopInts(in, terrain_class, effect)) return;
    SoundManager* sm = SoundOf(in);
    if (!sm || !ValidClass(terrain_class)) return;
    TerrainSound& set = sm->terrain_sounds[static_cast<size_t>(terrain_class)];
    // The effect lands in the slot numbered by the old count, which then grows: with count 2 it
    // goes into slot 2 and count becomes 3. Once the set is full, further effects are dropped.
    // Duplicates are not filtered, so an effect added twice takes two slots.
    if (set.count < kAmbientOneShots) set.one_shots[static_cast<size_t>(set.count++)] = effect;
}

void op_playambientloop(Interpreter& in) {
    int32_t terrain_class;
    if (!in.PopInt(&terrain_class)) return;
    if (SoundManager* sm = SoundOf(in)) sm->PlayAmbientLoop(terrain_class);
}

void op_stopambientloop(Interpreter& in) {
    if (SoundManager* sm = SoundOf(in)) sm->StopAmbient();
}

void op_playambientsfx(Interpreter& in) {
    int32_t terrain_class, effect;
    if (!PopInts(in, terrain_class, effect)) return;
    if (SoundManager* sm = SoundOf(in)) sm->PlayAmbientOneShot(terrain_class, effect);
}

void op_setdefaultbuttonsound(Interpreter& in) {
    int32_t effect;
    if (!in.PopInt(&effect)) return;
    if (SoundManager* sm = SoundOf(in)) sm->DefaultButtonSound = effect;
}

void op_setbuttonsound(Interpreter& in) {
    int32_t handle, effect;
    if (!PopInts(in, handle, effect)) return;
    // The sound is kept on the button itself, so this works without a sound manager. A handle that
    // finds no button is ignored.
    if (Button* b = PoolOf(in).GetButton(handle)) b->sound = effect;
}

void op_getbuildingspeechflag(Interpreter& in) {
    SoundManager* sm = SoundOf(in);
    in.PushInt(sm ? sm->BuildingSpeechFlag : 1);
}

void op_setbuildingspeechflag(Interpreter& in) {
    int32_t flag;
    if (!in.PopInt(&flag)) return;
    if (SoundManager* sm = SoundOf(in)) sm->SetBuildingSpeechFlag(flag);
}

void op_toggle_gman_hotkey(Interpreter& in) {
    // While the display is on, BuildCombatFileName draws the combat file it chose on a mood
    // change.
    if (SoundManager* sm = SoundOf(in)) sm->SetDebugDisplay(!sm->DebugDisplay);
}

// ---- music and speech ----

void op_playmusic(Interpreter& in) {
    std::string name;
    // A bad operand returns before the manager is touched, so the current music plays on.
    if (!PopText(in, &name)) return;
    if (SoundManager* sm = SoundOf(in)) sm->PlayStream(name, 0);
}

void op_playmusicnorepeat(Interpreter& in) {
    std::string name;
    if (!PopText(in, &name)) return;
    if (SoundManager* sm = SoundOf(in)) sm->PlayStreamNoRepeat(name);
}

void op_stopmusic(Interpreter& in) {
    if (SoundManager* sm = SoundOf(in)) sm->StopStream(0);
}

void op_playmoodmusic(Interpreter& in) {
    if (SoundManager* sm = SoundOf(in)) sm->PlayMoodMusic();
}

void op_modifymood(Interpreter& in) {
    int32_t value;
    if (!in.PopInt(&value)) return;
    if (SoundManager* sm = SoundOf(in)) sm->ModifyMood(value);
}

void op_restartlasttune(Interpreter& in) {
    if (SoundManager* sm = SoundOf(in)) sm->RestartLastTune();
}

void op_togglescrollmusic(Interpreter& in) {
    SoundManager* sm = SoundOf(in);
    App* app = HostOf(in);
    // PlayFaithMusic switches sides at each call, so outside the demo repeated use alternates
    // between the two tunes of the selected player's pair.
    if (sm && app) sm->PlayFaithMusic(app->CurrentSelection);
}

void op_setcombatmusicpath(Interpreter& in) {
    std::string dir;
    SoundManager* sm = SoundOf(in);
    // The operand is popped even without a manager. One that is not a string clears the directory
    // and marks it as not set.
    const bool set = PopText(in, &dir) != nullptr;
    if (sm) sm->SetCombatMusicDirectory(set ? dir : std::string(), set);
}

void op_this_is_demo(Interpreter& in) {
    if (SoundManager* sm = SoundOf(in)) sm->SetDemoFlag();
}

void op_playspeech(Interpreter& in) {
    ScriptObject o = in.Pop();
    // Pops and converts by hand instead of through PopText, so that a wrong operand raises "no
    // filename" and not the usual error.
    StringRec* s = in.GetString(o);
    if (!s) {
        in.RaiseError("no filename");
        return;
    }
    if (SoundManager* sm = SoundOf(in)) sm->PlayStream(std::string(s->data ? s->data : "", static_cast<size_t>(s->length())), 1);
}

void op_stopspeech(Interpreter& in) {
    if (SoundManager* sm = SoundOf(in)) sm->StopStream(1);
}

// The timer's period is fixed; the operators only stop both streams.
void op_setplaybacktimer(Interpreter& in) {
    int32_t n;
    // The number is popped only to keep the stack right; its value plays no part.
    if (!in.PopInt(&n)) return;
    if (SoundManager* sm = SoundOf(in)) {
        sm->StopStream(0);
        sm->StopStream(1);
    }
}

// A function is reachable from scripts only through its entry here. Some names share one function:
// playvoice and playspeechvol are the same operator, as are setplaybacktimer and settimeraccuracy.
constexpr OperatorEntry kSoundOperators[] = {
    {"setmaxsoundfx", op_setmaxsoundfx},
    {"addsoundfx", op_addsoundfx},
    {"playunitsoundfx", op_playunitsoundfx},
    {"interruptsound", op_interruptsound},
    {"smartsound", op_smartsound},
    {"loadstaticsound", op_loadstaticsound},
    {"loaddynamicsound", op_loaddynamicsound},
    {"playsoundfx", op_playsound<false, 0>},
    {"playvoice", op_playsound<true, 0>},
    {"playspeechvol", op_playsound<true, 0>},
    {"loopsoundfx", op_playsound<false, 1>},
    {"playsoundfxwait", op_playsoundfxwait},
    {"stopsoundfx", op_stopsoundfx},
    {"stopallsoundfx", op_stopallsoundfx},
    {"issoundplaying", op_issoundplaying},
    {"presetmusicvolume", op_presetvolume<kMusic>},
    {"presetsoundfxvolume", op_presetvolume<kFx>},
    {"presetspeechvolume", op_presetvolume<kSpeech>},
    {"presetambientvolume", op_presetvolume<kAmbient>},
    {"setmusicvolume", op_setmusicvolume},
    {"setsoundfxvolume", op_setsoundfxvolume},
    {"setspeechvolume", op_setspeechvolume},
    {"setambientvolume", op_setambientvolume},
    {"getmusicvolume", op_getvolume<kMusic>},
    {"getsoundfxvolume", op_getvolume<kFx>},
    {"getspeechvolume", op_getvolume<kSpeech>},
    {"getambientvolume", op_getvolume<kAmbient>},
    {"fadeoutmusic", op_fadeoutmusic},
    {"playterrainambiance", op_playterrainambiance},
    {"setambientloop", op_setambientloop},
    {"addambientsound", op_addambientsound},
    {"playambientloop", op_playambientloop},
    {"stopambientloop", op_stopambientloop},
    {"playambientsfx", op_playambientsfx},
    {"setdefaultbuttonsound", op_setdefaultbuttonsound},
    {"setbuttonsound", op_setbuttonsound},
    {"getbuildingspeechflag", op_getbuildingspeechflag},
    {"setbuildingspeechflag", op_setbuildingspeechflag},
    {"toggle_gman_hotkey", op_toggle_gman_hotkey},
    {"playmusic", op_playmusic},
    {"playmusicnorepeat", op_playmusicnorepeat},
    {"stopmusic", op_stopmusic},
    {"playmoodmusic", op_playmoodmusic},
    {"modifymood", op_modifymood},
    {"restartlasttune", op_restartlasttune},
    {"togglescrollmusic", op_togglescrollmusic},
    {"setcombatmusicpath", op_setcombatmusicpath},
    {"this_is_demo", op_this_is_demo},
    {"playspeech", op_playspeech},
    {"stopspeech", op_stopspeech},
    {"setplaybacktimer", op_setplaybacktimer},
    {"settimeraccuracy", op_setplaybacktimer},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const OperatorEntry> SoundOperators() { return kSoundOperators; }

}  // namespace qorse
