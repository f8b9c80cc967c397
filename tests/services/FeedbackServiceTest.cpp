// Submission (one attempt, then the queue), deployment settings, versions and diagnostics.
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>
#include <QLocale>

#include "FeedbackTestSupport.h"
#include "HttpsTestServer.h"
#include "SettingsSandbox.h"
#include "TempDir.h"
#include "core/services/FeedbackDiagnose.h"
#include "core/services/FeedbackService.h"

namespace vistrel {
namespace {

using test::CannedReply;
using test::eventually;
using test::HttpsTestServer;

FeedbackPayload message(const std::string& text) { return test::feedbackMessage(text); }

struct Waits {
    std::mutex mutex;
    std::vector<double> list;
    std::condition_variable_any changed;
};

FeedbackService::Settings settingsFor(const HttpsTestServer& server, const std::filesystem::path& queueFile,
                                      Waits& waits) {
    FeedbackService::Settings settings;
    settings.endpoint = FeedbackDeployment::endpoint(server.baseUrl());
    settings.http.caFile = server.certificateFile();
    settings.http.totalTimeout = std::chrono::seconds(5);
    settings.queueFile = queueFile;
    // Each wait is recorded and then lasts until the test ends (the queue's stop).
    settings.sleep = [&waits](double seconds, std::stop_token stop) {
        std::unique_lock lock(waits.mutex);
        waits.list.push_back(seconds);
        waits.changed.notify_all();
        waits.changed.wait(lock, stop, [] { return false; });
    };
    return settings;
}

TEST(FeedbackService, ADeliveredMessageIsSentAndNeverQueued) {
    HttpsTestServer server;
    server.setReply({201, R"({"id":"abc123"})"});
    test::TempDir dir;
    Waits waits;
    FeedbackService service(settingsFor(server, dir / "OrvaneVistrel" / "feedback_retry_queue.json", waits));
    EXPECT_EQ(service.submit(message("hello")), FeedbackService::SubmitResult::sent("abc123"));
    EXPECT_FALSE(std::filesystem::exists(dir / "OrvaneVistrel" / "feedback_retry_queue.json"));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(FeedbackService, AFailedMessageIsQueuedOnDiskAndRetriedByTheQueue) {
    HttpsTestServer server;
    // 500 for the submit and the queue's first try, then the record is made.
    server.setReplies({{500, "down"}, {500, "down"}, {201, R"({"id":"late1"})"}});
    test::TempDir dir;
    const auto file = dir / "OrvaneVistrel" / "feedback_retry_queue.json";
    Waits waits;
    auto settings = settingsFor(server, file, waits);
    settings.sleep = [&waits](double seconds, std::stop_token) {  // returns at once
        std::lock_guard lock(waits.mutex);
        waits.list.push_back(seconds);
    };
    FeedbackService service(settings);
    EXPECT_EQ(service.submit(message("keep trying")), FeedbackService::SubmitResult::queued());
    ASSERT_TRUE(server.waitForRequests(3));
    ASSERT_TRUE(eventually([&] { return service.retryQueue().pendingCount() == 0; }));
    std::lock_guard lock(waits.mutex);
    EXPECT_EQ(waits.list, std::vector<double>{1});  // first queue attempt at once, then one wait of 1 s
    EXPECT_EQ(nlohmann::json::parse(test::readFile(file)), nlohmann::json::array());
    for (const auto& request : server.requests())
        EXPECT_NE(request.body.find("keep trying"), std::string::npos);
}

TEST(FeedbackService, QueuedWhileTheServerIsDownArrivesOnceAfterARestart) {
    test::TempDir dir;
    const auto file = dir / "OrvaneVistrel" / "feedback_retry_queue.json";
    Waits waits;
    {
        HttpsTestServer down;  // only for its certificate; the endpoint names a dead port
        auto settings = settingsFor(down, file, waits);
        settings.endpoint =
            FeedbackDeployment::endpoint("https://127.0.0.1:" + std::to_string(test::unusedPort()));
        FeedbackService service(settings);
        EXPECT_EQ(service.submit(message("while offline")), FeedbackService::SubmitResult::queued());
        // The queue tries once more at once; after it fails the file counts one attempt.
        std::unique_lock lock(waits.mutex);
        ASSERT_TRUE(
            waits.changed.wait_for(lock, std::chrono::seconds(10), [&] { return !waits.list.empty(); }));
        EXPECT_EQ(waits.list[0], 1);
        const auto stored = nlohmann::json::parse(test::readFile(file));
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]["attempts"], 1);
        EXPECT_EQ(stored[0]["operation"]["text"], "while offline");
    }  // the "application" ends during the wait

    HttpsTestServer server;
    Waits laterWaits;
    FeedbackService restarted(settingsFor(server, file, laterWaits));
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(eventually([&] { return restarted.retryQueue().pendingCount() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.requestCount(), 1u) << "exactly once";
    EXPECT_NE(server.requests()[0].body.find("while offline"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(test::readFile(file)), nlohmann::json::array());
}

// The only test that makes the process's shared service.
TEST(FeedbackService, ALaunchSendsWhatAnEarlierRunLeftQueued) {
    test::SettingsSandbox sandbox;
    test::TempDir data;
    HttpsTestServer server;
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string restore = saved ? saved : "";
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    setenv(FeedbackDeployment::serverEnvironmentVariable, server.baseUrl().c_str(), 1);
    setenv(FeedbackDeployment::caFileEnvironmentVariable, server.certificateFile().c_str(), 1);

    FeedbackService::resumePendingMessages();  // nothing stored: nothing made, nothing created
    EXPECT_FALSE(std::filesystem::exists(data / "OrvaneVistrel"));

    const auto file = FeedbackService::queueFileLocation();
    ASSERT_EQ(file, data / "OrvaneVistrel" / "feedback_retry_queue.json");
    PersistentRetryQueue<FeedbackPayload>(file, {1}, 12).enqueue(message("left by the last run"));
    FeedbackService::resumePendingMessages();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_NE(server.requests()[0].body.find("left by the last run"), std::string::npos);
    EXPECT_TRUE(eventually([&] { return test::readFile(file) == "[]"; }));

    unsetenv(FeedbackDeployment::serverEnvironmentVariable);
    unsetenv(FeedbackDeployment::caFileEnvironmentVariable);
    if (saved)
        setenv("XDG_DATA_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(FeedbackService, DeploymentAddressComesFromEnvironmentThenSettingsThenBuild) {
    test::SettingsSandbox sandbox;
    unsetenv(FeedbackDeployment::serverEnvironmentVariable);
    unsetenv(FeedbackDeployment::caFileEnvironmentVariable);
    EXPECT_EQ(FeedbackDeployment::server(), FeedbackDeployment::defaultServer());
    EXPECT_TRUE(FeedbackDeployment::defaultServer().starts_with("https://"));
    EXPECT_FALSE(FeedbackDeployment::caFile());

    QSettings().setValue(FeedbackDeployment::serverSettingsKey, "https://settings.example:8443/");
    QSettings().setValue(FeedbackDeployment::caFileSettingsKey, "/etc/settings-ca.pem");
    EXPECT_EQ(FeedbackDeployment::server(), "https://settings.example:8443/");
    EXPECT_EQ(FeedbackDeployment::caFile(), std::filesystem::path("/etc/settings-ca.pem"));
    EXPECT_EQ(FeedbackService::deploymentSettings().endpoint,
              "https://settings.example:8443/api/collections/feedback/records");

    setenv(FeedbackDeployment::serverEnvironmentVariable, "https://env.example", 1);
    setenv(FeedbackDeployment::caFileEnvironmentVariable, "/tmp/env-ca.pem", 1);
    EXPECT_EQ(FeedbackService::deploymentSettings().endpoint,
              "https://env.example/api/collections/feedback/records");
    EXPECT_EQ(FeedbackService::deploymentSettings().http.caFile, std::filesystem::path("/tmp/env-ca.pem"));
    unsetenv(FeedbackDeployment::serverEnvironmentVariable);
    unsetenv(FeedbackDeployment::caFileEnvironmentVariable);

    const auto settings = FeedbackService::deploymentSettings();
    EXPECT_EQ(settings.http.totalTimeout, std::chrono::seconds(60));
    EXPECT_EQ(settings.backoff, (std::vector<double>{1, 5, 30, 120, 600, 3600}));
    EXPECT_EQ(settings.maxAttempts, 12);
}

TEST(FeedbackService, QueueFileLivesInTheUsersDataFolder) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string restore = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(FeedbackService::queueFileLocation(), "/data/home/OrvaneVistrel/feedback_retry_queue.json");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(
        FeedbackService::queueFileLocation(),
        std::filesystem::path(std::getenv("HOME")) / ".local/share/OrvaneVistrel/feedback_retry_queue.json");
    if (saved)
        setenv("XDG_DATA_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(FeedbackService, VersionTexts) {
    EXPECT_EQ(FeedbackService::versionText("2.1", "57"), "2.1 (57)");
    EXPECT_EQ(FeedbackService::versionText("2.1", ""), "2.1 (0)");
    EXPECT_EQ(FeedbackService::versionText("", ""), "0 (0)");
    EXPECT_EQ(FeedbackService::appVersion(),
              std::string(VISTREL_TEST_PROJECT_VERSION) + " (" + VISTREL_TEST_BUILD_NUMBER + ")");

    const std::pair<std::string, std::string> releases[] = {
        {"6.1.0-18-amd64", "Linux 6.1.0"},
        {"6.8.12", "Linux 6.8.12"},
        {"5.15", "Linux 5.15.0"},
        {"4", "Linux 4.0.0"},
        {"", "Linux 0.0.0"},
        {"6.1.55+rpt-rpi", "Linux 6.1.55"},
    };
    for (const auto& [release, text] : releases)
        EXPECT_EQ(FeedbackService::osVersionText("Linux", release), text);
    EXPECT_TRUE(FeedbackService::osVersion().starts_with("Linux "));
    EXPECT_FALSE(FeedbackService::userName().empty());
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::string line;
    std::istringstream stream(text);
    while (std::getline(stream, line)) result.push_back(line);
    return result;
}

TEST(FeedbackDiagnose, LinesForEngineStatesAndFolders) {
    test::TempDir dir;
    const auto recordings = dir / "Recordings";
    for (const char* folder : {"Recording_A", "Recording_B", ".Recording_hidden"})
        dir.write(std::string("Recordings/") + folder + "/screen.mov", "x");
    dir.write("Recordings/Recording_empty/cursor.json", "{}");
    dir.write("Recordings/loose.mov", "x");
    std::filesystem::create_directories(recordings / "Recording_dir" / "screen.mov");  // a folder counts too

    struct Case {
        DiagnoseFacts facts;
        std::vector<std::string> expected;  // lines 6–13
    };
    const Case cases[] = {
        {{true, false, 2, 1, 0, recordings},
         {"Berechtigung Bildschirm: erteilt", "Aktiv am Aufnehmen: nein", "Verfügbare Displays: 2",
          "Mikrofone: 1", "Webcams: 0", "", "Speicherort: " + recordings.string(),
          "Aufnahmen am Speicherort: 4"}},
        {{false, true, 0, 0, 3, dir / "missing"},
         {"Berechtigung Bildschirm: fehlt", "Aktiv am Aufnehmen: ja", "Verfügbare Displays: 0",
          "Mikrofone: 0", "Webcams: 3", "", "Speicherort: " + (dir / "missing").string(),
          "Aufnahmen am Speicherort: (Ordner nicht lesbar)"}},
        {{false, false, 1, 12, 1, recordings / "Recording_A" / "screen.mov"},  // a file, not a folder
         {"Berechtigung Bildschirm: fehlt", "Aktiv am Aufnehmen: nein", "Verfügbare Displays: 1",
          "Mikrofone: 12", "Webcams: 1", "",
          "Speicherort: " + (recordings / "Recording_A" / "screen.mov").string(),
          "Aufnahmen am Speicherort: (Ordner nicht lesbar)"}},
    };
    for (const auto& c : cases) {
        const std::string text = diagnoseText(c.facts, "12.12.26, 14:05", "0.1.0 (1)", "Linux 6.1.0");
        EXPECT_NE(text.back(), '\n');
        std::vector<std::string> expected = {"=== OrvaneVistrel Diagnose ===", "Datum: 12.12.26, 14:05",
                                             "App-Version: 0.1.0 (1)", "System: Linux 6.1.0", ""};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(lines(text), expected);
    }
}

TEST(FeedbackDiagnose, ReadsTheCaptureEngine) {
    test::SettingsSandbox sandbox;
    test::TempDir dir;
    QSettings().setValue("OrvaneVistrel.SaveLocation", QString::fromStdString(dir.path().string()));
    const auto text = lines(FeedbackService::sammeleDiagnose());
    ASSERT_EQ(text.size(), 13u);
    EXPECT_EQ(text[2], "App-Version: " + FeedbackService::appVersion());
    EXPECT_EQ(text[3], "System: " + FeedbackService::osVersion());
    EXPECT_EQ(text[5], "Berechtigung Bildschirm: fehlt");  // nothing asked for permission in this process
    EXPECT_EQ(text[6], "Aktiv am Aufnehmen: nein");
    EXPECT_EQ(text[11], "Speicherort: " + dir.path().string());
    EXPECT_EQ(text[12], "Aufnahmen am Speicherort: 0");
    EXPECT_EQ(text[1], "Datum: " + diagnoseDateText());
}

}  // namespace
}  // namespace vistrel
