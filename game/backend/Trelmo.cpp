#include "game/backend/Trelmo.h"

#include "engine/Clock.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SettingsStore.h"
#include "game/backend/BackendAnswers.h"
#include "game/backend/Downloads.h"
#include "game/backend/QuizPackFetch.h"
#include "game/social/NativeAdapter.h"
#include "game/state/BackendSwitches.h"
#include "game/state/DataGameManager.h"
#include "game/state/PromotionEvents.h"
#include "platform/Config.h"
#include "platform/Plugins.h"

// These three names go to the ads plug-in as they stand, so a changed spelling would ask it for a
// different ad.
const char* const kAdBanner = "banner";
const char* const kAdInterstitial = "interestial";
const char* const kAdReward = "adreward";

namespace {
const double kInterstitialSpacing = 40;
const double kRewardSpacing = 120;
const char* const kOrientation = "ver";
// The update alert the backend's ban switch raises.
const char* const kUpdateMessage = "Cập nhật để có những tính năng mới nhất bạn nhé";
const char* const kUpdateTitle = "Cập nhật";

// Whole wall-clock seconds, as the spacing rules count them.
double nowSeconds() { return static_cast<double>(engine::Clock::getInstance().now()); }

engine::FileUtils& files() { return engine::FileUtils::getInstance(); }

// A request address as the log shows it: the player's e-mail, name, gender and country (the
// query values user, gmail, name, male, country) masked.
std::string forLog(const std::string& url) {
    return engine::maskQueryValues(url, {"user", "gmail", "name", "male", "country"});
}
}  // namespace

Trelmo* Trelmo::GI() {
    engine::logDebug("Trelmo GI start");
    static Trelmo* instance = [] {
        Trelmo* made = new Trelmo();
        made->retain();  // never released: the client lives as long as the process
        return made;
    }();
    return instance;
}

Trelmo::Trelmo() {
    setName("Trelmo");
    resetForLaunch();
    engine::log("Trelmo new");
}

void Trelmo::resetForLaunch() {
    lastInterstitialTime = 0;
    lastRewardTime = 0;
    setIsLoadFinish(false);
    setTypeOs(1);
    setPackage(platform::Config::current().packageId);
    setTypeAdmob(1);
    setOrientation(kOrientation);
    setIdMyApp("");
    setIsBan(false);
    setIsUpdate(false);
    setLinkMyApp("");
    HouseAds::get().reset();
    EventFetch::get().reset();
}

// --- Ad rules ---

void Trelmo::showAdmob(int chance, bool ignoreSpacing) {
    int r = engine::randomInt(1, 10);
    double now = nowSeconds();
    // Asked every time, before any test, so the plug-in sees each ad point.
    bool available = platform::ads().isAvailable(kAdInterstitial);
    // The draw must be strictly below `chance`: 4 lets the draws 1, 2 and 3 through, 1 lets none
    // through, and 11 leaves the decision to the other two tests.
    if (r < chance && available && (ignoreSpacing || now - lastInterstitialTime >= kInterstitialSpacing)) {
        platform::ads().show(kAdInterstitial);
        // Also set after a show that ignored the spacing, so the next ordinary one waits the full
        // time from here.
        lastInterstitialTime = now;
    }
}

void Trelmo::showBanner() {
    if (platform::ads().isAvailable(kAdBanner)) platform::ads().show(kAdBanner);
}

// True means that the ad was asked to show, not that it was watched to the end.
bool Trelmo::showAdreward() {
    if (!canShowAdreward()) return false;
    platform::ads().show(kAdReward);
    // The spacing counts from the request to show the ad, not from its end.
    lastRewardTime = nowSeconds();
    return true;
}

bool Trelmo::canShowAdreward() {
    // Asks without side effects on lastRewardTime, so a screen can use it to decide on a button
    // before showAdreward tests the same rule again.
    return platform::ads().isAvailable(kAdReward) && nowSeconds() - lastRewardTime >= kRewardSpacing;
}

// --- Requests ---

std::string Trelmo::backendUrl(const std::string& path) {
    return backend::joinUrl(platform::Config::current().backendUrl, path);
}

std::string Trelmo::url_encode(const std::string& text) { return backend::urlEncode(text); }

void Trelmo::sendTo(const std::string& url, const std::string& tag,
                    void (Trelmo::*handler)(engine::HttpClient*, engine::HttpResponse*)) {
    // The callback holds this reference, so the client stays alive until the HTTP client lets go
    // of the callback.
    engine::RefPtr<Trelmo> self(this);
    engine::HttpClient::getInstance().get(
        url, tag, [self, handler](engine::HttpClient* client, engine::HttpResponse* response) {
            ((*self).*handler)(client, response);
        });
}

bool Trelmo::answered(engine::HttpClient* client, engine::HttpResponse* response) {
    (void)client;
    return downloads::answered(response);
}

// --- App info, player data, push id ---

void Trelmo::onPostRequestInfoMyApp() {
    engine::log("urlinfo start");
    DataGameManager* data = DataGameManager::getInstance();
    std::string url = backendUrl(backend::appInfoPath(getTypeOs(), kVersion, getPackage(), getTypeAdmob(),
                                                      data->getEmail(), data->getCountry()));
    engine::log("urlinfo %s", forLog(url).c_str());
    sendTo(url, "appinfo", &Trelmo::onGetRequestInfoMyApp);
}

void Trelmo::onGetRequestInfoMyApp(engine::HttpClient* client, engine::HttpResponse* response) {
    (void)client;
    if (!response) return;
    engine::log("response %ld", response->responseCode);
    if (!response->succeeded) return;

    backend::AppInfoAnswer answer = backend::readAppInfo(response->bodyText());
    setIsBan(answer.isBan);
    engine::log("%d", getIsBan() ? 1 : 0);
    setIsUpdate(answer.isUpdate);
    if (answer.hasIdApp) {
        setIdMyApp(answer.idApp);
        engine::log("%s idmyapp ", getIdMyApp().c_str());
    }
    if (answer.hasLinkApk) setLinkMyApp(answer.linkApk);

    DataGameManager* data = DataGameManager::getInstance();
    int eventId = 0;
    if (answer.configParsed) {
        eventId = answer.eventId;
        data->setShowAd(answer.showAd);
        data->setIdEvent(eventId);
        if (answer.hasReview) BackendSwitches::get().setReview(answer.isReview);
    }

    if (getIsBan()) NativeAdapter::showAlert(kUpdateMessage, kUpdateTitle, getLinkMyApp(), false);

    Events* current = data->getCurrentEvent();
    if (eventId == 0) {
        engine::SettingsStore::getInstance().setString(StoreKeys::kEvents, "");
        data->initEvent();
        onPostRequestTrelmo(0);
    } else if (current && eventId == current->getIdEvent()) {
        if (current->getStateEvent() == Events::StateDone) onPostRequestTrelmo(0);
    } else if (!current || !current->isShowing) {
        onGetEvent(eventId);
    }
}

void Trelmo::onPostInfoPlayer() {
    DataGameManager* data = DataGameManager::getInstance();
    std::string url =
        backendUrl(backend::playerPath(data->getName(), data->getEmail(), data->getCountry(), data->getGender()));
    engine::log("%s", forLog(url).c_str());
    engine::HttpClient::getInstance().get(url, "player", nullptr);
    engine::SettingsStore::getInstance().setBool(StoreKeys::kIsSendInfo, true);
}

void Trelmo::updateOneSignal() {
    DataGameManager* data = DataGameManager::getInstance();
    std::string url = backendUrl(backend::oneSignalPath(data->getEmail(), data->getIdOnesignal()));
    engine::log("urlinfo updateOneSignal %s", forLog(url).c_str());
    engine::HttpClient::getInstance().get(url, "onesignal", nullptr);
}

// --- House ads ---

void Trelmo::onPostRequestTrelmo(int local) {
    setIsLoadFinish(false);
    std::string url = backendUrl(backend::houseAdPath(getTypeOs(), local, getIdMyApp(),
                                                      DataGameManager::getInstance()->getCountry(),
                                                      getOrientation()));
    engine::log("%s", forLog(url).c_str());
    sendTo(url, "housead", &Trelmo::onGetRequestTrelmo);
}

void Trelmo::onGetRequestTrelmo(engine::HttpClient* client, engine::HttpResponse* response) {
    if (!answered(client, response)) return;
    switch (HouseAds::get().take(response->bodyText())) {
    case HouseAds::Picture::OnDisk:
        setIsLoadFinish(true);
        break;
    case HouseAds::Picture::Download:
        onDownloadImageTrelmo(getLinkImageTrelmo(), getIdAppTrelmo());
        break;
    case HouseAds::Picture::Nothing:
        break;
    }
}

void Trelmo::onDownloadImageTrelmo(const std::string& url, const std::string& name) {
    const std::string tag = name + ".jpg";
    if (!downloads::isWebAddress(url)) {
        engine::log("picture %s: \"%s\" is no http or https address; not downloaded", tag.c_str(), url.c_str());
        setIsLoadFinish(false);
        return;
    }
    if (files().writablePath(tag).empty()) {
        setIsLoadFinish(false);
        return;
    }
    sendTo(url, tag, &Trelmo::onRequestDownloadImageTrelmo);
}

void Trelmo::onRequestDownloadImageTrelmo(engine::HttpClient* client, engine::HttpResponse* response) {
    (void)client;
    if (!response) {
        engine::log("no response");
        setIsLoadFinish(false);
        return;
    }
    engine::log("response %ld", response->responseCode);
    if (!response->succeeded) {
        engine::log("failed");
        setIsLoadFinish(false);
        return;
    }
    setIsLoadFinish(!downloads::savePicture(*response, response->request.tag, false).empty());
}

void Trelmo::onDownloadImage(const std::string& url, const std::string& name, engine::HttpClient::Completion callback) {
    QuizPackFetch::downloadPicture(url, name, std::move(callback));
}

std::string Trelmo::onFinishDownloadImage(engine::HttpResponse* response) {
    const std::string path = QuizPackFetch::savePicture(response);
    setIsLoadFinish(!path.empty());
    return path;
}

// --- Quiz packs ---

void Trelmo::loadQuesFromLink(const std::string& link) { QuizPackFetch::fetchDocument(link); }

void Trelmo::onLoadQuestionFromLink(engine::HttpClient* client, engine::HttpResponse* response) {
    (void)client;
    QuizPackFetch::documentArrived(response);
}

// --- Promotion events ---

void Trelmo::onGetEvent(int idEvent) {
    engine::log("urlinfo start");
    std::string url = backendUrl(backend::eventPath(idEvent, getOrientation()));
    engine::log("urlinfo %s", url.c_str());
    sendTo(url, "event", &Trelmo::onResponseGetEvent);
}

void Trelmo::onResponseGetEvent(engine::HttpClient* client, engine::HttpResponse* response) {
    if (!answered(client, response)) return;
    if (!EventFetch::get().take(response->bodyText())) return;
    // The answer named the promoted game: its banner is fetched now.
    const Events* event = PromotionEvents::get().current();
    onDownloadImageTrelmo(event->getLinkBanner(), EventFetch::pictureName(event->getIdEvent()));
}
