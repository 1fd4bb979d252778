// The quiz pack being loaded or played: its questions, the saving of their pictures as the
// downloads come in, the counts, the link to a further document and the run number that keeps
// anything meant for an earlier run out of this one. It tells the screens that watch it when a
// picture is saved: the loading screen moves on from that, the theme screen shows a late picture
// of the question it plays. The push listener opens a run; the state store forwards its
// quiz-pack names here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/HttpClient.h"
#include "game/state/Level.h"

class QuizPackRun {
public:
    // A screen told about the run's saved pictures. It stops watching before it goes.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        // A picture of the run was saved; `saved` pictures of the run are saved now.
        virtual void pictureSaved(int saved) { (void)saved; }
        // Picture `which` (1 or 2) of question `question`, handed out with takeQuestion and not
        // released, was saved at `path`.
        virtual void questionPictureSaved(int question, int which, const std::string& path) {
            (void)question, (void)which, (void)path;
        }
    };

    // The one run of the process.
    static QuizPackRun& get();

    // Reads a pack document and appends its playable questions, numbering their pictures after
    // those already there, and starts the picture downloads. Text that is no JSON changes
    // nothing. A document fetched from an address names it as `documentUrl`, against which its
    // relative picture references are taken.
    void addDocument(const std::string& text, const std::string& documentUrl = std::string());
    // A finished picture download: saved and put into its question (or told to the watchers when
    // that question is on a screen), or dropped when nothing waits for it.
    void pictureDownloaded(engine::HttpResponse* response);
    // Fetches the document at the link of the opened pack, when there is one.
    void fetchLink();
    // Empties the run (questions, pictures, counts) and starts a new run number, so that anything
    // still arriving for the old one is dropped. The link is kept.
    void reset();
    // Back to a process that has not launched: reset(), no link, no watcher.
    void clear();

    // Pictures of the run saved so far, and whether picture `number` (question number / 2,
    // picture 1 when even) is one of them.
    int savedPictures() const;
    bool isPictureSaved(int number) const;

    // Questions of the document read last (0 without one).
    int questionCount() const { return questionCount_; }
    // Questions in the run, played or not.
    int size() const { return static_cast<int>(questions_.size()); }
    // The run's number; it changes with every reset.
    int number() const { return run_; }
    const std::string& link() const { return link_; }
    void setLink(const std::string& link) { link_ = link; }
    // The size the notification announced (the theme screen's "Q-n/size").
    int packSize() const { return packSize_; }
    void setPackSize(int size) { packSize_ = size; }

    // Hands question `index` to the screen that plays it (its record is the screen's from now
    // on); null when it is out of range or was handed out before. A picture of that question
    // saved while it is out goes to the watchers.
    std::unique_ptr<Level> takeQuestion(int index);
    // The question on the screen is done: its pictures are no longer wanted.
    void releaseQuestion();

    void watch(Watcher* watcher);
    void unwatch(Watcher* watcher);

private:
    QuizPackRun() = default;
    // Asks for picture `number` of the run from `url`.
    void requestPicture(int number, const std::string& url);

    std::string link_;
    // One entry per picture: -1 waiting, 1 saved.
    std::vector<int> saved_;
    // A question's record leaves (its slot stays, empty) when a screen takes it.
    std::vector<std::unique_ptr<Level>> questions_;
    std::vector<Watcher*> watchers_;
    int questionCount_ = 0;
    int packSize_ = 0;
    int run_ = 0;
    int onStage_ = -1;
};
