// The feedback request against a real HTTPS server on 127.0.0.1.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "FeedbackTestSupport.h"
#include "HttpsTestServer.h"
#include "core/platform/http/HttpClient.h"
#include "core/services/FeedbackError.h"
#include "core/services/FeedbackService.h"

namespace vistrel {
namespace {

using test::CannedReply;
using test::HttpsTestServer;

FeedbackPayload samplePayload() {
    return test::feedbackMessage("Der Export hängt — bei 80 %\nZeile 2 \"zitiert\"");
}

FeedbackService::Settings settingsFor(const HttpsTestServer& server) {
    FeedbackService::Settings settings;
    settings.endpoint = FeedbackDeployment::endpoint(server.baseUrl());
    settings.http.caFile = server.certificateFile();
    settings.http.connectTimeout = std::chrono::seconds(5);
    settings.http.totalTimeout = std::chrono::seconds(5);
    return settings;  // no queue file
}

// The exception's text, or "" when the call succeeded.
template <class Call>
std::string failureOf(Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

TEST(FeedbackRequest, JsonBodyWithExactlyTheFieldsAndHeaders) {
    HttpsTestServer server;
    FeedbackService service(settingsFor(server));
    auto payload = samplePayload();
    EXPECT_EQ(service.send(payload), "rec1");
    payload.submitterEmail = "";  // present but empty: still sent
    EXPECT_EQ(service.send(payload), "rec1");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& first = requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/api/collections/feedback/records");
    EXPECT_EQ(first.version, "HTTP/1.1");
    std::multimap<std::string, std::string> expectedHeaders{
        {"Host", "127.0.0.1:" + std::to_string(server.port())},
        {"Content-Type", "application/json"},
        {"Content-Length", std::to_string(first.body.size())},
    };
    EXPECT_EQ(first.headers, expectedHeaders);  // no credentials, no agent, nothing else

    // Compact: no blank or line break between tokens.
    EXPECT_EQ(first.body.find("\": "), std::string::npos);
    EXPECT_EQ(first.body.find(", \""), std::string::npos);
    EXPECT_EQ(first.body.find('\n'), std::string::npos);
    const nlohmann::json expected = {{"text", payload.text},
                                     {"user_name", "ada"},
                                     {"app_version", "0.1.0 (1)"},
                                     {"os_version", "Linux 6.1.0"},
                                     {"app_module", payload.appModule},
                                     {"diagnose", payload.diagnose}};
    EXPECT_EQ(nlohmann::json::parse(first.body), expected);  // and no "submitter_email"

    const auto second = nlohmann::json::parse(requests[1].body);
    ASSERT_TRUE(second.contains("submitter_email"));
    EXPECT_EQ(second["submitter_email"], "");
}

TEST(FeedbackRequest, MultipartBodyByteForByte) {
    HttpsTestServer server;
    FeedbackService service(settingsFor(server));
    auto payload = samplePayload();
    payload.submitterEmail = "ada@example.org";
    payload.screenshotPNG = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    ASSERT_EQ(service.send(payload), "rec1");
    payload.submitterEmail.reset();
    payload.screenshotPNG = std::string();  // empty screenshot: still multipart
    ASSERT_EQ(service.send(payload), "rec1");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    std::string boundaries[2];
    for (int i = 0; i < 2; ++i) {
        const auto type = requests[i].headers.find("Content-Type");
        ASSERT_NE(type, requests[i].headers.end());
        std::smatch match;
        ASSERT_TRUE(std::regex_match(
            type->second, match,
            std::regex("multipart/form-data; boundary=(----OVFeedback-[0-9A-F]{8}-[0-9A-F]{4}-"
                       "4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})")))
            << type->second;
        boundaries[i] = match[1];
        EXPECT_EQ(boundaries[i].size(), 51u);
    }
    EXPECT_NE(boundaries[0], boundaries[1]);

    const std::string b = boundaries[0];
    const std::string expected =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\n" + payload.text + "\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"user_name\"\r\n\r\nada\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"app_version\"\r\n\r\n0.1.0 (1)\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"os_version\"\r\n\r\nLinux 6.1.0\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"app_module\"\r\n\r\n" + payload.appModule + "\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"diagnose\"\r\n\r\n" + payload.diagnose +
        "\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"submitter_email\"\r\n\r\nada@example.org\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"screenshot\"; filename=\"feedback.png\"\r\n" +
        "Content-Type: image/png\r\n\r\n" + std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "\r\n" + "--" +
        b + "--\r\n";
    EXPECT_EQ(requests[0].body, expected);

    const std::string c = boundaries[1];
    const std::string tail =
        "--" + c + "\r\nContent-Disposition: form-data; name=\"screenshot\"; filename=\"feedback.png\"\r\n" +
        "Content-Type: image/png\r\n\r\n\r\n--" + c + "--\r\n";
    ASSERT_GE(requests[1].body.size(), tail.size());
    EXPECT_EQ(requests[1].body.substr(requests[1].body.size() - tail.size()), tail);
    EXPECT_EQ(requests[1].body.find("submitter_email"), std::string::npos);
}

TEST(FeedbackRequest, RepliesMapToTheirResultsAndTexts) {
    HttpsTestServer server;
    FeedbackService service(settingsFor(server));
    const std::string long404(1000, 'x');
    std::string umlauts;  // 250 characters of two bytes each: the text cuts after 200 characters
    for (int i = 0; i < 250; ++i) umlauts += "ü";
    std::string umlauts200;
    for (int i = 0; i < 200; ++i) umlauts200 += "ü";
    struct Case {
        CannedReply reply;
        std::string result;  // the id, or "!" and the error text
    };
    const Case cases[] = {
        {{201, R"({"id":"abc"})"}, "abc"},
        {{200, R"({"id":"x1","created":"2026"})"}, "x1"},
        {{299, R"({"id":"edge"})"}, "edge"},
        {{200, R"({"id":42})"}, "!Ungültige Antwort vom Feedback-Server"},
        {{200, R"(["abc"])"}, "!Ungültige Antwort vom Feedback-Server"},
        {{200, R"({"name":"abc"})"}, "!Ungültige Antwort vom Feedback-Server"},
        {{300, R"({"id":"abc"})"}, "!HTTP 300: {\"id\":\"abc\"}"},
        {{302, ""}, "!HTTP 302: "},
        {{404, long404, "text/plain"}, "!HTTP 404: " + long404.substr(0, 200)},
        {{400, umlauts, "text/plain"}, "!HTTP 400: " + umlauts200},
        {{500, std::string("\xff\xfe broken", 9), "text/plain"}, "!HTTP 500: "},
        {{503, "Service Unavailable", "text/plain"}, "!HTTP 503: Service Unavailable"},
    };
    for (const auto& c : cases) {
        server.setReply(c.reply);
        std::string outcome;
        try {
            outcome = service.send(samplePayload());
        } catch (const FeedbackError& error) {
            outcome = std::string("!") + error.what();
        }
        EXPECT_EQ(outcome, c.result) << "status " << c.reply.status;
    }
    // A 2xx reply that is no JSON at all: the parser's own error.
    for (const char* body : {"", "not json", "{\"id\":"}) {
        server.setReply({200, body, "text/plain"});
        EXPECT_THROW(service.send(samplePayload()), json::DecodingError) << body;
    }
}

TEST(FeedbackRequest, MalformedOrPlainAddressesFailBeforeSending) {
    HttpsTestServer server;
    for (const std::string& endpoint :
         {std::string("not a url"), std::string(""), std::string("https://"),
          "http://127.0.0.1:" + std::to_string(server.port()) + "/api/collections/feedback/records",
          std::string("ftp://127.0.0.1/x"), std::string("127.0.0.1/api")}) {
        FeedbackService::Settings settings = settingsFor(server);
        settings.endpoint = endpoint;
        FeedbackService service(settings);
        EXPECT_EQ(failureOf([&] { service.send(samplePayload()); }), "Ungültige Feedback-URL") << endpoint;
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(FeedbackRequest, TransportFailuresComeFromTheConnection) {
    HttpsTestServer server;
    using Kind = platform::HttpTransportError::Kind;
    const auto kindOf = [](FeedbackService& service) -> std::optional<Kind> {
        try {
            service.send(samplePayload());
        } catch (const platform::HttpTransportError& error) {
            return error.kind();
        }
        return std::nullopt;
    };

    {  // nothing listens
        FeedbackService::Settings settings = settingsFor(server);
        settings.endpoint =
            FeedbackDeployment::endpoint("https://127.0.0.1:" + std::to_string(test::unusedPort()));
        FeedbackService service(settings);
        EXPECT_EQ(kindOf(service), Kind::failed);
    }
    {  // the server's certificate is not trusted: verification is never switched off
        FeedbackService::Settings settings = settingsFor(server);
        settings.http.caFile = std::filesystem::path("/nonexistent/ca.pem");
        FeedbackService service(settings);
        EXPECT_EQ(kindOf(service), Kind::failed);
        settings.http.caFile.reset();  // the system's store does not know the test's certificate
        FeedbackService systemStore(settings);
        EXPECT_EQ(kindOf(systemStore), Kind::failed);
        EXPECT_EQ(server.requestCount(), 0u);
    }
    {  // a server that stalls past the time limit
        FeedbackService::Settings settings = settingsFor(server);
        settings.http.totalTimeout = std::chrono::milliseconds(700);
        FeedbackService service(settings);
        server.setReply({201, R"({"id":"late"})", "application/json", std::chrono::seconds(5)});
        EXPECT_EQ(kindOf(service), Kind::timedOut);
    }
    {  // a reply over the size limit is not read on
        FeedbackService::Settings settings = settingsFor(server);
        settings.http.maxReplyBytes = 1000;
        FeedbackService service(settings);
        server.setReply({201, R"({"id":")" + std::string(5000, 'a') + R"("})"});
        EXPECT_EQ(kindOf(service), Kind::replyTooLarge);
    }
}

TEST(FeedbackRequest, StopRequestCancelsARunningRequest) {
    HttpsTestServer server;
    server.setReply({201, R"({"id":"late"})", "application/json", std::chrono::seconds(5)});
    FeedbackService service(settingsFor(server));
    std::stop_source stop;
    std::thread canceller([&] {
        server.waitForRequests(1);
        stop.request_stop();
    });
    try {
        service.send(samplePayload(), stop.get_token());
        ADD_FAILURE() << "a cancelled request succeeded";
    } catch (const platform::HttpTransportError& error) {
        EXPECT_EQ(error.kind(), platform::HttpTransportError::Kind::cancelled);
    }
    canceller.join();
}

}  // namespace
}  // namespace vistrel
