// An opened push notification and the quiz-pack document inside it, as the push listener and the
// quiz-pack run read them. Nothing is fetched: the fuzz run installs no picture downloader.
#include "fuzz/FuzzSupport.h"
#include "game/social/ZorvOneSignalListner.h"
#include "game/state/DataGameManager.h"
#include "game/state/QuizPackRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    const std::string input = fuzz::text(data, size);
    static ZorvOneSignalListner listener;
    listener.onNotificationOpened(input);
    DataGameManager* store = DataGameManager::getInstance();
    store->loadQuestionFromJSON(input);
    for (int i = 0; i < store->getThemeSize(); ++i) QuizPackRun::get().takeQuestion(i);
    store->resetDataTheme();
    return 0;
}
