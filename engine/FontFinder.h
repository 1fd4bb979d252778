// Fonts by family name through fontconfig: the file of the installed face that fontconfig matches
// best for a family ("Liberation Sans", "sans-serif", "Arial"), which is that family when it is
// installed and otherwise fontconfig's own substitute (a metric-compatible alias, or the
// system's default sans-serif). Labels use it for every font that is not a file name.
#pragma once

#include <string>

namespace engine {

// The font file for `family` (regular style), or "" when fontconfig has no font at all. Each
// family is looked up once per process; the answer is logged the first time.
std::string fontFileForFamily(const std::string& family);

// Whether fontconfig's match for `family` is that family itself (not a substitute).
bool isFamilyInstalled(const std::string& family);

}  // namespace engine
