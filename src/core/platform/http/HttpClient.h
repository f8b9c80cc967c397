#pragma once

// HTTPS requests over libcurl. Only the https scheme is spoken, certificates and host names
// are always verified, redirects are not followed, and every request has a connect and a
// total time limit and a limit on the reply's size. No curl header leaks out of this file.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vistrel::platform {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // name, value
    std::string body;
};

struct HttpOptions {
    // Certificates to trust instead of the system's (a PEM file); tests trust their own this way.
    std::optional<std::filesystem::path> caFile;
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{60'000};
    std::size_t maxReplyBytes = 1 << 20;
};

struct HttpReply {
    long status = 0;
    std::string body;
};

// A request that got no HTTP reply: no connection, a certificate that does not verify, a time
// limit reached, a reply over the size limit, a cancelled transfer. `what()` is curl's reason.
class HttpTransportError : public std::runtime_error {
public:
    enum class Kind { failed, timedOut, cancelled, replyTooLarge };
    HttpTransportError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Whether the text is an absolute https URL with a host (what httpPost accepts).
bool isHttpsUrl(std::string_view url);

// POSTs the body and returns the status and the reply body, whatever the status. Throws
// std::invalid_argument for a URL that isHttpsUrl refuses (nothing is sent), and
// HttpTransportError when no reply arrived. A stop request aborts the transfer (`cancelled`).
HttpReply httpPost(const HttpRequest& request, const HttpOptions& options, std::stop_token stop = {});

}  // namespace vistrel::platform
