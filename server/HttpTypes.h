// The small request/answer interface the server's routes are written against. The network
// layer (HttpNetwork) reads requests into an HttpRequest and writes an HttpReply back; the routes
// (HttpServer) never see the network library. A route answers through a Responder, at once or
// later from any thread (a held push poll answers when its push comes or its wait ends).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glimzo::server {

// What one client may cost. Every value is a serve option with the same default.
struct HttpLimits {
    // The whole request head must arrive within this many seconds of its first byte; a body
    // within this many seconds of the end of its head.
    int headTimeoutSeconds = 10;
    int bodyTimeoutSeconds = 10;
    // How long an open connection may wait for the first byte of its next request.
    int idleTimeoutSeconds = 10;
    // Request line and header fields together, and the number of header fields.
    size_t maxHeadBytes = 16 * 1024;
    size_t maxHeaderCount = 100;
    // A request body, announced by Content-Length or sent in chunks.
    size_t maxBodyBytes = 64 * 1024;
    // Connections open at once from one peer address (trusted proxies are not counted).
    int maxConnectionsPerAddress = 256;
    // Requests served on one kept-alive connection before it is closed.
    int maxRequestsPerConnection = 1000;
};

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // percent-decoded, without the query
    std::vector<std::pair<std::string, std::string>> query;    // decoded, in the order sent
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;
    std::string peer;    // the TCP peer's address
    std::string client;  // the client's address: the peer, or what a trusted proxy forwarded

    bool has(const char* key) const;
    // The first value of `key`, or "".
    std::string param(const char* key) const;
    // The first header of that name (any case), or "".
    std::string header(const char* name) const;
};

struct HttpReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // A file to stream instead of `body`: the bytes [fileOffset, fileOffset + fileLength) of the
    // open descriptor, read in small pieces as the peer takes them. The descriptor is closed
    // when the answer is done.
    std::shared_ptr<int> file;
    uint64_t fileOffset = 0, fileLength = 0;
};

// The one answer to a request. Copies share it; the first send() counts and later ones are
// ignored. When the last copy goes without an answer having been sent, the peer gets a 500.
class Responder {
public:
    using Deliver = std::function<void(HttpReply&&)>;
    // Asks the network layer to call `gone` if the peer leaves before the answer is sent.
    using Watch = std::function<void(std::function<void()> gone)>;
    explicit Responder(Deliver deliver, Watch watch = nullptr);
    // Hands the answer to the network layer; callable from any thread.
    void send(HttpReply reply) const;
    // For an answer that may take long (a held poll): `gone` is called once, from an I/O
    // thread, if the client closes or resets the connection while the answer is pending; the
    // connection is closed then and a later send() goes nowhere. Not called once the answer is
    // under way, nor when the client sent more on the connection. Callable from any thread.
    void onGone(std::function<void()> gone) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A route: reads the request and answers through the responder (now or later).
using Handler = std::function<void(const HttpRequest&, Responder)>;

// A route's answer from memory, asked on the I/O thread that read the request before it goes to
// the worker pool. It must neither touch the store nor block (a read under a short lock at
// most); nullopt sends the request to the pool and its Handler as usual.
using FastHandler = std::function<std::optional<HttpReply>(const HttpRequest&)>;

// A route that hands its request on, from the I/O thread that read it, to a thread of the
// store's own, without blocking and without the store's work (a parameter check at most): true
// when it took the request and answers later through the responder (from that thread); false
// sends the request to the pool and its Handler as usual.
using HandOver = std::function<bool(const HttpRequest&, const Responder&)>;

// A JSON error answer {"error": message} with the status; the message is made valid UTF-8.
HttpReply jsonError(int status, const std::string& message);

// Percent-decodes `text` ("+" as a space when `plusIsSpace`).
std::string percentDecode(std::string_view text, bool plusIsSpace);

// Splits a query string "a=1&b=2" into decoded pairs.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view text);

// The client's address: `peer`, unless `peer` is one of `trustedProxies`; then the last address
// of `forwardedFor` (the one the proxy added), when it is a plain address.
std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies);

}  // namespace glimzo::server
