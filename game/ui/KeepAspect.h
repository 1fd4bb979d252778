// keepAspect: undoes the stretch of the 720 x 1280 design area over the window for one widget, so
// that its picture keeps its proportions on a window of any aspect. The menu, the puzzle screen's
// top bar, the result overlay's coin and the settings dialog's switches use it.
#pragma once

namespace engine {
class Node;
}

// keepAspect's correction for a frame of `frameWidth` x `frameHeight`: the factors the widget's
// horizontal and vertical scale are multiplied by so that its picture keeps its proportions
// under the stretch of the 720 x 1280 design area.
struct AspectFactors {
    float x = 1;
    float y = 1;
};
AspectFactors aspectFactors(float frameWidth, float frameHeight);

// Multiplies the widget's horizontal scale (window wider than the design aspect) or its vertical
// scale (narrower or equal) once by the correction for the current frame size. Call it after the
// widget's picture and scale are set. Under the director's ShowAll policy (the letterbox the
// game runs with) the design area is not stretched and this changes nothing.
void keepAspect(engine::Node* widget);
