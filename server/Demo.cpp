// The demo content that `./play.sh` serves and `admin demo` seeds: the game's configuration,
// three house ads, one install event, a few gift codes and a sample quiz pack, with the
// pictures made by tools/demo_media. Seeding twice changes nothing: every item is looked for
// first and left alone when present.
#include <filesystem>
#include <ostream>

#include "server/Admin.h"
#include "server/Media.h"
#include "server/PackBuild.h"
#include "server/Store.h"

namespace fs = std::filesystem;

namespace glimzo::server {

namespace {

// The key under which seedDemo looks for the game's configuration and stores it.
const char* kGamePackage = "morvane.studio.glimzo";
const char* kSamplePackFolder = "sample";

struct DemoAd {
    const char* package;
    const char* name;
    // Relative path, used three ways: below the demo folder as the source, below the media folder
    // as the target, and unchanged as the ad's stored image.
    const char* picture;
    int weight;
};

const DemoAd kDemoAds[] = {
    {"morvane.studio.pebblestack", "Pebble Stack", "ads/pebble-stack.png", 2},
    {"morvane.studio.lanternmaze", "Lantern Maze", "ads/lantern-maze.png", 1},
    {"morvane.studio.orbitgarden", "Orbit Garden", "ads/orbit-garden.png", 1},
};

struct DemoCode {
    const char* code;
    int coins, kind, uses;
    // Null leaves the gift code's expiry at its default; otherwise a date in the form parseExpiry
    // reads.
    const char* expires;
};

// Listed in the README; tests redeem each of them.
const DemoCode kDemoCodes[] = {
    {"WELCOME50", 50, 1, 1000000, nullptr},
    {"FREE10", 10, 0, 1000000, nullptr},
    {"LUCKY3", 500, 1, 3, nullptr},
    {"OLD2020", 100, 1, 1000000, "2020-12-31"},
};

std::string storeLink(const std::string& package) { return "market://details?id=" + package; }

// Copies one demo file into the media folder under the same relative path, unless it is there.
bool placeFile(const std::string& demoDir, const std::string& media, const std::string& relative,
               std::ostream& err) {
    // Returns true when the target is already there, without comparing contents, so a changed demo
    // picture does not replace one placed earlier.
    std::error_code ec;
    fs::path target = fs::path(media) / relative;
    if (fs::exists(target, ec)) return true;
    fs::path source = fs::path(demoDir) / relative;
    fs::create_directories(target.parent_path(), ec);
    fs::copy_file(source, target, ec);
    // copy_file resets `ec`, so this tests the copy alone. A folder that could not be made shows
    // up here too, as a copy that failed.
    if (ec) {
        err << "error: cannot copy " << source.string() << " to " << target.string() << ": " << ec.message() << "\n";
        return false;
    }
    return true;
}

}  // namespace

// Adds each missing item in turn and stops at the first failure. Items added before it stay, and
// since each is looked up first, another run carries on from there. The event has to come before
// the configuration, which stores its id.
int seedDemo(Store& store, const std::string& media, const std::string& demoDir, std::ostream& out,
             std::ostream& err) {
    std::error_code ec;
    // Checked before anything is written, so a wrong folder leaves both the media folder and the
    // database untouched.
    if (demoDir.empty() || !fs::is_directory(demoDir, ec)) {
        err << "error: no demo folder (" << (demoDir.empty() ? "none set" : demoDir)
            << "); give --demo-dir or GLIMZO_SERVER_DEMO_DIR\n";
        return kAdminUsage;
    }
    fs::create_directories(media, ec);
    if (ec) {
        err << "error: cannot make " << media << ": " << ec.message() << "\n";
        return kAdminFailed;
    }
    int added = 0;

    std::vector<HouseAd> ads = store.houseAds(true);
    for (const DemoAd& d : kDemoAds) {
        bool present = false;
        // The package alone decides, so an ad whose name, picture or weight was edited is still
        // left as it is.
        for (const HouseAd& ad : ads) present = present || ad.package == d.package;
        if (present) continue;
        // The picture goes first, so no ad is stored when its file could not be placed. If the
        // insert then fails, the copied file stays and the next run finds it.
        if (!placeFile(demoDir, media, d.picture, err)) return kAdminFailed;
        HouseAd ad;
        ad.package = d.package;
        ad.name = d.name;
        ad.linkApk = storeLink(d.package);
        ad.image = d.picture;
        ad.weight = d.weight;
        // An id of 0 means the insert failed. The comma operator prints the error and then yields
        // the exit code as the returned value.
        if (store.addHouseAd(ad) == 0) return err << "error: " << Store::lastError() << "\n", kAdminFailed;
        ++added;
    }

    const char* eventPackage = "morvane.studio.pebblestack";
    int64_t eventId = 0;
    // Package and name must both match here, unlike the ads, so another event for the same package
    // does not count. With several matches the last one listed is used.
    for (const EventRecord& e : store.events(true))
        if (e.package == eventPackage && e.name == "Pebble Stack") eventId = e.id;
    if (eventId == 0) {
        if (!placeFile(demoDir, media, "events/pebble-stack-event.png", err)) return kAdminFailed;
        EventRecord e;
        e.name = "Pebble Stack";
        e.package = eventPackage;
        e.linkEvent = storeLink(eventPackage);
        e.banner = "events/pebble-stack-event.png";
        e.type = 0;
        e.reward = 150;
        eventId = store.addEvent(e);
        if (eventId == 0) return err << "error: " << Store::lastError() << "\n", kAdminFailed;
        ++added;
    }

    // An existing configuration is left alone entirely, even when the event above was just added;
    // its event id is then not updated.
    if (!store.config(kGamePackage)) {
        ConfigChange c;
        c.package = kGamePackage;
        c.idApp = "glimzo";
        c.linkApk = storeLink(kGamePackage);
        c.showAd = 5;
        c.eventId = eventId;
        c.review = false;
        c.ban = false;
        c.update = false;
        if (!store.setConfig(c)) return err << "error: " << Store::lastError() << "\n", kAdminFailed;
        ++added;
    }

    for (const DemoCode& d : kDemoCodes) {
        GiftCode g;
        g.code = d.code;
        g.coins = d.coins;
        g.kind = d.kind;
        g.uses = d.uses;
        if (d.expires) {
            int64_t when = 0;
            parseExpiry(d.expires, &when);
            g.expiresAt = when;
        }
        // Tells the two reasons for a refused insert apart: a code that is already there is passed
        // over without being counted, anything else ends the run.
        bool exists = false;
        if (store.addGiftCode(g, &exists)) ++added;
        else if (!exists) return err << "error: " << Store::lastError() << "\n", kAdminFailed;
    }

    // The sample quiz pack is built, not queued: `push queue ID --to DEVICE_ID` sends it.
    int64_t packId = 0;
    // The first pack listed under this name wins, and its id is the one printed at the end.
    for (const PackRecord& p : store.packs())
        if (p.name == kSamplePackFolder && packId == 0) packId = p.id;
    if (packId == 0) {
        std::string problem;
        packId = buildPack(store, (fs::path(demoDir) / "packs" / kSamplePackFolder).string(), media, &problem);
        if (packId == 0) {
            err << "error: the demo pack: " << problem << "\n";
            return kAdminFailed;
        }
        ++added;
    }

    // On an empty database this reports 10 items: 3 ads, 1 event, 1 configuration, 4 gift codes
    // and 1 pack. A repeat run reports 0 and the same pack id.
    out << "demo: " << added << " items added; quiz pack " << packId << "\n";
    return kAdminOk;
}

}  // namespace glimzo::server
