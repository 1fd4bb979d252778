// The game's state store: the launch step that loads the state, which screen shows, and the one
// place the screens find the state's long-standing names. Each concern has its own owner in
// game/state, to which those names forward: Identity, Wallet, GiftCodes, PromotionEvents,
// BackendSwitches, Progress, QuizPackRun. Every persisted value lives in the engine's settings
// store under the keys named in StoreKeys. Made on first use by the launch sequence.
#pragma once

#include <string>
#include <vector>

#include "engine/HttpClient.h"
#include "game/state/BackendSwitches.h"
#include "game/state/Events.h"
#include "game/state/GiftCodes.h"
#include "game/state/Identity.h"
#include "game/state/Level.h"
#include "game/state/PromotionEvents.h"
#include "game/state/QuizPackRun.h"
#include "game/state/StoreKeys.h"
#include "game/state/Wallet.h"

// Which screen was created last.
enum ScreenCode : int { ScreenMenu = 1, ScreenGame = 2, ScreenLevels = 3 };

class DataGameManager {
public:
    // The process-wide store, made on first use and never destroyed.
    static DataGameManager* getInstance();

    // Loads the persisted state; run once by the launch sequence before the first scene.
    void initData();
    // Replaces the current event with the one stored under "events" (blank when none or unreadable).
    void initEvent() { PromotionEvents::get().reload(); }

    // Identity texts (copies).
    std::string getEmail() const { return Identity::get().email(); }
    std::string getName() const { return Identity::get().name(); }
    std::string getCountry() const { return Identity::get().country(); }
    std::string getGender() const { return Identity::get().gender(); }
    // Assign and store at once.
    void setEmail(const std::string& value) { Identity::get().setEmail(value); }
    void setName(const std::string& value) { Identity::get().setName(value); }
    // Not stored: every launch starts with an empty country.
    void setCountry(const std::string& value) { Identity::get().setCountry(value); }
    // True when the e-mail is a real address from a login, not the generated identity.
    bool isGetEmail() const { return Identity::get().hasRealEmail(); }
    // A fresh generated identity: "zorvstudio" + microseconds of the time of day + a draw 1..1000.
    std::string generateName() const { return Identity::generate(); }

    // Adds `delta` (may be negative) to the stored balance and stores it at once; no floor at zero
    // and no notification (Wallet::credit posts one). A sum past the int range stops at its edge.
    void changeCoin(int delta) { Wallet::change(delta); }
    // The stored balance, 200 for a new player.
    int getCoin() const { return Wallet::balance(); }

    // Records a redeemed gift code in the list and in the stored "keyGift" array, oldest first.
    void saveGiftCode(const std::string& code) { GiftCodes::get().save(code); }
    // True when `code` was redeemed on this device before.
    bool isGiftCodeUsed(const std::string& code) const { return GiftCodes::get().isUsed(code); }

    // Backend switches and ids (BackendSwitches').
    virtual int getShowAd() const { return BackendSwitches::get().showAd(); }
    virtual void setShowAd(int value) { BackendSwitches::get().setShowAd(value); }
    virtual int getIdEvent() const { return BackendSwitches::get().eventId(); }
    virtual void setIdEvent(int value) { BackendSwitches::get().setEventId(value); }
    virtual std::string getIdOnesignal() const { return BackendSwitches::get().pushId(); }
    virtual void setIdOnesignal(const std::string& value) { BackendSwitches::get().setPushId(value); }
    virtual std::string getLinkShare() const { return BackendSwitches::get().shareLink(); }
    virtual void setLinkShare(const std::string& value) { BackendSwitches::get().setShareLink(value); }

    // Gift codes already redeemed, oldest first.
    const std::vector<std::string>& getGiftCodes() const { return GiftCodes::get().codes(); }
    // The current promotion event; after initData there always is one (blank when none is stored).
    Events* getCurrentEvent() const { return PromotionEvents::get().current(); }
    // Which screen was created last (ScreenCode); each screen sets it when it is made.
    int getCurrentScreen() const { return currentScreen; }
    void setCurrentScreen(int screen) { currentScreen = screen; }
    // True while a puzzle scene is on the stage; the puzzle scene sets it as it enters and leaves.
    bool getIsPlaying() const { return isPlaying; }
    void setIsPlaying(bool playing) { isPlaying = playing; }

    // --- Quiz packs: the run's own names are QuizPackRun's; these forward to it ---
    // Reads a pack document into the run and starts its picture downloads (see
    // QuizPackRun::addDocument).
    void loadQuestionFromJSON(const std::string& text, const std::string& documentUrl = std::string()) {
        QuizPackRun::get().addDocument(text, documentUrl);
    }
    // A finished picture download of the run.
    void callbackDownloadLevelImage(engine::HttpClient* client, engine::HttpResponse* response) {
        (void)client;
        QuizPackRun::get().pictureDownloaded(response);
    }
    // Pictures of the run saved so far.
    int countLoadedImage() const { return QuizPackRun::get().savedPictures(); }
    // Empties the run and starts a new run number.
    void resetDataTheme() { QuizPackRun::get().reset(); }
    // Fetches the document at the link of the opened pack, when there is one.
    void loadQuestionFromLink() { QuizPackRun::get().fetchLink(); }
    // The run's link, declared size, questions of the last document and questions in all.
    std::string getQuestionLink() const { return QuizPackRun::get().link(); }
    void setQuestionLink(const std::string& link) { QuizPackRun::get().setLink(link); }
    int getPackSize() const { return QuizPackRun::get().packSize(); }
    void setPackSize(int size) { QuizPackRun::get().setPackSize(size); }
    int getQuestionCount() const { return QuizPackRun::get().questionCount(); }
    int getThemeSize() const { return QuizPackRun::get().size(); }

    // Coin-count text of the coin labels: grouped digits below 100,000, then K, M and B forms.
    static std::string formatCoins(int count);

    // Back to the state of a process that has not launched yet: identity, event, switches, gift
    // codes, quiz pack and screen. Tests boot the game many times in one process.
    void reset();

protected:
    DataGameManager();
    virtual ~DataGameManager();

private:
    bool isPlaying = false;
    int currentScreen = ScreenMenu;
};
