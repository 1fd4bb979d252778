// keepAspect: undoes the stretch of the 720 x 1280 design area over the window for one widget, so
// that its picture keeps its proportions on a window of any aspect. The puzzle screen's top-bar
// buttons and the result overlay's coin use it; the menus and the settings dialog use it too.
#pragma once

namespace engine {
class Node;
}

// Multiplies the widget's horizontal scale (window wider than the design aspect) or its vertical
// scale (narrower or equal) once by the correction for the current frame size. Call it after the
// widget's picture and scale are set.
void keepAspect(engine::Node* widget);
