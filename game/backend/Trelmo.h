// The client of the game's own backend server and the game's ad rules. It sends the start-up
// app-info request and acts on the configuration it returns, fetches the house ad and the
// promotion event of the day with their pictures, reports the player and the push id, and
// holds the ad timers that decide at the screens' ad points whether an interstitial, the banner
// or a rewarded video is shown. It is the state layer's BackendPort; the house ad's members and
// the reading of its answer are HouseAds', the reading of an event answer EventFetch's, the
// quiz-pack downloads behind the port QuizPackFetch's, the steps all downloads share Downloads'.
// Trelmo sends every request and keeps the long-standing names as forwards. Reached through
// the lazily made singleton `Trelmo::GI()`; a node only so that in-flight requests can retain it
// as their target.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/HttpClient.h"
#include "engine/Node.h"
#include "game/backend/EventFetch.h"
#include "game/backend/HouseAds.h"
#include "game/state/BackendPort.h"

// Placement names as the ads plug-in's configuration knows them ("interestial" is spelled so there).
extern const char* const kAdBanner;
extern const char* const kAdInterstitial;
extern const char* const kAdReward;

class Trelmo : public engine::Node, public BackendPort {
public:
    // The one client, made on first use and never destroyed.
    static Trelmo* GI();

    // The game's version as the app-info request reports it.
    static constexpr double kVersion = 3.3;

    // Back to the start values, as at the start of a process (the launch sequence calls it, so
    // a second launch in one process, as in tests, starts like a fresh one).
    void resetForLaunch();

    // --- Ad rules ---
    // Shows an interstitial when a 1..10 draw is below `chance`, one is loaded, and the last one
    // is at least 40 s old (unless `ignoreSpacing`); a shown one restarts the 40 s.
    void showAdmob(int chance, bool ignoreSpacing);
    // Shows the banner when the plug-in has one ready.
    void showBanner();
    // Shows a rewarded video when one is loaded and the last one is at least 120 s old.
    bool showAdreward();
    // Whether showAdreward() would show a video now.
    bool canShowAdreward();

    // --- App info, player data, push id ---
    // Sends the start-up app-info request; the answer goes to onGetRequestInfoMyApp.
    void onPostRequestInfoMyApp();
    void onGetRequestInfoMyApp(engine::HttpClient* client, engine::HttpResponse* response);
    // Reports the stored identity; nothing waits for the answer. Sets "issendinfo".
    void onPostInfoPlayer();
    // Reports the push service's device id; nothing waits for the answer.
    void updateOneSignal();
    // Percent-encoding of a query value.
    static std::string url_encode(const std::string& text);

    // --- House ads (the ad's members are HouseAds') ---
    // Asks the backend for a house ad (`local` 0); the answer fills the house-ad members and
    // starts the picture download.
    void onPostRequestTrelmo(int local);
    void onGetRequestTrelmo(engine::HttpClient* client, engine::HttpResponse* response);
    // Downloads a picture to "<name>.jpg" in the writable folder; sets isLoadFinish when saved.
    void onDownloadImageTrelmo(const std::string& url, const std::string& name);
    void onRequestDownloadImageTrelmo(engine::HttpClient* client, engine::HttpResponse* response);
    // Downloads a picture that is saved as "<name>.png"; `callback` gets the response and calls
    // onFinishDownloadImage with it. An address that is not http or https, or an unsafe name, is
    // refused at once: `callback` then runs before this returns, with a failed response.
    void onDownloadImage(const std::string& url, const std::string& name, engine::HttpClient::Completion callback);
    // Saves a downloaded picture under its tag, keeping its transparency (quiz-pack pictures are
    // drawn over their frame); the full path, or empty when nothing was saved.
    std::string onFinishDownloadImage(engine::HttpResponse* response);

    // --- Quiz packs ---
    // Fetches the pack document at `link` (a full http or https address named by the pack);
    // the answer goes to onLoadQuestionFromLink, which appends its questions to the run.
    void loadQuesFromLink(const std::string& link);
    void onLoadQuestionFromLink(engine::HttpClient* client, engine::HttpResponse* response);

    // --- Promotion events (the answer is read by EventFetch) ---
    // Fetches the event `idEvent`; the answer replaces the stored event.
    void onGetEvent(int idEvent);
    void onResponseGetEvent(engine::HttpClient* client, engine::HttpResponse* response);


    // --- The state's backend port ---
    void requestAppInfo() override { onPostRequestInfoMyApp(); }
    void reportPlayer() override { onPostInfoPlayer(); }
    void reportPushId() override { updateOneSignal(); }
    void downloadPicture(const std::string& url, const std::string& name,
                         engine::HttpClient::Completion done) override {
        onDownloadImage(url, name, std::move(done));
    }
    std::string savePicture(engine::HttpResponse* response) override { return onFinishDownloadImage(response); }
    void fetchPackLink(const std::string& link) override { loadQuesFromLink(link); }

    // --- Members (getters return copies, setters copy in) ---
    virtual bool getIsLoadFinish() const { return isLoadFinish; }
    virtual void setIsLoadFinish(bool value) { isLoadFinish = value; }
    virtual int getTypeOs() const { return typeOs; }
    virtual void setTypeOs(int value) { typeOs = value; }
    virtual std::string getPackage() const { return package; }
    virtual void setPackage(const std::string& value) { package = value; }
    virtual int getTypeAdmob() const { return typeAdmob; }
    virtual void setTypeAdmob(int value) { typeAdmob = value; }
    virtual std::string getOrientation() const { return orientation; }
    virtual void setOrientation(const std::string& value) { orientation = value; }
    virtual std::string getIdMyApp() const { return idMyApp; }
    virtual void setIdMyApp(const std::string& value) { idMyApp = value; }
    virtual bool getIsBan() const { return isBan; }
    virtual void setIsBan(bool value) { isBan = value; }
    virtual bool getIsUpdate() const { return isUpdate; }
    virtual void setIsUpdate(bool value) { isUpdate = value; }
    virtual std::string getLinkMyApp() const { return linkMyApp; }
    virtual void setLinkMyApp(const std::string& value) { linkMyApp = value; }
    virtual std::string getIdAppTrelmo() const { return HouseAds::get().id(); }
    virtual void setIdAppTrelmo(const std::string& value) { HouseAds::get().setId(value); }
    virtual std::string getUniqIdAppTrelmo() const { return HouseAds::get().uniqueId(); }
    virtual void setUniqIdAppTrelmo(const std::string& value) { HouseAds::get().setUniqueId(value); }
    virtual std::string getLinkImageTrelmo() const { return HouseAds::get().pictureUrl(); }
    virtual void setLinkImageTrelmo(const std::string& value) { HouseAds::get().setPictureUrl(value); }
    virtual std::string getLinkDownloadGameTrelmo() const { return HouseAds::get().storeLink(); }
    virtual void setLinkDownloadGameTrelmo(const std::string& value) { HouseAds::get().setStoreLink(value); }
    virtual std::string getPathImageTrelmo() const { return HouseAds::get().picturePath(); }
    virtual void setPathImageTrelmo(const std::string& value) { HouseAds::get().setPicturePath(value); }
    virtual std::string getPathImageEvent() const { return EventFetch::get().picturePath(); }
    virtual void setPathImageEvent(const std::string& value) { EventFetch::get().setPicturePath(value); }

    // The base address requests go to (the backend setting), and the address of a path on it.
    static std::string backendUrl(const std::string& path);

    // Seconds since the epoch of the last interstitial / video shown in this run (0 = none yet).
    double lastInterstitialTime = 0;
    double lastRewardTime = 0;

private:
    Trelmo();
    // Sends a GET whose completion runs a member of this client, which stays retained until then.
    void sendTo(const std::string& url, const std::string& tag,
                void (Trelmo::*handler)(engine::HttpClient*, engine::HttpResponse*));
    // The shared first steps of a completion: the "responseis" line, the failure lines; true
    // when the answer can be read.
    bool answered(engine::HttpClient* client, engine::HttpResponse* response);

    bool isLoadFinish = false;
    int typeOs = 1;
    std::string package;
    int typeAdmob = 1;
    std::string orientation;
    std::string idMyApp;
    bool isBan = false;
    bool isUpdate = false;
    std::string linkMyApp;
};
