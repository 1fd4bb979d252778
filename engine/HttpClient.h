// HTTP client: GET requests carried out by libcurl on one worker thread, with every completion
// delivered on the main thread (through postToMainThread, drained at the start of each frame).
// Used by the game's backend client for JSON answers and picture downloads. Transfers are bounded:
// http and https only, at most 5 redirects, connect 10 s, whole transfer 30 s, abort when slower
// than 1 KB/s for 15 s, body at most 8 MiB; at most 6 connections to one host at once, the rest
// wait their turn (their time-outs start when they start). Send and shut down from the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class HttpClient;

// One request: the address and a caller's tag (often the file name a download is saved under).
// A request with `post` set is a POST of `body` (sent as `contentType`); others are GETs.
// A long-lived request (a push channel's poll, which may stay open for minutes) sets `longLived`:
// headless frames do not wait for it (see waitForAwaited).
struct HttpRequest {
    std::string url;
    std::string tag;
    bool longLived = false;
    bool post = false;
    std::string body;
    std::string contentType = "application/json";
};

// The outcome of one request. `succeeded` is true only when the transfer completed AND the status
// is 200-299; then `errorText` is empty. A transfer that completed with another status is not a
// success but keeps its `responseCode` and body (for logs); a transfer that failed (refused,
// time-out, too large, bad address) has code 0 unless a status line had arrived.
struct HttpResponse {
    HttpRequest request;
    bool succeeded = false;
    long responseCode = 0;
    // The address the body came from after redirects (empty when no transfer ran): the base a
    // fetched document's relative references are taken against.
    std::string finalUrl;
    std::vector<char> body;
    std::string errorText;

    // The body as text.
    std::string bodyText() const { return std::string(body.begin(), body.end()); }
};

// Resolves `reference` against the absolute http or https address `base` (RFC 3986: a
// relative reference such as "sun.png" or "../b/sun.png" is taken from base's folder, an
// absolute one stays as it is). The resolved address; empty when `base` is no http or https
// address or either does not parse.
std::string resolveReference(const std::string& base, const std::string& reference);

class HttpClient {
public:
    // Runs on the main thread with the client and the response (never null; it lives for the call).
    using Completion = std::function<void(HttpClient* client, HttpResponse* response)>;

    // The client the game shares. Never destroyed before exit; `shutdown` stops its worker.
    static HttpClient& getInstance();

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a GET. The completion (may be empty) runs later on the main thread, exactly once,
    // unless the client is shut down first. Returns the request's id, 0 after shutdown.
    unsigned long long get(const std::string& url, const std::string& tag, Completion completion);
    // Starts a POST of `body` (JSON); the completion as for get.
    unsigned long long postJson(const std::string& url, const std::string& tag, const std::string& body,
                                Completion completion);
    unsigned long long send(const HttpRequest& request, Completion completion);

    // Limits for requests sent from now on. Milliseconds; tests shorten them.
    void setConnectTimeoutMs(long ms);
    void setTransferTimeoutMs(long ms);
    // Abort when slower than `bytesPerSecond` for `seconds`.
    void setLowSpeedLimit(long bytesPerSecond, long seconds);
    void setMaxBodyBytes(size_t bytes);
    size_t maxBodyBytes() const;

    // Requests sent whose completion has not run yet.
    size_t pendingCount() const;

    // Requests of every client, not long-lived, whose transfer has not finished yet (a finished
    // one's completion may still wait for the main thread).
    static size_t awaitedInFlight();
    // Blocks until no such request is left or `maxMs` of real time have passed; true when none is
    // left. Headless runs call it before each frame, so that a script's game time stands still
    // while the game waits for an answer, and a transfer finishes at the same frame every run.
    static bool waitForAwaited(long maxMs);

    // Aborts transfers in flight, joins the worker and drops every completion not yet run.
    // Later requests are refused (logged). Safe to call twice; the destructor calls it.
    void shutdown();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace engine
