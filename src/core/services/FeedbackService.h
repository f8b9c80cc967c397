#pragma once

// The one way a feedback message leaves the application: `submit` makes one attempt and, when
// it fails, hands the message to the persistent retry queue, which sends it later on its own.

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/http/HttpClient.h"
#include "core/services/FeedbackPayload.h"
#include "core/services/PersistentRetryQueue.h"

namespace vistrel {

template <>
struct RetryQueueCodec<FeedbackPayload> {
    static json::Value encode(const FeedbackPayload& payload) { return json::toJson(payload); }
    static FeedbackPayload decode(const json::Value& value, const std::string& path) {
        return json::asFeedbackPayload(value, path);
    }
};

// Where feedback goes. The server's address is the build's default (CMake cache variable
// VISTREL_FEEDBACK_SERVER), replaced by the settings key "OrvaneVistrel.feedbackServer", which
// the environment variable VISTREL_FEEDBACK_SERVER replaces in turn. Certificates are checked
// against the system's store, or against the PEM file named by "OrvaneVistrel.feedbackCAFile" /
// VISTREL_FEEDBACK_CA_FILE (a private server, the tests).
namespace FeedbackDeployment {
inline constexpr char serverSettingsKey[] = "OrvaneVistrel.feedbackServer";
inline constexpr char caFileSettingsKey[] = "OrvaneVistrel.feedbackCAFile";
inline constexpr char serverEnvironmentVariable[] = "VISTREL_FEEDBACK_SERVER";
inline constexpr char caFileEnvironmentVariable[] = "VISTREL_FEEDBACK_CA_FILE";
inline constexpr char recordsPath[] = "/api/collections/feedback/records";

std::string defaultServer();
// The server's address after the overrides, e.g. "https://feedback.example.org".
std::string server();
// The endpoint: the server's address (without trailing "/") followed by recordsPath.
std::string endpoint(std::string_view server);
std::optional<std::filesystem::path> caFile();
}  // namespace FeedbackDeployment

class FeedbackService {
public:
    using Payload = FeedbackPayload;
    using RetryQueue = PersistentRetryQueue<Payload>;

    struct SubmitResult {
        enum class Kind { sent, queued };
        Kind kind = Kind::queued;
        std::string id;  // the record's id when sent

        static SubmitResult sent(std::string id) { return {Kind::sent, std::move(id)}; }
        static SubmitResult queued() { return {Kind::queued, {}}; }
        friend bool operator==(const SubmitResult&, const SubmitResult&) = default;
    };

    struct Settings {
        std::string endpoint;
        platform::HttpOptions http;  // time limits, reply limit, CA file
        std::optional<std::filesystem::path> queueFile;
        std::vector<double> backoff = {1, 5, 30, 120, 600, 3600};
        std::int64_t maxAttempts = 12;
        RetryQueue::Sleep sleep;  // none: the real wait
    };

    // The deployment's settings: endpoint and CA file as above, 10 s to connect, 60 s in all,
    // replies up to 1 MiB, the queue in queueFileLocation().
    static Settings deploymentSettings();
    // "$XDG_DATA_HOME/OrvaneVistrel/feedback_retry_queue.json" ($XDG_DATA_HOME defaults to
    // ~/.local/share).
    static std::filesystem::path queueFileLocation();

    // The process's service, made at first use (thread-safe) with deploymentSettings(). Its
    // queue loads the file and starts retrying what an earlier process left in it.
    static FeedbackService& shared();
    // Makes the shared service at launch when an earlier run left messages in the queue file,
    // so they are sent without waiting for the next feedback. Reads a file: call it off the
    // main thread.
    static void resumePendingMessages();

    // Creates the queue (loading its file) and installs `send` as its executor.
    explicit FeedbackService(Settings settings);
    FeedbackService(const FeedbackService&) = delete;
    FeedbackService& operator=(const FeedbackService&) = delete;

    const std::string& endpoint() const { return settings_.endpoint; }
    RetryQueue& retryQueue() { return *retryQueue_; }

    // One POST of the payload; returns the new record's "id". Throws FeedbackError,
    // platform::HttpTransportError or json::DecodingError (a 2xx reply that is not JSON).
    // Blocks; safe from any thread, also concurrently.
    std::string send(const Payload& payload, std::stop_token stop = {}) const;

    // One attempt; on any failure the payload is queued (on disk before this returns) and
    // `queued` is answered. Never throws. Blocks: call it off the main thread.
    SubmitResult submit(const Payload& payload);

    // The multipart form body of a payload with a screenshot.
    static std::string buildMultipart(const Payload& payload, std::string_view screenshot,
                                      std::string_view boundary);

    // "<version> (<build>)" from the build; each part "0" when the build gave none.
    static std::string appVersion();
    static std::string versionText(std::string_view shortVersion, std::string_view build);
    // The kernel's name and its version as major.minor.patch, e.g. "Linux 6.1.0".
    static std::string osVersion();
    static std::string osVersionText(std::string_view systemName, std::string_view release);
    // The user's login name.
    static std::string userName();

    // The German diagnostics text from the capture engine's state and the recordings folder.
    // Main thread only.
    static std::string sammeleDiagnose();

private:
    Settings settings_;
    std::unique_ptr<RetryQueue> retryQueue_;  // last: its worker stops before the rest goes
};

}  // namespace vistrel
