// A short burst of particles that leave the centre in all directions, curling a little like the
// petals of a flower, and fade and shrink as they go. The answer slots play one when a letter
// lands and on a win. Particles live in the emitter's own coordinates, so moving or scaling the
// node moves or scales the whole burst.
#pragma once

#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Renderer.h"

namespace engine {

class ParticleBurst : public Node {
public:
    // `textureFile` is the particle picture (a missing one logs one line; particles then draw
    // nothing but still run). The burst emits `totalParticles` over `duration` seconds and starts
    // stopped or running as `autoStart` says.
    static RefPtr<ParticleBurst> create(const std::string& textureFile, float duration, int totalParticles,
                                        bool autoStart = true);
    ParticleBurst();

    // Starts emitting again from the beginning; particles still alive keep flying.
    void start();
    // Stops emitting; live particles finish their flight.
    void stop();
    // Removes every particle and starts emitting from the beginning.
    void reset();
    // True while emitting or while particles are still alive.
    bool isActive() const { return emitting_ || !particles_.empty(); }
    bool isEmitting() const { return emitting_; }
    size_t liveParticleCount() const { return particles_.size(); }
    // How many particles this burst has sent out since it was last started.
    int emittedCount() const { return emitted_; }

    void setDuration(float seconds) { duration_ = seconds; }
    float duration() const { return duration_; }
    void setTotalParticles(int count);
    int totalParticles() const { return total_; }
    bool setTexture(const std::string& file);

    // Advances the particles by `dt` seconds (called every frame while on the stage).
    void update(float dt) override;
    bool isSettled() const override { return !isActive(); }
    void onEnter() override;
    void draw(Renderer& renderer, const AffineTransform& world) override;
    std::string dumpKind() const override { return "ParticleBurst"; }

private:
    struct Particle {
        Vec2 position;    // relative to the emitter's centre
        Vec2 direction;   // unit vector away from the centre
        float speed;      // along `direction`, points per second
        float spin;       // sideways drift that curls the path
        float life, age;  // seconds
        float startSize, endSize;
        float rotation, rotationSpeed;
    };
    void emitOne();

    RefPtr<Texture> texture_;
    std::vector<Particle> particles_;
    float duration_ = 0.3f;
    int total_ = 100;
    int emitted_ = 0;
    float elapsed_ = 0;
    bool emitting_ = false;
};

}  // namespace engine
