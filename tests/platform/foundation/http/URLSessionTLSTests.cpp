// TLS against a loopback server whose certificates the test makes: which roots are trusted, and
// that an https request never goes on over plain http.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/URLSession.h"

using namespace platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Each test makes two self-signed roots, A and B, and a server certificate signed by B, and writes
// them as PEM files to a temporary folder. Two loopback servers then run on their own threads: one
// speaks TLS with that certificate, the other speaks plain HTTP and counts its hits. One test
// calls the transport directly and varies the bundle and folder it is given; the other goes
// through a session to a path that redirects to the plain server. SetUp binds both ports before a
// test builds a URL from them, and TearDown stops the servers before it joins their threads.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key newKey() { return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")); }

// A root when issuer is null; otherwise a server certificate for 127.0.0.1 signed by it.
Cert newCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey) {
    // Kept across calls, so certificates from one issuer never share a serial: the first fixture
    // uses 1, 2 and 3, the next 4, 5 and 6.
    static long serial = 1;
    Cert cert(X509_new());
    X509* x = cert.get();
    // The field counts from zero, so 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    // This points into the certificate itself, so adding the entry edits the subject in place.
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // The subject must be filled in first: a root copies its own subject as issuer, which makes it
    // self-issued.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The "hash" key identifier is computed from the public key of the subject certificate given
    // here, so the key has to be set before the extensions are built.
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    const bool root = issuer == nullptr;
    // NID_undef marks an entry that a root skips. A root therefore gets three extensions and a
    // server certificate all five, including the IP address that clients match against 127.0.0.1.
    const std::pair<int, const char*> extensions[] = {
        {NID_basic_constraints, root ? "critical,CA:TRUE" : "critical,CA:FALSE"},
        {NID_key_usage, root ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature"},
        {NID_subject_key_identifier, "hash"},
        {root ? NID_undef : NID_ext_key_usage, "serverAuth"},
        {root ? NID_undef : NID_subject_alt_name, "IP:127.0.0.1"},
    };
    for (const auto& [nid, value] : extensions) {
        if (nid == NID_undef) continue;
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        EXPECT_NE(ext, nullptr) << value;
        if (!ext) continue;
        // X509_add_ext stores a copy, so the original still has to be freed here.
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers every field set above. A root has no issuer
    // key and signs with its own.
    EXPECT_GT(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()), 0);
    return cert;
}

void writePEM(const fs::path& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    PEM_write_X509(f, cert);
    std::fclose(f);
}

void writePEM(const fs::path& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // With no cipher the key is written unencrypted, so the server can load it without a
    // passphrase.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

class URLSessionTLSTest : public ::testing::Test {
protected:
    VirtualRuntime runtime;
    fs::path dir;
    fs::path rootA, rootB, folderB;  // folderB: a certificate folder (hashed names) holding root B
    std::unique_ptr<httplib::SSLServer> secure;
    httplib::Server plain;
    std::thread secureThread, plainThread;
    int securePort = 0, plainPort = 0;
    // Atomic because the plain server's threads raise it while the test thread reads it.
    std::atomic<int> plainHits{0};

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vantelle-tls-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the
        // string holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        Key keyA = newKey(), keyB = newKey(), serverKey = newKey();
        ASSERT_TRUE(keyA && keyB && serverKey);
        Cert certA = newCertificate(keyA.get(), "Vantelle Test Root A", nullptr, nullptr);
        Cert certB = newCertificate(keyB.get(), "Vantelle Test Root B", nullptr, nullptr);
        Cert server = newCertificate(serverKey.get(), "127.0.0.1", certB.get(), keyB.get());
        rootA = dir / "rootA.pem";
        rootB = dir / "rootB.pem";
        folderB = dir / "certs";
        fs::create_directory(folderB);
        writePEM(rootA, certA.get());
        writePEM(rootB, certB.get());
        char hashed[32];
        // OpenSSL finds a root in a folder by file name: the subject hash as eight hex digits,
        // then a number that tells equal hashes apart, here 0.
        std::snprintf(hashed, sizeof hashed, "%08lx.0", X509_subject_name_hash(certB.get()));
        writePEM(folderB / hashed, certB.get());
        writePEM(dir / "server.pem", server.get());
        writePEM(dir / "server.key", serverKey.get());

        plain.Get("/hello", [this](const httplib::Request&, httplib::Response& res) {
            ++plainHits;
            res.set_content("plain", "text/plain");
        });
        // One request per connection, so no idle connection keeps a server thread busy when
        // TearDown joins.
        plain.set_keep_alive_max_count(1);
        // Binding here rather than on the thread makes the port known before any URL is built from
        // it.
        plainPort = plain.bind_to_any_port("127.0.0.1");
        ASSERT_GT(plainPort, 0);
        plainThread = std::thread([this] { plain.listen_after_bind(); });

        // The constructor loads both PEM files, so they must be on disk by now.
        secure = std::make_unique<httplib::SSLServer>((dir / "server.pem").c_str(), (dir / "server.key").c_str());
        ASSERT_TRUE(secure->is_valid());
        secure->Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
        secure->Get("/to-plain", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://127.0.0.1:" + std::to_string(plainPort) + "/hello");
        });
        secure->set_keep_alive_max_count(1);
        securePort = secure->bind_to_any_port("127.0.0.1");
        ASSERT_GT(securePort, 0);
        secureThread = std::thread([this] { secure->listen_after_bind(); });
    }

    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, so the TLS server may be null and
        // either thread may never have started.
        if (secure) secure->stop();
        plain.stop();
        if (secureThread.joinable()) secureThread.join();
        if (plainThread.joinable()) plainThread.join();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string secureURL(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(securePort) + path; }

    // Straight through the libcurl transport, which can be pointed at another certificate folder.
    HTTPResult send(const std::string& caBundle, const std::string& caFolder) {
        HTTPTransferRequest request;
        request.url = secureURL("/hello");
        request.idleTimeout = 5s;
        request.totalTimeout = 5s;
        request.maximumBodyBytes = 1 << 20;
        request.maximumHeaderBytes = 1 << 16;
        request.caBundlePath = caBundle;
        request.caFolderPath = caFolder;
        // Shared with the callback, so the promise still exists if a result arrives after the wait
        // below has given up.
        auto promise = std::make_shared<std::promise<HTTPResult>>();
        auto future = promise->get_future();
        auto transfer = curlHTTPTransport()->start(request, [promise](HTTPResult r) { promise->set_value(std::move(r)); });
        // Both time-outs above are 5 s, so the transport has time to report its own before this 10
        // s limit is reached.
        if (future.wait_for(10s) != std::future_status::ready) return URLError(URLError::Code::transport, "no result");
        return future.get();
    }
};

TEST_F(URLSessionTLSTest, AGivenBundleIsTheOnlyTrustStore) {
    HTTPResult trusted = send(rootB.string(), "");
    ASSERT_TRUE(trusted.ok()) << trusted.error().detail();
    EXPECT_EQ(trusted.response().bodyText(), "secure");

    // Without a bundle the certificate folder counts…
    HTTPResult fromFolder = send("", folderB.string());
    ASSERT_TRUE(fromFolder.ok()) << fromFolder.error().detail();
    // …but a bundle replaces it: a root only in the folder is not trusted.
    HTTPResult pinned = send(rootA.string(), folderB.string());
    ASSERT_FALSE(pinned.ok());
    EXPECT_EQ(pinned.error().code(), URLError::Code::transport) << pinned.error().detail();

    // Neither folder nor bundle knows the test root.
    EXPECT_FALSE(send(rootA.string(), "").ok());
}

TEST_F(URLSessionTLSTest, AnHttpsRequestIsNeverRedirectedToPlainHttp) {
    auto config = URLSessionConfiguration::defaultConfiguration();
    // Trusting root B lets the handshake succeed, so the request gets as far as the redirect.
    config.caBundlePath = rootB.string();
    URLSession session(config);
    auto result = std::make_shared<std::optional<HTTPResult>>();
    URLRequest request(secureURL("/to-plain"));
    request.setValue("api-key-123", "X-Api-Key");
    session.dataTask(request, [result](HTTPResult r) { result->emplace(std::move(r)); });
    ASSERT_TRUE(runtime.waitFor([&] { return result->has_value(); }, 10000ms));
    ASSERT_FALSE((*result)->ok());
    EXPECT_EQ((*result)->error().code(), URLError::Code::unsupportedURL) << (*result)->error().detail();
    // The error keeps the status of the redirect that was refused; set_redirect sends 302 by
    // default.
    EXPECT_EQ((*result)->error().statusCode(), 302);
    // The plain server's handler never ran, so the API key set above did not reach it.
    EXPECT_EQ(plainHits.load(), 0);
}

}  // namespace
