#include "server/HttpTypes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/Utf8.h"

namespace glimzo::server {

bool HttpRequest::has(const char* key) const {
    return std::any_of(query.begin(), query.end(), [key](const auto& kv) { return kv.first == key; });
}

std::string HttpRequest::param(const char* key) const {
    for (const auto& kv : query)
        if (kv.first == key) return kv.second;
    return {};
}

std::string HttpRequest::header(const char* name) const {
    for (const auto& kv : headers)
        if (strcasecmp(kv.first.c_str(), name) == 0) return kv.second;
    return {};
}

struct Responder::State {
    Deliver deliver;
    Watch watch;
    std::atomic<bool> sent{false};
    ~State() {
        if (!sent.exchange(true)) deliver(jsonError(500, "the request was dropped"));
    }
};

Responder::Responder(Deliver deliver, Watch watch) : state_(std::make_shared<State>()) {
    state_->deliver = std::move(deliver);
    state_->watch = std::move(watch);
}

void Responder::send(HttpReply reply) const {
    if (state_->sent.exchange(true)) return;
    state_->deliver(std::move(reply));
}

void Responder::onGone(std::function<void()> gone) const {
    if (state_->watch && !state_->sent.load()) state_->watch(std::move(gone));
}

HttpReply jsonError(int status, const std::string& message) {
    std::string text = engine::validUtf8(message);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("error");
    w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    w.EndObject();
    HttpReply reply;
    reply.status = status;
    reply.body.assign(buffer.GetString(), buffer.GetSize());
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.find_first_of(plusIsSpace ? "%+" : "%") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '&')) + 1);
    size_t start = 0;
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view item = text.substr(start, amp - start);
        if (!item.empty()) {
            size_t eq = item.find('=');
            std::string_view key = item.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
            pairs.emplace_back(percentDecode(key, true), percentDecode(value, true));
        }
        start = amp + 1;
    }
    return pairs;
}

std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
    if (std::find(trustedProxies.begin(), trustedProxies.end(), peer) == trustedProxies.end()) return peer;
    // The last entry is the one the trusted proxy added; those before it came from the client.
    size_t comma = forwardedFor.rfind(',');
    std::string last = forwardedFor.substr(comma == std::string::npos ? 0 : comma + 1);
    size_t begin = last.find_first_not_of(' '), end = last.find_last_not_of(' ');
    if (begin == std::string::npos) return peer;
    last = last.substr(begin, end - begin + 1);
    if (last.size() > 64 || last.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos) return peer;
    return last;
}

}  // namespace glimzo::server
