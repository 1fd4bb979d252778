// The current promotion event: another game of the maker that pays coins once it is installed.
// One record at a time, owned by the state store; stored as a compact JSON object under "events"
// when the application goes to the background and loaded back at launch.
#pragma once

#include <string>
#include <utility>

class Events {
public:
    // What the player is asked to do; any value other than Install is a plain link event.
    enum TypeEvent : int { Install = 0 };
    // Progress: new (banner not clicked), clicked (sent to install), done.
    enum State : int { StateNew = 0, StateClicked = 1, StateDone = 2 };

    // A blank record: every number 0, every text empty.
    Events() = default;

    // Copies of the members.
    int getIdEvent() const { return idEvent; }
    std::string getLinkBanner() const { return linkBanner; }
    std::string getLinkEvent() const { return linkEvent; }
    int getTypeEvent() const { return typeEvent; }
    int getStateEvent() const { return stateEvent; }
    int getReward() const { return reward; }
    std::string getPackage() const { return package; }
    std::string getName() const { return name; }

    // Setters change memory only; saveJSON() stores the record.
    void setIdEvent(int id) { idEvent = id; }
    void setLinkBanner(std::string link) { linkBanner = std::move(link); }
    void setLinkEvent(std::string link) { linkEvent = std::move(link); }
    void setTypeEvent(int type) { typeEvent = type; }
    void setState(int state) { stateEvent = state; }
    void setReward(int coins) { reward = coins; }
    void setPackage(std::string id) { package = std::move(id); }
    void setName(std::string text) { name = std::move(text); }

    // The compact JSON object of the stored form.
    std::string toJSON() const;
    // Writes toJSON() under "events" (and logs it).
    void saveJSON() const;
    // A record read from the stored form; members missing or of the wrong type stay blank, and
    // text that is not a JSON object gives a blank record.
    static Events fromJSON(const std::string& text);

    // True while the event's banner dialog is on screen; never stored.
    bool isShowing = false;

private:
    int idEvent = 0;
    std::string linkBanner;
    std::string linkEvent;
    int typeEvent = Install;
    int stateEvent = StateNew;
    int reward = 0;
    std::string package;
    std::string name;
};
