#include "HttpsTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace vistrel::test {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct ExtDeleter {
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};

void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtDeleter> ext(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) throw std::runtime_error("certificate extension");
}

void writePem(const std::filesystem::path& path, const std::function<int(FILE*)>& write) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path.string());
    const int ok = write(file);
    std::fclose(file);
    if (ok != 1) throw std::runtime_error("cannot encode " + path.string());
}

// A self-signed certificate for 127.0.0.1 (EC P-256, valid for a day).
void makeCertificate(const std::filesystem::path& certificatePath, const std::filesystem::path& keyPath) {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error("key generation");
    std::unique_ptr<X509, CertDeleter> cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("certificate signing");
    writePem(certificatePath, [&](FILE* file) { return PEM_write_X509(file, cert.get()); });
    writePem(keyPath, [&](FILE* file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
}

constexpr char kStashedContentType[] = "X-Vistrel-Test-Content-Type";

bool isServerAddition(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

}  // namespace

HttpsTestServer::HttpsTestServer() {
    // The clients under test talk to 127.0.0.1 directly, whatever proxy the environment names.
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(proxy);
    certificate_ = dir_ / "server.pem";
    key_ = dir_ / "server-key.pem";
    makeCertificate(certificate_, key_);
    server_ = std::make_unique<httplib::SSLServer>(certificate_.c_str(), key_.c_str());
    if (!server_->is_valid()) throw std::runtime_error("HTTPS test server could not load its certificate");

    // The server parses multipart bodies itself and keeps no raw bytes of them; the tests compare
    // the raw bytes. So before the body is read, the request's content type is stashed under a
    // header of the test's own and replaced by a neutral one (the request object is not const;
    // the server only hands it out as const).
    server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        auto& headers = const_cast<httplib::Request&>(request).headers;
        const auto type = headers.find("Content-Type");
        if (type != headers.end()) {
            headers.emplace(kStashedContentType, type->second);
            type->second = "application/octet-stream";
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& read) {
        RecordedRequest recorded{request.method, request.path, request.version, {}, {}};
        for (const auto& [name, value] : request.headers) {
            if (name == kStashedContentType) {
                recorded.headers.emplace("Content-Type", value);
            } else if (!isServerAddition(name) && name != "Content-Type") {
                recorded.headers.emplace(name, value);
            }
        }
        read([&](const char* data, size_t length) {
            recorded.body.append(data, length);
            return true;
        });
        CannedReply reply;
        {
            std::unique_lock lock(mutex_);
            reply = replies_[std::min(served_, replies_.size() - 1)];
            ++served_;
            requests_.push_back(std::move(recorded));
            changed_.notify_all();
            changed_.wait_for(lock, reply.delay, [this] { return stopping_; });
        }
        response.status = reply.status;
        response.set_content(reply.body, reply.contentType.c_str());
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("HTTPS test server could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing to a server that has not started listening yet, and its accept would then
    // block forever: return only once the server is running, so the destructor can always stop it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            server_->stop();
            thread_.join();
            throw std::runtime_error("HTTPS test server did not start listening");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpsTestServer::~HttpsTestServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string HttpsTestServer::baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

void HttpsTestServer::setReply(CannedReply reply) { setReplies({std::move(reply)}); }

void HttpsTestServer::setReplies(std::vector<CannedReply> replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
    served_ = 0;
}

std::vector<RecordedRequest> HttpsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HttpsTestServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool HttpsTestServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(fd);  // bound but never listening: connections are refused
    return port;
}

}  // namespace vistrel::test
