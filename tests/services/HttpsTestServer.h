#pragma once

// A real HTTPS server on 127.0.0.1 for the feedback tests: its certificate (for the IP
// address 127.0.0.1) is made when the server starts and written as a PEM file that clients
// trust through their CA-file setting. Every request is recorded with its raw body.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

namespace httplib {
class SSLServer;
}

namespace vistrel::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string version;
    std::multimap<std::string, std::string> headers;  // as sent, without the server's own additions
    std::string body;
};

struct CannedReply {
    int status = 201;
    std::string body = R"({"id":"rec1"})";
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};  // a stall before answering (ends early when the server stops)
};

class HttpsTestServer {
public:
    HttpsTestServer();
    ~HttpsTestServer();

    int port() const { return port_; }
    // "https://127.0.0.1:<port>"
    std::string baseUrl() const;
    const std::filesystem::path& certificateFile() const { return certificate_; }

    // The reply to every later request (201 {"id":"rec1"} until set).
    void setReply(CannedReply reply);
    // The reply for each request in turn; the last one repeats.
    void setReplies(std::vector<CannedReply> replies);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // Waits until at least `count` requests arrived; false after the time limit.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    TempDir dir_;
    std::filesystem::path certificate_;
    std::filesystem::path key_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<CannedReply> replies_{CannedReply{}};
    std::size_t served_ = 0;
    std::vector<RecordedRequest> requests_;
    bool stopping_ = false;
};

// A port on 127.0.0.1 that nothing listens on.
int unusedPort();

}  // namespace vistrel::test
