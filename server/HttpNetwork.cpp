#include "server/HttpNetwork.h"

#include <malloc.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "engine/Utf8.h"

namespace glimzo::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
// Each connection belongs to one I/O thread's context, so its objects name that executor type
// directly (no type-erased executor, no strand).
using Executor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, Executor>;
using Timer = asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>, Executor>;

namespace {

// A peer must take each piece of an answer within this time.
constexpr std::chrono::seconds kWriteTimeout{15};
// How long a closing TLS connection may take for its close notification.
constexpr std::chrono::seconds kShutdownTimeout{2};
// File answers are read and sent in pieces of this size.
constexpr size_t kFileChunk = 64 * 1024;
// How long stop() lets the answers under way go out.
constexpr std::chrono::seconds kDrainTimeout{5};
// Connections taken from the listen queue per accept that completes.
constexpr int kAcceptBatch = 64;

// Control characters in a logged path would let a client forge log lines.
std::string printable(const std::string& text) {
    std::string out = engine::validUtf8(text.substr(0, 200));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

std::string addressText(const tcp::endpoint& endpoint) {
    asio::ip::address a = endpoint.address();
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

// The workers that run the handlers. A request handed over is one wake-up of a sleeping thread
// (a system call and a context switch, costly on a busy machine), so a worker that runs out of
// work first spins a little (two at a time at most) and takes what comes next without sleeping.
class WorkerPool {
public:
    explicit WorkerPool(int threads) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
    }
    ~WorkerPool() { join(); }

    void post(std::function<void()> task) {
        std::unique_lock<std::mutex> lock(mutex_);
        queue_.push_back(std::move(task));
        queued_.fetch_add(1, std::memory_order_release);
        // A spinning worker takes it; otherwise one that sleeps is woken.
        bool wake = sleepers_ > 0 && spinners_.load(std::memory_order_acquire) == 0;
        lock.unlock();
        if (wake) wakeup_.notify_one();
    }

    // Runs what is queued, then ends the threads.
    void join() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wakeup_.notify_all();
        for (auto& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

private:
    static constexpr int kMaxSpinners = 2;

    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
    static constexpr std::chrono::microseconds kSpin{50};

    bool take(std::function<void()>* task) {
        if (queued_.load(std::memory_order_acquire) == 0) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return false;
        *task = std::move(queue_.front());
        queue_.pop_front();
        queued_.fetch_sub(1, std::memory_order_release);
        return true;
    }

    void loop() {
        std::function<void()> task;
        for (;;) {
            if (take(&task)) {
                task();
                task = nullptr;
                continue;
            }
            // Every worker counted as spinning looks at the queue once more after it stops, so
            // a task posted without a wake-up is always taken.
            if (spinners_.fetch_add(1, std::memory_order_acq_rel) < kMaxSpinners) {
                auto until = std::chrono::steady_clock::now() + kSpin;
                while (queued_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
                    relax();
            }
            spinners_.fetch_sub(1, std::memory_order_acq_rel);
            if (take(&task)) {
                task();
                task = nullptr;
                continue;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            ++sleepers_;
            wakeup_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            --sleepers_;
            if (queue_.empty()) return;  // stopping, and nothing left
        }
    }

    std::mutex mutex_;
    std::condition_variable wakeup_;
    std::deque<std::function<void()>> queue_;
    std::atomic<size_t> queued_{0};
    std::atomic<int> spinners_{0};
    int sleepers_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

class SessionBase {
public:
    virtual ~SessionBase() = default;
    // Closes the connection unless a request on it is being answered (used by stop()).
    virtual void closeUnlessAnswering() = 0;
};

}  // namespace

struct HttpNetwork::Impl {
    NetworkOptions options;
    Handler handler;
    FastHandler fast;
    HandOver handOver;
    std::unique_ptr<ssl::context> tls;
    std::atomic<bool> stopping{false};
    // Counted by each I/O thread on a cache line of its own: requests begun (and connections
    // accepted), and requests answered by the fast handler.
    struct alignas(64) Counters {
        std::atomic<uint64_t> activity{0}, fast{0};
        std::atomic<int> open{0};  // the thread's connections
    };
    std::unique_ptr<Counters[]> counters;
    // Answers given on other threads (the store's committer) for the connections of one I/O
    // thread: the first of a run posts one handler that writes them all, so that a group of
    // answers costs the thread one wake-up, not one each.
    struct Inbox {
        asio::io_context* context = nullptr;
        std::mutex mutex;
        std::vector<std::function<void()>> waiting;
        void put(std::function<void()> write) {
            bool first;
            {
                std::lock_guard<std::mutex> lock(mutex);
                first = waiting.empty();
                waiting.push_back(std::move(write));
            }
            if (first) asio::post(*context, [this] { drain(); });
        }
        void drain() {
            std::vector<std::function<void()>> now;
            {
                std::lock_guard<std::mutex> lock(mutex);
                now.swap(waiting);
            }
            for (auto& write : now) write();
        }
    };
    uint64_t sum(std::atomic<uint64_t> Counters::*which) const {
        uint64_t total = 0;
        for (size_t i = 0; i <= more.size(); ++i) total += (counters[i].*which).load(std::memory_order_relaxed);
        return total;
    }

    // Open connections, by peer address too; sessions remove themselves from any thread, so
    // these sit behind the mutex.
    mutable std::mutex mutex;
    std::list<std::weak_ptr<SessionBase>> sessions;
    std::unordered_map<std::string, int> perAddress;
    std::atomic<int> busy{0};  // tasks queued on or running in the pool, and answers not yet given

    // Declared after what the sessions use, so that the handlers it still holds (and the
    // sessions they keep alive) go first.
    std::optional<WorkerPool> pool;
    // Each I/O thread runs its own context with the connections handed to it, so the threads
    // share no queue (one shared context costs every handler a contended lock). `io` is the
    // first thread's and also holds the acceptor and the timers; `more` are the others'.
    asio::io_context io{1};  // run by one thread, as each of `more`
    std::vector<std::unique_ptr<asio::io_context>> more;
    // One per context, after them: what is still in one goes before its connections' context.
    std::unique_ptr<Inbox[]> inboxes;
    size_t nextContext = 0;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> moreWork;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptRetry{io}, trimTimer{io}, drainTimer{io};
    std::chrono::steady_clock::time_point drainUntil;
    uint64_t trimmedAt = 0;
    int trimPeak = 0, quietTicks = 0;
    bool dirty = false;
    int port = -1;

    void toPool(std::function<void()> task) {
        busy.fetch_add(1);
        pool->post([this, task = std::move(task)] {
            task();
            busy.fetch_sub(1);
        });
    }

    bool isTrusted(const std::string& address) const {
        const auto& t = options.trustedProxies;
        return std::find(t.begin(), t.end(), address) != t.end();
    }

    std::list<std::weak_ptr<SessionBase>>::iterator enroll(const std::shared_ptr<SessionBase>& s) {
        std::lock_guard<std::mutex> lock(mutex);
        return sessions.insert(sessions.end(), s);
    }

    void leave(std::list<std::weak_ptr<SessionBase>>::iterator it, const std::string& address, bool counted) {
        std::lock_guard<std::mutex> lock(mutex);
        sessions.erase(it);
        if (counted) {
            auto found = perAddress.find(address);
            if (found != perAddress.end() && --found->second <= 0) perAddress.erase(found);
        }
    }

    // The context of the next connection: the one with the fewest open, the next in turn among
    // equals. Taking them in turn alone would let the threads' shares drift apart as connections
    // close and others open (a client's connections closed after their last request come back
    // anywhere), and the busiest thread would set the pace for all.
    size_t nextIo() {
        size_t n = more.size() + 1, best = nextContext % n;
        int fewest = counters[best].open.load(std::memory_order_relaxed);
        for (size_t j = 1; j < n && fewest > 0; ++j) {
            size_t i = (nextContext + j) % n;
            int open = counters[i].open.load(std::memory_order_relaxed);
            if (open < fewest) best = i, fewest = open;
        }
        nextContext = best + 1;
        return best;
    }
    asio::io_context& context(size_t i) { return i == 0 ? io : *more[i - 1]; }
    // Runs what is ready on every context from this thread; the handlers run.
    size_t pollAll() {
        size_t ran = 0;
        io.restart();
        ran += io.poll();
        for (auto& c : more) {
            c->restart();
            ran += c->poll();
        }
        return ran;
    }
    void stopContexts() {
        work.reset();
        moreWork.clear();
        io.stop();
        for (auto& c : more) c->stop();
    }

    void startAccept();
    void onAccept(const error_code& ec, Socket socket, size_t context);
    void admit(Socket socket, size_t context);
    void startTrimTimer();
    void onTrimTick();
    void beginStop();
    void checkDrained();
};

namespace {

using Plain = Socket;
using Secure = beast::ssl_stream<Socket>;

// Reads one request straight into an HttpRequest: the request line and each field as the parser
// meets them, the body as it arrives, with no field container in between.
class RequestReader : public http::basic_parser<true> {
public:
    explicit RequestReader(const HttpLimits& limits) : request(std::make_shared<HttpRequest>()), maxFields_(limits.maxHeaderCount) {
        header_limit(static_cast<std::uint32_t>(std::min<size_t>(limits.maxHeadBytes, UINT32_MAX)));
        body_limit(limits.maxBodyBytes);
    }

    std::shared_ptr<HttpRequest> request;
    unsigned version = 11;
    bool lineRead = false;  // the request line is in
    bool tooManyFields = false;
    bool expectsContinue = false;

private:
    void on_request_impl(http::verb, beast::string_view method, beast::string_view target, int v,
                         error_code&) override {
        request->method.assign(method.data(), method.size());
        std::string_view t(target.data(), target.size());
        size_t question = t.find('?');
        request->path = percentDecode(t.substr(0, question), false);
        if (question != std::string_view::npos) request->query = parseQuery(t.substr(question + 1));
        version = static_cast<unsigned>(v);
        lineRead = true;
    }
    void on_response_impl(int, beast::string_view, int, error_code& ec) override { ec = http::error::bad_version; }
    void on_field_impl(http::field name, beast::string_view nameText, beast::string_view value, error_code& ec) override {
        if (request->headers.size() >= maxFields_) {
            tooManyFields = true;
            ec = http::error::bad_field;
            return;
        }
        if (name == http::field::expect && beast::iequals(value, "100-continue")) expectsContinue = true;
        request->headers.emplace_back(std::piecewise_construct, std::forward_as_tuple(nameText.data(), nameText.size()),
                                      std::forward_as_tuple(value.data(), value.size()));
    }
    void on_header_impl(error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override {
        // The parser has already refused a length over the body limit.
        if (length) request->body.reserve(static_cast<size_t>(*length));
    }
    size_t on_body_impl(beast::string_view body, error_code&) override {
        request->body.append(body.data(), body.size());
        return body.size();
    }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
    size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code&) override {
        request->body.append(body.data(), body.size());
        return body.size();
    }
    void on_finish_impl(error_code&) override {}

    size_t maxFields_;
};

// The answer to a request the parser refused with `ec`, `buffer` holding what it left: its status
// and message.
std::pair<int, const char*> refusalFor(const error_code& ec, const RequestReader* reader,
                                       const beast::flat_buffer& buffer, size_t headLimit) {
    if (reader && reader->tooManyFields) return {431, "too many header fields"};
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        // The parser takes nothing of a head until all of it is in; so unless it read the request
        // line, the buffer starts with it, and a line with no end within the limit is too long.
        auto data = buffer.data();
        const char* p = static_cast<const char*>(data.data());
        const char* end = p + std::min(data.size(), headLimit);
        if (reader && !reader->lineRead && std::find(p, end, '\n') == end) return {414, "request line too long"};
        return {431, "request head too large"};
    }
    if (ec == http::error::body_limit) return {413, "body too large"};
    return {400, "malformed request"};
}

// What the parser made of the buffered bytes.
enum class Fed { NeedMore, HeadDone, Done, Failed };

// Hands `reader` what `buffer` holds, as far as it takes it, and stops where the caller has a
// step to take: when the head has just been read (once per request), when the request is
// complete, on an error (`ec`), or when it needs more bytes. Connections and parseRequest() read
// through it alike.
Fed feed(RequestReader& reader, beast::flat_buffer& buffer, error_code* ec) {
    while (buffer.size() > 0) {
        bool headBefore = reader.is_header_done();
        *ec = {};
        size_t used = reader.put(buffer.data(), *ec);
        buffer.consume(used);
        if (*ec == http::error::need_more) break;
        if (*ec) return Fed::Failed;
        if (reader.is_done()) return Fed::Done;
        if (!headBefore && reader.is_header_done()) return Fed::HeadDone;
        if (used == 0) break;
    }
    *ec = {};
    return Fed::NeedMore;
}

// Answers on a plain connection are put together here, on the thread that sends them.
thread_local std::string tAnswer;

// One connection: reads a request under the limits, answers it (from memory on this thread, or
// through the pool), writes the answer, and starts over while the connection is kept alive. Its
// socket and timer belong to one I/O thread's context; while a request is answered on the pool
// the connection has no read under way, and the answering thread writes the answer itself.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
    static constexpr bool kSecure = std::is_same<Stream, Secure>::value;
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::rep kNever = std::numeric_limits<Clock::rep>::max();
    // What a read asks for at most while a head comes in, and then for a body.
    static constexpr size_t kHeadRead = 2048, kBodyRead = 16 * 1024;
    // An idle connection keeps a read buffer of at most this size.
    static constexpr size_t kIdleBuffer = 4096;

public:
    Session(HttpNetwork::Impl& net, Socket socket, std::string address, bool counted, HttpNetwork::Impl::Counters& counters,
            HttpNetwork::Impl::Inbox& inbox)
        : net_(net), counters_(counters), inbox_(inbox), timer_(socket.get_executor()), buffer_(net.options.limits.maxHeadBytes + 4096),
          address_(std::move(address)), counted_(counted) {
        counters_.open.fetch_add(1, std::memory_order_relaxed);
        if constexpr (kSecure) stream_.emplace(std::move(socket), *net.tls);
        else stream_.emplace(std::move(socket));
    }

    ~Session() override {
        counters_.open.fetch_sub(1, std::memory_order_relaxed);
        net_.leave(enrolled_, address_, counted_);
    }

    // Counted among the open connections (before start(), which runs on the connection's thread).
    void enroll() { enrolled_ = net_.enroll(this->shared_from_this()); }

    void start() {
        error_code ec;
        socket().set_option(tcp::no_delay(true), ec);
        if constexpr (kSecure) {
            arm(seconds(net_.options.limits.headTimeoutSeconds));
            stream_->async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](const error_code& ec) {
                if (ec) return self->close();
                self->waitForRequest();
            });
        } else {
            waitForRequest();
        }
    }

    void closeUnlessAnswering() override {
        asio::post(socket().get_executor(), [self = this->shared_from_this()] {
            std::lock_guard<std::mutex> lock(self->answering_);
            if (self->phase_ != Phase::Answering && self->phase_ != Phase::Writing) self->close();
        });
    }

private:
    enum class Phase { Idle, Head, Body, Answering, Writing, Closed };

    static std::chrono::seconds seconds(int n) { return std::chrono::seconds(std::max(1, n)); }

    Socket& socket() {
        if constexpr (kSecure) return stream_->next_layer();
        else return *stream_;
    }

    // One deadline at a time, and setting it is cheap: the timer's wait is only replaced when
    // the new deadline comes before it. A wait that ends before the deadline (set later
    // meanwhile) waits again until it; one that finds no deadline ends there.
    void arm(Clock::duration d) {
        Clock::rep at = (Clock::now() + d).time_since_epoch().count();
        std::lock_guard<std::mutex> lock(timerMutex_);
        deadline_ = at;
        if (timerAt_ <= at || phase_ == Phase::Closed) return;
        startWait(at);
    }
    void disarm() {
        std::lock_guard<std::mutex> lock(timerMutex_);
        deadline_ = kNever;
    }
    // With timerMutex_ held.
    void startWait(Clock::rep at) {
        timerAt_ = at;
        timer_.expires_at(Clock::time_point(Clock::duration(at)));
        timer_.async_wait([self = this->shared_from_this()](const error_code& ec) {
            if (ec) return;  // replaced by a sooner wait, or the connection closed
            self->onTimer();
        });
    }
    void onTimer() {
        {
            std::lock_guard<std::mutex> lock(timerMutex_);
            timerAt_ = kNever;
            if (deadline_ == kNever || phase_ == Phase::Closed) return;
            if (Clock::now().time_since_epoch().count() < deadline_) return startWait(deadline_);
            deadline_ = kNever;
        }
        onDeadline();
    }

    void onDeadline() {
        std::lock_guard<std::mutex> lock(answering_);
        if (phase_ == Phase::Answering) return;  // a held request has no deadline here
        if (phase_ == Phase::Head || phase_ == Phase::Body) {
            // The read under way ends (aborted) and answers 408 there.
            timedOut_ = true;
            error_code ec;
            socket().cancel(ec);
            socket().shutdown(tcp::socket::shutdown_receive, ec);
        } else {
            close();
        }
    }

    void waitForRequest() {
        if (phase_ == Phase::Closed) return;
        phase_ = Phase::Idle;
        if (buffer_.size() > 0) return beginRequest();
        arm(seconds(firstRequest_ ? net_.options.limits.headTimeoutSeconds : net_.options.limits.idleTimeoutSeconds));
        readSome();
    }

    // A request's first byte is here: its head has the head deadline from now.
    void beginRequest() {
        phase_ = Phase::Head;
        firstRequest_ = false;
        counters_.activity.fetch_add(1, std::memory_order_relaxed);
        reader_.emplace(net_.options.limits);
        arm(seconds(net_.options.limits.headTimeoutSeconds));
        parse();
    }

    // Reads what the peer sent into the buffer. A plain connection's read waits in the reactor
    // without a system call of its own when the last read found the socket drained.
    void readSome() {
        size_t room = buffer_.max_size() - buffer_.size();
        if (room == 0) return failed(http::error::buffer_overflow);
        size_t want = std::min(room, phase_ == Phase::Body ? kBodyRead : kHeadRead);
        stream_->async_read_some(buffer_.prepare(want), [self = this->shared_from_this()](const error_code& ec, size_t n) {
            self->buffer_.commit(n);
            self->onRead(ec);
        });
    }

    void onRead(const error_code& ec) {
        if (phase_ == Phase::Closed) return;
        if (ec) {
            if (timedOut_) return failed(ec);
            // Bytes that came before the end are still a request, but one that cannot be
            // answered: nothing more will arrive for it.
            return close();
        }
        if (timedOut_) return failed(asio::error::operation_aborted);
        if (phase_ == Phase::Idle) return beginRequest();
        parse();
    }

    // Feeds the buffered bytes to the parser; reads on while it needs more.
    void parse() {
        for (;;) {
            error_code ec;
            switch (feed(*reader_, buffer_, &ec)) {
            case Fed::Failed:
                return failed(ec);
            case Fed::Done:
                return dispatch();
            case Fed::NeedMore:
                return readSome();
            case Fed::HeadDone:
                phase_ = Phase::Body;
                arm(seconds(net_.options.limits.bodyTimeoutSeconds));
                // A client that asks first is told to go on; the body limit was checked with the head.
                if (reader_->expectsContinue) return sendContinue();
                break;
            }
        }
    }

    void sendContinue() {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(*stream_, asio::buffer(kContinue, sizeof kContinue - 1),
                          [self = this->shared_from_this()](const error_code& ec, size_t) {
                              if (ec) return self->close();
                              if (self->buffer_.size() > 0) return self->parse();
                              self->readSome();
                          });
    }

    void failed(const error_code& ec) {
        bool inHead = phase_ == Phase::Head;
        if (timedOut_) {
            if constexpr (kSecure) close();
            else refuse(408, inHead ? "the request head took too long" : "the request body took too long");
            return;
        }
        auto [status, message] = refusalFor(ec, reader_ ? &*reader_ : nullptr, buffer_, net_.options.limits.maxHeadBytes);
        refuse(status, message);
    }

    void dispatch() {
        if (phase_ == Phase::Closed) return;
        disarm();
        phase_ = Phase::Answering;
        keepAlive_ = reader_->keep_alive();
        version_ = reader_->version;
        std::shared_ptr<HttpRequest> request = std::move(reader_->request);
        reader_.reset();
        request->peer = address_;
        request->client = net_.options.trustedProxies.empty()
                              ? address_
                              : clientAddress(address_, request->header("X-Forwarded-For"), net_.options.trustedProxies);
        head_ = request->method == "HEAD";
        if (net_.options.accessLog) {
            logMethod_ = request->method;
            logPath_ = request->path;
        }

        // An answer the route has in memory goes out from here, with no hop to the pool and back.
        if (net_.fast) {
            std::optional<HttpReply> ready;
            try {
                ready = net_.fast(*request);
            } catch (const std::exception&) {
                ready.reset();  // the pool's handler answers it, and reports what went wrong
            }
            if (ready) {
                counters_.fast.fetch_add(1, std::memory_order_relaxed);
                std::lock_guard<std::mutex> lock(answering_);
                return write(std::move(*ready));
            }
        }
        auto self = this->shared_from_this();
        unsigned number = ++requests_;
        // Every answer not yet given counts as busy: the network stays until it is out.
        net_.busy.fetch_add(1);
        Responder responder(
            [self](HttpReply&& reply) {
                if (!self->handedOver_) return self->answer(std::move(reply));
                // The answer to a request handed over comes from a thread that serves many (the
                // store's committer): the connection's I/O thread writes it, as it writes the
                // answers it has in memory.
                self->inbox_.put([self, reply = std::move(reply)]() mutable { self->answer(std::move(reply)); });
            },
            [self, number](std::function<void()> gone) {
                asio::post(self->socket().get_executor(),
                           [self, number, gone = std::move(gone)]() mutable { self->watchPeer(number, std::move(gone)); });
            });
        // A request handed over is taken by its route when it is the route's, and answered later
        // from the route's own thread; nothing here blocks.
        if (net_.handOver) {
            handedOver_ = true;
            bool taken = false;
            try {
                taken = net_.handOver(*request, responder);
            } catch (const std::exception&) {
                taken = false;
            }
            if (taken) return;
            handedOver_ = false;
        }
        Handler& handler = net_.handler;
        net_.toPool([request, responder, &handler] {
            try {
                handler(*request, responder);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "glimzo-server: %s %s failed: %s\n", request->method.c_str(),
                             printable(request->path).c_str(), e.what());
                responder.send(jsonError(500, "internal error"));
            }
        });
    }

    void answer(HttpReply&& reply) {
        {
            std::lock_guard<std::mutex> lock(answering_);
            write(std::move(reply));
        }
        net_.busy.fetch_sub(1);
    }

    // While request number `request` waits for its answer, a wait for the socket to become
    // readable tells whether the peer left: the end of the stream or a reset is looked at without
    // taking any byte, and `gone` is called after the connection is closed. Bytes that arrived
    // (a pipelined request, a TLS record) end the watch: the peer is still there.
    void watchPeer(unsigned request, std::function<void()> gone) {
        {
            std::lock_guard<std::mutex> lock(answering_);
            if (request != requests_ || phase_ != Phase::Answering || watching_) return;
            watching_ = true;
        }
        socket().async_wait(tcp::socket::wait_read, [self = this->shared_from_this(), request,
                                                     gone = std::move(gone)](const error_code& ec) mutable {
            {
                std::lock_guard<std::mutex> lock(self->answering_);
                if (request != self->requests_ || self->phase_ != Phase::Answering) return;
                self->watching_ = false;
                if (ec) return;
                char byte;
                ssize_t n = ::recv(self->socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                if (n > 0) return;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                    // Woken with nothing to read: watch on.
                    auto again = std::move(gone);
                    asio::post(self->socket().get_executor(), [self, request, again = std::move(again)]() mutable {
                        self->watchPeer(request, std::move(again));
                    });
                    return;
                }
                self->close();
            }
            gone();
        });
    }

    // Answers an unreadable request and closes the connection: what it still sends is not read.
    void refuse(int status, const char* message) {
        keepAlive_ = false;
        version_ = 11;
        head_ = false;
        logMethod_ = "-";
        logPath_ = "-";
        reader_.reset();
        write(jsonError(status, message));
    }

    void write(HttpReply reply) {
        if (phase_ == Phase::Closed) return;
        phase_ = Phase::Writing;
        if (watching_) {
            // The watch for a leaving peer ends (it finds the phase changed and does nothing).
            watching_ = false;
            error_code ec;
            socket().cancel(ec);
        }
        if (net_.options.accessLog)
            std::fprintf(stderr, "%s %s %d\n", logMethod_.c_str(), printable(logPath_).c_str(), reply.status);
        bool keep = keepAlive_ && !net_.stopping.load() && ++served_ < net_.options.limits.maxRequestsPerConnection;
        if constexpr (!kSecure) {
            if (!reply.file) return writePlain(reply, keep);
        }
        arm(kWriteTimeout);
        auto self = this->shared_from_this();
        auto fill = [&](auto& res) {
            res.result(static_cast<unsigned>(reply.status));
            res.set(http::field::content_type, reply.contentType);
            for (const auto& h : reply.headers) res.set(h.first, h.second);
            res.keep_alive(keep);
        };
        if (reply.file || head_) {
            auto res = std::make_shared<http::response<http::empty_body>>();
            res->version(version_);
            fill(*res);
            res->content_length(reply.file ? reply.fileLength : reply.body.size());
            if (reply.file && !head_) {
                file_ = reply.file;
                fileOffset_ = reply.fileOffset;
                fileLeft_ = reply.fileLength;
            }
            http::async_write(*stream_, *res, [self, res, keep](const error_code& ec, size_t) {
                if (ec) return self->close();
                if (self->file_) return self->writeFilePiece(keep);
                self->written(keep);
            });
            return;
        }
        auto res = std::make_shared<http::response<http::string_body>>();
        res->version(version_);
        fill(*res);
        res->body() = std::move(reply.body);
        res->prepare_payload();
        http::async_write(*stream_, *res, [self, res, keep](const error_code& ec, size_t) {
            if (ec) return self->close();
            self->written(keep);
        });
    }

    // A small answer on a plain connection: one send() now, which nearly always takes it all;
    // what the socket does not take goes out asynchronously.
    void writePlain(const HttpReply& reply, bool keep) {
        std::string& out = tAnswer;
        out.clear();
        out += version_ == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
        char number[16];
        int length = std::snprintf(number, sizeof number, "%d ", reply.status);
        out.append(number, static_cast<size_t>(length));
        beast::string_view reason = http::obsolete_reason(http::int_to_status(static_cast<unsigned>(reply.status)));
        out.append(reason.data(), reason.size());
        out += "\r\nContent-Type: ";
        out += reply.contentType;
        out += "\r\n";
        for (const auto& h : reply.headers) {
            out += h.first;
            out += ": ";
            out += h.second;
            out += "\r\n";
        }
        if (!keep) out += "Connection: close\r\n";
        else if (version_ == 10) out += "Connection: keep-alive\r\n";
        length = std::snprintf(number, sizeof number, "%zu", reply.body.size());
        out += "Content-Length: ";
        out.append(number, static_cast<size_t>(length));
        out += "\r\n\r\n";
        if (!head_) out += reply.body;
        ssize_t n = ::send(socket().native_handle(), out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        bool whole = n == static_cast<ssize_t>(out.size());
        if (out.capacity() > 64 * 1024) out = std::string();  // a large answer's room is not kept
        if (whole) return written(keep);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return close();
        size_t done = n > 0 ? static_cast<size_t>(n) : 0;
        auto rest = std::make_shared<std::string>(out.substr(done));
        arm(kWriteTimeout);
        asio::async_write(socket(), asio::buffer(*rest),
                          [self = this->shared_from_this(), rest, keep](const error_code& ec, size_t) {
                              if (ec) return self->close();
                              self->written(keep);
                          });
    }

    void writeFilePiece(bool keep) {
        if (phase_ == Phase::Closed) return;
        if (fileLeft_ == 0) {
            file_.reset();
            piece_ = std::vector<char>();
            return written(keep);
        }
        size_t want = static_cast<size_t>(std::min<uint64_t>(fileLeft_, kFileChunk));
        piece_.resize(want);
        ssize_t got = ::pread(*file_, piece_.data(), want, static_cast<off_t>(fileOffset_));
        if (got <= 0) {
            // The file shrank under us: the answer cannot be completed, only cut off.
            std::fprintf(stderr, "glimzo-server: a media file could not be read to its end\n");
            return close();
        }
        arm(kWriteTimeout);
        asio::async_write(*stream_, asio::buffer(piece_.data(), static_cast<size_t>(got)),
                          [self = this->shared_from_this(), keep](const error_code& ec, size_t n) {
                              if (ec) return self->close();
                              self->fileOffset_ += n;
                              self->fileLeft_ -= n;
                              self->writeFilePiece(keep);
                          });
    }

    void written(bool keep) {
        if (phase_ == Phase::Closed) return;
        disarm();
        if (!keep) return shutdown();
        // An idle connection keeps no more than it needs for the next request.
        if (buffer_.size() == 0 && buffer_.capacity() > kIdleBuffer) buffer_.shrink_to_fit();
        waitForRequest();
    }

    void shutdown() {
        if (phase_ == Phase::Closed) return;
        if constexpr (kSecure) {
            phase_ = Phase::Writing;
            arm(kShutdownTimeout);
            stream_->async_shutdown([self = this->shared_from_this()](const error_code&) { self->close(); });
        } else {
            error_code ec;
            socket().shutdown(tcp::socket::shutdown_send, ec);
            close();
        }
    }

    void close() {
        if (phase_ == Phase::Closed) return;
        phase_ = Phase::Closed;
        {
            // The timer's wait goes now, and with it its hold on the session.
            std::lock_guard<std::mutex> lock(timerMutex_);
            deadline_ = kNever;
            timerAt_ = kNever;
            timer_.cancel();
        }
        error_code ec;
        // The reader and the file stay until the session goes: a completion queued before the
        // close may still run and use them.
        socket().close(ec);
    }

    HttpNetwork::Impl& net_;
    HttpNetwork::Impl::Counters& counters_;
    HttpNetwork::Impl::Inbox& inbox_;
    std::optional<Stream> stream_;
    Timer timer_;
    std::mutex timerMutex_;  // the timer and the two times below, from any thread
    Clock::rep deadline_ = kNever, timerAt_ = kNever;
    std::mutex answering_;  // see dispatch()
    beast::flat_buffer buffer_;
    std::optional<RequestReader> reader_;
    std::list<std::weak_ptr<SessionBase>>::iterator enrolled_;
    std::string address_;
    bool counted_;
    std::atomic<Phase> phase_{Phase::Idle};
    unsigned requests_ = 0;  // requests dispatched; names the one being answered
    bool watching_ = false;  // a watchPeer() wait is under way
    // The request being answered was handed over (see dispatch); set before the route sees it.
    bool handedOver_ = false;
    bool firstRequest_ = true, timedOut_ = false, keepAlive_ = false, head_ = false;
    unsigned version_ = 11;
    int served_ = 0;
    std::string logMethod_, logPath_;
    std::shared_ptr<int> file_;
    uint64_t fileOffset_ = 0, fileLeft_ = 0;
    std::vector<char> piece_;
};

// A new connection starts on its own context's thread, where all of its reading happens.
template <class Stream>
void startSession(HttpNetwork::Impl& net, Socket socket, const std::string& address, bool counted, size_t k) {
    auto s = std::make_shared<Session<Stream>>(net, std::move(socket), address, counted, net.counters[k], net.inboxes[k]);
    s->enroll();
    asio::post(net.context(k), [s] { s->start(); });
}

}  // namespace

bool parseRequest(std::string_view bytes, const HttpLimits& limits, size_t piece, HttpRequest* out, int* refusal) {
    *refusal = 0;
    RequestReader reader(limits);
    beast::flat_buffer buffer(limits.maxHeadBytes + 4096);
    piece = std::max<size_t>(1, piece);
    size_t at = 0;
    for (;;) {
        error_code ec;
        Fed fed = feed(reader, buffer, &ec);
        if (fed == Fed::Done) {
            *out = std::move(*reader.request);
            return true;
        }
        if (fed == Fed::Failed) {
            *refusal = refusalFor(ec, &reader, buffer, limits.maxHeadBytes).first;
            return false;
        }
        if (fed == Fed::HeadDone) continue;
        if (at == bytes.size()) return false;  // the bytes end before the request does
        size_t room = buffer.max_size() - buffer.size();
        if (room == 0) {
            *refusal = refusalFor(http::error::buffer_overflow, &reader, buffer, limits.maxHeadBytes).first;
            return false;
        }
        size_t n = std::min({piece, room, bytes.size() - at});
        auto into = buffer.prepare(n);
        std::memcpy(into.data(), bytes.data() + at, n);
        buffer.commit(n);
        at += n;
    }
}

void HttpNetwork::Impl::startAccept() {
    size_t k = nextIo();
    acceptor.async_accept(context(k).get_executor(), [this, k](const error_code& ec, Socket socket) {
        onAccept(ec, std::move(socket), k);
    });
}

void HttpNetwork::Impl::onAccept(const error_code& ec, Socket socket, size_t k) {
    if (stopping.load() || !acceptor.is_open()) return;
    if (ec) {
        // Out of file descriptors, most likely: the connections in the queue wait a moment.
        acceptRetry.expires_after(std::chrono::milliseconds(50));
        acceptRetry.async_wait([this](const error_code& e) {
            if (!e) startAccept();
        });
        return;
    }
    admit(std::move(socket), k);
    // Clients that come back together (a burst of connections closed at their deadline, a
    // network that returns) fill the listen queue; one accept per round of the event loop would
    // leave every new connection, a keep-alive client's next one too, waiting behind all of them.
    // What is queued already is taken now, a bounded number at a time.
    for (int i = 1; i < kAcceptBatch; ++i) {
        size_t next = nextIo();
        Socket more(context(next).get_executor());
        error_code e;
        acceptor.accept(more, e);
        if (e) break;
        admit(std::move(more), next);
    }
    startAccept();
}

void HttpNetwork::Impl::admit(Socket socket, size_t k) {
    counters[0].activity.fetch_add(1, std::memory_order_relaxed);
    error_code peerError;
    tcp::endpoint peer = socket.remote_endpoint(peerError);
    if (peerError) return;
    std::string address = addressText(peer);
    bool counted = !isTrusted(address);
    if (counted) {
        std::lock_guard<std::mutex> lock(mutex);
        int& open = perAddress[address];
        if (open >= options.limits.maxConnectionsPerAddress) {
            if (open == 0) perAddress.erase(address);
            error_code e;
            socket.close(e);
            return;
        }
        ++open;
    }
    if (tls) startSession<Secure>(*this, std::move(socket), address, counted, k);
    else startSession<Plain>(*this, std::move(socket), address, counted, k);
}

// glibc keeps memory freed by other threads in their arenas; a burst of large requests would
// otherwise leave the process at its peak size. Trimming walks the heap, so it runs when a busy
// spell has ended (a quiet second after activity, or the open connections halved) and, while
// traffic never stops, every half minute.
void HttpNetwork::Impl::startTrimTimer() {
    trimTimer.expires_after(std::chrono::seconds(1));
    trimTimer.async_wait([this](const error_code& ec) {
        if (ec || stopping.load()) return;
        onTrimTick();
        startTrimTimer();
    });
}

void HttpNetwork::Impl::onTrimTick() {
    uint64_t now = sum(&Counters::activity);
    int open = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = static_cast<int>(sessions.size());
    }
    bool busy = now != trimmedAt;
    trimmedAt = now;
    trimPeak = std::max(trimPeak, open);
    bool trim = false;
    if (busy) {
        dirty = true;
        if (++quietTicks >= 30) trim = true;
    }
    if (!busy && dirty) trim = true;
    if (trimPeak - open >= 64 && open < trimPeak / 2) trim = true;
    if (!trim) return;
    dirty = false;
    quietTicks = 0;
    trimPeak = open;
    toPool([] { malloc_trim(0); });
}

void HttpNetwork::Impl::beginStop() {
    error_code ec;
    acceptor.close(ec);
    acceptRetry.cancel();
    trimTimer.cancel();
    std::vector<std::shared_ptr<SessionBase>> open;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& weak : sessions)
            if (auto s = weak.lock()) open.push_back(std::move(s));
    }
    for (auto& s : open) s->closeUnlessAnswering();
    drainUntil = std::chrono::steady_clock::now() + kDrainTimeout;
    checkDrained();
}

void HttpNetwork::Impl::checkDrained() {
    bool empty;
    {
        std::lock_guard<std::mutex> lock(mutex);
        empty = sessions.empty();
    }
    if (empty || std::chrono::steady_clock::now() >= drainUntil) {
        stopContexts();
        return;
    }
    drainTimer.expires_after(std::chrono::milliseconds(20));
    drainTimer.async_wait([this](const error_code&) { checkDrained(); });
}

std::unique_ptr<HttpNetwork> HttpNetwork::create(const NetworkOptions& options, Handler handler, std::string* error,
                                                 FastHandler fast, HandOver handOver) {
    std::unique_ptr<HttpNetwork> network(new HttpNetwork());
    network->impl_ = std::make_unique<Impl>();
    Impl& impl = *network->impl_;
    impl.options = options;
    impl.handler = std::move(handler);
    impl.fast = std::move(fast);
    impl.handOver = std::move(handOver);
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        *error = "--tls-cert and --tls-key go together";
        return nullptr;
    }
    if (!options.tlsCert.empty()) {
        try {
            auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
            ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                             ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
            ctx->use_certificate_chain_file(options.tlsCert);
            ctx->use_private_key_file(options.tlsKey, ssl::context::pem);
            if (SSL_CTX_check_private_key(ctx->native_handle()) != 1) throw std::runtime_error("key mismatch");
            impl.tls = std::move(ctx);
        } catch (const std::exception&) {
            *error = "cannot use the TLS certificate or key (" + options.tlsCert + ", " + options.tlsKey + ")";
            return nullptr;
        }
    }
    impl.pool.emplace(std::max(1, options.workerThreads));
    impl.work.emplace(impl.io.get_executor());
    int n = options.ioThreads;
    if (n <= 0) n = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    for (int i = 1; i < n; ++i) {
        impl.more.push_back(std::make_unique<asio::io_context>(1));
        impl.moreWork.push_back(asio::make_work_guard(*impl.more.back()));
    }
    impl.counters = std::make_unique<Impl::Counters[]>(static_cast<size_t>(n));
    impl.inboxes = std::make_unique<Impl::Inbox[]>(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) impl.inboxes[i].context = &impl.context(static_cast<size_t>(i));
    return network;
}

HttpNetwork::~HttpNetwork() {
    if (!impl_ || !impl_->pool) return;
    Impl& impl = *impl_;
    // run() has returned or never ran: what is still queued is finished on this thread, so that
    // every answer under way is given (and every responder gone) before the parts go.
    impl.stopping.store(true);
    impl.io.restart();
    for (auto& c : impl.more) c->restart();
    impl.beginStop();
    auto until = std::chrono::steady_clock::now() + kDrainTimeout;
    while (std::chrono::steady_clock::now() < until) {
        size_t ran = impl.pollAll();
        if (ran == 0 && impl.busy.load() == 0) break;
        if (ran == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    impl.work.reset();
    impl.moreWork.clear();
    impl.pool->join();
    impl.pollAll();
}

int HttpNetwork::bind(std::string* error) {
    Impl& impl = *impl_;
    error_code ec;
    tcp::resolver resolver(impl.io);
    auto results = resolver.resolve(impl.options.host, std::to_string(impl.options.port),
                                    tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (!ec && results.empty()) ec = asio::error::host_not_found;
    if (!ec) {
        tcp::endpoint endpoint = results.begin()->endpoint();
        impl.acceptor.open(endpoint.protocol(), ec);
        if (!ec) impl.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec && endpoint.protocol() == tcp::v6()) impl.acceptor.set_option(asio::ip::v6_only(true), ec);
        if (!ec) impl.acceptor.bind(endpoint, ec);
        if (!ec) impl.acceptor.listen(4096, ec);
        // onAccept() takes what is queued with accepts that must not wait.
        if (!ec) impl.acceptor.non_blocking(true, ec);
        if (!ec) impl.port = impl.acceptor.local_endpoint(ec).port();
    }
    if (ec) {
        error_code ignored;
        impl.acceptor.close(ignored);
        *error = "cannot listen on " + impl.options.host + ":" + std::to_string(impl.options.port) + " (" +
                 ec.message() + ")";
        impl.port = -1;
    }
    return impl.port;
}

bool HttpNetwork::run() {
    Impl& impl = *impl_;
    if (!impl.acceptor.is_open() || impl.stopping.load()) return false;
    impl.startAccept();
    impl.startTrimTimer();
    std::vector<std::thread> threads;
    for (auto& c : impl.more) threads.emplace_back([c = c.get()] { c->run(); });
    impl.io.run();
    for (auto& t : threads) t.join();
    return true;
}

void HttpNetwork::stop() {
    Impl& impl = *impl_;
    if (impl.stopping.exchange(true)) return;
    asio::post(impl.io, [&impl] { impl.beginStop(); });
}

bool HttpNetwork::stopping() const { return impl_->stopping.load(); }

void HttpNetwork::post(std::function<void()> task) { impl_->toPool(std::move(task)); }

uint64_t HttpNetwork::answeredFromMemory() const { return impl_->sum(&Impl::Counters::fast); }

int HttpNetwork::openConnections() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return static_cast<int>(impl_->sessions.size());
}

int HttpNetwork::openConnections(const std::string& address) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->perAddress.find(address);
    return it == impl_->perAddress.end() ? 0 : it->second;
}

}  // namespace glimzo::server
