#include "server/Admin.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <sstream>

#include "server/Backups.h"
#include "server/Media.h"
#include "server/PackBuild.h"
#include "server/Packs.h"
#include "server/Rules.h"
#include "server/Store.h"

#ifndef GLIMZO_SERVER_DEMO_DIR
// A value defined by the build wins over this one. demo reads it last, after the option, the
// environment variable and the installed tree.
#define GLIMZO_SERVER_DEMO_DIR ""
#endif

namespace fs = std::filesystem;

namespace glimzo::server {
namespace {

// The words of one admin command: positional words in order, and "--name value" options.
// Every option takes a value; "--all" is the one flag without.
struct Args {
    std::vector<std::string> words;
    std::map<std::string, std::string> options;
    // Names a command has asked for through get; Checker::good reports an option missing from here
    // as unknown.
    std::set<std::string> used;
    // A parsing problem, kept until Checker::good prints it; a later one replaces an earlier one.
    std::string problem;

    // Does not mark the name as used, so a command that tests for a flag must also call get, as
    // the list commands do for --all.
    bool has(const std::string& name) const { return options.count(name) > 0; }
    // Gives an empty string for a missing option, so a caller that must tell missing from empty
    // asks has as well.
    std::string get(const std::string& name) {
        used.insert(name);
        auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    }
};

Args parseArgs(const std::vector<std::string>& in) {
    Args a;
    for (size_t i = 0; i < in.size(); ++i) {
        const std::string& w = in[i];
        // A bare -- has no name and stays a positional word, as does anything with a single dash,
        // such as -5.
        if (w.rfind("--", 0) == 0 && w.size() > 2) {
            std::string name = w.substr(2);
            if (name == "all") {
                a.options[name] = "true";
            } else if (i + 1 < in.size()) {
                // The problem makes good() fail later, whichever value ends up stored: --weight 3
                // --weight 5 is refused rather than read as 5.
                if (a.options.count(name)) a.problem = "--" + name + " is given twice";
                // The next word is taken whatever it looks like, so --title --new sets the title
                // to --new. The increment keeps that word from being read again as an option.
                a.options[name] = in[++i];
            } else {
                a.problem = "--" + name + " needs a value";
            }
        } else {
            a.words.push_back(w);
        }
    }
    return a;
}

// Options that name files or folders: the only ones whose values need not be UTF-8 text.
const std::set<std::string> kPathOptions = {"media", "image", "banner", "pack", "out", "demo-dir"};

// Reads and checks option values; the first problem stops the command with exit code 2.
class Checker {
public:
    // Holds references only, so the Args and the stream must outlive the checker; each command
    // builds it on its own stack.
    Checker(Args& args, std::ostream& err) : args_(args), err_(err) {}

    std::string text(const std::string& name, bool required, size_t maxLength = 512) {
        if (!args_.has(name)) {
            if (required) fail("--" + name + " is needed");
            return args_.get(name);
        }
        std::string v = args_.get(name);
        if (v.size() > maxLength) fail("--" + name + " is too long (at most " + std::to_string(maxLength) + ")");
        // Texts reach the database and the JSON answers; file names may be any bytes.
        if (!kPathOptions.count(name) && utf8Length(v) < 0) fail("--" + name + " is not UTF-8 text");
        return v;
    }

    // A missing value and a bad one both come back as nullopt; only the recorded problem tells
    // them apart. Callers may still fill in a default with value_or, because good() stops them if
    // the value was bad: ad add --weight 0 yields 1 for a moment and is then refused.
    std::optional<int64_t> integer(const std::string& name, bool required, int64_t min, int64_t max) {
        if (!args_.has(name)) {
            if (required) fail("--" + name + " is needed");
            args_.get(name);
            return std::nullopt;
        }
        std::string v = args_.get(name);
        if (!wholeNumber(v, min, max)) {
            fail("--" + name + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
            return std::nullopt;
        }
        return std::stoll(v);
    }

    // Not given is an answer of its own, apart from true and false, so config set can pass on that
    // a setting was not mentioned.
    std::optional<bool> boolean(const std::string& name) {
        if (!args_.has(name)) return std::nullopt;
        std::string v = args_.get(name);
        if (v == "true") return true;
        if (v == "false") return false;
        fail("--" + name + " must be true or false");
        return std::nullopt;
    }

    static bool wholeNumber(const std::string& v, int64_t min, int64_t max) {
        // Eighteen characters cap the value at 999999999999999999, below the int64 limit of
        // 9223372036854775807, so stoll cannot overflow and throw. A larger max, such as the
        // INT64_MAX / 2 used for ids, is therefore never reached.
        if (v.empty() || v.size() > 18) return false;
        // A minus sign counts only in front of at least one more character. -5 passes this test of
        // form and is left to the range test, while +5, 1.0 and a lone minus are refused.
        for (size_t i = 0; i < v.size(); ++i)
            if (!(v[i] >= '0' && v[i] <= '9') && !(i == 0 && v[i] == '-' && v.size() > 1)) return false;
        long long n = std::stoll(v);
        return n >= min && n <= max;
    }

    void fail(const std::string& message) {
        // The first message wins, so later checks may run on values that have already failed
        // without hiding the real cause.
        if (problem_.empty()) problem_ = message;
    }

    // True when all is well; prints the first problem otherwise, and rejects unknown options.
    bool good() {
        // Problems found by the command come before those found by the parser: config set with
        // --package as its last word says that --package is needed, not that it needs a value.
        if (problem_.empty() && !args_.problem.empty()) problem_ = args_.problem;
        // The map is sorted, so of several unknown options the alphabetically first is reported:
        // ad list --zoom 1 --color red names --color.
        if (problem_.empty())
            for (const auto& option : args_.options)
                if (!args_.used.count(option.first)) {
                    problem_ = "unknown option --" + option.first;
                    break;
                }
        if (problem_.empty()) return true;
        err_ << "error: " << problem_ << "\n";
        return false;
    }

private:
    Args& args_;
    std::ostream& err_;
    std::string problem_;
};

// No time prints as never, which serves for codes without an expiry as well as for codes and
// backups not yet used. Other times print in UTC, whatever the zone of the machine.
std::string formatTime(std::optional<int64_t> t) {
    if (!t) return "never";
    std::time_t tt = static_cast<std::time_t>(*t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Gift codes are compared exactly as typed, so only characters that survive every keyboard and
// the game's URL encoding unchanged are accepted (the protocol unit's alphabet).
bool validCode(const std::string& code) { return protocol::isGiftCode(code); }

// Checks characters, not shape, so a name without a dot passes. The commands that import pictures
// put the package into a file name, and this keeps slashes and spaces out of it.
bool validPackage(const std::string& p) {
    if (p.empty() || p.size() > 200) return false;
    for (char c : p) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool validLink(const std::string& link) {
    if (link.size() > 1000) return false;
    for (unsigned char c : link)
        if (c <= 0x20 || c == 0x7f) return false;
    return link.rfind("http://", 0) == 0 || link.rfind("https://", 0) == 0 || link.rfind("market://", 0) == 0;
}

// Returns the exit code, so a command can report and leave in one statement. Call it before any
// other store work, since the text is whatever Store::lastError holds at that moment.
int dbFailure(std::ostream& err, const std::string& what) {
    err << "error: " << what << ": " << Store::lastError() << "\n";
    return kAdminFailed;
}

// A picture given to the admin tool is checked to be a PNG or JPEG by its first bytes and copied
// into the media folder under a fresh name, so an ad or event never changes another's picture.
std::optional<std::string> importPicture(const std::string& media, const std::string& folder, const std::string& stem,
                                         const std::string& file, std::ostream& err) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[4] = {0, 0, 0, 0};
    // A file shorter than four bytes sets the stream's fail bit, so the test of the stream below
    // rejects it as unreadable even if its first three bytes look like a JPEG.
    in.read(reinterpret_cast<char*>(head), 4);
    std::string ext;
    // The ending comes from the content and not from the given name, so a JPEG called photo.png is
    // stored as .jpg.
    if (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') ext = ".png";
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) ext = ".jpg";
    if (!in) {
        err << "error: cannot read picture " << file << "\n";
        return std::nullopt;
    }
    if (ext.empty()) {
        err << "error: " << file << " is neither a PNG nor a JPEG picture\n";
        return std::nullopt;
    }
    // The tag is eight hex digits, so the stem my.game gives a name such as my.game-0f3a91c2.png.
    std::random_device rd;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(rd()));
    std::string error;
    auto copied = copyIntoMedia(media, folder, stem + "-" + tag + ext, file, &error);
    if (!copied) err << "error: " << error << "\n";
    return copied;
}

// Null means that the reason has already been printed; runAdmin then picks the exit code from
// whether a database was named at all.
std::unique_ptr<Store> openStore(const std::string& db, std::ostream& err) {
    if (db.empty()) {
        err << "error: --db DB is needed (sqlite:PATH or postgresql://...)\n";
        return nullptr;
    }
    std::string error;
    std::unique_ptr<Store> store = Store::open(db, &error);
    if (!store) err << "error: " << error << "\n";
    return store;
}

// ---- commands ----

int configSet(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    ConfigChange change;
    change.package = c.text("package", true, 200);
    if (a.has("package") && !validPackage(change.package)) c.fail("--package must be a package id such as a.b.c");
    if (auto v = c.integer("showad", false, 0, 10)) change.showAd = static_cast<int>(*v);
    if (auto v = c.integer("event", false, 0, INT32_MAX)) change.eventId = *v;
    change.review = c.boolean("review");
    change.ban = c.boolean("ban");
    if (a.has("ban-versions")) {
        change.banVersions = canonicalVersionList(c.text("ban-versions", false, 400));
        if (!change.banVersions) c.fail("--ban-versions must be versions such as 3.1,3.2 (empty for none)");
    }
    if (a.has("ban-below")) {
        std::string below = c.text("ban-below", false, 40);
        change.banBelow = canonicalVersion(below);
        if (!below.empty() && change.banBelow->empty()) c.fail("--ban-below must be a version such as 3.3 (empty for none)");
    }
    change.update = c.boolean("update");
    if (a.has("link")) {
        change.linkApk = c.text("link", false, 1000);
        if (!change.linkApk->empty() && !validLink(*change.linkApk)) c.fail("--link must be an http(s) or market link");
    }
    if (a.has("id-app")) {
        change.idApp = c.text("id-app", false, 200);
        if (change.idApp->empty()) c.fail("--id-app must not be empty");
    }
    if (!c.good()) return kAdminUsage;
    if (change.eventId && *change.eventId != 0 && !store.liveEvent(*change.eventId)) {
        err << "error: no live event " << *change.eventId << " (see: event list)\n";
        return kAdminNotFound;
    }
    if (!store.setConfig(change)) return dbFailure(err, "cannot store the configuration");
    int promoted = 0;
    for (const HouseAd& ad : store.houseAds(false)) promoted += ad.package == change.package ? 1 : 0;
    if (promoted > 0)
        err << "warning: " << promoted << " live house ads promote " << change.package
            << "; an app configured here is never offered as a house ad (see: ad list)\n";
    out << "configured " << change.package << "\n";
    return kAdminOk;
}

int configShow(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    std::string package = c.text("package", false, 200);
    if (!c.good()) return kAdminUsage;
    std::vector<AppConfig> all = store.configs();
    bool any = false;
    out << "package\tid_app\tshowad\tevent\treview\tban\tban_versions\tban_below\tupdate\tlink\n";
    for (const AppConfig& cfg : all) {
        if (!package.empty() && cfg.package != package) continue;
        any = true;
        out << cfg.package << "\t" << cfg.idApp << "\t" << cfg.showAd << "\t" << cfg.eventId << "\t"
            << (cfg.review ? "true" : "false") << "\t" << (cfg.ban ? "true" : "false") << "\t"
            << (cfg.banVersions.empty() ? "-" : cfg.banVersions) << "\t" << (cfg.banBelow.empty() ? "-" : cfg.banBelow)
            << "\t" << (cfg.update ? "true" : "false") << "\t" << cfg.linkApk << "\n";
    }
    if (!package.empty() && !any) {
        err << "error: no configuration for " << package << "\n";
        return kAdminNotFound;
    }
    return kAdminOk;
}

int adAdd(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    HouseAd ad;
    ad.package = c.text("package", true, 200);
    ad.name = c.text("name", false, 200);
    ad.linkApk = c.text("link", true, 1000);
    std::string image = c.text("image", true, 4096);
    std::string media = c.text("media", true, 4096);
    ad.weight = static_cast<int>(c.integer("weight", false, 1, 1000).value_or(1));
    if (a.has("package") && !validPackage(ad.package)) c.fail("--package must be a package id such as a.b.c");
    if (a.has("link") && !validLink(ad.linkApk)) c.fail("--link must be an http(s) or market link");
    if (!c.good()) return kAdminUsage;
    // An app that asks this server is never offered as a house ad: a game that does not know its
    // own id yet could be shown its own ad.
    for (const AppConfig& cfg : store.configs())
        if (cfg.package == ad.package || cfg.idApp == ad.package) {
            err << "error: " << ad.package << " has a configuration of its own here (see: config show); an app that "
                << "asks this server is not offered as a house ad\n";
            return kAdminUsage;
        }
    auto picture = importPicture(media, "ads", ad.package, image, err);
    if (!picture) return kAdminUsage;
    ad.image = *picture;
    int64_t id = store.addHouseAd(ad);
    if (id == 0) return dbFailure(err, "cannot add the house ad");
    out << id << "\n";
    return kAdminOk;
}

int adList(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    bool all = a.has("all");
    // The value is not needed, but the call marks --all as used so that good() accepts it.
    a.get("all");
    if (!c.good()) return kAdminUsage;
    out << "id\tpackage\tweight\tstate\tname\timage\tlink\n";
    for (const HouseAd& ad : store.houseAds(all))
        out << ad.id << "\t" << ad.package << "\t" << ad.weight << "\t" << (ad.retired ? "retired" : "live") << "\t"
            << ad.name << "\t" << ad.image << "\t" << ad.linkApk << "\n";
    return kAdminOk;
}

int eventAdd(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    EventRecord e;
    e.name = c.text("name", true, 200);
    e.package = c.text("package", false, 200);
    e.linkEvent = c.text("link", true, 1000);
    std::string banner = c.text("banner", true, 4096);
    std::string media = c.text("media", true, 4096);
    // The type defaults to 0, which the check below treats as an install event, so leaving out
    // both --type and --package is refused.
    e.type = static_cast<int>(c.integer("type", false, 0, 100).value_or(0));
    e.reward = static_cast<int>(c.integer("reward", false, 0, 1000000).value_or(0));
    if (a.has("name") && e.name.empty()) c.fail("--name must not be empty");
    if (!e.package.empty() && !validPackage(e.package)) c.fail("--package must be a package id such as a.b.c");
    if (e.type == 0 && e.package.empty() && a.has("name")) c.fail("an install event (--type 0) needs --package");
    if (a.has("link") && !validLink(e.linkEvent)) c.fail("--link must be an http(s) or market link");
    if (!c.good()) return kAdminUsage;
    // Events of other types may have no package; the picture's name then starts with event
    // instead.
    auto picture = importPicture(media, "events", e.package.empty() ? "event" : e.package, banner, err);
    if (!picture) return kAdminUsage;
    e.banner = *picture;
    int64_t id = store.addEvent(e);
    if (id == 0) return dbFailure(err, "cannot add the event");
    out << id << "\n";
    return kAdminOk;
}

int eventList(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    bool all = a.has("all");
    a.get("all");
    if (!c.good()) return kAdminUsage;
    out << "id\ttype\treward\tstate\tpackage\tname\tbanner\tlink\n";
    for (const EventRecord& e : store.events(all))
        out << e.id << "\t" << e.type << "\t" << e.reward << "\t" << (e.retired ? "retired" : "live") << "\t"
            << e.package << "\t" << e.name << "\t" << e.banner << "\t" << e.linkEvent << "\n";
    return kAdminOk;
}

// Serves both ad retire and event retire; isAd picks the store call and the wording. found is kept
// apart from the result, so a database failure gives kAdminFailed and an unknown id gives
// kAdminNotFound.
int retire(Store& store, Args& a, bool isAd, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    // The command's own words are counted too: ad, retire and the id make three.
    if (a.words.size() != 3 || !Checker::wholeNumber(a.words[2], 1, INT64_MAX / 2))
        c.fail(std::string("usage: ") + (isAd ? "ad" : "event") + " retire ID");
    if (!c.good()) return kAdminUsage;
    int64_t id = std::stoll(a.words[2]);
    bool found = false;
    bool ok = isAd ? store.retireHouseAd(id, &found) : store.retireEvent(id, &found);
    if (!ok) return dbFailure(err, "cannot retire");
    if (!found) {
        err << "error: no " << (isAd ? "house ad " : "event ") << id << "\n";
        return kAdminNotFound;
    }
    out << "retired " << id << "\n";
    return kAdminOk;
}

// The options shared by `giftcode add` and `giftcode batch`.
bool readCodeTerms(Checker& c, Args& a, GiftCode* code) {
    // A zero put in for a missing or bad number does not reach the store, because the checker has
    // recorded the problem and both callers stop at good(). The result is always true; the checker
    // alone tells whether the options were right.
    code->coins = static_cast<int>(c.integer("coins", true, 1, 1000000000).value_or(0));
    code->kind = static_cast<int>(c.integer("kind", true, 0, 1).value_or(0));
    code->uses = static_cast<int>(c.integer("uses", true, 1, 1000000000).value_or(0));
    // Without --expires the field is left alone. A date alone covers its whole day: 2030-01-31 is
    // stored as midnight at the start of 1 February.
    if (a.has("expires")) {
        int64_t when = 0;
        if (!parseExpiry(c.text("expires", false, 40), &when))
            c.fail("--expires must be YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ");
        code->expiresAt = when;
    }
    return true;
}

int giftAdd(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    GiftCode code;
    if (a.words.size() != 3) c.fail("usage: giftcode add CODE --coins N --kind 0|1 --uses N [--expires DATE]");
    else code.code = a.words[2];
    if (a.words.size() == 3 && !validCode(code.code))
        c.fail("a code is 1 to 15 letters, digits, '-' or '_' (compared exactly, case included)");
    readCodeTerms(c, a, &code);
    if (!c.good()) return kAdminUsage;
    // addGiftCode fails both for a duplicate and for a database error; exists tells which, so a
    // code that is already there gets an exit code of its own.
    bool exists = false;
    if (!store.addGiftCode(code, &exists)) {
        if (exists) {
            err << "error: gift code " << code.code << " exists already\n";
            return kAdminExists;
        }
        return dbFailure(err, "cannot add the gift code");
    }
    out << "added " << code.code << "\n";
    return kAdminOk;
}

int giftBatch(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    GiftCode terms;
    int64_t count = c.integer("count", true, 1, 100000).value_or(0);
    std::string outFile = c.text("out", true, 4096);
    std::string prefix = c.text("prefix", false, 10);
    int64_t length = c.integer("length", false, 6, static_cast<int64_t>(protocol::kMaxGiftCodeLength)).value_or(10);
    readCodeTerms(c, a, &terms);
    if (!prefix.empty() && !validCode(prefix)) c.fail("--prefix may hold letters, digits, '-' and '_' only");
    if (prefix.size() + 4 > static_cast<size_t>(length)) c.fail("--prefix leaves fewer than 4 random characters");
    if (!c.good()) return kAdminUsage;
    std::error_code ec;
    if (fs::exists(outFile, ec)) {
        err << "error: " << outFile << " exists; a batch never overwrites a file of codes\n";
        return kAdminUsage;
    }
    std::ofstream file(outFile);
    if (!file) {
        err << "error: cannot write " << outFile << "\n";
        return kAdminFailed;
    }
    // No 0/O or 1/I/L: the codes are read off screens and typed by hand.
    static const char kAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    std::random_device rd;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kAlphabet) - 2));
    std::vector<std::string> made;
    int64_t wanted = count;
    for (int round = 0; wanted > 0 && round < 20; ++round) {
        std::vector<std::string> fresh;
        std::set<std::string> seen(made.begin(), made.end());
        while (static_cast<int64_t>(fresh.size()) < wanted) {
            std::string code = prefix;
            while (code.size() < static_cast<size_t>(length)) code += kAlphabet[pick(rd)];
            if (seen.insert(code).second) fresh.push_back(code);
        }
        std::vector<std::string> added;
        bool ok = store.transaction([&](SqlConnection& conn) {
            for (const std::string& code : fresh) {
                SqlResult r = conn.run(
                    "INSERT INTO gift_codes (code, coins, kind, uses, used, expires_at, created_at) "
                    "VALUES (?, ?, ?, ?, 0, ?, ?) ON CONFLICT (code) DO NOTHING",
                    {code, terms.coins, terms.kind, terms.uses, SqlValue::optionalInt(terms.expiresAt), nowSeconds()});
                if (!r.ok) return false;
                if (r.changed > 0) added.push_back(code);
            }
            return true;
        });
        if (!ok) {
            file.close();
            fs::remove(outFile, ec);
            return dbFailure(err, "cannot add the gift codes");
        }
        made.insert(made.end(), added.begin(), added.end());
        wanted -= static_cast<int64_t>(added.size());
    }
    for (const std::string& code : made) file << code << "\n";
    file.close();
    if (!file) {
        err << "error: the codes were added but " << outFile << " could not be written\n";
        return kAdminFailed;
    }
    out << "added " << made.size() << " codes to " << outFile << "\n";
    return wanted > 0 ? kAdminFailed : kAdminOk;
}

int giftShow(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    if (a.words.size() != 3) c.fail("usage: giftcode show CODE");
    if (!c.good()) return kAdminUsage;
    std::optional<GiftCode> code = store.giftCode(a.words[2]);
    if (!code) {
        // An empty answer can mean that there is no such code or that the read failed; ping tells
        // which and so decides the exit code. backup show and builtPack do the same.
        if (!store.ping()) return dbFailure(err, "cannot read the gift code");
        err << "error: no gift code " << a.words[2] << "\n";
        return kAdminNotFound;
    }
    out << "code: " << code->code << "\ncoins: " << code->coins << "\nkind: " << code->kind
        << "\nuses: " << code->uses << "\nused: " << code->used << "\nleft: " << (code->uses - code->used)
        << "\nexpires: " << formatTime(code->expiresAt) << "\ncreated: " << formatTime(code->createdAt)
        << "\nlast used: " << formatTime(code->lastUsedAt) << "\n";
    return kAdminOk;
}

int giftList(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    if (!c.good()) return kAdminUsage;
    out << "code\tcoins\tkind\tused\tuses\texpires\n";
    for (const GiftCode& g : store.giftCodes())
        out << g.code << "\t" << g.coins << "\t" << g.kind << "\t" << g.used << "\t" << g.uses << "\t"
            << formatTime(g.expiresAt) << "\n";
    return kAdminOk;
}

// For support: what a player's backup code holds, without using it up.
int backupShow(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    if (a.words.size() != 3) c.fail("usage: backup show CODE");
    if (!c.good()) return kAdminUsage;
    // The typed code is brought into its canonical form, and an empty result means that it is no
    // backup code. The store is asked by the digest of that form, not by the code itself. Only the
    // first 64 characters of a wrong code are repeated in the error.
    std::string code = canonicalBackupCode(a.words[2]);
    if (code.empty()) {
        err << "error: " << a.words[2].substr(0, 64) << " is not a backup code (" << kBackupCodeLength
            << " characters of " << kBackupAlphabet << ")\n";
        return kAdminUsage;
    }
    std::optional<BackupRecord> b = store.backup(backupCodeDigest(code));
    if (!b) {
        if (!store.ping()) return dbFailure(err, "cannot read the backup");
        err << "error: no backup " << code << "\n";
        return kAdminNotFound;
    }
    int64_t now = nowSeconds();
    out << "code: " << code << "\ncreated: " << formatTime(b->createdAt) << "\nexpires: " << formatTime(b->expiresAt)
        << (b->expiresAt <= now ? " (expired)" : "") << "\nused: " << formatTime(b->usedAt) << "\n";
    if (b->usedAt) return kAdminOk;  // the snapshot went to the device that restored it
    rapidjson::Document doc;
    // The iterative flag makes the parser work without recursion, so a deeply nested snapshot
    // cannot exhaust the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(b->snapshot.c_str(), b->snapshot.size());
    Snapshot s;
    std::string why;
    // The order matters: readSnapshot runs only on a document that parsed. Damage ends in
    // kAdminFailed, after the dates of the backup have been printed.
    if (doc.HasParseError() || !readSnapshot(doc, &s, &why)) {
        out << "snapshot: damaged (" << (doc.HasParseError() ? "not JSON" : why) << ")\n";
        return kAdminFailed;
    }
    // A dailyLast of 0 or less stands for no time and prints as never.
    out << "level: " << s.level << "\nchapter: " << s.chapter << "\nhighest level: " << s.maxLevel
        << "\nhighest chapter: " << s.maxChapter << "\ncoins: " << s.coins << "\ndaily day: " << s.dailyDay
        << "\ndaily last: " << formatTime(s.dailyLast > 0 ? std::optional<int64_t>(static_cast<int64_t>(s.dailyLast))
                                                          : std::nullopt)
        << "\nshared: " << (s.shared ? "yes" : "no") << "\ngift codes: " << s.giftCodes.size() << "\n";
    return kAdminOk;
}

int backupPurge(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    if (!c.good()) return kAdminUsage;
    // A negative count means failure, while 0 is a normal result when nothing had expired.
    int64_t gone = store.purgeBackups(nowSeconds());
    if (gone < 0) return dbFailure(err, "cannot purge the backups");
    out << "purged " << gone << " expired backups\n";
    return kAdminOk;
}

int playersList(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    if (!c.good()) return kAdminUsage;
    out << "email\tname\tcountry\tgender\tupdated\n";
    for (const Player& p : store.players())
        out << p.email << "\t" << p.name << "\t" << p.country << "\t" << p.gender << "\t" << formatTime(p.updatedAt)
            << "\n";
    return kAdminOk;
}

int deviceList(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    if (!c.good()) return kAdminUsage;
    out << "push_id\temail\tupdated\n";
    for (const PushDevice& d : store.pushDevices())
        out << d.pushId << "\t" << d.email << "\t" << formatTime(d.updatedAt) << "\n";
    return kAdminOk;
}

int pushWithdraw(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    if (a.words.size() != 3 || !Checker::wholeNumber(a.words[2], 1, INT64_MAX / 2)) c.fail("usage: push withdraw ID");
    if (!c.good()) return kAdminUsage;
    int64_t id = std::stoll(a.words[2]);
    bool found = false;
    if (!store.withdrawPush(id, nowSeconds(), &found)) return dbFailure(err, "cannot withdraw the push");
    if (!found) {
        err << "error: no queued push " << id << " (see: push list --all)\n";
        return kAdminNotFound;
    }
    out << "withdrew push " << id << "\n";
    return kAdminOk;
}

// The device a push goes to: "all" (every device, as the empty id) or one device id.
void readRecipient(Checker& c, Args& a, std::string* pushId) {
    std::string to = c.text("to", true, 256);
    if (a.has("to") && to != "all" && !isDeviceId(to))
        c.fail("--to must be all or a device id (1 to 64 of A-Z a-z 0-9 . _ -; see: device list)");
    *pushId = to == "all" ? "" : to;
}

// `push queue --pack FILE`: a pack document from a file, as it is.
int pushQueueFile(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    std::string file = c.text("pack", true, 4096);
    std::string title = c.text("title", false, 200);
    std::string link = c.text("link", false, 1000);
    std::string pushId;
    readRecipient(c, a, &pushId);
    if (a.words.size() != 2) c.fail("usage: push queue --pack FILE --to all|DEVICE_ID [--title TEXT] [--link URL]");
    if (!link.empty() && !validLink(link)) c.fail("--link must be an http(s) address");
    if (!c.good()) return kAdminUsage;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        err << "error: cannot read " << file << "\n";
        return kAdminUsage;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().size() > 256 * 1024) {
        err << "error: " << file << " is larger than 256 KiB\n";
        return kAdminUsage;
    }
    QueuedPush push;
    push.pushId = pushId;
    push.title = title.empty() ? "New quiz pack" : title;
    int questions = 0;
    std::string problem;
    if (!buildPackNotification(text.str(), push.title, link, &push.payload, &questions, &problem)) {
        err << "error: " << file << ": " << problem << "\n";
        return kAdminUsage;
    }
    push.message = packMessage(questions);
    int64_t id = store.queuePush(push);
    if (id == 0) return dbFailure(err, "cannot queue the pack");
    out << id << "\n";
    return kAdminOk;
}

int packBuild(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    std::string media = c.text("media", true, 4096);
    if (a.words.size() != 3) c.fail("usage: pack build DIR --media MEDIA");
    if (!c.good()) return kAdminUsage;
    std::string problem;
    bool fileFailure = false;
    int64_t id = buildPack(store, a.words[2], media, &problem, &fileFailure);
    if (id == 0) {
        err << "error: " << problem << "\n";
        // A media folder that cannot be written is a file failure, not a bad pack.
        return fileFailure || !store.ping() ? kAdminFailed : kAdminUsage;
    }
    out << id << "\n";
    return kAdminOk;
}

int packList(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    // `pack list --all` was the queue's listing once.
    if (a.has("all")) c.fail("pack list lists the built packs; the queued pushes are: push list [--all]");
    if (!c.good()) return kAdminUsage;
    out << "id\tquestions\ttitle\tdocument\tbuilt\tfolder\n";
    for (const PackRecord& p : store.packs())
        out << p.id << "\t" << p.questions << "\t" << p.title << "\t" << p.document << "\t" << formatTime(p.createdAt)
            << "\t" << p.name << "\n";
    return kAdminOk;
}

std::optional<PackRecord> builtPack(Store& store, const std::string& word, std::ostream& err, int* code) {
    if (!Checker::wholeNumber(word, 1, INT64_MAX / 2)) {
        err << "error: " << word.substr(0, 64) << " is not a pack id (see: pack list)\n";
        *code = kAdminUsage;
        return std::nullopt;
    }
    std::optional<PackRecord> pack = store.pack(std::stoll(word));
    if (!pack) {
        if (!store.ping()) {
            *code = dbFailure(err, "cannot read the pack");
            return std::nullopt;
        }
        err << "error: no pack " << word << " (see: pack list)\n";
        *code = kAdminNotFound;
    }
    return pack;
}

// `push queue ID`: a pack built by `pack build`.
int pushQueueBuilt(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    std::string pushId;
    readRecipient(c, a, &pushId);
    std::string title = c.text("title", false, 200);
    std::string linkWord = c.text("link", false, 64);
    if (a.words.size() != 3) c.fail("usage: push queue ID --to all|DEVICE_ID [--title TEXT] [--link PACK_ID]");
    if (a.has("title") && title.empty()) c.fail("--title must not be empty");
    if (!c.good()) return kAdminUsage;
    int code = kAdminOk;
    std::optional<PackRecord> pack = builtPack(store, a.words[2], err, &code);
    if (!pack) return code;
    std::optional<PackRecord> linked;
    if (a.has("link")) {
        linked = builtPack(store, linkWord, err, &code);
        if (!linked) return code;
        if (linked->id == pack->id) {
            err << "error: --link names the pack itself\n";
            return kAdminUsage;
        }
    }
    // The player plays the linked pack's questions behind this one's, numbered on.
    int questions = pack->questions + (linked ? linked->questions : 0);
    QueuedPush push;
    push.pushId = pushId;
    push.title = title.empty() ? pack->title : title;
    push.message = packMessage(questions);
    int counted = 0;
    std::string problem;
    if (!buildPackNotification(pack->content, push.title, linked ? linked->document : "", &push.payload, &counted,
                               &problem, push.message, questions)) {
        err << "error: pack " << pack->id << " is damaged: " << problem << "\n";
        return kAdminFailed;
    }
    if (!push.pushId.empty()) {
        bool known = false;
        for (const PushDevice& d : store.pushDevices()) known = known || d.pushId == push.pushId;
        if (!known)
            err << "warning: device " << push.pushId
                << " has not reported itself yet (see: device list); queued for it all the same\n";
    }
    int64_t id = store.queuePush(push);
    if (id == 0) return dbFailure(err, "cannot queue the pack");
    out << id << "\n";
    return kAdminOk;
}

int pushList(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    bool all = a.has("all");
    a.get("all");
    if (!c.good()) return kAdminUsage;
    out << "id\tpush_id\ttitle\tcreated\tdelivered\n";
    for (const QueuedPush& p : store.pushQueue(all)) {
        // A push to one device was delivered or not; one to every device counts its devices.
        std::string delivered = p.pushId.empty() ? "to " + std::to_string(p.deliveries) + " devices"
                                : p.deliveredAt  ? formatTime(p.deliveredAt)
                                                 : "no";
        if (p.withdrawnAt) delivered += ", withdrawn " + formatTime(p.withdrawnAt);
        out << p.id << "\t" << (p.pushId.empty() ? "*" : p.pushId) << "\t" << p.title << "\t"
            << formatTime(p.createdAt) << "\t" << delivered << "\n";
    }
    return kAdminOk;
}

}  // namespace

// Declared outside the unnamed namespace to give it external linkage; inside, the call in demo
// would mean a separate function private to this source.
int seedDemo(Store& store, const std::string& media, const std::string& demoDir, std::ostream& out,
             std::ostream& err);

namespace {

// The demo content of an installed copy: share/glimzo-server/demo under the program's prefix.
// Empty when the program does not sit in such a tree (a build folder).
std::string installedDemoDir() {
    std::error_code ec;
    // The link names the running program itself, so the result depends neither on the working
    // directory nor on how the program was started. A program at /opt/g/bin/server leads to
    // /opt/g/share/glimzo-server/demo.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    fs::path dir = exe.parent_path().parent_path() / "share" / "glimzo-server" / "demo";
    // A folder that is missing and one that cannot be examined both give false, so the caller
    // moves on to its next choice.
    return fs::is_directory(dir, ec) ? dir.string() : std::string();
}

int demo(Store& store, Args& a, std::ostream& out, std::ostream& err) {
    Checker c(a, err);
    std::string media = c.text("media", true, 4096);
    std::string demoDir = c.text("demo-dir", false, 4096);
    if (!c.good()) return kAdminUsage;
    // Named on purpose first, then the installed copy's own, then the source tree of the build.
    if (demoDir.empty()) {
        const char* env = std::getenv("GLIMZO_SERVER_DEMO_DIR");
        // A variable that is set but empty counts as not set, and the search goes on.
        if (env && *env) demoDir = env;
    }
    if (demoDir.empty()) demoDir = installedDemoDir();
    if (demoDir.empty()) demoDir = GLIMZO_SERVER_DEMO_DIR;
    return seedDemo(store, media, demoDir, out, err);
}

}  // namespace

bool parseExpiry(const std::string& text, int64_t* epoch) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Receives the character behind the last number. A date alone must leave it unread, so sscanf
    // counts 3 conversions; a full time must put Z in it, so sscanf counts 7.
    char tail = 0;
    bool dayOnly = false;
    // The length is tested as well because the widths in the pattern are only upper limits:
    // 2025-1-5 would match the pattern, but has 8 characters.
    if (text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) == 3) {
        dayOnly = true;
    } else if (text.size() == 20 &&
               std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) == 7 &&
               tail == 'Z') {
    } else {
        return false;
    }
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    // timegm reads these fields as UTC and carries surplus days into the next month, so 2025-02-30
    // comes back as 2 March and the comparison below sees day 2 instead of 30.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    time_t t = timegm(&tm);
    std::tm back{};
    gmtime_r(&t, &back);
    if (back.tm_mday != d || back.tm_mon != mo - 1) return false;  // 2025-02-30 and the like
    *epoch = static_cast<int64_t>(t) + (dayOnly ? 24 * 3600 : 0);
    return true;
}

std::string adminUsage() {
    return "usage: glimzo-server admin --db DB COMMAND ...\n"
           "  config set --package P [--showad 0-10] [--event ID] [--review true|false] [--ban true|false]\n"
           "             [--ban-versions V,V...] [--ban-below V] [--update true|false] [--link URL] [--id-app TEXT]\n"
           "  config show [--package P]\n"
           "  ad add --package P --link URL --image FILE --media DIR [--name NAME] [--weight N]\n"
           "  ad list [--all] | ad retire ID\n"
           "  event add --name NAME --link URL --banner FILE --media DIR [--package P] [--type N] [--reward N]\n"
           "  event list [--all] | event retire ID\n"
           "  giftcode add CODE --coins N --kind 0|1 --uses N [--expires DATE]\n"
           "  giftcode batch --count N --coins N --kind 0|1 --uses N [--expires DATE] [--prefix P] [--length L]\n"
           "                 --out FILE\n"
           "  giftcode show CODE | giftcode list\n"
           "  backup show CODE | backup purge\n"
           "  players list | device list\n"
           "  pack build DIR --media DIR | pack list\n"
           "  push queue ID --to all|DEVICE_ID [--title TEXT] [--link PACK_ID]\n"
           "  push queue --pack FILE --to all|DEVICE_ID [--title TEXT] [--link URL]\n"
           "  push list [--all] | push withdraw ID\n"
           "  demo --media DIR [--demo-dir DIR]\n"
           "DB is sqlite:PATH or a postgresql:// address. DATE is YYYY-MM-DD (good through that day, UTC)\n"
           "or YYYY-MM-DDTHH:MM:SSZ. Exit codes: 0 done, 1 database or file failure, 2 bad command line,\n"
           "3 no such item, 4 gift code exists already.\n";
}

int runAdmin(const std::vector<std::string>& raw, std::ostream& out, std::ostream& err) {
    Args a = parseArgs(raw);
    std::string group = a.words.size() > 0 ? a.words[0] : "";
    std::string verb = a.words.size() > 1 ? a.words[1] : "";
    using Command = int (*)(Store&, Args&, std::ostream&, std::ostream&);
    static const std::map<std::string, Command> commands = {
        {"config set", configSet},
        {"config show", configShow},
        {"ad add", adAdd},
        {"ad list", adList},
        {"ad retire", [](Store& s, Args& x, std::ostream& o, std::ostream& e) { return retire(s, x, true, o, e); }},
        {"event add", eventAdd},
        {"event list", eventList},
        {"event retire", [](Store& s, Args& x, std::ostream& o, std::ostream& e) { return retire(s, x, false, o, e); }},
        {"giftcode add", giftAdd},
        {"giftcode batch", giftBatch},
        {"giftcode show", giftShow},
        {"giftcode list", giftList},
        {"backup show", backupShow},
        {"backup purge", backupPurge},
        {"players list", playersList},
        {"device list", deviceList},
        {"pack build", packBuild},
        {"pack list", packList},
        {"push queue",
         [](Store& s, Args& x, std::ostream& o, std::ostream& e) {
             return x.has("pack") ? pushQueueFile(s, x, o, e) : pushQueueBuilt(s, x, o, e);
         }},
        {"push list", pushList},
        {"push withdraw", pushWithdraw},
    };
    // Spellings of earlier versions, each naming the command that does its work now.
    static const std::map<std::string, std::string> renamed = {
        {"packs list", "pack list"},
        {"pack queue", "push queue --pack FILE --to all|DEVICE_ID"},
        {"push pack", "push queue ID --to all|DEVICE_ID"},
    };
    auto old = renamed.find(group + " " + verb);
    if (old != renamed.end()) {
        err << "error: '" << old->first << "' is now '" << old->second << "'\n";
        return kAdminUsage;
    }
    Command command = nullptr;
    if (group == "demo" && a.words.size() == 1) {
        command = demo;
    } else {
        auto it = commands.find(group + " " + verb);
        if (it != commands.end()) command = it->second;
    }
    if (!command) {
        if (group.empty() || group == "help")
            err << adminUsage();
        else
            err << "error: unknown admin command '" << group << (verb.empty() ? "" : " " + verb) << "'\n"
                << adminUsage();
        return kAdminUsage;
    }
    std::string db = a.get("db");
    std::unique_ptr<Store> store = openStore(db, err);
    if (!store) return db.empty() ? kAdminUsage : kAdminFailed;
    return command(*store, a, out, err);
}

}  // namespace glimzo::server
