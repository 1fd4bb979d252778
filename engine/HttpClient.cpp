#include "engine/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "engine/Log.h"
#include "engine/MainThread.h"

namespace engine {
namespace {

constexpr long kConnectTimeoutMs = 10000;
constexpr long kTransferTimeoutMs = 30000;
constexpr long kLowSpeedBytes = 1024;
// Works together with kLowSpeedBytes: a transfer that stays under 1024 bytes a second for 15
// seconds is aborted, even if its total time is not used up.
constexpr long kLowSpeedSeconds = 15;
constexpr size_t kMaxBodyBytes = 8 * 1024 * 1024;
constexpr long kMaxRedirects = 5;
// Connections open at once to one host. More would only crowd a small server's accept queue; the
// rest wait in our own queue, so their time-outs start when their transfer does.
constexpr int kMaxPerHost = 6;

std::once_flag gCurlInit;

// Awaited transfers of all clients: counted up when sent, down once the completion is handed to
// the main thread or the transfer is dropped.
std::mutex gAwaitedMutex;
std::condition_variable gAwaitedChanged;
size_t gAwaited = 0;

void awaitedBegins() {
    std::lock_guard<std::mutex> lock(gAwaitedMutex);
    ++gAwaited;
}

// Pairs with awaitedBegins, once per counted transfer, from either report or drop. It notifies
// after unlocking, so a woken waiter does not run straight into a held mutex.
void awaitedEnds() {
    {
        std::lock_guard<std::mutex> lock(gAwaitedMutex);
        if (gAwaited > 0) --gAwaited;
    }
    gAwaitedChanged.notify_all();
}

// The address without its query: queries carry player details that do not belong in a log.
std::string addressForLog(const std::string& url) {
    size_t cut = url.find_first_of("?#");
    return cut == std::string::npos ? url : url.substr(0, cut);
}

// "scheme://host:port" of a URL, the unit the per-host limit counts; empty when it does not parse.
std::string hostKey(const std::string& url) {
    std::string key;
    CURLU* u = curl_url();
    if (!u) return key;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        // The flag fills in the scheme's usual port when the URL names none, so an https address
        // with and without ":443" gives the same key and shares one limit.
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        key = std::string(scheme ? scheme : "") + "://" + (host ? host : "") + ":" + (port ? port : "");
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return key;
}

// One request on its way through the worker. The containers hold plain pointers, so whoever takes
// a transfer out for good must delete it. The easy handle points into this object (URL, POST body,
// header list, error buffer) and the destructor does not free it: clean the handle up first, then
// delete the transfer.
struct Transfer {
    unsigned long long id = 0;
    HttpRequest request;
    std::string host;
    CURL* easy = nullptr;
    std::vector<char> body;
    // The client's limits when the request was sent, so a later change never reaches it and the
    // worker reads no setting the main thread may be writing.
    size_t maxBody = kMaxBodyBytes;
    long connectTimeoutMs = kConnectTimeoutMs;
    long transferTimeoutMs = kTransferTimeoutMs;
    long lowSpeedBytes = kLowSpeedBytes;
    long lowSpeedSeconds = kLowSpeedSeconds;
    // Tells our own abort in onBodyBytes apart from other write errors, so that finish can name
    // the size limit as the reason.
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;  // a POST's Content-Type; freed with the transfer

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (headers) curl_slist_free_all(headers);
    }
};

const char* methodOf(const HttpRequest& request) { return request.post ? "POST" : "GET"; }

size_t onBodyBytes(char* data, size_t size, size_t count, void* user) {
    Transfer* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // A body of exactly maxBody bytes still passes. With the default limit of 8388608 and 8388000
    // bytes stored, a chunk of 608 is kept, while one of 609 aborts the transfer.
    if (t->body.size() + n > t->maxBody) {
        t->tooLarge = true;
        return 0;  // makes libcurl abort the transfer with a write error
    }
    t->body.insert(t->body.end(), data, data + n);
    return n;
}

}  // namespace

struct HttpClient::Impl {
    HttpClient* owner = nullptr;
    // Cleared by shutdown before anything else; deliver checks it, so results already posted by
    // then are ignored and `owner` is not used after the client is gone.
    std::atomic<bool> alive{true};

    // Guards everything below up to `worker`; the limits are copied into each request it sends.
    mutable std::mutex mutex;
    std::deque<Transfer*> queued;
    bool stopping = false;
    long connectTimeoutMs = kConnectTimeoutMs;
    long transferTimeoutMs = kTransferTimeoutMs;
    long lowSpeedBytes = kLowSpeedBytes;
    long lowSpeedSeconds = kLowSpeedSeconds;
    size_t maxBody = kMaxBodyBytes;
    unsigned long long nextId = 1;
    // The worker uses this without taking the mutex. That works because it is set before the
    // thread starts and cleaned up only after the thread is joined.
    CURLM* multi = nullptr;
    std::thread worker;

    mutable std::mutex completionMutex;
    // Kept apart from the transfers so that the worker never handles a completion: deliver or
    // shutdown takes it out, and what it captured is released there.
    std::unordered_map<unsigned long long, Completion> completions;

    std::set<Transfer*> active;               // worker thread only
    std::deque<Transfer*> waiting;            // worker thread only: held back by the per-host limit
    std::unordered_map<std::string, int> perHost;  // worker thread only

    CURL* makeEasy(Transfer* t) {
        CURL* e = curl_easy_init();
        if (!e) return nullptr;
        curl_easy_setopt(e, CURLOPT_URL, t->request.url.c_str());
        if (t->request.post) {
            // The body lives in the transfer's request until the handle is cleaned up.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->request.body.data());
            // The explicit size lets a body contain zero bytes; without it libcurl would measure
            // the data as a C string.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request.body.size()));
            // Replaces the form content type libcurl would send with a POST. The handle keeps only
            // a pointer to the list, hence its place in the transfer.
            t->headers = curl_slist_append(nullptr, ("Content-Type: " + t->request.contentType).c_str());
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are held to the same schemes, so a server cannot send the client on to a file
        // address, for example.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
        // Keeps libcurl from using signals for its time-outs, which do not work well in a program
        // with several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, t->connectTimeoutMs);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, t->transferTimeoutMs);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, t->lowSpeedBytes);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, t->lowSpeedSeconds);
        // Refuses early when the server announces a larger body; the write callback catches the rest.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxBody));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBodyBytes);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        // Lets run get from a finished easy handle back to its transfer.
        curl_easy_setopt(e, CURLOPT_PRIVATE, t);
        return e;
    }

    void finish(Transfer* t, CURLcode result, std::shared_ptr<Impl> self) {
        auto response = std::make_shared<HttpResponse>();
        response->request = t->request;
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        response->responseCode = code;
        char* effective = nullptr;
        if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            response->finalUrl = effective;
        if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            response->errorText = "response body larger than " + std::to_string(t->maxBody) + " bytes";
        } else if (result != CURLE_OK) {
            response->errorText = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(result);
        } else if (code < 200 || code > 299) {
            response->errorText = "HTTP status " + std::to_string(code);
        } else {
            response->succeeded = true;
        }
        response->body.swap(t->body);
        report(t, response, self);
    }

    // Logs a failure and hands the response to the main thread for the request's completion.
    void report(const Transfer* t, std::shared_ptr<HttpResponse> response,
                const std::shared_ptr<Impl>& self) {
        if (!response->succeeded) {
            log("HttpClient: %s %s (tag \"%s\") failed: %s", methodOf(t->request), addressForLog(t->request.url).c_str(),
                t->request.tag.c_str(), response->errorText.c_str());
        }
        unsigned long long id = t->id;
        // Only the id travels with the response. Posting comes before awaitedEnds so that, once
        // waitForAwaited reports nothing left, the deliveries are already in the main thread's
        // queue.
        postToMainThread([self, response, id]() { self->deliver(id, response.get()); });
        if (!t->request.longLived) awaitedEnds();
    }

    void deliver(unsigned long long id, HttpResponse* response) {
        if (!alive.load()) return;
        Completion completion;
        {
            std::lock_guard<std::mutex> lock(completionMutex);
            auto it = completions.find(id);
            if (it == completions.end()) return;
            // Moved out and erased before the call, with the lock released: the completion may
            // send another request, which takes this same mutex, and the finished one no longer
            // counts as pending.
            completion = std::move(it->second);
            completions.erase(it);
        }
        // The completion may shut down or destroy the client; nothing here touches it afterwards.
        if (completion) completion(owner, response);
    }

    // For a transfer that never got going. It does not touch the easy handle, which may be null,
    // so the response code stays 0.
    void failEarly(Transfer* t, const char* why, const std::shared_ptr<Impl>& self) {
        auto response = std::make_shared<HttpResponse>();
        response->request = t->request;
        response->errorText = why;
        report(t, response, self);
    }

    // A transfer that ends without a completion (shutdown).
    static void drop(Transfer* t) {
        if (!t->request.longLived) awaitedEnds();
        delete t;
    }

    // The worker's loop: take new requests, start those the per-host limit allows, let libcurl
    // work, collect what finished, then sleep. The mutex is held only to swap the queue, so send
    // does not wait for network work.
    void run(std::shared_ptr<Impl> self) {
        for (;;) {
            std::deque<Transfer*> incoming;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) break;
                incoming.swap(queued);
            }
            for (Transfer* t : incoming) {
                t->host = hostKey(t->request.url);
                waiting.push_back(t);
            }
            for (auto it = waiting.begin(); it != waiting.end();) {
                Transfer* t = *it;
                // A full host is skipped, not waited for. With eight requests to one host and then
                // one to another, six of the eight and the ninth start now. An empty key is
                // started uncounted.
                if (!t->host.empty() && perHost[t->host] >= kMaxPerHost) {
                    ++it;
                    continue;
                }
                it = waiting.erase(it);
                t->easy = makeEasy(t);
                if (!t->easy || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
                    failEarly(t, "cannot start the transfer", self);
                    if (t->easy) curl_easy_cleanup(t->easy);
                    delete t;
                    continue;
                }
                if (!t->host.empty()) ++perHost[t->host];
                active.insert(t);
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* t = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
                // Read before the handle is removed, because removing it invalidates the message.
                CURLcode result = msg->data.result;
                curl_multi_remove_handle(multi, msg->easy_handle);
                if (t) {
                    finish(t, result, self);
                    active.erase(t);
                    // The slot is given back under the same key that took it, and before the
                    // delete, since the key lives in the transfer.
                    if (!t->host.empty() && --perHost[t->host] <= 0) perHost.erase(t->host);
                    curl_easy_cleanup(t->easy);
                    delete t;
                }
            }
            // A finished transfer may have freed a slot for a waiting one: look again at once.
            bool slotFree = false;
            for (Transfer* t : waiting)
                if (t->host.empty() || perHost[t->host] < kMaxPerHost) slotFree = true;
            // Sleeps up to a second, but socket activity or a curl_multi_wakeup from send or
            // shutdown ends the sleep early.
            if (!slotFree) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Shutting down: abort what is in flight and forget what never started.
        for (Transfer* t : active) {
            curl_multi_remove_handle(multi, t->easy);
            curl_easy_cleanup(t->easy);
            drop(t);
        }
        active.clear();
        for (Transfer* t : waiting) drop(t);
        waiting.clear();
        // send refuses requests under this mutex once `stopping` is set, so nothing can join the
        // queue after this last sweep.
        std::lock_guard<std::mutex> lock(mutex);
        for (Transfer* t : queued) drop(t);
        queued.clear();
    }
};

HttpClient& HttpClient::getInstance() {
    static HttpClient instance;
    return instance;
}

HttpClient::HttpClient() : impl_(std::make_shared<Impl>()) {
    // libcurl's global setup runs once per process, however many clients are created.
    std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    impl_->owner = this;
    impl_->multi = curl_multi_init();
    // With `stopping` set and no worker started, send returns 0 before it reaches the null handle,
    // and shutdown skips both.
    if (!impl_->multi) {
        log("HttpClient: cannot start libcurl; every request will fail");
        impl_->stopping = true;
        impl_->alive = false;
        return;
    }
    std::shared_ptr<Impl> self = impl_;
    impl_->worker = std::thread([self]() { self->run(self); });
}

HttpClient::~HttpClient() { shutdown(); }

std::string resolveReference(const std::string& base, const std::string& reference) {
    if (reference.empty()) return std::string();
    if (base.compare(0, 7, "http://") != 0 && base.compare(0, 8, "https://") != 0) return std::string();
    std::string resolved;
    CURLU* u = curl_url();
    if (!u) return resolved;
    // With an address already in the handle, libcurl takes a relative one against it.
    char* out = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &out, 0) == CURLUE_OK && out)
        resolved = out;
    curl_free(out);
    curl_url_cleanup(u);
    return resolved;
}

// The request keeps its defaults and so counts as awaited; a long-lived one has to go through
// send.
unsigned long long HttpClient::get(const std::string& url, const std::string& tag, Completion completion) {
    HttpRequest request;
    request.url = url;
    request.tag = tag;
    return send(request, std::move(completion));
}

unsigned long long HttpClient::postJson(const std::string& url, const std::string& tag, const std::string& body,
                                       Completion completion) {
    HttpRequest request;
    request.url = url;
    request.tag = tag;
    request.post = true;
    request.body = body;
    return send(request, std::move(completion));
}

// Ids start at 1, which leaves 0 to mean refused; the completion of a refused request is not
// called.
unsigned long long HttpClient::send(const HttpRequest& request, Completion completion) {
    Transfer* t = new Transfer;
    t->request = request;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->stopping) {
            delete t;
            log("HttpClient: shut down; %s %s (tag \"%s\") dropped", methodOf(request), addressForLog(request.url).c_str(),
                request.tag.c_str());
            return 0;
        }
        t->id = impl_->nextId++;
        t->maxBody = impl_->maxBody;
        t->connectTimeoutMs = impl_->connectTimeoutMs;
        t->transferTimeoutMs = impl_->transferTimeoutMs;
        t->lowSpeedBytes = impl_->lowSpeedBytes;
        t->lowSpeedSeconds = impl_->lowSpeedSeconds;
        {
            // Nested locking happens only here, in the order mutex, then completionMutex. Code
            // that needs both must keep that order or risk a deadlock.
            std::lock_guard<std::mutex> clock(impl_->completionMutex);
            impl_->completions[t->id] = std::move(completion);
        }
        impl_->queued.push_back(t);
        // Counted while the mutex still hides the transfer from the worker. Otherwise it could
        // finish first: awaitedEnds would find 0 and do nothing, and the late increment would stay
        // for good.
        if (!request.longLived) awaitedBegins();
    }
    unsigned long long id = t->id;  // `t` belongs to the worker from here on
    curl_multi_wakeup(impl_->multi);
    return id;
}

void HttpClient::setConnectTimeoutMs(long ms) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Zero or less restores the default, because libcurl reads a total time-out of 0 as no limit
    // at all.
    impl_->connectTimeoutMs = ms > 0 ? ms : kConnectTimeoutMs;
}

void HttpClient::setTransferTimeoutMs(long ms) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->transferTimeoutMs = ms > 0 ? ms : kTransferTimeoutMs;
}

void HttpClient::setLowSpeedLimit(long bytesPerSecond, long seconds) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Here zero or less is stored as 0, which turns the slow-transfer check off instead of
    // restoring the default.
    impl_->lowSpeedBytes = bytesPerSecond > 0 ? bytesPerSecond : 0;
    impl_->lowSpeedSeconds = seconds > 0 ? seconds : 0;
}

void HttpClient::setMaxBodyBytes(size_t bytes) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Taken literally: 0 lets only empty bodies through.
    impl_->maxBody = bytes;
}

size_t HttpClient::maxBodyBytes() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->maxBody;
}

size_t HttpClient::pendingCount() const {
    std::lock_guard<std::mutex> lock(impl_->completionMutex);
    return impl_->completions.size();
}

size_t HttpClient::awaitedInFlight() {
    std::lock_guard<std::mutex> lock(gAwaitedMutex);
    return gAwaited;
}

bool HttpClient::waitForAwaited(long maxMs) {
    std::unique_lock<std::mutex> lock(gAwaitedMutex);
    // The condition is checked before any waiting, so a `maxMs` of 0 or less simply asks whether
    // the count is zero now.
    return gAwaitedChanged.wait_for(lock, std::chrono::milliseconds(maxMs > 0 ? maxMs : 0),
                                    [] { return gAwaited == 0; });
}

// The order matters: silence deliveries, tell the worker to stop, wake it, join it, and only then
// clean up the multi handle it was using. A second call finds no thread, no handle and no
// completions.
void HttpClient::shutdown() {
    impl_->alive = false;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    if (impl_->multi) curl_multi_wakeup(impl_->multi);
    if (impl_->worker.joinable()) impl_->worker.join();
    if (impl_->multi) {
        curl_multi_cleanup(impl_->multi);
        impl_->multi = nullptr;
    }
    // Completions hold the callers' objects; they are released here, on the calling (main) thread.
    std::unordered_map<unsigned long long, Completion> dropped;
    {
        std::lock_guard<std::mutex> lock(impl_->completionMutex);
        // Swapped out under the lock but destroyed after it is released, so a captured object's
        // destructor may call pendingCount without a deadlock.
        dropped.swap(impl_->completions);
    }
}

}  // namespace engine
