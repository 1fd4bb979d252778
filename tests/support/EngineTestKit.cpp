/*
 * Gives engine tests an application to boot, a log recorder and pictures with known pixels.
 * LogCapture registers itself as the log sink, so lines reach its vector through a plain callback
 * for as long as it lives. Pixel checks go through pixelAt, with framePixel first turning design
 * coordinates into buffer rows.
 */
#include "EngineTestKit.h"

#include <fstream>

namespace testkit {

bool BlankApp::onLaunched() {
    engine::Director::getInstance().runScene(engine::Scene::create());
    return true;
}

void BlankApp::onEnterBackground() {
    ++backgroundCalls;
    engine::Director::getInstance().stopAnimation();
}

void BlankApp::onEnterForeground() {
    ++foregroundCalls;
    engine::Director::getInstance().startAnimation();
}

namespace {
void sink(const std::string& line, void* user) { static_cast<LogCapture*>(user)->lines.push_back(line); }
}  // namespace

LogCapture::LogCapture() {
    engine::setLogSink(&sink, this);
    engine::setLogToStderr(false);
}

LogCapture::~LogCapture() {
    // Puts back no sink and stderr on, not whatever was set before, so two captures must not
    // overlap.
    engine::setLogSink(nullptr, nullptr);
    engine::setLogToStderr(true);
}

int LogCapture::countContaining(const std::string& part) const {
    int n = 0;
    // The comparison adds 0 or 1, so a line holding the part twice counts once.
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

engine::RefPtr<engine::Texture> addSolidPicture(const std::string& name, int w, int h, engine::Color4B c) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = c.r;
        rgba[i + 1] = c.g;
        rgba[i + 2] = c.b;
        rgba[i + 3] = c.a;
    }
    auto t = engine::Texture::createFromRGBA(w, h, rgba.data());
    engine::TextureCache::getInstance().add(name, t);
    return t;
}

engine::Color4B pixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    size_t i = (size_t(y) * width + x) * 4;
    // Past the end of the buffer the answer is transparent black.
    if (i + 3 >= rgba.size()) return engine::Color4B(0, 0, 0, 0);
    return engine::Color4B(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
}

engine::Color4B framePixel(const std::vector<uint8_t>& rgba, float x, float y) {
    // Design y grows upwards and buffer rows grow downwards: y = 0 reads row 1279 and y = 1279
    // reads row 0.
    return pixelAt(rgba, 720, int(x), int(1280 - 1 - y));
}

std::string writeTempFile(const std::string& dir, const std::string& name, const std::string& text) {
    std::string path = dir + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace testkit
