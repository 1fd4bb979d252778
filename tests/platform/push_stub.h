// A loopback stand-in for the server's push poll, shared by the push channel and banner tests:
// every poll is recorded and held until the test gives the answer it gets.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "support/TestHttpServer.h"

namespace platform_test {

// The server's poll, played by the test: every poll is recorded and held until the test gives
// the answer it gets.
class PollStub {
public:
    struct Reply {
        int status;
        std::string body;
    };

    PollStub() {
        http_.server().Get("/glimzo/push/poll", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex_);
            std::map<std::string, std::string> query;
            for (const auto& [k, v] : req.params) query[k] = v;
            polls_.push_back(query);
            maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
            changed_.notify_all();
            // Bounded: a test that forgets to answer ends the poll with a 503 after 20 s.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (replies_.empty() && !http_.stopping() && std::chrono::steady_clock::now() < deadline)
                changed_.wait_for(lock, std::chrono::milliseconds(20));
            Reply reply{503, "{\"error\": \"stub stopped\"}"};
            if (!replies_.empty()) {
                reply = replies_.front();
                replies_.pop_front();
            }
            --inFlight_;
            res.status = reply.status;
            res.set_content(reply.body, "application/json");
        });
        started_ = http_.start();
    }

    // Ends held polls before the members they wait on go.
    ~PollStub() { http_.stop(); }

    bool started() const { return started_; }
    std::string url() const { return http_.url(""); }
    // The next held or coming poll gets this answer.
    void answer(int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_.push_back(Reply{status, body});
        changed_.notify_all();
    }
    size_t pollCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return polls_.size();
    }
    std::map<std::string, std::string> poll(size_t i) {
        std::lock_guard<std::mutex> lock(mutex_);
        return i < polls_.size() ? polls_[i] : std::map<std::string, std::string>{};
    }
    int maxInFlight() {
        std::lock_guard<std::mutex> lock(mutex_);
        return maxInFlight_;
    }

private:
    TestHttpServer http_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::map<std::string, std::string>> polls_;
    std::deque<Reply> replies_;
    int inFlight_ = 0, maxInFlight_ = 0;
    bool started_ = false;
};

// A poll answer carrying notification `id`, shaped as the server sends it.
inline std::string pushAnswer(uint64_t id, const std::string& title = "New quiz pack") {
    std::string notification =
        R"({"notification":{"payload":{"title":"New quiz pack","body":"3 new puzzles",)"
        R"("additionalData":{"quesArray":"[]","link":"","size":"3"}}}})";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("id");
    w.Uint64(id);
    w.Key("title");
    w.String(title.c_str());
    w.Key("message");
    w.String("3 new puzzles to play");
    w.Key("notification");
    w.String(notification.c_str());
    w.EndObject();
    return buffer.GetString();
}

}  // namespace platform_test
