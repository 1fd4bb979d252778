#include "engine/FontFinder.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "engine/Log.h"

namespace engine {
namespace {

struct Match {
    std::string file;
    std::string family;  // the family of the face matched
};

std::mutex gMutex;

Match lookUp(const std::string& family) {
    Match m;
    static const bool ready = [] {
        if (!FcInit()) return false;
        // fontconfig's configuration and caches live until the process ends; handing them back
        // then keeps leak checkers quiet about them.
        std::atexit([] { FcFini(); });
        return true;
    }();
    if (!ready) return m;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return m;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Only faces SDL_ttf opens: outline fonts.
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    if (found) {
        FcChar8* file = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file)
            m.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch && name)
            m.family = reinterpret_cast<const char*>(name);
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pattern);
    return m;
}

const Match& cached(const std::string& family) {
    static std::map<std::string, Match>* cache = new std::map<std::string, Match>();
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = cache->find(family);
    if (it != cache->end()) return it->second;
    Match m = lookUp(family);
    if (m.file.empty())
        log("fonts: fontconfig finds no font for \"%s\"", family.c_str());
    else if (strcasecmp(m.family.c_str(), family.c_str()) != 0)
        logDebug("fonts: \"%s\" is drawn with fontconfig's choice \"%s\" (%s)", family.c_str(), m.family.c_str(),
                 m.file.c_str());
    return cache->emplace(family, m).first->second;
}

}  // namespace

std::string fontFileForFamily(const std::string& family) { return cached(family.empty() ? "sans-serif" : family).file; }

bool isFamilyInstalled(const std::string& family) {
    const Match& m = cached(family);
    return !m.file.empty() && strcasecmp(m.family.c_str(), family.c_str()) == 0;
}

}  // namespace engine
