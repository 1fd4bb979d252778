#include "game/state/DataGameManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Renderer.h"
#include "engine/SettingsStore.h"
#include "game/state/BackendPort.h"
#include "game/state/LevelManager.h"
#include "game/state/Progress.h"
#include "game/state/QuizPack.h"
#include "platform/Config.h"

namespace {
engine::SettingsStore& store() { return engine::SettingsStore::getInstance(); }

const char* const kGeneratedPrefix = "zorvstudio";

// Digits with a comma between each group of three, counted from the right.
std::string groupDigits(long long n) {
    std::string digits = std::to_string(n);
    std::string out;
    int lead = static_cast<int>(digits.size()) % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (static_cast<int>(i) - lead) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string formatMagnitude(long long n) {
    char buf[32];
    if (n < 100000LL) return groupDigits(n);
    if (n < 1000000LL)
        std::snprintf(buf, sizeof buf, "%lldK", n / 1000);
    else if (n < 100000000LL)
        std::snprintf(buf, sizeof buf, "%.2fM", static_cast<double>(n) / 1000000.0);
    else if (n < 1000000000LL)
        std::snprintf(buf, sizeof buf, "%lldM", n / 1000000);
    else
        std::snprintf(buf, sizeof buf, "%.2fB", static_cast<double>(n) / 1000000000.0);
    return buf;
}
}  // namespace

DataGameManager* DataGameManager::getInstance() {
    static DataGameManager* instance = new DataGameManager();
    return instance;
}

DataGameManager::DataGameManager() { reset(); }

DataGameManager::~DataGameManager() = default;

void DataGameManager::reset() {
    isPlaying = false;
    resetDataTheme();
    questionLink.clear();
    themePictureSaved = nullptr;
    GiftCodes::get().reset();
    name.clear();
    email.clear();
    country.clear();
    gender.clear();
    currentEvent.reset();
    showAd = 0;
    idEvent = -1;
    idOnesignal.clear();
    currentScreen = ScreenMenu;
    linkShare = platform::Config::current().webUrl;
}

void DataGameManager::initData() {
    country.clear();
    // A launch starts from the start values, also when a process launches twice (tests do).
    showAd = 0;
    idEvent = -1;
    isReview = false;
    email.clear();
    name.clear();
    gender.clear();
    initEvent();
    // Built before the identity is loaded, so the request's user is empty, as the backend expects.
    if (BackendPort* backend = BackendPort::installed()) backend->requestAppInfo();

    email = store().getString(StoreKeys::kEmail, "");
    name = store().getString(StoreKeys::kName, "");
    gender = store().getString(StoreKeys::kGender, "");
    if (email.empty()) {
        email = generateName();
        store().setString(StoreKeys::kEmail, email);
    }

    LevelManager::getInstance()->initChapter(Progress::storedChapter());
    GiftCodes::get().load();
}

void DataGameManager::initEvent() {
    std::string stored = store().getString(StoreKeys::kEvents, "");
    engine::log("strEvent %s", stored.c_str());
    currentEvent.reset();
    currentEvent = std::make_unique<Events>(Events::fromJSON(stored));
}

int DataGameManager::completeInstallEvent() {
    Events* event = currentEvent.get();
    if (!event || event->getStateEvent() == Events::StateDone) return 0;
    const int reward = event->getReward();
    // The done state and the coins reach the file together, or neither does.
    engine::SettingsStore::Transaction tx;
    event->setState(Events::StateDone);
    Wallet::credit(reward);
    event->saveJSON();
    return reward;
}

void DataGameManager::setEmail(const std::string& value) {
    email = value;
    store().setString(StoreKeys::kEmail, value);
}

void DataGameManager::setName(const std::string& value) {
    name = value;
    store().setString(StoreKeys::kName, value);
}

bool DataGameManager::isGetEmail() const {
    return !email.empty() && email.find(kGeneratedPrefix) == std::string::npos;
}

std::string DataGameManager::generateName() const {
    double wall = engine::Clock::getInstance().wallTime();
    int u = static_cast<int>((wall - std::floor(wall)) * 1000000.0);
    if (u > 999999) u = 999999;
    if (u < 0) u = 0;
    int r = engine::randomInt(1, 1000);
    engine::logDebug("email time %d and %d", u, r);
    return kGeneratedPrefix + std::to_string(u) + std::to_string(r);
}

std::string DataGameManager::formatCoins(int count) {
    long long n = count;
    if (n < 0) return "-" + formatMagnitude(-n);
    return formatMagnitude(n);
}

// --- Quiz packs ---

void DataGameManager::loadQuestionFromJSON(const std::string& text, const std::string& documentUrl) {
    const size_t room = QuizPack::kMaxQuestions > themeLevels.size() ? QuizPack::kMaxQuestions - themeLevels.size() : 0;
    QuizPack::Document doc = QuizPack::readDocument(text, room, documentUrl);
    if (!doc.parsed) {
        engine::log("quiz pack: the document cannot be read: %s", doc.problem.c_str());
        return;
    }
    if (!doc.problem.empty()) engine::log("quiz pack: %s", doc.problem.c_str());
    const int n = static_cast<int>(doc.questions.size());
    questionCount = n;
    const int base = static_cast<int>(imageLoaded.size());
    imageLoaded.insert(imageLoaded.end(), 2 * static_cast<size_t>(n), -1);
    engine::log("quiz pack: %d questions, pictures %d to %d", n, base, base + 2 * n - 1);
    const int run = themeRun;
    for (int i = 0; i < n; ++i) {
        const std::string first = doc.questions[i]->getFileName1();
        const std::string second = doc.questions[i]->getFileName2();
        themeLevels.push_back(std::move(doc.questions[i]));
        requestPicture(base + 2 * i, first);
        // A refused request answers at once; a reset from inside it would end this run here.
        if (run != themeRun) return;
        requestPicture(base + 2 * i + 1, second);
        if (run != themeRun) return;
    }
}

void DataGameManager::requestPicture(int number, const std::string& url) {
    BackendPort* backend = BackendPort::installed();
    if (!backend) {
        engine::log("quiz pack: picture %d not requested (no downloader)", number);
        return;
    }
    const int run = themeRun;
    backend->downloadPicture(url, std::to_string(number), [run](engine::HttpClient* client, engine::HttpResponse* response) {
        DataGameManager* data = getInstance();
        // Saved files are named by picture number alone: a picture of an earlier run must not
        // overwrite the one of this run.
        if (run != data->themeRun) {
            engine::log("quiz pack: picture %s of an ended run dropped", response ? response->request.tag.c_str() : "?");
            return;
        }
        data->callbackDownloadLevelImage(client, response);
    });
}

void DataGameManager::callbackDownloadLevelImage(engine::HttpClient* client, engine::HttpResponse* response) {
    (void)client;
    if (!response) return;
    const std::string& tag = response->request.tag;
    // The picture number: the leading digits of the file name.
    long long number = 0;
    size_t digits = 0;
    while (digits < tag.size() && digits < 9 && tag[digits] >= '0' && tag[digits] <= '9')
        number = number * 10 + (tag[digits++] - '0');
    if (digits == 0 || number >= static_cast<long long>(imageLoaded.size())) {
        engine::log("quiz pack: picture %s matches no question; dropped", tag.c_str());
        return;
    }
    const int n = static_cast<int>(number);
    const int question = n / 2;
    Level* level = themeLevels[question].get();
    const bool onStage = !level && question == themeOnStage && themePictureSaved;
    if (!level && !onStage) {
        engine::log("quiz pack: picture %d arrived after its question was played; dropped", n);
        return;
    }
    BackendPort* backend = BackendPort::installed();
    const std::string path = backend ? backend->savePicture(response) : std::string();
    if (path.empty()) {
        engine::log("quiz pack: picture %d not saved; its question keeps the address", n);
        return;
    }
    // A file of this name from an earlier run may still be in the picture cache.
    engine::TextureCache::getInstance().remove(path);
    imageLoaded[n] = 1;
    if (level) {
        if (n % 2 == 1)
            level->setFileName2(path);
        else
            level->setFileName1(path);
    } else {
        themePictureSaved(question, n % 2 == 1 ? 2 : 1, path);
    }
}

int DataGameManager::countLoadedImage() const {
    int loaded = 0;
    for (int state : imageLoaded) loaded += state == 1 ? 1 : 0;
    return loaded;
}

bool DataGameManager::isPictureSaved(int number) const {
    return number >= 0 && number < static_cast<int>(imageLoaded.size()) && imageLoaded[number] == 1;
}

void DataGameManager::resetDataTheme() {
    questionCount = 0;
    packSize = 0;
    imageLoaded.clear();
    themeLevels.clear();
    themeOnStage = -1;
    ++themeRun;
}

void DataGameManager::loadQuestionFromLink() {
    if (questionLink.empty()) return;
    BackendPort* backend = BackendPort::installed();
    if (!backend) {
        engine::log("quiz pack: the linked pack is not fetched (no backend client)");
        return;
    }
    backend->fetchPackLink(questionLink);
}

std::unique_ptr<Level> DataGameManager::takeThemeLevel(int index) {
    if (index < 0 || index >= static_cast<int>(themeLevels.size())) return nullptr;
    themeOnStage = index;
    return std::move(themeLevels[index]);
}

void DataGameManager::releaseThemeLevel() { themeOnStage = -1; }
