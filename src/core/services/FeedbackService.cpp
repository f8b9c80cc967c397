#include "core/services/FeedbackService.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <charconv>
#include <cstdlib>

#include <QSettings>
#include <QString>
#include <QUtf8StringView>

#include "core/services/FeedbackError.h"

#ifndef VISTREL_SHORT_VERSION
#define VISTREL_SHORT_VERSION ""
#endif
#ifndef VISTREL_BUILD_NUMBER
#define VISTREL_BUILD_NUMBER ""
#endif
#ifndef VISTREL_DEFAULT_FEEDBACK_SERVER
#define VISTREL_DEFAULT_FEEDBACK_SERVER ""
#endif

namespace vistrel {
namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> storedText(const char* key) {
    const QVariant stored = QSettings().value(QString::fromLatin1(key));
    if (!stored.isValid() || stored.typeId() != QMetaType::QString || stored.toString().isEmpty())
        return std::nullopt;
    return stored.toString().toStdString();
}

std::string jsonBody(const FeedbackPayload& payload) {
    json::Value body = json::Value::object();
    body["text"] = payload.text;
    body["user_name"] = payload.userName;
    body["app_version"] = payload.appVersion;
    body["os_version"] = payload.osVersion;
    body["app_module"] = payload.appModule;
    body["diagnose"] = payload.diagnose;
    if (payload.submitterEmail) body["submitter_email"] = *payload.submitterEmail;
    return json::write(body, {.prettyPrinted = false});
}

std::string utf8OrEmpty(const std::string& bytes) {
    return QUtf8StringView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8() ? bytes
                                                                                             : std::string();
}

}  // namespace

namespace FeedbackDeployment {

std::string defaultServer() { return VISTREL_DEFAULT_FEEDBACK_SERVER; }

std::string server() {
    if (auto fromEnvironment = environment(serverEnvironmentVariable)) return *fromEnvironment;
    if (auto fromSettings = storedText(serverSettingsKey)) return *fromSettings;
    return defaultServer();
}

std::string endpoint(std::string_view server) {
    std::string base(server);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + recordsPath;
}

std::optional<std::filesystem::path> caFile() {
    if (auto fromEnvironment = environment(caFileEnvironmentVariable)) return *fromEnvironment;
    if (auto fromSettings = storedText(caFileSettingsKey)) return *fromSettings;
    return std::nullopt;
}

}  // namespace FeedbackDeployment

std::filesystem::path FeedbackService::queueFileLocation() {
    std::filesystem::path dataHome;
    if (auto xdg = environment("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
        dataHome = *xdg;
    } else {
        dataHome = std::filesystem::path(environment("HOME").value_or("/")) / ".local" / "share";
    }
    return dataHome / "OrvaneVistrel" / "feedback_retry_queue.json";
}

FeedbackService::Settings FeedbackService::deploymentSettings() {
    Settings settings;
    settings.endpoint = FeedbackDeployment::endpoint(FeedbackDeployment::server());
    settings.http.caFile = FeedbackDeployment::caFile();
    settings.queueFile = queueFileLocation();
    return settings;
}

FeedbackService& FeedbackService::shared() {
    static FeedbackService service(deploymentSettings());
    return service;
}

void FeedbackService::resumePendingMessages() {
    std::error_code error;
    const auto size = std::filesystem::file_size(queueFileLocation(), error);
    if (!error && size > 2) (void)shared();  // more than "[]"
}

FeedbackService::FeedbackService(Settings settings) : settings_(std::move(settings)) {
    retryQueue_ = std::make_unique<RetryQueue>(settings_.queueFile, settings_.backoff, settings_.maxAttempts,
                                               settings_.sleep);
    retryQueue_->setExecutor(
        [this](const Payload& payload, std::stop_token stop) { (void)send(payload, stop); });
    retryQueue_->resume();
}

std::string FeedbackService::buildMultipart(const Payload& payload, std::string_view screenshot,
                                            std::string_view boundary) {
    std::string body;
    body.reserve(screenshot.size() + payload.text.size() + payload.diagnose.size() + 1024);
    const auto field = [&](std::string_view name, std::string_view value) {
        body.append("--").append(boundary).append("\r\n");
        body.append("Content-Disposition: form-data; name=\"").append(name).append("\"\r\n\r\n");
        body.append(value).append("\r\n");
    };
    field("text", payload.text);
    field("user_name", payload.userName);
    field("app_version", payload.appVersion);
    field("os_version", payload.osVersion);
    field("app_module", payload.appModule);
    field("diagnose", payload.diagnose);
    if (payload.submitterEmail) field("submitter_email", *payload.submitterEmail);
    body.append("--").append(boundary).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"screenshot\"; filename=\"feedback.png\"\r\n");
    body.append("Content-Type: image/png\r\n\r\n");
    body.append(screenshot).append("\r\n");
    body.append("--").append(boundary).append("--\r\n");
    return body;
}

std::string FeedbackService::send(const Payload& payload, std::stop_token stop) const {
    if (!platform::isHttpsUrl(settings_.endpoint)) throw FeedbackError::invalidURL();
    platform::HttpRequest request;
    request.url = settings_.endpoint;
    if (payload.screenshotPNG) {
        const std::string boundary = "----OVFeedback-" + Uuid::random().string();
        request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
        request.body = buildMultipart(payload, *payload.screenshotPNG, boundary);
    } else {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = jsonBody(payload);
    }
    const platform::HttpReply reply = platform::httpPost(request, settings_.http, stop);
    if (reply.status <= 0) throw FeedbackError::invalidResponse();
    if (reply.status < 200 || reply.status > 299)
        throw FeedbackError::httpError(reply.status, utf8OrEmpty(reply.body));
    const json::Value answer = json::parse(reply.body);
    if (!answer.is_object()) throw FeedbackError::invalidResponse();
    const auto id = answer.find("id");
    if (id == answer.end() || !id->is_string()) throw FeedbackError::invalidResponse();
    return id->get<std::string>();
}

FeedbackService::SubmitResult FeedbackService::submit(const Payload& payload) {
    try {
        return SubmitResult::sent(send(payload));
    } catch (...) {
        retryQueue_->enqueue(payload);
        return SubmitResult::queued();
    }
}

std::string FeedbackService::versionText(std::string_view shortVersion, std::string_view build) {
    const auto orZero = [](std::string_view text) {
        return text.empty() ? std::string("0") : std::string(text);
    };
    return orZero(shortVersion) + " (" + orZero(build) + ")";
}

std::string FeedbackService::appVersion() { return versionText(VISTREL_SHORT_VERSION, VISTREL_BUILD_NUMBER); }

std::string FeedbackService::osVersionText(std::string_view systemName, std::string_view release) {
    // "6.1.0-18-amd64" → 6, 1, 0; missing numbers count as 0.
    long numbers[3] = {0, 0, 0};
    const char* at = release.data();
    const char* end = release.data() + release.size();
    for (long& number : numbers) {
        const auto [next, error] = std::from_chars(at, end, number);
        if (error != std::errc()) break;
        at = next;
        if (at == end || *at != '.') break;
        ++at;
    }
    return std::string(systemName) + " " + std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) +
           "." + std::to_string(numbers[2]);
}

std::string FeedbackService::osVersion() {
    struct utsname names {};
    if (::uname(&names) != 0) return osVersionText("Linux", "");
    return osVersionText(names.sysname, names.release);
}

std::string FeedbackService::userName() {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return found->pw_name;
    return environment("USER").value_or(environment("LOGNAME").value_or(""));
}

}  // namespace vistrel
