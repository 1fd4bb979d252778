// Scenes and layers: a scene is the root of one screen's node tree; layers group nodes inside it;
// a colour layer fills its area with a colour (dialog veils use it). The fade transition is the
// scene the director shows while one screen replaces another.
#pragma once

#include "engine/Node.h"

namespace engine {

// Root of a screen. Its size is the visible size and its anchor the bottom-left corner.
class Scene : public Node {
public:
    static RefPtr<Scene> create();
    Scene();
    std::string dumpKind() const override { return "Scene"; }
};

// A full-screen group with its anchor at the bottom-left corner.
class Layer : public Node {
public:
    static RefPtr<Layer> create();
    Layer();
    std::string dumpKind() const override { return "Layer"; }
};

// A layer filled with one colour; the colour's alpha becomes the layer's opacity.
class ColorLayer : public Layer {
public:
    // Full-screen.
    static RefPtr<ColorLayer> create(const Color4B& color);
    static RefPtr<ColorLayer> create(const Color4B& color, float width, float height);
    void draw(Renderer& renderer, const AffineTransform& world) override;
    std::string dumpKind() const override { return "ColorLayer"; }
};

// Covers the outgoing scene with a colour over the first half of `duration`, swaps the scenes
// at the midpoint (the old one leaves the stage, then the new one enters it) and uncovers the
// new scene over the second half. The director makes one for replaceScene with a fade.
class FadeTransition : public Scene {
public:
    static RefPtr<FadeTransition> create(float duration, RefPtr<Scene> incoming, const Color3B& color);
    // Called by the director when the transition starts, with the scene it replaces (may be null).
    void start(RefPtr<Scene> outgoing);
    // Advances the fade; returns true once it has finished.
    bool advance(double dt);
    // The scene on the stage right now: the old one before the midpoint, the new one after.
    Scene* stagedScene() const;
    Scene* incoming() const { return in_.get(); }
    void visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity) override;
    std::string dumpKind() const override { return "FadeTransition"; }

private:
    void swapAtMidpoint();

    RefPtr<Scene> in_, out_;
    RefPtr<ColorLayer> veil_;
    double duration_ = 0, elapsed_ = 0;
    bool swapped_ = false;
};

}  // namespace engine
