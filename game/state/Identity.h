// The player's identity: e-mail (a real address from a login, or one generated once per
// installation), name and gender as stored under "email", "name" and "gender", and the country,
// which is not stored (every launch starts with none). The state store forwards its identity
// names here; the backend reports and the Facebook listener use them.
#pragma once

#include <string>

class Identity {
public:
    // The one identity of the process.
    static Identity& get();

    // Empties every text (the start of a launch, before anything is read).
    void clear();
    // Reads the stored identity; a player without a stored e-mail gets a generated one, stored
    // at once.
    void load();

    const std::string& email() const { return email_; }
    const std::string& name() const { return name_; }
    const std::string& country() const { return country_; }
    const std::string& gender() const { return gender_; }
    // Assign and store at once.
    void setEmail(const std::string& value);
    void setName(const std::string& value);
    void setCountry(const std::string& value) { country_ = value; }
    // True when the e-mail is a real address from a login, not the generated identity.
    bool hasRealEmail() const;
    // A fresh generated identity: "zorvstudio" + microseconds of the time of day + a draw 1..1000.
    static std::string generate();

private:
    Identity() = default;

    std::string email_;
    std::string name_;
    std::string country_;
    std::string gender_;
};
