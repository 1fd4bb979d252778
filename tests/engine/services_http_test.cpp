// The HTTP client against loopback servers: deliveries on the main thread, errors, time-outs and size
// limits.
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/HttpClient.h"
#include "engine/MainThread.h"
#include "services_fixture.h"
#include "support/TestHttpServer.h"

using engine::HttpClient;
using engine::HttpResponse;

namespace {

using Clock = std::chrono::steady_clock;

// What a completion saw, copied out so the test can look at it after the call.
struct Seen {
    bool called = false;
    // Counted besides `called`, so that a completion run twice shows up.
    int calls = 0;
    HttpResponse response;
    std::thread::id thread;
};

// Three sides meet here: the server's handlers run on its own threads, the client transfers in the
// background, and completions wait in the main-thread queue. The test's thread plays the main
// thread, so no completion runs until the test drains that queue.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        srv.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello world", "text/plain");
        });
        srv.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>not here</html>", "text/html");
        });
        srv.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("v"), "text/plain");
        });
        srv.server().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Waits up to 300 * 10 ms = 3 s, but looks at stopping() on each turn so that the
            // server can shut down without sitting out the rest.
            for (int i = 0; i < 300 && !srv.stopping(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("late", "text/plain");
        });
        srv.server().Get("/bytes", [](const httplib::Request& req, httplib::Response& res) {
            size_t n = std::stoul(req.get_param_value("n"));
            res.set_content(std::string(n, 'x'), "application/octet-stream");
        });
        srv.server().Get("/chunked", [](const httplib::Request& req, httplib::Response& res) {
            // No length announced: the client has to count while it reads.
            size_t total = std::stoul(req.get_param_value("n"));
            // The provider is called again and again with the offset reached so far. `total` is
            // captured by value because these calls come after the handler has returned.
            res.set_chunked_content_provider("application/octet-stream", [total](size_t offset, httplib::DataSink& sink) {
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                // For n = 10000 the pieces are 4096, 4096 and 1808 bytes; the next call finds
                // offset 10000 and ends the body.
                std::string piece(std::min<size_t>(4096, total - offset), 'y');
                return sink.write(piece.data(), piece.size());
            });
        });
        // Each hop redirects to the number below it, so /hop/N takes N redirects before /hop/0
        // answers.
        srv.server().Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            int left = std::stoi(req.matches[1]);
            if (left == 0) {
                res.set_content("arrived", "text/plain");
            } else {
                res.set_redirect(srv.url("/hop/" + std::to_string(left - 1)));
            }
        });
        srv.server().Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        srv.server().Get("/busy", [this](const httplib::Request&, httplib::Response& res) {
            int now = ++concurrent;
            int seenMax = maxConcurrent.load();
            // Raises the recorded maximum without a lock. A failed exchange loads the current
            // value into `seenMax`, and the loop tests again: with now = 4, if another thread has
            // just stored 5, the loop ends and 5 stays.
            while (now > seenMax && !maxConcurrent.compare_exchange_weak(seenMax, now)) {
            }
            // Holds the request long enough for others to overlap with it and be counted.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            // Counted down before the handler returns, thus before the answer is sent. Otherwise
            // the client could start its next request while this one still counted, and the
            // maximum would come out too high.
            --concurrent;
            res.set_content("done", "text/plain");
        });
        // The server starts only once all routes are in place.
        ASSERT_TRUE(srv.start());
        client = std::make_unique<HttpClient>();
        engine::drainMainThreadQueue();  // nothing of earlier tests may leak in
    }

    void TearDown() override {
        // The client goes first; the drain then uses up whatever it had queued, so nothing reaches
        // the next test.
        client.reset();
        engine::drainMainThreadQueue();
    }

    // Sends a GET whose completion fills `seen`.
    void get(const std::string& url, const std::string& tag, std::shared_ptr<Seen> seen) {
        // The lambda holds its own shared_ptr, so the record stays valid even if the test has
        // given up waiting and returned.
        client->get(url, tag, [seen](HttpClient*, HttpResponse* r) {
            seen->called = true;
            ++seen->calls;
            // The whole response is copied, as the pointer is not relied on after the completion
            // returns.
            seen->response = *r;
            seen->thread = std::this_thread::get_id();
        });
    }

    // Pumps the main-thread queue, as the director does each frame, until `done` or the deadline.
    template <class Pred>
    bool pumpUntil(Pred done, double seconds = 10) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the clock, so one that already holds returns true without
        // draining anything. Completions run inside the drain call, on the caller's thread.
        while (!done()) {
            if (Clock::now() > end) return false;
            engine::drainMainThreadQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::shared_ptr<Seen> fetch(const std::string& url, const std::string& tag = "t") {
        auto seen = std::make_shared<Seen>();
        get(url, tag, seen);
        // ASSERT cannot be used in a function that returns a value. After a time-out the caller
        // gets the untouched record, with `called` still false.
        EXPECT_TRUE(pumpUntil([&] { return seen->called; })) << url;
        return seen;
    }

    TestHttpServer srv;
    std::unique_ptr<HttpClient> client;
    // Changed by the server's handler threads and read by the test, hence atomic.
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};
};

TEST_F(HttpClientTest, aSuccessfulGetDeliversBodyStatusAndRequestOnTheMainThread) {
    auto seen = fetch(srv.url("/hello"), "greeting");
    EXPECT_TRUE(seen->response.succeeded);
    EXPECT_EQ(seen->response.responseCode, 200);
    EXPECT_EQ(seen->response.bodyText(), "hello world");
    EXPECT_EQ(seen->response.errorText, "");
    EXPECT_EQ(seen->response.request.url, srv.url("/hello"));
    EXPECT_EQ(seen->response.request.tag, "greeting");
    EXPECT_EQ(seen->thread, std::this_thread::get_id());
    EXPECT_EQ(client->pendingCount(), 0u);
}

TEST_F(HttpClientTest, completionsWaitForTheMainThreadToDrainTheQueue) {
    auto seen = std::make_shared<Seen>();
    get(srv.url("/hello"), "t", seen);
    // Long enough for a loopback answer to arrive. Nothing drains the queue meanwhile, so the
    // request still counts as pending although its transfer is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(seen->called);  // done on the worker, but not run until the next drain
    EXPECT_EQ(client->pendingCount(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return seen->called; }));
    EXPECT_EQ(seen->calls, 1);
}

TEST_F(HttpClientTest, anErrorStatusIsNoSuccessButKeepsItsCodeAndBody) {
    auto seen = fetch(srv.url("/missing"));
    EXPECT_FALSE(seen->response.succeeded);
    EXPECT_EQ(seen->response.responseCode, 404);
    EXPECT_EQ(seen->response.bodyText(), "<html>not here</html>");
    EXPECT_NE(seen->response.errorText.find("404"), std::string::npos);
}

TEST_F(HttpClientTest, aRefusedConnectionFailsWithAnErrorText) {
    // A port that was just free: bind, read the port, close.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port field asks the system to choose a free port; getsockname below reads back
    // which one it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    close(fd);

    auto seen = fetch("http://127.0.0.1:" + std::to_string(port) + "/x");
    EXPECT_FALSE(seen->response.succeeded);
    // No HTTP answer ever came, so there is no status to report and the code stays 0.
    EXPECT_EQ(seen->response.responseCode, 0);
    EXPECT_FALSE(seen->response.errorText.empty());
}

TEST_F(HttpClientTest, aServerSlowerThanTheTimeOutFails) {
    // The server would take 3 s to answer, ten times this limit.
    client->setTransferTimeoutMs(300);
    auto start = Clock::now();
    auto seen = std::make_shared<Seen>();
    get(srv.url("/slow"), "t", seen);
    // A request keeps the limits it was sent with.
    client->setTransferTimeoutMs(60000);
    ASSERT_TRUE(pumpUntil([&] { return seen->called; }));
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_FALSE(seen->response.succeeded);
    // The first letter is left out so that both "Timed out" and "timed out" match.
    EXPECT_NE(seen->response.errorText.find("imed out"), std::string::npos) << seen->response.errorText;
    EXPECT_LT(took, 2.5);  // well before the server would have answered
}

TEST_F(HttpClientTest, bodiesAboveTheLimitFailWhetherAnnouncedOrNot) {
    client->setMaxBodyBytes(10000);
    struct Case {
        const char* path;
        size_t bytes;
        bool ok;
    };
    // The limit itself is allowed: 10000 bytes pass and 10001 fail. /bytes announces its length,
    // while /chunked does not, so there the excess shows only while reading, when the third piece
    // of 4096 brings the sum to 12288.
    const Case cases[] = {{"/bytes", 10000, true},   {"/bytes", 10001, false},
                          {"/chunked", 10000, true}, {"/chunked", 50000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.bytes));
        auto seen = fetch(srv.url(std::string(c.path) + "?n=" + std::to_string(c.bytes)));
        EXPECT_EQ(seen->response.succeeded, c.ok);
        if (c.ok) {
            EXPECT_EQ(seen->response.body.size(), c.bytes);
        } else {
            EXPECT_EQ(seen->response.errorText, "response body larger than 10000 bytes");
        }
    }
}

TEST_F(HttpClientTest, theDefaultBodyLimitIsEightMebibytes) {
    EXPECT_EQ(client->maxBodyBytes(), 8u * 1024 * 1024);
    // Exactly 8388608 bytes still pass; the chunked request below sends a single byte more. The
    // limit is never set here, so the built-in one is at work.
    auto atLimit = fetch(srv.url("/bytes?n=" + std::to_string(8 * 1024 * 1024)));
    EXPECT_TRUE(atLimit->response.succeeded);
    auto above = fetch(srv.url("/chunked?n=" + std::to_string(8 * 1024 * 1024 + 1)));
    EXPECT_FALSE(above->response.succeeded);
}

TEST_F(HttpClientTest, redirectsAreFollowedUpToFiveAndOnlyToHttp) {
    struct Case {
        std::string path;
        bool ok;
    };
    // /hop/5 uses up exactly five redirects, and /hop/6 would need a sixth. /to-file redirects
    // only once, so it fails for its target and not for the count.
    const Case cases[] = {{"/hop/5", true}, {"/hop/6", false}, {"/to-file", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto seen = fetch(srv.url(c.path));
        EXPECT_EQ(seen->response.succeeded, c.ok) << seen->response.errorText;
        if (c.ok) {
            EXPECT_EQ(seen->response.bodyText(), "arrived");
        }
    }
}

TEST_F(HttpClientTest, addressesOtherThanHttpAreRefused) {
    // A refused address still completes through the queue like any other request; otherwise fetch
    // would wait until its deadline.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "", "not a url"}) {
        SCOPED_TRACE(url);
        auto seen = fetch(url);
        EXPECT_FALSE(seen->response.succeeded);
        EXPECT_TRUE(seen->response.body.empty());
        EXPECT_FALSE(seen->response.errorText.empty());
    }
}

TEST_F(HttpClientTest, aHundredRequestsInFlightAllCompleteOnceOnTheMainThread) {
    std::vector<std::shared_ptr<Seen>> all;
    for (int i = 0; i < 100; ++i) {
        all.push_back(std::make_shared<Seen>());
        get(srv.url("/echo?v=" + std::to_string(i)), "n" + std::to_string(i), all.back());
    }
    // Nothing has been drained yet, so all hundred count as pending, even those whose answers are
    // already in.
    EXPECT_EQ(client->pendingCount(), 100u);
    ASSERT_TRUE(pumpUntil([&] {
        for (auto& s : all)
            if (!s->called) return false;
        return true;
    }, 30));
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i]->calls, 1);
        EXPECT_EQ(all[i]->thread, std::this_thread::get_id());
        EXPECT_TRUE(all[i]->response.succeeded);
        // Each request asks for its own number back, so answers swapped between requests would be
        // noticed.
        EXPECT_EQ(all[i]->response.bodyText(), std::to_string(i));
        EXPECT_EQ(all[i]->response.request.tag, "n" + std::to_string(i));
    }
    EXPECT_EQ(client->pendingCount(), 0u);
}

TEST_F(HttpClientTest, requestsBeyondSixToOneHostWaitAndTheirTimeOutStartsWithThem) {
    // 24 answers of 150 ms, six at a time, take about 600 ms in all; a time-out of 400 ms that
    // counted the waiting would fail the later ones.
    client->setTransferTimeoutMs(400);
    std::vector<std::shared_ptr<Seen>> all;
    for (int i = 0; i < 24; ++i) {
        all.push_back(std::make_shared<Seen>());
        get(srv.url("/busy"), "b", all.back());
    }
    ASSERT_TRUE(pumpUntil([&] {
        for (auto& s : all)
            if (!s->called) return false;
        return true;
    }));
    int ok = 0;
    for (auto& s : all) ok += s->response.succeeded ? 1 : 0;
    EXPECT_EQ(ok, 24);
    EXPECT_LE(maxConcurrent.load(), 6);
    // Without this lower bound, a client sending one request at a time would pass as well, since
    // the time-out of each starts only when it is sent.
    EXPECT_GE(maxConcurrent.load(), 2);
}

TEST_F(HttpClientTest, shuttingDownWithTransfersInFlightDropsTheirCompletions) {
    auto slow = std::make_shared<Seen>();
    auto done = std::make_shared<Seen>();
    get(srv.url("/slow"), "slow", slow);
    get(srv.url("/hello"), "quick", done);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the quick one is queued for the main thread
    auto start = Clock::now();
    client->shutdown();
    // The slow handler would run for 3 s, so staying under 2 s shows that shutdown does not wait
    // for the transfer to finish.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
    EXPECT_EQ(client->pendingCount(), 0u);
    LogCapture logs;
    // After shutdown a request is turned away with id 0 and one log line. The capture starts after
    // shutdown, so only this call is counted.
    EXPECT_EQ(client->get(srv.url("/hello"), "after", nullptr), 0u);
    EXPECT_EQ(logs.count("dropped"), 1);
    client.reset();  // the queued completion outlives the client
    // The quick answer's queue entry runs here with its client already destroyed; it has to notice
    // that and call nothing.
    engine::drainMainThreadQueue();
    EXPECT_FALSE(slow->called);
    EXPECT_FALSE(done->called);
}

TEST_F(HttpClientTest, aCompletionMayDestroyTheClientThatCalledIt) {
    auto second = std::make_shared<Seen>();
    bool first = false;
    client->get(srv.url("/hello"), "first", [&](HttpClient*, HttpResponse*) {
        first = true;
        // The client is destroyed while its own delivery is still on the call stack, so that code
        // must not touch the client's members once the completion returns.
        client.reset();
    });
    get(srv.url("/slow"), "second", second);
    ASSERT_TRUE(pumpUntil([&] { return first; }));
    EXPECT_EQ(client, nullptr);
    // Gives the second request a last chance to deliver; its completion must have gone with the
    // client.
    engine::drainMainThreadQueue();
    EXPECT_FALSE(second->called);
}

TEST_F(HttpClientTest, theCompletionsTargetStaysAliveUntilItRan) {
    // The destructor reports through a pointer to a flag in the test, which outlives the object.
    struct Target {
        explicit Target(bool* g) : gone(g) {}
        ~Target() { *gone = true; }
        bool* gone;
    };
    bool gone = false;
    bool ran = false;
    {
        // The test's own pointer ends with this block; from then on only the copy inside the
        // completion keeps the target alive.
        auto target = std::make_shared<Target>(&gone);
        // `ran` turns true only if the target still exists when the completion runs, so the wait
        // below checks both at once.
        client->get(srv.url("/hello"), "t", [target, &ran](HttpClient*, HttpResponse*) { ran = !*target->gone; });
    }
    EXPECT_FALSE(gone);
    ASSERT_TRUE(pumpUntil([&] { return ran; }));
    EXPECT_TRUE(gone);  // released once the completion has run
}

}  // namespace

namespace {

// References in a fetched document, taken against its address as any web client takes them.
TEST(ResolveReference, relativeReferencesResolveAgainstTheDocumentAndAbsoluteOnesStay) {
    const std::string doc = "http://127.0.0.1:8080/media/packs/8/pack.json";
    struct Case {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"sun.png", "http://127.0.0.1:8080/media/packs/8/sun.png"},
        {"./img/sun.png", "http://127.0.0.1:8080/media/packs/8/img/sun.png"},
        {"../7/sun.png", "http://127.0.0.1:8080/media/packs/7/sun.png"},
        {"/media/x.png", "http://127.0.0.1:8080/media/x.png"},
        {"//127.0.0.2/y.png", "http://127.0.0.2/y.png"},
        {"https://cdn.invalid/z.png", "https://cdn.invalid/z.png"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::resolveReference(doc, c.reference), c.expected) << c.reference;
    // Without a web address to resolve against, nothing is made up.
    EXPECT_EQ(engine::resolveReference("", "sun.png"), "");
    EXPECT_EQ(engine::resolveReference("file:///tmp/pack.json", "sun.png"), "");
}

}  // namespace
