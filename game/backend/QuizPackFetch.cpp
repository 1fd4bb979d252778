#include "game/backend/QuizPackFetch.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "game/backend/Downloads.h"
#include "game/state/QuizPackRun.h"

namespace QuizPackFetch {

void downloadPicture(const std::string& url, const std::string& name, engine::HttpClient::Completion done) {
    const std::string tag = name + ".png";
    if (!downloads::isWebAddress(url) || engine::FileUtils::getInstance().writablePath(tag).empty()) {
        engine::log("picture %s: not downloaded (no http or https address, or an unsafe name)", tag.c_str());
        engine::HttpResponse refused;
        refused.request.url = url;
        refused.request.tag = tag;
        refused.errorText = "refused before sending";
        if (done) done(&engine::HttpClient::getInstance(), &refused);
        return;
    }
    engine::HttpClient::getInstance().get(url, tag, [done](engine::HttpClient* client, engine::HttpResponse* response) {
        if (done) done(client, response);
    });
}

std::string savePicture(engine::HttpResponse* response) {
    // Quiz-pack pictures are drawn like the chapters' pictures, over the light inside of the
    // picture frame: their transparent parts must stay transparent, or they would turn black.
    if (!response || !response->succeeded) return std::string();
    return downloads::savePicture(*response, response->request.tag, true);
}

void fetchDocument(const std::string& link) {
    if (!downloads::isWebAddress(link)) {
        engine::log("quiz pack: the link \"%s\" is no http or https address; not fetched", link.c_str());
        return;
    }
    engine::log("quiz pack: fetching the linked pack %s", link.c_str());
    // The document belongs to the run that asked for it; a run ended meanwhile takes nothing.
    const int run = QuizPackRun::get().number();
    engine::HttpClient::getInstance().get(link, "questionlink", [run](engine::HttpClient*, engine::HttpResponse* response) {
        if (run != QuizPackRun::get().number()) {
            engine::log("quiz pack: the linked pack arrived after its run ended; dropped");
            return;
        }
        documentArrived(response);
    });
}

void documentArrived(engine::HttpResponse* response) {
    if (!downloads::answered(response)) return;
    // Its picture references may be relative to the document itself.
    // Its picture references are taken against where it came from, after any redirect.
    QuizPackRun::get().addDocument(response->bodyText(),
                                   response->finalUrl.empty() ? response->request.url : response->finalUrl);
}

}  // namespace QuizPackFetch
