/*
 * Simulates and draws a burst of short-lived particles around the middle of the node. Entering the
 * stage starts per-frame updates; each update emits the particles that are due, moves all of them
 * and drops the expired ones, and draw() derives size and opacity from age alone. Emission and
 * flight are separate, so stopping or restarting the emitter leaves flying particles untouched.
 */
#include "engine/ParticleBurst.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"

namespace engine {

namespace {

// The look of the burst, tuned to read as a quick star flower around a 100-point slot.
constexpr float kLife = 0.6f, kLifeVariance = 0.25f;
constexpr float kSpeed = 160.0f, kSpeedVariance = 60.0f;
constexpr float kRadialAccel = -120.0f;  // slows them down as they leave
constexpr float kSpin = 40.0f;           // tangential drift, points per second
constexpr float kStartSize = 36.0f, kStartSizeVariance = 12.0f;
constexpr float kEndSize = 4.0f;
constexpr float kPi = 3.14159265358979f;

// Maps a random value from 0 to 1 onto base - variance to base + variance: spread(160, 60) gives
// 100 for 0, 160 for 0.5 and 220 for 1.
float spread(float base, float variance) {
    return base + variance * static_cast<float>(random01() * 2.0 - 1.0);
}

}  // namespace

ParticleBurst::ParticleBurst() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

RefPtr<ParticleBurst> ParticleBurst::create(const std::string& textureFile, float duration,
                                            int totalParticles, bool autoStart) {
    RefPtr<ParticleBurst> burst = makeRef<ParticleBurst>();
    burst->setTexture(textureFile);
    burst->duration_ = std::max(0.0f, duration);
    // Must come before start(), which reads the total to decide whether there is anything to emit.
    burst->setTotalParticles(totalParticles);
    if (autoStart) burst->start();
    return burst;
}

bool ParticleBurst::setTexture(const std::string& file) {
    texture_ = TextureCache::getInstance().addImage(file);
    return texture_ != nullptr;
}

void ParticleBurst::setTotalParticles(int count) {
    total_ = std::clamp(count, 0, 10000);
    particles_.reserve(static_cast<size_t>(total_));
}

void ParticleBurst::start() {
    // With a total of 0 the emitter stays off, so the node counts as settled once no particle is
    // left.
    emitting_ = total_ > 0;
    emitted_ = 0;
    elapsed_ = 0;
}

void ParticleBurst::stop() { emitting_ = false; }

void ParticleBurst::reset() {
    particles_.clear();
    start();
}

void ParticleBurst::onEnter() {
    Node::onEnter();
    startUpdates();
}

void ParticleBurst::emitOne() {
    Particle p;
    float angle = static_cast<float>(random01()) * 2 * kPi;
    p.direction = Vec2(std::cos(angle), std::sin(angle));
    p.position = p.direction * static_cast<float>(random01() * 6.0);
    p.speed = std::max(10.0f, spread(kSpeed, kSpeedVariance));
    p.spin = spread(kSpin, kSpin * 0.5f);
    // The lower limit keeps life above zero, as draw() divides by it. The present constants give
    // 0.35 to 0.85 seconds, so it matters only if they change.
    p.life = std::max(0.1f, spread(kLife, kLifeVariance));
    p.age = 0;
    p.startSize = std::max(4.0f, spread(kStartSize, kStartSizeVariance));
    p.endSize = kEndSize;
    p.rotation = static_cast<float>(random01() * 360.0);
    p.rotationSpeed = spread(0, 180);
    particles_.push_back(p);
    ++emitted_;
}

void ParticleBurst::update(float dt) {
    if (dt <= 0) return;
    if (emitting_) {
        elapsed_ += dt;
        // Spread the particles evenly over the duration; a zero duration emits them all at once.
        int due = duration_ > 0 ? static_cast<int>(std::ceil(total_ * std::min(1.0f, elapsed_ / duration_)))
                                : total_;
        // Rounding up sends out at least one particle on the first step: 100 particles over 0.3 s
        // with dt 0.016 give 5.33, so 6 are due. A long frame catches up in one go.
        due = std::min(due, total_);
        while (emitted_ < due) emitOne();
        // Also ends the emission when the total was lowered below the number already sent.
        if (emitted_ >= total_) emitting_ = false;
    }
    for (Particle& p : particles_) {
        p.age += dt;
        // Stops at zero so that the pull cannot draw a particle back to the centre; one starting
        // at 100 comes to rest outwards after about 0.83 s.
        p.speed = std::max(0.0f, p.speed + kRadialAccel * dt);
        // The direction turned by 90 degrees. The drift along it stays constant while the outward
        // speed falls, which bends the path.
        Vec2 sideways(-p.direction.y, p.direction.x);
        p.position += p.direction * (p.speed * dt) + sideways * (p.spin * dt);
        p.rotation += p.rotationSpeed * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.life; }),
                     particles_.end());
}

void ParticleBurst::draw(Renderer& renderer, const AffineTransform& world) {
    if (!texture_ || particles_.empty()) return;
    const Vec2 centre(contentSize().width * 0.5f, contentSize().height * 0.5f);
    const Rect src(0, 0, static_cast<float>(texture_->width()), static_cast<float>(texture_->height()));
    // A particle's size is its width, and the height follows the picture: a 64x32 picture at size
    // 36 is drawn 36x18.
    const float aspect = src.size.width > 0 ? src.size.height / src.size.width : 1;
    const uint8_t opacity = displayedOpacity();
    for (const Particle& p : particles_) {
        float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
        // Shrinks evenly over the lifetime: from 36 to 4, a particle is 20 wide at half its life.
        float size = p.startSize + (p.endSize - p.startSize) * t;
        float alpha = (1 - t) * (1 - t);  // fades faster at the end, so the flower dissolves
        // At full opacity and half the lifetime, alpha is 0.25 and the tint gets 63.75, rounded to
        // 64. Particles that round to 0 are skipped.
        Color4B tint(color(), static_cast<uint8_t>(std::lround(opacity * alpha)));
        if (tint.a == 0) continue;
        // Each particle: rotate around its own centre, then place it.
        float rad = -p.rotation * kPi / 180.0f;
        // The negated angle makes positive rotation clockwise, as it is for nodes.
        AffineTransform local;
        local.a = std::cos(rad);
        local.b = std::sin(rad);
        local.c = -std::sin(rad);
        local.d = std::cos(rad);
        local.tx = centre.x + p.position.x;
        local.ty = centre.y + p.position.y;
        float w = size, h = size * aspect;
        // The rectangle is centred on the local origin, so the rotation turns the particle about
        // its middle; `world` then applies the node's own transform.
        renderer.drawTexture(texture_.get(), src, Rect(-w / 2, -h / 2, w, h), world * local, tint);
    }
}

}  // namespace engine
