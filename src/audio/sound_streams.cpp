// Music and speech: two streams, each a 64000-byte looping buffer that the timer refills half
// by half from the open WAV file, with the repeat modes (the combat chain, repeat, no repeat,
// the demo loop) and the music rules on top (faith music, the combat mood chain).

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app.h"
#include "audio/sound_manager.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace qorse {

using platform::AudioBufferId;

namespace {

// Serves both as the tune the demo starts and as the file its stream goes back to at each end.
constexpr const char* kDemoLoopFile = "wav/music/m_life.wav";

// With no app the name is opened as given, relative to the working directory. The caller owns the
// file and closes it.
std::FILE* OpenDataFile(App* app, const std::string& name) {
    if (app) return app->OpenFile(name.c_str());
    return std::fopen(name.c_str(), "rb");
}

}  // namespace

// Leaves the file at its first sample. On failure *data_end is untouched and the file stays open
// for the caller to close. The format is not handed back: a chained file plays in the buffer made
// for the first one, so it must have the same format.
bool SoundManager::PositionAtData(std::FILE* file, uint64_t* data_end) {
    WaveInfo info;
    std::string why;
    if (!ReadWaveHeader(file, &info, &why)) {
        platform::DebugOutput("AudioStream - " + why + "\r\n");
        return false;
    }
    if (std::fseek(file, static_cast<long>(info.data_offset), SEEK_SET) != 0) return false;
    // The samples end where the data chunk says, not at the file's end: chunks after it
    // (tags, lists) are not sound.
    *data_end = info.data_offset + info.data_size;
    return true;
}

int SoundManager::OpenStream(AudioStream& s, const std::string& name) {
    // A stream that still holds a file is refused, so callers stop it first. lock_ must be held,
    // since the timer reads the same fields.
    if (!device_ || s.file) return 0;
    std::FILE* file = OpenDataFile(app_, name);
    if (!file) return 0;
    WaveInfo info;
    std::string why;
    if (!ReadWaveHeader(file, &info, &why) ||
        std::fseek(file, static_cast<long>(info.data_offset), SEEK_SET) != 0) {
        platform::DebugOutput("AudioStream::Open - " + name + ": " + why + "\r\n");
        std::fclose(file);
        return 0;
    }
    AudioBufferId buffer = 0;
    const platform::AudioResult r = device_->CreateBuffer(info.format, kStreamBufferBytes, &buffer);
    if (r != platform::kAudioOk) {
        DebugError(r, "AudioStream::Open");
        std::fclose(file);
        return 0;
    }
    // The stream is changed only after every step has worked; a failed open therefore leaves it
    // closed. The buffer is still unfilled here, and the timer's next tick fills and starts it.
    s.file = file;
    s.buffer = buffer;
    s.format = info.format;
    s.data_end = info.data_offset + info.data_size;
    // A new file is not the end of the last one: the frame loop must not restart music
    // again before the timer's first fill.
    s.finished = 0;
    return 1;
}

// Needs lock_ held. Clearing both handles makes a second call harmless and makes the timer skip
// the stream. The finished flag is left alone, so a stop by request does not pass for a tune that
// ran out.
void SoundManager::StopStreamLocked(AudioStream& s) {
    if (s.buffer && device_) {
        device_->Stop(s.buffer);
        device_->Release(s.buffer);
    }
    s.buffer = 0;
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

void SoundManager::StopStream(int stream) {
    // Takes the lock itself; the methods here call it only after leaving their own locked blocks.
    std::lock_guard lock(lock_);
    StopStreamLocked(streams_[static_cast<size_t>(stream)]);
}

int SoundManager::PlayStreamKind(const std::string& name, int kind) {
    const int32_t attenuation = kind == 0 ? MusicAttenuation : SpeechAttenuation;
    // From -2500 down the stream counts as silenced: nothing is opened, yet 1 is returned because
    // this is no failure. At -2499 it still plays. The file is not remembered for RestartLastTune
    // in the silent case.
    if (attenuation < -2499) return 1;
    StopStream(kind);
    std::lock_guard lock(lock_);
    AudioStream& s = streams_[static_cast<size_t>(kind)];
    // Under the same lock as the open, so the first tick that sees the file also sees the new
    // state and fills the whole buffer.
    s.state = kStreamNew;
    if (!OpenStream(s, name)) return 0;
    // Recorded only once the file has opened. Files that a chain moves on to later are not
    // recorded here.
    s.last_file = name;
    s.start_volume = attenuation;
    return 1;
}

int SoundManager::PlayStream(const std::string& name, int stream) {
    if (!device_) return 0;
    StopStream(stream);
    {
        std::lock_guard lock(lock_);
        AudioStream& s = streams_[static_cast<size_t>(stream)];
        // FillRange does not repeat this mode by itself: the stream ends, and FaithMusicEnded then
        // reports that another tune is due.
        s.repeat_mode = kRepeatLoop;
        // Asked once: a tune that cannot start (missing, or the music silenced) is not asked
        // for again at every frame.
        s.finished = 0;
    }
    return PlayStreamKind(name, stream);
}

int SoundManager::PlayStreamNoRepeat(const std::string& name) {
    if (!device_) return 0;
    StopStream(0);
    {
        std::lock_guard lock(lock_);
        // The stream ends as in the loop mode, but FaithMusicEnded stays false, so the end does
        // not ask for another tune.
        streams_[0].repeat_mode = kRepeatNone;
    }
    return PlayStreamKind(name, 0);
}

int SoundManager::PlayDemoMusic(const std::string& name) {
    StopStream(0);
    {
        std::lock_guard lock(lock_);
        streams_[0].repeat_mode = kRepeatDemo;
    }
    return PlayStreamKind(name, 0);
}

bool SoundManager::FillRange(AudioStream& s, int index, uint32_t offset) {
    // A new stream gets the whole 64000-byte buffer at once, later calls one half of it. The state
    // must therefore be set before the call.
    const uint32_t length = s.state == kStreamNew ? kStreamBufferBytes : kStreamHalfBytes;
    const long at = std::ftell(s.file);
    if (at < 0) return false;
    const uint64_t pos = static_cast<uint64_t>(at);
    // The range starts out as silence, which is 0x80 for unsigned 8-bit samples and 0 for wider
    // ones, so whatever no file fills stays quiet.
    std::vector<uint8_t> bytes(length, s.format.bits == 8 ? 0x80 : 0);
    // The test is strict: a range that ends exactly at data_end takes the path below, and the end
    // is handled now instead of one fill later with nothing left to read.
    if (pos + length < s.data_end) {
        if (std::fread(bytes.data(), 1, length, s.file) != length) return false;
        device_->Write(s.buffer, offset, bytes);
        return true;
    }
    // The file ends within this range: its last samples, silence after them, and by the
    // repeat mode the next file's samples or the end.
    uint32_t got = static_cast<uint32_t>(std::min<uint64_t>(s.data_end > pos ? s.data_end - pos : 0, length));
    got = static_cast<uint32_t>(std::fread(bytes.data(), 1, got, s.file));
    // Tells which half holds the last sample. With 32000-byte halves, 10000 bytes written at 32000
    // end at 42000, in the second half; an end at exactly 32000 still belongs to the first.
    s.last_half = offset + got > kStreamHalfBytes ? 1 : 0;
    // Reads from whatever file the stream holds when it is called, so the next file must be in
    // place first. If 10000 of 32000 bytes are used, up to 22000 come from the new file, and a
    // shorter one leaves silence behind it.
    auto fill_rest = [&] {
        const long from = std::ftell(s.file);
        if (from < 0) return;
        const uint64_t left = s.data_end > static_cast<uint64_t>(from) ? s.data_end - static_cast<uint64_t>(from) : 0;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, length - got));
        std::fread(bytes.data() + got, 1, n, s.file);
    };
    switch (s.repeat_mode) {
        case kRepeatCombatChain:
            if (index == 0 && OpenNextCombatTrack(s)) fill_rest();
            else s.state = kStreamEnding;
            break;
        case kRepeatDemo:
            if (s.end_of_loop == 1) {
                // Otherwise the demo file is opened anew at each end, which is how it loops. The
                // old file is closed only after the new one is ready, so a failed open still lets
                // the stream end normally.
                s.state = kStreamEnding;
            } else if (std::FILE* f = OpenDataFile(app_, kDemoLoopFile); f && PositionAtData(f, &s.data_end)) {
                std::fclose(s.file);
                s.file = f;
                fill_rest();
            } else {
                if (f) std::fclose(f);
                s.state = kStreamEnding;
            }
            break;
        default:
            s.state = kStreamEnding;
            break;
    }
    if (s.state == kStreamEnding) {
        // The buffer offset just past the last sample; the timer compares the play cursor with it.
        s.end_offset = offset + got;
        s.end_half_entered = 0;
    }
    device_->Write(s.buffer, offset, bytes);
    return true;
}

void SoundManager::StreamTimerProc() {
    // A tick that arrives while another is still at work is dropped instead of queuing for the
    // lock.
    if (busy_.load()) return;
    std::lock_guard lock(lock_);
    busy_ = 1;
    for (int i = 0; i < 2; ++i) {
        AudioStream& s = streams_[static_cast<size_t>(i)];
        if (!s.file || !s.buffer || !device_) continue;
        uint32_t cursor = 0;
        device_->GetPosition(s.buffer, &cursor);
        // Remembered now, because FillRange may already move a short file on to the ending state.
        const bool first_fill = s.state == kStreamNew;
        switch (s.state) {
            case kStreamNew:
                FillRange(s, i, 0);
                break;
            case kStreamFirstHalf:
                if (cursor >= kStreamHalfBytes) {
                    // The state names the half being played, and the other one is refilled: a
                    // cursor at 33000 frees the first half. It is set before the fill because
                    // FillRange may replace it with the ending state. Ticks must come more often
                    // than a half lasts, or a crossing is missed.
                    s.state = kStreamSecondHalf;
                    FillRange(s, i, 0);
                }
                break;
            case kStreamSecondHalf:
                if (cursor < kStreamHalfBytes) {
                    s.state = kStreamFirstHalf;
                    FillRange(s, i, kStreamHalfBytes);
                }
                break;
            case kStreamEnding: {
                // The stream stops once the cursor has played the last samples: it has
                // reached their end inside their half, or has entered that half and left it.
                const bool in_last_half = (cursor >= kStreamHalfBytes) == (s.last_half == 1);
                // With the end at 42000, a cursor at 42500 is done. If ticks skipped past that and
                // the cursor is back at 1000, the half was entered and left, which also counts.
                // Before that half is entered, a cursor in the other one means earlier samples are
                // still playing.
                const bool done = (in_last_half && cursor >= s.end_offset) ||
                                  (!in_last_half && s.end_half_entered) ||
                                  !(device_->Status(s.buffer) & platform::kAudioPlaying);
                if (in_last_half) s.end_half_entered = 1;
                if (done) {
                    StopStreamLocked(s);
                    s.finished = 1;
                    s.end_of_loop = 0;
                }
                break;
            }
            default:
                break;
        }
        if (first_fill && s.buffer && s.file) {
            // A file shorter than the first fill is already ending; it plays all the same.
            device_->SetVolume(s.buffer, std::max(s.start_volume, platform::kMinVolume));
            device_->SetPosition(s.buffer, 0);
            // Played as a loop, since the timer keeps replacing the half that has been heard.
            // Volume and position are set beforehand so that the first sound is already right.
            device_->Play(s.buffer, true);
            if (s.state == kStreamNew) s.state = kStreamFirstHalf;
            s.finished = 0;
        }
    }
    busy_ = 0;
}

bool SoundManager::FaithMusicEnded() {
    // True only for a tune that ran out in the loop mode; the demo, the combat chain and single
    // plays do not count.
    return streams_[0].finished.load() != 0 && streams_[0].repeat_mode == kRepeatLoop;
}

// ---- the combat chain ----

void SoundManager::BuildCombatFileName(bool on_timer) {
    const char* dir = CombatMusicDirectory.c_str();
    // snprintf cuts a name that would not fit, so a very long directory gives a wrong name but no
    // overrun.
    char name[512];
    const bool part_b = PartToggle != 0;
    auto end_stream = [this] { streams_[0].state = kStreamEnding; };
    if (DemoFlag) {
        // The demo knows three files only: win5 or lose5 at level 5, and neut1a for everything
        // else.
        if (MoodLevel == 5 && !part_b) {
            std::snprintf(name, sizeof name, MoodKind != 0 ? "%s/win5.wav" : "%s/lose5.wav", dir);
        } else if (MoodLevel == 5) {
            end_stream();
            return;
        } else {
            std::snprintf(name, sizeof name, "%s/neut1a.wav", dir);
        }
        next_combat_file_ = name;
        return;
    }
    if (MoodKind == 1 || MoodKind == 0) {
        const char* word = MoodKind == 1 ? "win" : "lose";
        // Level 5 has a single file without a part letter, so its second part asks for the end
        // instead of a name. Lower levels have two parts: kind 1 at level 3 gives win3a, then
        // win3b.
        if (MoodLevel == 5 && part_b) {
            end_stream();
            return;
        }
        if (MoodLevel == 5)
            std::snprintf(name, sizeof name, "%s/%s5.wav", dir, word);
        else
            std::snprintf(name, sizeof name, "%s/%s%d%c.wav", dir, word, MoodLevel, part_b ? 'b' : 'a');
    } else {
        std::snprintf(name, sizeof name, "%s/neut%d%c.wav", dir, NeutralTrack, part_b ? 'b' : 'a');
        // The track changes after its second part has been named, so the chain runs neut1a,
        // neut1b, neut2a, neut2b and back to neut1a.
        if (part_b) NeutralTrack = NeutralTrack == 1 ? 2 : 1;
    }
    next_combat_file_ = name;
    // The window is the main thread's: the timer's names are not drawn.
    if (DebugDisplay && !on_timer) DrawDebugText(next_combat_file_);
}

bool SoundManager::OpenNextCombatTrack(AudioStream& s) {
    std::fclose(s.file);
    s.file = nullptr;
    BuildCombatFileName(true);
    // Flipped after the name is built, so the next call asks for the other part.
    PartToggle = 1 - PartToggle;
    if (s.state == kStreamEnding) return false;
    std::FILE* f = OpenDataFile(app_, next_combat_file_);
    if (!f || !PositionAtData(f, &s.data_end)) {
        if (f) std::fclose(f);
        platform::DebugOutput("combat music - cannot open " + next_combat_file_ + "\r\n");
        return false;
    }
    s.file = f;
    return true;
}

void SoundManager::ModifyMood(int32_t value) {
    std::lock_guard lock(lock_);
    // Repeating the current mood changes nothing, so the chain keeps its place between the two
    // parts.
    if (value == MoodValue) return;
    MoodValue = value;
    // Zero is neutral (2), negative is losing (0), positive is winning (1). A value of -3 gives
    // kind 0 and level 3, hence lose3a. The file now sounding is not cut; the chain picks up the
    // mood when it runs out.
    MoodKind = value == 0 ? 2 : value < 0 ? 0 : 1;
    PartToggle = 0;
    // The level is the mood's size; the most negative mood keeps its own value, as a wrapped
    // negation gives it.
    MoodLevel = value < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
    BuildCombatFileName(false);
}

void SoundManager::SetCombatStrengths(float local, float enemy) {
    // Start and current strength are set equal, so both sides begin at loss level 0. This has to
    // precede the first loss of a combat.
    LocalStartStrength = LocalStrength = local;
    EnemyStartStrength = EnemyStrength = enemy;
    LocalChampionLost = false;
}

namespace {

// How far a side has fallen from its strength at the start: 0 (95% or more left) to 4 (a
// quarter or less). A side that started with nothing has lost nothing.
int32_t LossLevel(float now, float start) {
    // Also keeps the division off zero. For example, 150 left of 200 is 0.75, just under 0.76, so
    // the level is 2.
    if (start <= 0.0f) return 0;
    const float r = now / start;
    return r >= 0.95f ? 0 : r >= 0.76f ? 1 : r >= 0.51f ? 2 : r >= 0.26f ? 3 : 4;
}

}  // namespace

int32_t SoundManager::CombatMoodAfterLoss(bool local, bool champion, int32_t strength) {
    // Once the local champion has fallen, each further local loss gives the worst mood, and the
    // strengths are not reduced on this path.
    if (local && (LocalChampionLost || champion)) return -4;
    if (local)
        LocalStrength -= static_cast<float>(strength);
    else
        EnemyStrength -= static_cast<float>(strength);
    // The enemy's loss level minus ours, from -4 to 4. An enemy down to 0.7 of its start (2)
    // against a local side at 0.5 (3) gives -1.
    return LossLevel(EnemyStrength, EnemyStartStrength) - LossLevel(LocalStrength, LocalStartStrength);
}

void SoundManager::ArmyDied(bool on_map, bool local, bool champion, int32_t worth) {
    // An army that dies off the map resets the mood to neutral and costs no strength. The champion
    // flag is set afterwards; this call already sees the loss through its argument.
    ModifyMood(on_map ? CombatMoodAfterLoss(local, champion, worth) : 0);
    if (local && champion) LocalChampionLost = true;
}

void SoundManager::PlayMoodMusic() {
    if (!device_) return;
    StopStream(0);
    {
        std::lock_guard lock(lock_);
        streams_[0].repeat_mode = kRepeatCombatChain;
        MoodLevel = 1;
        MoodKind = 2;
        PartToggle = 0;
        // Any value but 0 will do: ModifyMood(0) below would otherwise return early as unchanged
        // and leave the old file name in place.
        MoodValue = -1;
    }
    ModifyMood(0);
    PlayStreamKind(next_combat_file_, 0);
}

// ---- faith music ----

void SoundManager::PlayFaithMusic(int player) {
    if (!device_) return;
    if (DemoFlag) {
        PlayDemoMusic(kDemoLoopFile);
        return;
    }
    // Flips before the checks, so even a call that plays nothing changes the side. One flag serves
    // all players.
    FaithAlternation = 1 - FaithAlternation;
    if (player < 0 || player > 15 || !app_) return;
    const Player* p = app_->game.GetPlayer(player);
    if (!p) return;
    static constexpr const char* kPairs[4][2] = {
        {"wav/music/m_earth.wav", "wav/music/m_life.wav"},
        {"wav/music/m_fire.wav", "wav/music/m_death.wav"},
        {"wav/music/m_order.wav", "wav/music/m_chaos.wav"},
        {"wav/music/m_air.wav", "wav/music/m_water.wav"},
    };
    int pair;
    // Faiths share tunes in pairs: faith 4 takes pair 1, so fire or death by the current side. A
    // faith outside 0 to 7 plays nothing.
    switch (p->faith) {
        case 0: case 6: pair = 0; break;
        case 1: case 4: pair = 1; break;
        case 2: case 3: pair = 2; break;
        case 5: case 7: pair = 3; break;
        default: return;
    }
    PlayStream(kPairs[pair][FaithAlternation], 0);
}

void SoundManager::RestartLastTune() {
    std::string name;
    {
        // The name is copied under the lock, which is released again before PlayStream takes it.
        // The tune comes back in the loop mode, whatever mode it had.
        std::lock_guard lock(lock_);
        name = streams_[0].last_file;
    }
    if (!name.empty()) PlayStream(name, 0);
}

// ---- volumes that reach the streams ----

void SoundManager::SetMusicVolume(int32_t a) {
    if (!device_) return;
    bool playing;
    {
        std::lock_guard lock(lock_);
        MusicAttenuation = a;
        AudioStream& s = streams_[0];
        s.start_volume = a;
        // Noted before a possible stop, so music silenced by this very call is not started again
        // below.
        playing = s.buffer != 0;
        if (playing) {
            if (a < -2499)
                StopStreamLocked(s);
            else
                device_->SetVolume(s.buffer, std::max(a, platform::kMinVolume));
        }
    }
    if (!playing && app_ && app_->LocalSelection().view_mode == 2) PlayFaithMusic(app_->CurrentSelection);
}

void SoundManager::PresetMusicVolume(int32_t a) {
    std::lock_guard lock(lock_);
    MusicAttenuation = a;
}

void SoundManager::SetSpeechVolume(int32_t a) {
    std::lock_guard lock(lock_);
    SpeechAttenuation = a;
    // A speech already sounding keeps its level; one opened but not yet started by the timer takes
    // the new one.
    streams_[1].start_volume = a;
}

void SoundManager::SetCombatMusicDirectory(std::string directory, bool set) {
    // The timer builds file names from this directory, so it must not change halfway through one.
    std::lock_guard lock(lock_);
    CombatMusicDirectory = std::move(directory);
    CombatMusicDirectorySet = set;
}

void SoundManager::SetDemoFlag() {
    std::lock_guard lock(lock_);
    DemoFlag = 1;
}

void SoundManager::SetDebugDisplay(int32_t on) {
    std::lock_guard lock(lock_);
    DebugDisplay = on;
}

void SoundManager::FadeOutMusic() {
    if (!device_) return;
    // From 0 this makes 100 steps down to -1980, holding the caller with a sleep before each. The
    // lock is taken per step, after the sleep, so the timer can go on refilling. MusicAttenuation
    // itself is not lowered, so the next tune starts at the usual level.
    for (int32_t n = MusicAttenuation; n > -2000; n -= 20) {
        platform::Sleep(25);
        std::lock_guard lock(lock_);
        // The tune may have run out or been stopped during the sleep.
        if (!streams_[0].buffer) break;
        device_->SetVolume(streams_[0].buffer, std::max(n, platform::kMinVolume));
    }
    StopStream(0);
}

}  // namespace qorse
