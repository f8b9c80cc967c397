#include "core/platform/http/HttpClient.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace vistrel::platform {
namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, TextDeleter>;

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string body;
    std::size_t limit = 0;
    bool tooLarge = false;
    std::stop_token stop;
};

size_t collectBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->limit) {
        transfer->tooLarge = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer->body.append(data, bytes);
    return bytes;
}

int checkStop(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(context)->stop.stop_requested() ? 1 : 0;
}

void appendHeader(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) throw std::bad_alloc();
    (void)list.release();
    list.reset(grown);
}

}  // namespace

bool isHttpsUrl(std::string_view url) {
    initialiseCurlOnce();
    UrlHandle handle(curl_url());
    if (!handle) return false;
    const std::string text(url);
    if (text.empty() || text.find('\0') != std::string::npos) return false;
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    CurlText ownedScheme(scheme);
    if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
    CurlText ownedHost(host);
    return std::string_view(scheme) == "https" && host[0] != '\0';
}

HttpReply httpPost(const HttpRequest& request, const HttpOptions& options, std::stop_token stop) {
    if (!isHttpsUrl(request.url)) throw std::invalid_argument("not an https URL: " + request.url);
    EasyHandle easy(curl_easy_init());
    if (!easy) throw HttpTransportError(HttpTransportError::Kind::failed, "curl_easy_init failed");
    CURL* curl = easy.get();

    HeaderList headers;
    for (const auto& [name, value] : request.headers) appendHeader(headers, name + ": " + value);
    // curl's own additions that the request does not want.
    appendHeader(headers, "Accept:");
    appendHeader(headers, "Expect:");

    Transfer transfer;
    transfer.limit = options.maxReplyBytes;
    transfer.stop = stop;
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile->c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkStop);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        using Kind = HttpTransportError::Kind;
        std::string reason = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(result));
        if (transfer.tooLarge) {
            throw HttpTransportError(Kind::replyTooLarge,
                                     "reply larger than " + std::to_string(options.maxReplyBytes) + " bytes");
        }
        if (result == CURLE_ABORTED_BY_CALLBACK)
            throw HttpTransportError(Kind::cancelled, "request cancelled");
        if (result == CURLE_OPERATION_TIMEDOUT) throw HttpTransportError(Kind::timedOut, reason);
        throw HttpTransportError(Kind::failed, reason);
    }
    HttpReply reply;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(transfer.body);
    return reply;
}

}  // namespace vistrel::platform
