// The stored values read at launch: the promotion event under "events" and the redeemed gift
// codes under "keyGift". The first byte picks which one the rest of the input is.
#include "engine/SettingsStore.h"
#include "fuzz/FuzzSupport.h"
#include "game/state/DataGameManager.h"
#include "game/state/Events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    if (size == 0) return 0;
    const std::string value = fuzz::text(data + 1, size - 1);
    if (data[0] & 1) {
        Events e = Events::fromJSON(value);
        // What was read writes back out and reads again to the same record.
        Events back = Events::fromJSON(e.toJSON());
        if (back.toJSON() != e.toJSON()) __builtin_trap();
    } else {
        engine::SettingsStore::getInstance().setString("keyGift", value);
        DataGameManager* dm = DataGameManager::getInstance();
        dm->initData();
        dm->saveGiftCode("FUZZ");
        if (dm->getGiftCodes().empty() || dm->getGiftCodes().back() != "FUZZ") __builtin_trap();
    }
    return 0;
}
