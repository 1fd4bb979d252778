// Audio on the dummy driver: music and effects, volumes, effect ids, bad files and shutdown.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/Audio.h"
#include "engine/FileUtils.h"
#include "services_fixture.h"

using engine::Audio;

namespace {

// Writes a mono 16-bit PCM WAV of a sine tone lasting `seconds`.
void writeTone(const std::string& file, double seconds) {
    // The product is cut to whole samples: 3 s gives 66150 and 0.05 s gives 1102.
    const uint32_t rate = 22050;
    const uint32_t samples = static_cast<uint32_t>(rate * seconds);
    // Both helpers write the value's bytes as they lie in memory. WAV fields are little-endian, so
    // the file comes out right on a little-endian machine.
    auto put32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream o(file, std::ios::binary);
    o.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes. What remains of the header is 36 bytes,
    // followed by two bytes per sample.
    put32(o, 36 + samples * 2);
    o.write("WAVEfmt ", 8);
    // The format block is 16 bytes long: type 1 for plain PCM, one channel, the rate, then bytes
    // per second, bytes per sample frame and bits per sample. With one 16-bit channel these last
    // three are 44100, 2 and 16, and they must change together.
    put32(o, 16);
    put16(o, 1);
    put16(o, 1);
    put32(o, rate);
    put32(o, rate * 2);
    put16(o, 2);
    put16(o, 16);
    o.write("data", 4);
    put32(o, samples * 2);
    // Goes through int16_t first, because converting a negative floating-point value straight to
    // an unsigned type is undefined. The peak of 8000 stays far below the 16-bit limit of 32767.
    for (uint32_t i = 0; i < samples; ++i) put16(o, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.05))));
}

// Audio is a single instance shared by all tests in the process, so its state would leak from one
// to the next. Each test therefore starts from a shut down player at full volume and shuts it down
// again, before the base fixture cleans up.
class AudioTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        writeTone(path("long.wav"), 3.0);
        writeTone(path("blip.wav"), 0.05);
        audio().shutdown();
        audio().setBackgroundMusicVolume(1);
        audio().setEffectsVolume(1);
    }
    void TearDown() override {
        audio().shutdown();
        ServicesTest::TearDown();
    }
    Audio& audio() { return Audio::getInstance(); }

    // Checks the music state machine; the same expectations hold with or without a device.
    void checkMusicStates(const std::string& track) {
        // Must be called with no music playing. Paused and playing exclude each other throughout,
        // and stopping clears both.
        EXPECT_FALSE(audio().isBackgroundMusicPlaying());
        audio().pauseBackgroundMusic();  // nothing to pause
        EXPECT_FALSE(audio().isBackgroundMusicPaused());

        // Looped, so the track cannot run out in the middle of the checks.
        audio().playMusic(track, true);
        EXPECT_TRUE(audio().isBackgroundMusicPlaying());
        EXPECT_FALSE(audio().isBackgroundMusicPaused());
        EXPECT_EQ(audio().backgroundMusicFile(), track);

        audio().pauseBackgroundMusic();
        EXPECT_FALSE(audio().isBackgroundMusicPlaying());
        EXPECT_TRUE(audio().isBackgroundMusicPaused());

        audio().resumeBackgroundMusic();
        EXPECT_TRUE(audio().isBackgroundMusicPlaying());
        EXPECT_FALSE(audio().isBackgroundMusicPaused());

        audio().stopBackgroundMusic();
        EXPECT_FALSE(audio().isBackgroundMusicPlaying());
        EXPECT_FALSE(audio().isBackgroundMusicPaused());
        audio().resumeBackgroundMusic();  // a stopped track does not come back
        EXPECT_FALSE(audio().isBackgroundMusicPlaying());
    }
};

TEST_F(AudioTest, theDummyDriverGivesADeviceAndMusicFollowsPlayPauseResumeStop) {
    ASSERT_TRUE(audio().hasDevice());
    checkMusicStates(path("long.wav"));

    // A track played once stops counting as playing when it has run out.
    audio().playMusic(path("blip.wav"), false);
    // Read straight after the start, while the 50 ms track is still running. The wait that follows
    // is capped at 5 seconds, so a track that never ends fails the test and does not hang it.
    EXPECT_TRUE(audio().isBackgroundMusicPlaying());
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (audio().isBackgroundMusicPlaying() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(audio().isBackgroundMusicPlaying());
    EXPECT_FALSE(audio().isBackgroundMusicPaused());
}

TEST_F(AudioTest, mp3MusicAndEffectsDecode) {
    const char* res = getenv("GLIMZO_RESOURCES");
    // Has to stop the test here, because building a std::string from a null pointer is undefined.
    ASSERT_NE(res, nullptr);
    std::string dirOf = std::string(res) + "/sound/";
    LogCapture logs;
    audio().playMusic(dirOf + "fun-time.mp3", true);
    EXPECT_TRUE(audio().isBackgroundMusicPlaying());
    EXPECT_NE(audio().playEffect(dirOf + "button.mp3"), 0u);
    EXPECT_EQ(logs.count("cannot decode"), 0);
}

TEST_F(AudioTest, volumesStayBetweenZeroAndOne) {
    // Pairs of the value set and the value read back: -0.5 is raised to 0 and 3 is lowered to 1.
    const float cases[][2] = {{0.05f, 0.05f}, {0, 0}, {1, 1}, {-0.5f, 0}, {3, 1}};
    for (const auto& c : cases) {
        audio().setBackgroundMusicVolume(c[0]);
        EXPECT_FLOAT_EQ(audio().backgroundMusicVolume(), c[1]) << c[0];
        audio().setEffectsVolume(c[0]);
        EXPECT_FLOAT_EQ(audio().effectsVolume(), c[1]) << c[0];
    }
    // Not-a-number must leave the old volume alone. Starting from 0.5 tells "unchanged" apart from
    // a clamp to either 0 or 1.
    audio().setEffectsVolume(0.5f);
    audio().setEffectsVolume(std::nanf(""));
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 0.5f);
}

TEST_F(AudioTest, effectsGetTheirOwnIdsKeepTheirRequestAndStopWhenAsked) {
    unsigned loop = audio().playEffect(path("blip.wav"), true, 1.5f, -0.25f, 0.5f);
    ASSERT_NE(loop, 0u);
    // This is a reference to the latest request, so its fields are checked before the next
    // playEffect.
    const Audio::EffectRequest& req = audio().lastEffect();
    EXPECT_EQ(req.id, loop);
    EXPECT_TRUE(req.loop);
    EXPECT_FLOAT_EQ(req.pitch, 1.5f);
    EXPECT_FLOAT_EQ(req.pan, -0.25f);
    EXPECT_FLOAT_EQ(req.gain, 0.5f);

    unsigned once = audio().playEffect(path("blip.wav"));
    EXPECT_NE(once, loop);
    // Starting a second effect from the same file must not end the first.
    EXPECT_TRUE(audio().isEffectPlaying(loop));

    audio().stopEffect(loop);
    EXPECT_FALSE(audio().isEffectPlaying(loop));
    audio().stopEffect(loop);  // twice is harmless
    audio().stopEffect(12345);

    // A 50 ms one-shot ends by itself.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (audio().isEffectPlaying(once) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(audio().isEffectPlaying(once));
}

TEST_F(AudioTest, aMissingOrBrokenFileLogsOneLineNamingItAndPlaysNothing) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is played.
    std::ofstream(path("broken.wav")) << "not a sound";
    LogCapture logs;
    // An id of 0 means that nothing was started. The missing file is asked for twice, yet only one
    // line is expected below: a repeated failure stays quiet.
    EXPECT_EQ(audio().playEffect(path("nothing.mp3")), 0u);
    EXPECT_EQ(audio().playEffect(path("nothing.mp3")), 0u);
    EXPECT_EQ(audio().playEffect(path("broken.wav")), 0u);
    audio().playMusic(path("nomusic.mp3"), true);
    EXPECT_FALSE(audio().isBackgroundMusicPlaying());
    EXPECT_EQ(logs.count("nothing.mp3"), 1);
    EXPECT_EQ(logs.count("broken.wav"), 1);
    EXPECT_EQ(logs.count("nomusic.mp3"), 1);
}

// The child reports through its exit code, one bit per failed check: 1 started, 2 stopped, 4
// silent, 8 closedStays. A code of 6 means that the second and third failed. Audio in the parent
// process is not touched.
TEST_F(AudioTest, aProcessEndsAtOnceWithTheDeviceLeftOpenAndTheStateStillReadsBack) {
    // Run in a child process: the device stays open until that process ends.
    EXPECT_EXIT(
        {
            audio().playMusic(path("long.wav"), true);
            unsigned loop = audio().playEffect(path("long.wav"), true);
            bool started = audio().hasDevice() && audio().isBackgroundMusicPlaying() && audio().isEffectPlaying(loop);
            audio().endWithProcess();
            bool stopped = !audio().isBackgroundMusicPlaying() && !audio().isEffectPlaying(loop);
            // Afterwards it behaves as without a device, and does not open one again.
            unsigned later = audio().playEffect(path("blip.wav"), true);
            bool silent = later != 0 && audio().isEffectPlaying(later) && !audio().hasDevice();
            audio().shutdown();
            bool closedStays = !audio().hasDevice();
            std::exit((started ? 0 : 1) | (stopped ? 0 : 2) | (silent ? 0 : 4) | (closedStays ? 0 : 8));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(AudioTest, withoutAnyDeviceTheStateStillReadsBack) {
    const char* old = getenv("SDL_AUDIODRIVER");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards `old` only tells
    // whether the variable was set at all.
    std::string saved = old ? old : "";
    // SetUp has already shut audio down, so no device from the usual driver is open when the
    // unknown name takes effect.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        LogCapture logs;
        EXPECT_FALSE(audio().hasDevice());
        checkMusicStates(path("long.wav"));
        audio().setBackgroundMusicVolume(0.05f);
        EXPECT_FLOAT_EQ(audio().backgroundMusicVolume(), 0.05f);
        // Looped, so the effect counts as playing until it is stopped, even with no device to play
        // it.
        unsigned id = audio().playEffect(path("blip.wav"), true);
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(audio().isEffectPlaying(id));
        audio().stopEffect(id);
        EXPECT_FALSE(audio().isEffectPlaying(id));
        // Many calls were made without a device, but the lack of one is reported once.
        EXPECT_EQ(logs.count("no sound device"), 1);
    }
    // Shut down before the variable is restored, so the state without a device is not carried into
    // the next test.
    audio().shutdown();
    if (old) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
