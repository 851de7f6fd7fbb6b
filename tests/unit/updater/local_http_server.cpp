#include "unit/updater/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace updater_test {
namespace {

// Caps the serving thread's life, so a test that never ends the server does not keep it forever.
constexpr auto kLifetime = std::chrono::seconds(60);
// A request head longer than this is parsed as far as it was read.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

// Port 0 lets the kernel pick a free port.
sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

int bound_port(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// Header names are lowercased so that tests can look them up whatever the client's case. The
// unsigned char parameter keeps tolower's argument in range.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Any status not listed gets the generic phrase "Status".
std::string reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of
// SIGPIPE.
void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;  // the client went away
        }
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = loopback(0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 8) != 0) {
        // Creating, binding or listening failing makes construction throw.
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    }
    port_ = bound_port(listener_);
    // The thread starts last, once listener_ and port_ are set.
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    // The loop sees stop_ within one 50 ms poll. Joining before closing keeps serve from polling a
    // closed descriptor.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void LocalHttpServer::answer(const std::string& path, int status, std::string body,
                             std::vector<std::pair<std::string, std::string>> headers, bool send_length) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier route for the same path; only requests accepted afterwards see it.
    routes_[path] = CannedResponse{status, std::move(body), std::move(headers), send_length};
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LocalHttpServer::serve() {
    const auto deadline = std::chrono::steady_clock::now() + kLifetime;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms timeout keeps the deadline and stop_ checked often; errors and timeouts just
        // loop again.
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            // Clients are served one after another, so a slow client delays the next.
            handle(client);
            ::close(client);
        }
    }
}

void LocalHttpServer::handle(int client) {
    // The two-second receive timeout keeps a silent client from holding the thread.
    timeval timeout{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string head;
    char buf[4096];
    // Reads until the blank line ending the head or 64 KiB. Any request body is not read.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestBytes) {
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) {
            return;
        }
        head.append(buf, static_cast<std::size_t>(n));
    }

    RecordedRequest req;
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const std::size_t sp1 = request_line.find(' ');
    const std::size_t sp2 = request_line.find(' ', sp1 + 1);
    // For "GET /feed HTTP/1.1", the method is GET and the path is /feed.
    req.method = request_line.substr(0, sp1);
    req.path = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t at = line_end + 2;
    while (at < head.size()) {
        line_end = head.find("\r\n", at);
        // An empty line ends the headers.
        if (line_end == std::string::npos || line_end == at) {
            break;
        }
        const std::string line = head.substr(at, line_end - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // Leading spaces are dropped from the value, and a repeated header keeps its last
            // value.
            req.headers[lower(line.substr(0, colon))] = value;
        }
        at = line_end + 2;
    }

    CannedResponse response{404, "not found", {}, true};
    {
        std::lock_guard lock(mutex_);
        // Every parsed request is recorded, even one without a route.
        requests_.push_back(req);
        if (auto it = routes_.find(req.path); it != routes_.end()) {
            response = it->second;
        }
    }
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
    }
    // With send_length false, the client can only find the body's end when the connection closes.
    if (response.send_length && response.status != 204) {
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    out += "\r\n";
    send_all(client, out);
    if (response.status != 204) {
        // In pieces, so that the client sees the body arrive in several chunks.
        constexpr std::size_t kPiece = 16 * 1024;
        for (std::size_t i = 0; i < response.body.size(); i += kPiece) {
            send_all(client, response.body.substr(i, kPiece));
        }
    }
    ::shutdown(client, SHUT_WR);
}

// Binds and then closes a socket to find a port that nothing is listening on at that moment.
int closed_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = loopback(0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    const int port = bound_port(fd);
    ::close(fd);
    return port;
}

}  // namespace updater_test
