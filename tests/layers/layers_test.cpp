// The layers of the tree, kept by a test as well as by the include paths: the protocol unit
// includes nothing of the others and the engine nothing of it, the engine includes nothing of the
// platform or the game, the platform nothing of the game, only the engine's backend
// files include SDL, no engine header but the backend's own names an SDL type, and the folders of
// game/ include each other one way only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// The engine's backend files: drawing, input and window, audio, images, text, the clipboard.
// Only they see SDL.
const char* const kSdlFiles[] = {
    "engine/AppHost.cpp",        "engine/Audio.cpp",    "engine/Clipboard.cpp", "engine/ImageBuffer.cpp",
    "engine/Renderer.cpp",       "engine/RenderTarget.cpp", "engine/SdlBackend.h",
    "engine/widgets/TextRasterizer.cpp",
};

// The folders of game/, highest first; a folder includes only folders below it.
const std::map<std::string, int> kGameFolders = {
    {"main.cpp", 7}, {"app", 6}, {"play", 5}, {"dialogs", 4}, {"backend", 3}, {"social", 2}, {"ui", 1}, {"state", 0},
};

// The protocol unit (the rules the game and the server share) sits below the platform and the
// game; the engine, which knows nothing of the game, does not include it either.
const std::map<std::string, int> kLayers = {{"protocol", -1}, {"engine", 0}, {"platform", 1}, {"game", 2}};

std::string firstPart(const std::string& path) { return path.substr(0, path.find('/')); }

// The part of game/ a path of game/ belongs to: its folder, or "main.cpp" for the file at the top.
std::string gameFolder(const std::string& path) {
    const std::string rest = path.substr(5);
    const size_t slash = rest.find('/');
    return slash == std::string::npos ? rest : rest.substr(0, slash);
}

// Why `file` (a path from the source root) may not include `target`; empty when it may.
std::string wrongWay(const std::string& file, const std::string& target, bool angled) {
    const auto layer = kLayers.find(firstPart(file));
    if (layer == kLayers.end()) return "";
    if (angled) {
        if (target.rfind("SDL", 0) != 0) return "";
        for (const char* allowed : kSdlFiles)
            if (file == allowed) return "";
        return "SDL outside the engine's backend files";
    }
    const std::string top = firstPart(target);
    if (top == "tests" || top == "tools" || top == "bench" || top == "server") return "a layer includes " + top + "/";
    const auto into = kLayers.find(top);
    if (into == kLayers.end()) return "";
    if (into->second > layer->second) return layer->first + " includes " + into->first + "/";
    if (layer->first == "engine" && into->first == "protocol") return "engine includes protocol/";
    if (layer->first != "game" || into->first != "game") return "";
    const auto from = kGameFolders.find(gameFolder(file));
    const auto to = kGameFolders.find(gameFolder(target));
    if (from == kGameFolders.end()) return "game/" + gameFolder(file) + " has no place in the folder order";
    if (to == kGameFolders.end()) return "game/" + gameFolder(target) + " has no place in the folder order";
    if (from->first == to->first || to->second < from->second) return "";
    return "game/" + from->first + " includes game/" + to->first + " (it sits above)";
}

// Why a line of `file` may not stand as it is: an engine header other than the backend's own that
// names SDL (an `SDL_` identifier outside a comment); empty when it may.
std::string sdlNameInHeader(const std::string& file, const std::string& line) {
    if (firstPart(file) != "engine" || file.size() < 2 || file.compare(file.size() - 2, 2, ".h") != 0) return "";
    if (file == "engine/SdlBackend.h") return "";
    static const std::regex sdlName(R"(\bSDL_\w+)");
    const std::string code = line.substr(0, line.find("//"));
    std::smatch m;
    if (!std::regex_search(code, m, sdlName)) return "";
    return m.str() + " in an engine header (it belongs in engine/SdlBackend.h or a .cpp)";
}

struct Include {
    std::string target;
    bool angled;
    int line;
};

std::vector<Include> includesOf(const std::filesystem::path& file) {
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> out;
    std::ifstream in(file);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::smatch m;
        if (std::regex_search(text, m, directive)) out.push_back({m[2], m[1] == "<", line});
    }
    return out;
}

}  // namespace

TEST(Layers, theCheckCatchesEveryWrongWayInclude) {
    const struct {
        const char* file;
        const char* target;
        bool angled;
        bool allowed;
    } cases[] = {
        {"engine/Node.cpp", "engine/Director.h", false, true},
        {"engine/Node.cpp", "platform/Config.h", false, false},
        {"engine/widgets/Button.cpp", "game/ui/Assets.h", false, false},
        {"platform/DesktopAds.cpp", "engine/Director.h", false, true},
        {"platform/DesktopAds.cpp", "game/state/DataGameManager.h", false, false},
        {"engine/Renderer.cpp", "SDL.h", true, true},
        {"engine/Node.cpp", "SDL.h", true, false},
        {"platform/AlertBox.cpp", "SDL_ttf.h", true, false},
        {"game/play/GameScene.cpp", "SDL.h", true, false},
        {"game/play/GameScene.cpp", "vector", true, true},
        {"game/app/HelloWorld.cpp", "game/play/GameScene.h", false, true},
        {"game/play/GameScene.cpp", "game/dialogs/Dialog.h", false, true},
        {"game/dialogs/DialogSetting.cpp", "game/app/LevelScene.h", false, false},
        {"game/dialogs/ResultLayer.cpp", "game/play/AnswerRow.h", false, false},
        {"game/ui/Navigation.cpp", "game/dialogs/Dialog.h", false, false},
        {"game/state/Level.cpp", "game/ui/Assets.h", false, false},
        {"game/social/ZorvFacebookListener.cpp", "game/backend/Trelmo.h", false, false},
        {"game/backend/Trelmo.cpp", "game/social/NativeAdapter.h", false, true},
        {"game/main.cpp", "game/app/GameApplication.h", false, true},
        {"game/quiz/Pack.cpp", "game/state/Level.h", false, false},
        {"game/state/Level.cpp", "tests/game/play_fixture.h", false, false},
        {"tests/game/play_fixture.h", "game/play/GameScene.h", false, true},
        {"game/backend/ProgressBackup.h", "protocol/Snapshot.h", false, true},
        {"platform/DesktopPush.cpp", "protocol/Codes.h", false, true},
        {"engine/HttpClient.cpp", "protocol/UrlEncode.h", false, false},
        {"protocol/Snapshot.cpp", "engine/Json.h", false, false},
        {"protocol/Codes.cpp", "SDL.h", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrongWay(c.file, c.target, c.angled).empty(), c.allowed) << c.file << " -> " << c.target;
}

TEST(Layers, theCheckRefusesSdlTypesInEngineHeadersButTheBackends) {
    const struct {
        const char* file;
        const char* line;
        bool allowed;
    } cases[] = {
        {"engine/Renderer.h", "    SDL_Texture* sdlTexture();", false},
        {"engine/RenderTarget.h", "struct SDL_Texture;", false},
        {"engine/widgets/Label.h", "    void draw(SDL_Renderer* r);", false},
        {"engine/SdlBackend.h", "SDL_Texture* uploadedTexture(Texture* texture);", true},
        {"engine/Renderer.cpp", "    SDL_Texture* uploaded = nullptr;", true},
        {"engine/AppHost.h", "    void* window_ = nullptr;       // SDL_Window", true},
        {"engine/Renderer.h", "    struct TextureBacking;", true},
        {"engine/Renderer.h", "    int MY_SDL_COUNT = 0;", true},
        {"tests/engine/widgets_fixture.h", "    SDL_Surface* surface_ = nullptr;", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sdlNameInHeader(c.file, c.line).empty(), c.allowed) << c.file << ": " << c.line;
}

TEST(Layers, noFileOfTheProtocolEnginePlatformOrGameIncludesAcrossALayerTheWrongWay) {
    const char* root = std::getenv("GLIMZO_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "GLIMZO_SOURCE_DIR names the source tree";
    int files = 0;
    for (const char* layer : {"protocol", "engine", "platform", "game"}) {
        const std::filesystem::path dir = std::filesystem::path(root) / layer;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".in")) continue;
            const std::string file = std::filesystem::relative(entry.path(), root).generic_string();
            ++files;
            for (const Include& inc : includesOf(entry.path())) {
                const std::string why = wrongWay(file, inc.target, inc.angled);
                EXPECT_TRUE(why.empty()) << file << ":" << inc.line << " includes " << inc.target << ": " << why;
            }
            std::ifstream in(entry.path());
            std::string text;
            for (int line = 1; std::getline(in, text); ++line) {
                const std::string why = sdlNameInHeader(file, text);
                EXPECT_TRUE(why.empty()) << file << ":" << line << ": " << why;
            }
        }
    }
    EXPECT_GT(files, 100) << "the walk found the tree";
}
