/*
 * Runs an httplib server behind a gate that holds each connection until a request has arrived, so
 * slow senders occupy no worker while they wait. The accept loop passes sockets to HeadGate, whose
 * thread watches them with epoll, enforces deadlines and dispatches ready ones to a pool. A worker
 * calls ServeRequest, which adapts the request line for httplib's parser, and a connection that
 * stays open returns to the gate. A socket has one owner at a time: the incoming queue, the gate's
 * map or a worker.
 */
#include "RawTargetServer.h"

#include "core/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrane::standin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kMaxRequestLine = 16 * 1024;
// Longest body the gate waits for along with its head (the server takes no larger one).
constexpr std::size_t kMaxGateBody = 64 * 1024;
// The gate looks at its deadlines at least this often.
constexpr int kGateTickMs = 200;

// Set by ServeRequest while a request is processed, so ResetCurrentConnection can find the socket
// of the request running on its own thread.
thread_local socket_t currentSocket = INVALID_SOCKET;

// A signal starts the wait over with the full timeout. The result is 0 on timeout and negative on
// error, which is why callers test for more than 0.
int Poll(socket_t fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int result;
    do {
        result = poll(&p, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    return result;
}

// 5 seconds and 250000 microseconds give 5250; fractions of a millisecond are dropped.
int Milliseconds(time_t sec, time_t usec) {
    return static_cast<int>(sec * 1000 + usec / 1000);
}

void Endpoint(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// A stream that begins with bytes the gate has already received. What lies from position_ to the
// end of buffer_ is still unread, and reads drain it before they touch the socket. The stream does
// not own the descriptor; ServeRequest decides whether it is closed.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(socket_t fd, int readMs, int writeMs, std::string buffered)
        : fd_(fd), readMs_(readMs), writeMs_(writeMs), buffer_(std::move(buffered)) {}

    // Buffered bytes have to count as readable, since a poll sees only the socket and could time
    // out while a whole request waits in memory.
    bool is_readable() const override { return Pending() > 0 || Poll(fd_, POLLIN, readMs_) > 0; }
    bool is_writable() const override { return Poll(fd_, POLLOUT, writeMs_) > 0; }

    ssize_t read(char* ptr, size_t size) override {
        if (Pending() == 0 && !Fill(readMs_)) return -1;
        const std::size_t n = std::min(size, Pending());
        buffer_.copy(ptr, n, position_);
        position_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t sent;
        do {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
            // SIGPIPE, which would end the process by default.
            sent = send(fd_, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) Endpoint(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) Endpoint(address, ip, port);
    }
    socket_t socket() const override { return fd_; }

    // Reads the request line ahead and rewrites its target so the parser takes it.
    void PrepareRequestLine() {
        sentTarget_.clear();
        // Served bytes are dropped first, so the offsets below count from the start of this
        // request line.
        buffer_.erase(0, position_);
        position_ = 0;
        while (buffer_.find('\n') == std::string::npos && buffer_.size() < kMaxRequestLine)
            if (!Fill(readMs_)) return;
        const auto eol = buffer_.find('\n');
        if (eol == std::string::npos) return;
        const std::size_t end = eol > 0 && buffer_[eol - 1] == '\r' ? eol - 1 : eol;
        const auto first = buffer_.find(' ');
        // The target lies between the first and the last space of the line, so spaces inside it
        // are kept. "GET /x" has a single space, both positions are equal, and the line is left
        // alone.
        const auto last = buffer_.rfind(' ', end);
        if (first == std::string::npos || first >= end || last <= first) return;
        std::string target = buffer_.substr(first + 1, last - first - 1);
        if (auto hash = target.find('#'); hash != std::string::npos) target.erase(hash);
        sentTarget_ = target;
        std::string accepted = ReplaceAll(target, " ", "%20");
        // The first '?' stays and later ones are escaped: for "/a b?q=x?y" the parser gets
        // "/a%20b?q=x%3Fy", while sentTarget_ keeps the text as sent.
        if (auto mark = accepted.find('?'); mark != std::string::npos)
            accepted = accepted.substr(0, mark + 1) + ReplaceAll(accepted.substr(mark + 1), "?", "%3F");
        buffer_.replace(first + 1, last - first - 1, accepted);
    }

    const std::string& SentTarget() const { return sentTarget_; }

    // What was read past the request just served: the start of the next one.
    std::string TakeUnread() {
        std::string rest = buffer_.substr(position_);
        buffer_.clear();
        position_ = 0;
        return rest;
    }

private:
    std::size_t Pending() const { return buffer_.size() - position_; }

    bool Fill(int timeoutMs) {
        if (Poll(fd_, POLLIN, timeoutMs) <= 0) return false;
        char chunk[kReadChunk];
        ssize_t n;
        do {
            n = recv(fd_, chunk, sizeof chunk, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        // Starting afresh once everything is consumed keeps the buffer from growing with the whole
        // length of a long body.
        if (position_ == buffer_.size()) {
            buffer_.clear();
            position_ = 0;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    socket_t fd_;
    int readMs_;
    int writeMs_;
    std::string buffer_;
    std::size_t position_ = 0;
    std::string sentTarget_;
};

void CloseConnection(socket_t sock) {
    shutdown(sock, SHUT_RDWR);
    close(sock);
}

// Where the head ends (just past its blank line); npos while it is incomplete.
std::size_t HeadEnd(const std::string& bytes) {
    const auto crlf = bytes.find("\r\n\r\n");
    const auto lf = bytes.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
    // npos is the largest value of its type, so when only one ending was found the comparison
    // picks that one.
    return crlf < lf ? crlf + 4 : lf + 2;
}

// The announced body length of a head; 0 when none is announced or it is not a number.
std::size_t AnnouncedLength(std::string_view head) {
    std::string lower(head);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The newline ties the match to the start of a header line, so "x-content-length:" does not
    // count. The pattern is 16 characters long, hence the 16 added below.
    const auto at = lower.find("\ncontent-length:");
    if (at == std::string::npos) return 0;
    std::size_t i = at + 16, length = 0;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
    for (; i < lower.size() && lower[i] >= '0' && lower[i] <= '9'; ++i) {
        length = length * 10 + static_cast<std::size_t>(lower[i] - '0');
        // Stopping here keeps a long row of digits from overflowing; the result, one above the
        // limit, tells Ready that the body is too large to wait for.
        if (length > kMaxGateBody) return kMaxGateBody + 1;
    }
    return length;
}

} // namespace

// Connections waiting for a whole request head. One thread owns the waiting ones and the
// epoll set; others hand connections in through a queue and an eventfd.
class HeadGate final {
public:
    HeadGate(RawTargetServer& server, std::size_t workers) : server_(server), pool_(workers) {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = wake_;
        // With the eventfd in the epoll set, Add and Stop can end a wait early. The thread starts
        // after this, when both descriptors are in place.
        epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
        thread_ = std::thread([this] { Run(); });
    }

    ~HeadGate() { Stop(); }

    // A connection to wait on: fresh (nothing read yet) or back from a worker between
    // keep-alive requests, with what was read ahead.
    void Add(socket_t sock, std::string buffered, std::size_t requestsLeft, bool keptAlive) {
        {
            std::lock_guard lock(mutex_);
            // Stop sets the flag under the same lock, so a socket is either queued in time for
            // Stop to find it or closed by this call.
            if (!stopping_) {
                incoming_.push_back({sock, std::move(buffered), requestsLeft, keptAlive});
                sock = INVALID_SOCKET;
            }
        }
        if (sock != INVALID_SOCKET) return CloseConnection(sock);
        // Several writes may merge into one wake-up, which is enough because TakeIncoming empties
        // the whole queue.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(wake_, &one, sizeof one);
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            // A second call returns here, so the destructor may follow an explicit Stop.
            if (stopping_) return;
            stopping_ = true;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(wake_, &one, sizeof one);
        // The gate thread enqueues into the pool, so it has to end before the pool is shut down.
        // It closes the connections in waiting_ on its way out.
        thread_.join();
        // Workers still answering give their connections back; the gate closes them now.
        pool_.shutdown();
        for (auto& entry : incoming_) CloseConnection(entry.sock);
        incoming_.clear();
        close(epoll_);
        close(wake_);
    }

private:
    // A connection as it moves between queue, gate and worker. buffer holds bytes received but not
    // yet served, and requestsLeft is the number of requests it may still make.
    struct Entry {
        socket_t sock;
        std::string buffer;
        std::size_t requestsLeft;
        bool keptAlive;
    };
    struct Waiting {
        Entry entry;
        // Fixed when the connection enters the gate and not extended by arriving bytes, so sending
        // one byte at a time does not prolong the wait.
        Clock::time_point headDeadline;
        Clock::time_point idleDeadline; // for a kept-alive connection: the next request must begin by then
    };

    void Run() {
        std::vector<epoll_event> events(256);
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
            }
            TakeIncoming();
            const int ready = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), WaitMs());
            for (int i = 0; i < ready; ++i) {
                const int fd = events[static_cast<std::size_t>(i)].data.fd;
                if (fd == wake_) {
                    std::uint64_t count;
                    // Reading resets the counter; otherwise epoll would report the eventfd again
                    // at once and the loop would spin.
                    [[maybe_unused]] const auto n = read(wake_, &count, sizeof count);
                    continue;
                }
                Read(fd);
            }
            Expire();
        }
        for (auto& [fd, waiting] : waiting_) CloseConnection(fd);
        waiting_.clear();
    }

    void TakeIncoming() {
        std::vector<Entry> taken;
        {
            std::lock_guard lock(mutex_);
            // The swap keeps the lock short, so threads that add connections do not wait for the
            // epoll calls below.
            taken.swap(incoming_);
        }
        const auto now = Clock::now();
        for (auto& entry : taken) {
            const socket_t sock = entry.sock;
            // The maximum time point means no idle limit: a fresh connection is bound by its head
            // deadline alone.
            const auto idleDeadline = entry.keptAlive ? now + std::chrono::seconds(server_.keep_alive_timeout_sec_)
                                                      : Clock::time_point::max();
            Waiting waiting{std::move(entry), now + server_.headDeadline_, idleDeadline};
            // A pipelined request may already be whole.
            if (Ready(waiting.entry.buffer)) {
                Dispatch(std::move(waiting.entry));
                continue;
            }
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP;
            event.data.fd = sock;
            // Bytes that arrived before this call are still reported, since level-triggered epoll
            // looks at whether data is there, not at when it came.
            if (epoll_ctl(epoll_, EPOLL_CTL_ADD, sock, &event) != 0) {
                CloseConnection(sock);
                continue;
            }
            waiting_.emplace(sock, std::move(waiting));
        }
    }

    int WaitMs() const {
        auto next = Clock::now() + std::chrono::milliseconds(kGateTickMs);
        for (const auto& [fd, waiting] : waiting_) next = std::min({next, waiting.headDeadline, waiting.idleDeadline});
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        // The cast rounds down, so 1 ms is added to wake after the deadline instead of just before
        // it. A negative timeout would make epoll_wait wait without limit, hence the lower bound
        // of 0.
        return static_cast<int>(std::max<long long>(ms + 1, 0));
    }

    static bool Ready(const std::string& buffer) {
        const auto end = HeadEnd(buffer);
        if (end == std::string::npos) return false;
        // With an announced length of 10, a request is ready once 10 bytes follow the blank line;
        // without a body the head alone is enough.
        const std::size_t length = AnnouncedLength(std::string_view(buffer).substr(0, end));
        // A body too large for the server is left to httplib to refuse.
        return length > kMaxGateBody || buffer.size() - end >= length;
    }

    void Read(socket_t fd) {
        const auto it = waiting_.find(fd);
        if (it == waiting_.end()) return;
        std::string& buffer = it->second.entry.buffer;
        char chunk[kReadChunk];
        for (;;) {
            // The flag makes this one call non-blocking and leaves the mode of the socket, which a
            // worker uses later, unchanged.
            const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                buffer.append(chunk, static_cast<std::size_t>(n));
                // Limits how much a fast sender can make the gate store in one pass; unread bytes
                // stay in the socket.
                if (buffer.size() > kMaxRequestHead + kMaxGateBody) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return Drop(it, nullptr); // closed by the client, or an error
        }
        if (Ready(buffer)) {
            // The entry is moved out before the erase destroys it, and the socket leaves the epoll
            // set before the dispatch, so gate and worker do not read from it at the same time.
            Entry entry = std::move(it->second.entry);
            epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
            waiting_.erase(it);
            return Dispatch(std::move(entry));
        }
        // A head that is still open beyond the limit is refused now instead of being held until
        // its deadline.
        if (HeadEnd(buffer) == std::string::npos && buffer.size() > kMaxRequestHead)
            return Drop(it, "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n"
                            "Content-Length: 0\r\n\r\n");
    }

    void Expire() {
        const auto now = Clock::now();
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            // Drop erases the current element, so its successor is taken first; erasing from a
            // std::map leaves other iterators valid.
            const auto next = std::next(it);
            const Waiting& w = it->second;
            // The idle deadline counts only until the next request begins; from its first byte the
            // head deadline alone applies. A silent connection is closed without an answer, a
            // partly sent request gets a 408.
            if (now >= w.headDeadline || (w.entry.buffer.empty() && now >= w.idleDeadline))
                Drop(it, w.entry.buffer.empty()
                             ? nullptr
                             : "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
            it = next;
        }
    }

    // Closes the connection and erases its entry, so references into that entry are dead
    // afterwards. A null answer means closing without a reply.
    void Drop(std::map<socket_t, Waiting>::iterator it, const char* answer) {
        const socket_t fd = it->first;
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        // Best effort: a client that reads nothing does not hold the gate.
        if (answer) {
            [[maybe_unused]] const auto n = send(fd, answer, std::strlen(answer), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        CloseConnection(fd);
        waiting_.erase(it);
    }

    void Dispatch(Entry entry) {
        // std::function needs a copyable callable; the shared pointer provides that without
        // copying the buffer.
        auto shared = std::make_shared<Entry>(std::move(entry));
        pool_.enqueue([this, shared] { Work(*shared); });
    }

    // On a worker: the requests of the connection whose heads have arrived.
    void Work(Entry& entry) {
        for (;;) {
            // On false the socket is already closed and must not go back to the gate. The last
            // permitted request ends here too, so the count below does not fall under 1.
            if (!server_.ServeRequest(entry.sock, entry.buffer, entry.requestsLeft <= 1)) return;
            --entry.requestsLeft;
            // Pipelined requests are answered at once; anything else waits in the gate.
            if (!Ready(entry.buffer)) break;
        }
        Add(entry.sock, std::move(entry.buffer), entry.requestsLeft, true);
    }

    RawTargetServer& server_;
    httplib::ThreadPool pool_;
    std::thread thread_;
    int epoll_ = -1;
    int wake_ = -1;
    // Guards stopping_ and incoming_, which the gate thread shares with the accept loop and the
    // workers.
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<Entry> incoming_;
    std::map<socket_t, Waiting> waiting_; // gate thread only
};

// httplib's task queue for the accept loop: runs each hand-off at once (it only passes the
// socket to the gate) and starts and stops the gate with the loop.
class FrontQueue final : public httplib::TaskQueue {
public:
    explicit FrontQueue(RawTargetServer& server) : server_(server) { server_.StartFront(); }
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { server_.StopFront(); }

private:
    RawTargetServer& server_;
};

RawTargetServer::RawTargetServer(std::size_t workerThreads, std::chrono::milliseconds headDeadline)
    : workerThreads_(workerThreads), headDeadline_(headDeadline) {
    // httplib takes ownership of the queue it gets from this factory and deletes it when its
    // accept loop is over.
    new_task_queue = [this] { return new FrontQueue(*this); };
}

RawTargetServer::~RawTargetServer() { StopFront(); }

void RawTargetServer::StartFront() { gate_ = std::make_unique<HeadGate>(*this, workerThreads_); }

// May be called repeatedly: the queue's shutdown and the destructor both come here, and the later
// call finds gate_ empty.
void RawTargetServer::StopFront() {
    if (gate_) gate_->Stop();
    gate_.reset();
}

bool RawTargetServer::process_and_close_socket(socket_t sock) {
    // Without a gate nobody would take over the descriptor, so it is closed here instead of
    // leaking.
    if (!gate_) {
        CloseConnection(sock);
        return false;
    }
    gate_->Add(sock, {}, keep_alive_max_count_, false);
    return true;
}

// Serves one request on a worker thread. On true the socket stays open and buffer holds what was
// read of the next request; on false the socket has been closed.
bool RawTargetServer::ServeRequest(socket_t sock, std::string& buffer, bool last) {
    ConnectionStream stream(sock, Milliseconds(read_timeout_sec_, read_timeout_usec_),
                            Milliseconds(write_timeout_sec_, write_timeout_usec_), std::move(buffer));
    currentSocket = sock;
    stream.PrepareRequestLine();
    bool closed = false;
    // The callback runs after the adapted line has been parsed and puts the target as sent back
    // into the request before it is handled.
    const bool ok = process_request(stream, last, closed, [&stream](httplib::Request& request) {
        if (!stream.SentTarget().empty()) request.target = stream.SentTarget();
    });
    // Cleared before the socket may be closed, because the system can give the same number to a
    // new connection.
    currentSocket = INVALID_SOCKET;
    // httplib invalidates svr_sock_ when the server stops, so connections kept alive end with
    // their current request.
    if (!ok || closed || last || svr_sock_ == INVALID_SOCKET) {
        CloseConnection(sock);
        return false;
    }
    buffer = stream.TakeUnread();
    return true;
}

bool ResetCurrentConnection() {
    if (currentSocket == INVALID_SOCKET) return false;
    // A zero linger turns the close into a reset; the shutdown makes httplib's own
    // reply fail, so nothing at all is sent.
    const linger abort{1, 0};
    // This only prepares the reset. The descriptor stays open until process_request returns and
    // ServeRequest closes it, so the handler must not close it itself.
    setsockopt(currentSocket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    shutdown(currentSocket, SHUT_RDWR);
    return true;
}

} // namespace veltrane::standin
