#include "server/PushPoll.h"

#include <algorithm>
#include <random>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "server/Packs.h"
#include "server/Store.h"

namespace glimzo::server {

std::shared_ptr<PushPoll> PushPoll::start(Store& store, Rules& rules, PushWakeups& wakeups, Request request, Post post,
                                          Done done) {
    std::shared_ptr<PushPoll> poll(
        new PushPoll(store, rules, wakeups, std::move(request), std::move(post), std::move(done)));
    if (poll->request_.ack > 0) {
        // The device hands back the last push it received; from now on that one is not offered.
        poll->post_([poll] {
            if (poll->finished_) return;
            if (std::optional<Answer> refused =
                    poll->rules_.acknowledgePush(poll->request_.ack, poll->request_.device, poll->request_.address))
                return poll->finish(*refused);
            poll->look();
        });
    } else {
        poll->post_([poll] { poll->look(); });
    }
    return poll;
}

PushPoll::PushPoll(Store& store, Rules& rules, PushWakeups& wakeups, Request request, Post post, Done done)
    : store_(store), rules_(rules), wakeups_(wakeups), request_(std::move(request)), post_(std::move(post)), done_(std::move(done)) {
    thread_local std::mt19937 engine{std::random_device{}()};
    double draw = std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    deadline_ = PushWakeups::Clock::now() + holdTime(request_.waitSeconds, draw);
}

std::chrono::milliseconds PushPoll::holdTime(int64_t waitSeconds, double draw) {
    int64_t wait = std::max<int64_t>(0, std::min(waitSeconds, kMaxPollWait)) * 1000;
    auto cut = static_cast<int64_t>(static_cast<double>(wait) * kPollHoldSpread * std::clamp(draw, 0.0, 1.0));
    return std::chrono::milliseconds(std::clamp<int64_t>(wait - cut, 0, wait));
}

void PushPoll::cancel() {
    if (finished_.exchange(true)) return;
    uint64_t ticket = ticket_.load();
    if (ticket) wakeups_.cancel(ticket);
    done_ = nullptr;
}

Answer PushPoll::pushAnswer(const QueuedPush& push, const std::string& mediaBase) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    std::string notification = completePackAddresses(push.payload, mediaBase);
    w.StartObject();
    w.Key("id");
    w.Int64(push.id);
    w.Key("title");
    w.String(push.title.c_str(), static_cast<rapidjson::SizeType>(push.title.size()));
    w.Key("message");
    w.String(push.message.c_str(), static_cast<rapidjson::SizeType>(push.message.size()));
    w.Key("notification");
    w.String(notification.c_str(), static_cast<rapidjson::SizeType>(notification.size()));
    w.EndObject();
    return Answer{200, std::string(buffer.GetString(), buffer.GetSize())};
}

// Runs on the store's pool. The mark is taken before the store is asked, so a push committed
// after the look is announced after the mark and hold() sends the poll back for another look.
void PushPoll::look() {
    for (;;) {
        if (finished_) return;
        uint64_t mark = wakeups_.mark();
        std::optional<QueuedPush> push;
        if (!store_.nextPush(request_.device, &push)) return finish(errorAnswer(503, "storage unavailable"));
        if (push) return finish(pushAnswer(*push, request_.mediaBase));
        if (PushWakeups::Clock::now() >= deadline_) return finish(Answer{200, "{\"id\":0}"});
        // The hub's entry keeps the poll alive while it is held.
        std::shared_ptr<PushPoll> self = shared_from_this();
        uint64_t ticket = 0;
        auto held = wakeups_.hold(
            request_.device, mark, deadline_,
            [self](PushWakeups::Reason reason) {
                if (reason == PushWakeups::Reason::Push)
                    self->post_([self] { self->look(); });
                else
                    self->finish(Answer{200, "{\"id\":0}"});
            },
            &ticket);
        switch (held) {
        case PushWakeups::Hold::Held:
            ticket_ = ticket;
            // A cancel() that came in between found no ticket to drop.
            if (finished_ && wakeups_.cancel(ticket)) return;
            return;
        case PushWakeups::Hold::LookAgain:
            continue;
        case PushWakeups::Hold::Stopping:
            return finish(Answer{200, "{\"id\":0}"});
        case PushWakeups::Hold::Full:
            // An answer at once with nothing in it would bring the device straight back; an
            // error makes it back off.
            return finish(errorAnswer(503, "too many devices waiting; try again later"));
        }
    }
}

void PushPoll::finish(Answer answer) {
    if (finished_.exchange(true)) return;
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(answer));
}

}  // namespace glimzo::server
