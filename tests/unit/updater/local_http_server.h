// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, answering each path with a
// canned response and recording what it was asked. One connection at a time, each closed
// after its answer. It stops when destroyed, and by itself after a minute at the latest.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace updater_test {

struct CannedResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool send_length = true;  // false: no Content-Length, the body ends with the connection
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
};

class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    void answer(const std::string& path, int status, std::string body,
                std::vector<std::pair<std::string, std::string>> headers = {}, bool send_length = true);
    [[nodiscard]] std::string url(const std::string& path) const;
    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    [[nodiscard]] int port() const { return port_; }

private:
    void serve();
    void handle(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, CannedResponse> routes_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

// A loopback port with nothing listening on it (bound once, then released).
int closed_loopback_port();

}  // namespace updater_test
