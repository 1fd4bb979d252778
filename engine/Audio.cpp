/*
 * Plays one background music track and up to 32 overlapping sound effects through SDL_mixer, and
 * keeps track of what would be sounding when there is no device. The public methods share one
 * Impl: locate turns a name into a full path, ensureDevice opens the device on first need, and
 * decoded effects are cached by path. Callers hold a numeric id for an effect, which gChannelOwner
 * ties to a mixer channel until the mixer's callback clears it. The music's state is stored here
 * and corrected from gMusicEnded when it is asked for.
 */
#include "engine/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <sys/stat.h>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {
namespace {

constexpr int kChannels = 32;

// Written by the mixer's thread when a channel or the music ends; read on the main thread. Kept
// outside our own state so the mixer's callbacks never wait for a lock the main thread may hold.
std::atomic<unsigned> gChannelOwner[kChannels];
std::atomic<bool> gMusicEnded{false};

// Also runs when a channel is halted, so stopping an effect needs no separate clearing of its
// owner; 0 marks the channel as free. SDL_mixer functions must not be called from here.
void onChannelFinished(int channel) {
    if (channel >= 0 && channel < kChannels) gChannelOwner[channel].store(0);
}

void onMusicFinished() { gMusicEnded.store(true); }

// NaN would pass through both comparisons below, so it is replaced by the fallback first. The
// volume setters pass their current value, so a NaN leaves the volume as it was.
float clamp01(float v, float fallback) {
    if (std::isnan(v)) return fallback;
    return v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
}

// Maps 0..1 to SDL_mixer's 0..128, rounding to the nearest step: 0.5 gives 64.
int mixVolume(float v) { return static_cast<int>(std::lround(clamp01(v, 1.0f) * MIX_MAX_VOLUME)); }

bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

struct Audio::Impl {
    // Abandoned: left open for the process's end (endWithProcess); used like Unavailable.
    enum class DeviceState { Untried, Open, Unavailable, Abandoned };
    enum class MusicState { Stopped, Playing, Paused };

    DeviceState device = DeviceState::Untried;
    // True when this class started SDL's audio subsystem itself; only then does it shut the
    // subsystem down again.
    bool initedSubsystem = false;

    std::string musicFile;
    std::string musicPath;
    Mix_Music* music = nullptr;
    bool musicLoop = false;
    MusicState musicState = MusicState::Stopped;
    float musicVolume = 1.0f;

    float effectsVolume = 1.0f;
    std::map<std::string, Mix_Chunk*> chunks;  // full path -> decoded sound
    std::set<std::string> reportedMissing;
    // Ids start at 1 because 0 means both "no effect" to callers and "free" in gChannelOwner.
    unsigned nextId = 1;
    // The gain each effect was started with, kept apart from effectsVolume so that a later volume
    // change can be computed afresh.
    float channelGain[kChannels] = {};
    std::string channelPath[kChannels];
    // Without a device: looping effects "sound" until stopped; one-shots end at once.
    std::set<unsigned> silentLoops;
    EffectRequest last;

    // Opens the device at the first call and remembers the outcome: after a failure it returns
    // false without trying again until shutdown sets the state back to Untried.
    bool ensureDevice() {
        if (device == DeviceState::Open) return true;
        if (device == DeviceState::Unavailable || device == DeviceState::Abandoned) return false;
        if (!SDL_WasInit(SDL_INIT_AUDIO)) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                log("Audio: no sound device (%s); sounds are silent", SDL_GetError());
                device = DeviceState::Unavailable;
                return false;
            }
            initedSubsystem = true;
        }
        Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
            log("Audio: no sound device (%s); sounds are silent", Mix_GetError());
            Mix_Quit();
            if (initedSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
            initedSubsystem = false;
            device = DeviceState::Unavailable;
            return false;
        }
        // The mixer starts with fewer channels; the count must match kChannels, the size of the
        // per-channel arrays.
        Mix_AllocateChannels(kChannels);
        for (auto& owner : gChannelOwner) owner.store(0);
        Mix_ChannelFinished(onChannelFinished);
        Mix_HookMusicFinished(onMusicFinished);
        // A music volume set before the device was open was only stored, so it is applied now.
        Mix_VolumeMusic(mixVolume(musicVolume));
        device = DeviceState::Open;
        return true;
    }

    // The full path of a sound, or empty (logged once per name) when the file is not there.
    std::string locate(const std::string& file) {
        std::string path = FileUtils::getInstance().fullPath(file);
        if (!file.empty() && isRegularFile(path)) return path;
        if (reportedMissing.insert(file).second) log("Audio: sound file not found: %s", file.c_str());
        return std::string();
    }

    // Returns the cached sound or decodes it. The cache owns the chunk, and channels read from it
    // while playing. A failed decode is not cached, so the next call tries again, but it is logged
    // once per name.
    Mix_Chunk* chunkFor(const std::string& path, const std::string& name) {
        auto it = chunks.find(path);
        if (it != chunks.end()) return it->second;
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) {
            if (reportedMissing.insert(name).second)
                log("Audio: cannot decode sound %s: %s", name.c_str(), Mix_GetError());
            return nullptr;
        }
        chunks[path] = chunk;
        return chunk;
    }

    void freeMusic() {
        if (music) {
            Mix_HaltMusic();
            Mix_FreeMusic(music);
            music = nullptr;
        }
    }

    // Brings the stored state up to date with a track that ran to its end.
    void noteMusicEnd() {
        // The flag is cleared whatever the state. Asking the mixer as well keeps a late flag from
        // an earlier track from marking one that is now playing as stopped.
        if (gMusicEnded.exchange(false) && musicState == MusicState::Playing && device == DeviceState::Open &&
            !Mix_PlayingMusic())
            musicState = MusicState::Stopped;
    }

    // Starts the track at musicPath from its beginning, loading it if no decoded one is held.
    // Callers halt or free the previous track first: halting makes the mixer report an end, and
    // the flag is cleared here so that this end is not taken for the new track's.
    void startMusic() {
        gMusicEnded.store(false);
        // Set before the device check, so without a device the music still counts as playing until
        // it is stopped or paused.
        musicState = MusicState::Playing;
        if (device != DeviceState::Open) return;
        if (!music) {
            music = Mix_LoadMUS(musicPath.c_str());
            if (!music) {
                log("Audio: cannot decode music %s: %s", musicFile.c_str(), Mix_GetError());
                return;
            }
        }
        if (Mix_PlayMusic(music, musicLoop ? -1 : 1) != 0)
            log("Audio: cannot play music %s: %s", musicFile.c_str(), Mix_GetError());
    }

    // Finds the channel an id is sounding on, or -1 once it has ended. Id 0 is refused first, as
    // it would match any free channel.
    int channelOf(unsigned id) const {
        if (id == 0 || device != DeviceState::Open) return -1;
        for (int ch = 0; ch < kChannels; ++ch)
            if (gChannelOwner[ch].load() == id) return ch;
        return -1;
    }

    // The two factors multiply: a gain of 0.5 at an effects volume of 0.5 gives 0.25, which is 32
    // of 128.
    void applyChannelVolume(int ch) { Mix_Volume(ch, mixVolume(channelGain[ch] * effectsVolume)); }

    // Stops and frees every sound and unhooks the mixer's callbacks; the device stays open.
    void releaseSounds() {
        // Channels are halted before their chunks are freed, since the mixer's thread reads the
        // samples directly.
        Mix_HaltChannel(-1);
        freeMusic();
        for (auto& entry : chunks) Mix_FreeChunk(entry.second);
        chunks.clear();
        Mix_ChannelFinished(nullptr);
        Mix_HookMusicFinished(nullptr);
    }

    // Back to no sound at all, the device in state `next`.
    void forget(DeviceState next) {
        // Drops the pointers without freeing them, so releaseSounds must have run first if the
        // device was open. The music's name and path, the volumes and nextId are kept.
        chunks.clear();
        device = next;
        music = nullptr;
        musicState = MusicState::Stopped;
        silentLoops.clear();
        for (auto& owner : gChannelOwner) owner.store(0);
    }
};

Audio& Audio::getInstance() {
    static Audio instance;
    return instance;
}

Audio::Audio() : impl_(new Impl) {}

Audio::~Audio() {
    // At process exit SDL may already be shut down; only tidy up while the device still exists.
    if (impl_->device == Impl::DeviceState::Open && SDL_WasInit(SDL_INIT_AUDIO)) shutdown();
}

void Audio::preloadBackgroundMusic(const std::string& file) {
    std::string path = impl_->locate(file);
    if (path.empty() || !impl_->ensureDevice()) return;
    if (path == impl_->musicPath && impl_->music) return;
    if (impl_->musicState != Impl::MusicState::Stopped) return;  // never cut the track that plays
    impl_->freeMusic();
    impl_->musicFile = file;
    impl_->musicPath = path;
    impl_->music = Mix_LoadMUS(path.c_str());
    if (!impl_->music) log("Audio: cannot decode music %s: %s", file.c_str(), Mix_GetError());
}

void Audio::playMusic(const std::string& file, bool loop) {
    std::string path = impl_->locate(file);
    if (path.empty()) return;
    impl_->ensureDevice();
    // A different track must be freed before musicPath changes, because startMusic loads only when
    // no track is held. The same track is just halted and its decoded data reused.
    if (path != impl_->musicPath) impl_->freeMusic();
    else if (impl_->music) Mix_HaltMusic();
    impl_->musicFile = file;
    impl_->musicPath = path;
    impl_->musicLoop = loop;
    impl_->startMusic();
}

void Audio::stopBackgroundMusic(bool releaseData) {
    impl_->musicState = Impl::MusicState::Stopped;
    if (impl_->device != Impl::DeviceState::Open) return;
    if (releaseData) impl_->freeMusic();
    else Mix_HaltMusic();
    // Comes after the halt, which itself raises the flag.
    gMusicEnded.store(false);
}

void Audio::pauseBackgroundMusic() {
    // A track that has already run out becomes Stopped here, so it cannot end up Paused and be
    // resumed later.
    impl_->noteMusicEnd();
    if (impl_->musicState != Impl::MusicState::Playing) return;
    impl_->musicState = Impl::MusicState::Paused;
    if (impl_->device == Impl::DeviceState::Open) Mix_PauseMusic();
}

void Audio::resumeBackgroundMusic() {
    if (impl_->musicState != Impl::MusicState::Paused) return;
    impl_->musicState = Impl::MusicState::Playing;
    if (impl_->device == Impl::DeviceState::Open) Mix_ResumeMusic();
}

// Restarts the current track, also one that was stopped. A paused track stays paused: startMusic
// sets it playing, and it is then paused again at its beginning.
void Audio::rewindBackgroundMusic() {
    if (impl_->musicPath.empty()) return;
    bool paused = impl_->musicState == Impl::MusicState::Paused;
    if (impl_->device == Impl::DeviceState::Open && impl_->music) Mix_HaltMusic();
    impl_->startMusic();
    if (paused) pauseBackgroundMusic();
}

bool Audio::isBackgroundMusicPlaying() const {
    impl_->noteMusicEnd();
    return impl_->musicState == Impl::MusicState::Playing;
}

bool Audio::isBackgroundMusicPaused() const { return impl_->musicState == Impl::MusicState::Paused; }

const std::string& Audio::backgroundMusicFile() const { return impl_->musicFile; }

float Audio::backgroundMusicVolume() const { return impl_->musicVolume; }

void Audio::setBackgroundMusicVolume(float volume) {
    impl_->musicVolume = clamp01(volume, impl_->musicVolume);
    if (impl_->device == Impl::DeviceState::Open) Mix_VolumeMusic(mixVolume(impl_->musicVolume));
}

// Returns the new effect's id, or 0 when the file is missing or cannot be decoded. Without a
// device an id is still handed out.
unsigned Audio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    std::string path = impl_->locate(file);
    if (path.empty()) return 0;
    pan = std::isnan(pan) ? 0.0f : (pan < -1 ? -1.0f : (pan > 1 ? 1.0f : pan));
    gain = clamp01(gain, 1.0f);
    unsigned id = 0;
    if (impl_->ensureDevice()) {
        Mix_Chunk* chunk = impl_->chunkFor(path, file);
        if (!chunk) return 0;
        id = impl_->nextId++;
        int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (ch < 0) {
            // Every channel busy: the sound is dropped, as a real mixer would.
            log("Audio: no free channel for %s", file.c_str());
        } else if (ch < kChannels) {
            gChannelOwner[ch].store(id);
            impl_->channelGain[ch] = gain;
            impl_->channelPath[ch] = path;
            impl_->applyChannelVolume(ch);
            // Panning only lowers the far side: pan 0.5 gives left 128 and right 255, and pan -1
            // gives left 255 and right 0.
            Uint8 left = static_cast<Uint8>(std::lround(255 * (pan > 0 ? 1 - pan : 1.0f)));
            Uint8 right = static_cast<Uint8>(std::lround(255 * (pan < 0 ? 1 + pan : 1.0f)));
            Mix_SetPanning(ch, left, right);
        }
    } else {
        id = impl_->nextId++;
        // Kept so that isEffectPlaying stays true for the loop until it is stopped.
        if (loop) impl_->silentLoops.insert(id);
    }
    impl_->last = EffectRequest{id, file, loop, pitch, pan, gain};
    return id;
}

void Audio::stopEffect(unsigned id) {
    int ch = impl_->channelOf(id);
    if (ch >= 0) Mix_HaltChannel(ch);
    impl_->silentLoops.erase(id);
}

void Audio::pauseEffect(unsigned id) {
    int ch = impl_->channelOf(id);
    if (ch >= 0) Mix_Pause(ch);
}

void Audio::resumeEffect(unsigned id) {
    int ch = impl_->channelOf(id);
    if (ch >= 0) Mix_Resume(ch);
}

void Audio::stopAllEffects() {
    if (impl_->device == Impl::DeviceState::Open) Mix_HaltChannel(-1);
    impl_->silentLoops.clear();
}

// A paused effect still counts as playing, because Mix_Playing does not look at the pause state.
bool Audio::isEffectPlaying(unsigned id) const {
    if (id == 0) return false;
    if (impl_->device == Impl::DeviceState::Open) {
        int ch = impl_->channelOf(id);
        return ch >= 0 && Mix_Playing(ch);
    }
    return impl_->silentLoops.count(id) != 0;
}

float Audio::effectsVolume() const { return impl_->effectsVolume; }

void Audio::setEffectsVolume(float volume) {
    impl_->effectsVolume = clamp01(volume, impl_->effectsVolume);
    if (impl_->device != Impl::DeviceState::Open) return;
    // Rescales the sounds already playing from their own gain, so repeated changes do not add up.
    for (int ch = 0; ch < kChannels; ++ch)
        if (gChannelOwner[ch].load() != 0) impl_->applyChannelVolume(ch);
}

void Audio::preloadEffect(const std::string& file) {
    std::string path = impl_->locate(file);
    if (path.empty() || !impl_->ensureDevice()) return;
    impl_->chunkFor(path, file);
}

void Audio::unloadEffect(const std::string& file) {
    std::string path = FileUtils::getInstance().fullPath(file);
    auto it = impl_->chunks.find(path);
    if (it == impl_->chunks.end()) return;
    // A chunk must not be freed while a channel still reads it.
    for (int ch = 0; ch < kChannels; ++ch)
        if (impl_->channelPath[ch] == path && Mix_GetChunk(ch) == it->second) Mix_HaltChannel(ch);
    Mix_FreeChunk(it->second);
    impl_->chunks.erase(it);
}

const Audio::EffectRequest& Audio::lastEffect() const { return impl_->last; }

void Audio::endWithProcess() {
    // The mixer goes on mixing silence until the process ends; nothing calls back into us and
    // every sound is freed (leak checkers see nothing left behind).
    if (impl_->device == Impl::DeviceState::Open) impl_->releaseSounds();
    impl_->forget(Impl::DeviceState::Abandoned);
}

// Not a plain query: the first call tries to open the device.
bool Audio::hasDevice() const { return impl_->ensureDevice(); }

void Audio::shutdown() {
    if (impl_->device == Impl::DeviceState::Open) {
        // Everything is freed while the mixer is still open, then the mixer closes, then SDL's
        // audio. After this the next sound opens the device again.
        impl_->releaseSounds();
        Mix_CloseAudio();
        Mix_Quit();
        if (impl_->initedSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        impl_->initedSubsystem = false;
    }
    // A device left to the process's end stays so: it is never opened a second time.
    impl_->forget(impl_->device == Impl::DeviceState::Abandoned ? Impl::DeviceState::Abandoned
                                                                : Impl::DeviceState::Untried);
}

}  // namespace engine
