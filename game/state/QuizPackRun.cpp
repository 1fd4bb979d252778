#include "game/state/QuizPackRun.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Renderer.h"
#include "game/state/BackendPort.h"
#include "game/state/QuizPack.h"

QuizPackRun& QuizPackRun::get() {
    static QuizPackRun* run = new QuizPackRun();
    return *run;
}

void QuizPackRun::addDocument(const std::string& text, const std::string& documentUrl) {
    const size_t room = QuizPack::kMaxQuestions > questions_.size() ? QuizPack::kMaxQuestions - questions_.size() : 0;
    QuizPack::Document doc = QuizPack::readDocument(text, room, documentUrl);
    if (!doc.parsed) {
        engine::log("quiz pack: the document cannot be read: %s", doc.problem.c_str());
        return;
    }
    if (!doc.problem.empty()) engine::log("quiz pack: %s", doc.problem.c_str());
    const int n = static_cast<int>(doc.questions.size());
    questionCount_ = n;
    const int base = static_cast<int>(saved_.size());
    saved_.insert(saved_.end(), 2 * static_cast<size_t>(n), -1);
    engine::log("quiz pack: %d questions, pictures %d to %d", n, base, base + 2 * n - 1);
    const int run = run_;
    for (int i = 0; i < n; ++i) {
        const std::string first = doc.questions[i]->getFileName1();
        const std::string second = doc.questions[i]->getFileName2();
        questions_.push_back(std::move(doc.questions[i]));
        requestPicture(base + 2 * i, first);
        // A refused request answers at once; a reset from inside it would end this run here.
        if (run != run_) return;
        requestPicture(base + 2 * i + 1, second);
        if (run != run_) return;
    }
}

void QuizPackRun::requestPicture(int number, const std::string& url) {
    BackendPort* backend = BackendPort::installed();
    if (!backend) {
        engine::log("quiz pack: picture %d not requested (no downloader)", number);
        return;
    }
    const int run = run_;
    backend->downloadPicture(url, std::to_string(number), [run](engine::HttpClient*, engine::HttpResponse* response) {
        QuizPackRun& self = get();
        // Saved files are named by picture number alone: a picture of an earlier run must not
        // overwrite the one of this run.
        if (run != self.run_) {
            engine::log("quiz pack: picture %s of an ended run dropped", response ? response->request.tag.c_str() : "?");
            return;
        }
        self.pictureDownloaded(response);
    });
}

void QuizPackRun::pictureDownloaded(engine::HttpResponse* response) {
    if (!response) return;
    const std::string& tag = response->request.tag;
    // The picture number: the leading digits of the file name.
    long long number = 0;
    size_t digits = 0;
    while (digits < tag.size() && digits < 9 && tag[digits] >= '0' && tag[digits] <= '9')
        number = number * 10 + (tag[digits++] - '0');
    if (digits == 0 || number >= static_cast<long long>(saved_.size())) {
        engine::log("quiz pack: picture %s matches no question; dropped", tag.c_str());
        return;
    }
    const int n = static_cast<int>(number);
    const int question = n / 2;
    Level* level = questions_[question].get();
    const bool onStage = !level && question == onStage_ && !watchers_.empty();
    if (!level && !onStage) {
        engine::log("quiz pack: picture %d arrived after its question was played; dropped", n);
        return;
    }
    BackendPort* backend = BackendPort::installed();
    const std::string path = backend ? backend->savePicture(response) : std::string();
    if (path.empty()) {
        engine::log("quiz pack: picture %d not saved; its question keeps the address", n);
        return;
    }
    // A file of this name from an earlier run may still be in the picture cache.
    engine::TextureCache::getInstance().remove(path);
    saved_[n] = 1;
    const int which = n % 2 == 1 ? 2 : 1;
    if (level) {
        if (which == 2)
            level->setFileName2(path);
        else
            level->setFileName1(path);
    }
    // A watcher may stop watching (or a new one start) while it is told.
    const std::vector<Watcher*> told = watchers_;
    const int run = run_;
    for (Watcher* w : told) {
        if (run != run_) return;
        if (std::find(watchers_.begin(), watchers_.end(), w) == watchers_.end()) continue;
        if (onStage) w->questionPictureSaved(question, which, path);
        w->pictureSaved(savedPictures());
    }
}

int QuizPackRun::savedPictures() const {
    int loaded = 0;
    for (int state : saved_) loaded += state == 1 ? 1 : 0;
    return loaded;
}

bool QuizPackRun::isPictureSaved(int number) const {
    return number >= 0 && number < static_cast<int>(saved_.size()) && saved_[number] == 1;
}

void QuizPackRun::reset() {
    questionCount_ = 0;
    packSize_ = 0;
    saved_.clear();
    questions_.clear();
    onStage_ = -1;
    ++run_;
}

void QuizPackRun::clear() {
    reset();
    link_.clear();
    watchers_.clear();
}

void QuizPackRun::fetchLink() {
    if (link_.empty()) return;
    BackendPort* backend = BackendPort::installed();
    if (!backend) {
        engine::log("quiz pack: the linked pack is not fetched (no backend client)");
        return;
    }
    backend->fetchPackLink(link_);
}

std::unique_ptr<Level> QuizPackRun::takeQuestion(int index) {
    if (index < 0 || index >= static_cast<int>(questions_.size())) return nullptr;
    onStage_ = index;
    return std::move(questions_[index]);
}

void QuizPackRun::releaseQuestion() { onStage_ = -1; }

void QuizPackRun::watch(Watcher* watcher) {
    if (watcher && std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end())
        watchers_.push_back(watcher);
}

void QuizPackRun::unwatch(Watcher* watcher) {
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), watcher), watchers_.end());
}
