// Audio: one background-music track and short sound effects, on SDL2_mixer (MP3, OGG, WAV).
// Used by the game for its music and button sounds. The device is opened on first use; when no
// device can be opened (no sound card, or a broken driver) every call still keeps its state, so
// volumes and playing / paused read back as set, and one line is logged. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace engine {

class Audio {
public:
    // What the last effect call asked for, kept for logs and for tests that check a sound was asked for.
    struct EffectRequest {
        unsigned id = 0;
        std::string file;
        bool loop = false;
        float pitch = 1.0f;
        float pan = 0.0f;
        float gain = 1.0f;
    };

    static Audio& getInstance();

    // Background music. A name is a resource name or an absolute path.
    // Loads the track without playing it, so the first play starts at once.
    void preloadBackgroundMusic(const std::string& file);
    // Starts `file` from the beginning (replacing any track), looping forever when `loop`.
    void playMusic(const std::string& file, bool loop = false);
    // Stops the track; `releaseData` also frees it.
    void stopBackgroundMusic(bool releaseData = false);
    // Pauses a playing track; resuming continues from the same place.
    void pauseBackgroundMusic();
    // Continues a paused track; does nothing when the track is not paused.
    void resumeBackgroundMusic();
    // Starts the current track again from its beginning.
    void rewindBackgroundMusic();
    // True while a track is started and neither paused, stopped nor run to its end.
    bool isBackgroundMusicPlaying() const;
    // True while a track is paused.
    bool isBackgroundMusicPaused() const;
    // The resource name of the current track, empty when none was started.
    const std::string& backgroundMusicFile() const;
    // Music volume, 0..1 (values outside are clamped). Default 1.
    float backgroundMusicVolume() const;
    void setBackgroundMusicVolume(float volume);

    // Effects. Plays `file` (cached after its first load); returns the effect's id, or 0 when the
    // file is missing or cannot be decoded. Pan -1 (left) .. 1 (right); gain 0..1 scales the effects
    // volume. Pitch is kept with the request but sounds play at their own pitch.
    unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                        float gain = 1.0f);
    // Stops one effect; ids of finished effects are ignored.
    void stopEffect(unsigned id);
    void pauseEffect(unsigned id);
    void resumeEffect(unsigned id);
    void stopAllEffects();
    // True while the effect with this id is sounding (or, without a device, while a looping one is
    // not stopped).
    bool isEffectPlaying(unsigned id) const;
    // Effects volume, 0..1 (clamped); applies to effects already sounding too. Default 1.
    float effectsVolume() const;
    void setEffectsVolume(float volume);
    // Loads an effect into the cache ahead of its first play.
    void preloadEffect(const std::string& file);
    // Drops an effect from the cache (stopping it where it sounds).
    void unloadEffect(const std::string& file);
    // The last playEffect call that found its file.
    const EffectRequest& lastEffect() const;

    // True when a sound device is open (the dummy driver counts).
    bool hasDevice() const;
    // Stops everything, frees every sound and closes the device. Safe to call more than once;
    // a later call opens the device again.
    void shutdown();
    // For the very end of the process, once every file is written: stops every sound and leaves
    // the open device to the system. Closing it would wait for the mixer's thread to play out
    // up to three buffers of silence (some 140 ms at 2048 samples) for nothing. Afterwards the
    // calls keep their state as without a device; the device does not open again.
    void endWithProcess();

    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

private:
    Audio();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
