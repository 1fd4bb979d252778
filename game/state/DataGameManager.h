// The game's single state object: player identity, coin operations, redeemed gift codes, the
// current promotion event, the switches the backend sends, quiz-pack data and which screen shows.
// Every persisted value lives in the engine's settings store under the keys named in StoreKeys.
// Made on first use by the launch sequence and used by every screen.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/HttpClient.h"
#include "game/state/Events.h"
#include "game/state/GiftCodes.h"
#include "game/state/Level.h"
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
    void initEvent();

    // Identity texts (copies).
    std::string getEmail() const { return email; }
    std::string getName() const { return name; }
    std::string getCountry() const { return country; }
    std::string getGender() const { return gender; }
    // Assign and store at once.
    void setEmail(const std::string& value);
    void setName(const std::string& value);
    // Not stored: every launch starts with an empty country.
    void setCountry(const std::string& value) { country = value; }
    // True when the e-mail is a real address from a login, not the generated identity.
    bool isGetEmail() const;
    // A fresh generated identity: "zorvstudio" + microseconds of the time of day + a draw 1..1000.
    std::string generateName() const;

    // Adds `delta` (may be negative) to the stored balance and stores it at once; no floor at zero
    // and no notification (Wallet::credit posts one). A sum past the int range stops at its edge.
    void changeCoin(int delta) { Wallet::change(delta); }
    // The stored balance, 200 for a new player.
    int getCoin() const { return Wallet::balance(); }

    // Records a redeemed gift code in the list and in the stored "keyGift" array, oldest first.
    void saveGiftCode(const std::string& code) { GiftCodes::get().save(code); }
    // True when `code` was redeemed on this device before.
    bool isGiftCodeUsed(const std::string& code) const { return GiftCodes::get().isUsed(code); }

    // Pays the current event's install reward once: the event becomes done, its reward is added
    // and the record stored, all at this moment (the coin notice with them), so that neither a
    // crash nor a second check can lose or repeat the reward. Returns the coins paid (0 when the
    // event was not waiting for its install).
    int completeInstallEvent();

    // Whether the backend's configuration reports the game as under store review ("isReview").
    bool getIsReview() const { return isReview; }
    void setIsReview(bool value) { isReview = value; }

    // Backend switches and ids.
    virtual int getShowAd() const { return showAd; }
    virtual void setShowAd(int value) { showAd = value; }
    virtual int getIdEvent() const { return idEvent; }
    virtual void setIdEvent(int value) { idEvent = value; }
    virtual std::string getIdOnesignal() const { return idOnesignal; }
    virtual void setIdOnesignal(const std::string& value) { idOnesignal = value; }
    virtual std::string getLinkShare() const { return linkShare; }
    virtual void setLinkShare(const std::string& value) { linkShare = value; }

    // Gift codes already redeemed, oldest first.
    const std::vector<std::string>& getGiftCodes() const { return GiftCodes::get().codes(); }
    // The current promotion event; after initData there always is one (blank when none is stored).
    Events* getCurrentEvent() const { return currentEvent.get(); }
    // Which screen was created last (ScreenCode); each screen sets it when it is made.
    int getCurrentScreen() const { return currentScreen; }
    void setCurrentScreen(int screen) { currentScreen = screen; }
    // True while a puzzle scene is on the stage; the puzzle scene sets it as it enters and leaves.
    bool getIsPlaying() const { return isPlaying; }
    void setIsPlaying(bool playing) { isPlaying = playing; }
    // Questions of the pack document read last (0 without one).
    int getQuestionCount() const { return questionCount; }

    // --- Quiz packs ---
    // Pictures are downloaded and saved, and a linked pack fetched, through the installed
    // BackendPort; without one nothing is fetched.

    // Reads a pack document and appends its playable questions to the run, numbering their
    // pictures after those already there, and starts the picture downloads. Text that is no JSON
    // changes nothing. A document fetched from an address names it as `base`, against which its
    // relative picture references are taken.
    void loadQuestionFromJSON(const std::string& text, const std::string& base = std::string());
    // A finished picture download: saved and put into its question, or dropped when that question
    // is no longer waiting for it.
    void callbackDownloadLevelImage(engine::HttpClient* client, engine::HttpResponse* response);
    // Pictures of the run saved so far.
    int countLoadedImage() const;
    // Whether picture `number` of the run (question number / 2, picture 1 when even) was
    // downloaded and saved.
    bool isPictureSaved(int number) const;
    // Empties the run (questions, pictures, counts) and starts a new run number, so that anything
    // still arriving for the old one is dropped. The link is kept.
    void resetDataTheme();
    // Fetches the document at the link of the opened pack, when there is one.
    void loadQuestionFromLink();

    std::string getQuestionLink() const { return questionLink; }
    void setQuestionLink(const std::string& link) { questionLink = link; }
    int getPackSize() const { return packSize; }
    void setPackSize(int size) { packSize = size; }
    // Questions in the run, played or not.
    int getThemeSize() const { return static_cast<int>(themeLevels.size()); }
    // The run's number; it changes with every resetDataTheme.
    int getThemeRun() const { return themeRun; }
    // Hands question `index` to the screen that plays it (its record is the screen's from now
    // on); null when it is out of range or was handed out before. A picture of that question
    // saved while it is on the screen goes to `themePictureSaved`.
    std::unique_ptr<Level> takeThemeLevel(int index);
    // The question on the screen is done: its pictures are no longer wanted.
    void releaseThemeLevel();
    // Told (question, picture 1 or 2, saved path) about a picture of the question on the screen.
    std::function<void(int question, int which, const std::string& path)> themePictureSaved;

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
    // Asks for picture `number` of the run from `url`.
    void requestPicture(int number, const std::string& url);

    // Quiz-pack data. A question's record leaves themeLevels (its slot stays, empty) when the
    // theme screen takes it; imageLoaded has one entry per picture: -1 waiting, 1 saved.
    std::string questionLink;
    std::vector<int> imageLoaded;
    std::vector<std::unique_ptr<Level>> themeLevels;
    int questionCount = 0;
    int packSize = 0;
    int themeRun = 0;
    int themeOnStage = -1;
    // Identity as loaded.
    std::string name;
    std::string email;
    std::string country;
    std::string gender;
    std::unique_ptr<Events> currentEvent;
    int showAd = 0;
    int idEvent = -1;
    bool isReview = false;
    std::string idOnesignal;
    int currentScreen = ScreenMenu;
    // The link attached to the menu's share; the game's web page by default.
    std::string linkShare;
};
