#include "engine/Scene.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/Renderer.h"

namespace engine {

RefPtr<Scene> Scene::create() { return makeRef<Scene>(); }

Scene::Scene() {
    setContentSize(Director::getInstance().visibleSize());
    setFocusScope(true);
}

RefPtr<Layer> Layer::create() { return makeRef<Layer>(); }

Layer::Layer() { setContentSize(Director::getInstance().visibleSize()); }

RefPtr<ColorLayer> ColorLayer::create(const Color4B& color) {
    Size s = Director::getInstance().visibleSize();
    return create(color, s.width, s.height);
}

RefPtr<ColorLayer> ColorLayer::create(const Color4B& color, float width, float height) {
    auto layer = makeRef<ColorLayer>();
    layer->setContentSize(Size(width, height));
    layer->setColor(Color3B(color.r, color.g, color.b));
    layer->setOpacity(color.a);
    return layer;
}

void ColorLayer::draw(Renderer& renderer, const AffineTransform& world) {
    uint8_t a = displayedOpacity();
    if (a == 0) return;
    renderer.drawSolidRect(Rect(0, 0, contentSize().width, contentSize().height), world, Color4B(color(), a));
}

// --- FadeTransition

RefPtr<FadeTransition> FadeTransition::create(float duration, RefPtr<Scene> incoming, const Color3B& color) {
    if (!incoming) return nullptr;
    auto t = makeRef<FadeTransition>();
    t->in_ = std::move(incoming);
    t->duration_ = std::max(0.0f, duration);
    t->veil_ = ColorLayer::create(Color4B(color, 0));
    return t;
}

void FadeTransition::start(RefPtr<Scene> outgoing) {
    out_ = std::move(outgoing);
    elapsed_ = 0;
    swapped_ = false;
    // With no outgoing scene the incoming one enters at once, and the clamped cover below then
    // keeps the veil opaque until the midpoint.
    if (!out_ || duration_ <= 0) swapAtMidpoint();
}

void FadeTransition::swapAtMidpoint() {
    if (swapped_) return;
    swapped_ = true;
    // The old screen leaves the stage before the new one enters it, so observers and listeners
    // of the old one are gone before the new one registers its own.
    if (out_) {
        if (out_->isRunning()) out_->onExit();
        out_->cleanup();
        out_ = nullptr;
    }
    if (!in_->isRunning()) in_->onEnter();
}

bool FadeTransition::advance(double dt) {
    elapsed_ += dt;
    double half = duration_ / 2;
    if (!swapped_ && elapsed_ + 1e-6 >= half) swapAtMidpoint();
    if (elapsed_ + 1e-6 >= duration_) {
        swapAtMidpoint();
        veil_->setOpacity(0);
        return true;
    }
    // With a duration of 1, elapsed 0.25 gives 0.25 / 0.5 = 0.5 before the swap, and elapsed 0.75
    // gives 1 - 0.25 / 0.5 = 0.5 after it, both an opacity of 128. A zero duration has returned
    // above, so half is not zero here.
    double cover = swapped_ ? 1.0 - (elapsed_ - half) / half : elapsed_ / half;
    veil_->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(cover, 0.0, 1.0) * 255)));
    return false;
}

Scene* FadeTransition::stagedScene() const { return swapped_ ? in_.get() : out_.get(); }

void FadeTransition::visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity) {
    if (Scene* s = stagedScene()) s->visit(renderer, parentWorld, parentOpacity);
    veil_->visit(renderer, parentWorld, parentOpacity);
}

}  // namespace engine
