/*
 * The constructor does all the work: it makes two P-256 keys, has the CA sign itself, has the CA's
 * key sign the server certificate and writes three PEM files into a new folder. The path methods
 * only derive names from that folder. The destructor deletes it, so the object must live for as
 * long as a client or server may still open the files. A failed step throws, and the test then has
 * no certificates at all.
 */
#pragma once
// A throw-away certificate authority and one server certificate signed by it, made when a test
// starts and written as PEM files into a temporary folder: the CA for the client's trust store,
// the certificate and key for a loopback TLS server. Names are under .localhost, which libcurl
// resolves to the loopback address itself.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace artwork_test {

class TestCertificates {
public:
    // Needs at least one name: the first one also becomes the server certificate's common name.
    explicit TestCertificates(const std::vector<std::string>& dnsNames) {
        // A fresh folder each time: libcurl keeps a trust store it read by path for a while.
        std::string pattern = (std::filesystem::temp_directory_path() / "vantelle-tls-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the folder's real name is known only after the
        // call.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        folder_ = pattern;
        Key caKey(EVP_EC_gen("P-256"));
        Key serverKey(EVP_EC_gen("P-256"));
        if (!caKey || !serverKey) throw std::runtime_error("key generation failed");
        // No issuer and the same key twice make this certificate self-signed.
        Cert ca(make(caKey.get(), caKey.get(), nullptr, "Vantelle Test CA", true, {}, 1));
        std::string san;
        // Two names a.localhost and b.localhost give "DNS:a.localhost,DNS:b.localhost".
        for (const auto& n : dnsNames) san += (san.empty() ? "DNS:" : ",DNS:") + n;
        Cert server(make(serverKey.get(), caKey.get(), ca.get(), dnsNames.front().c_str(), false, san, 2));
        writeCert(caPath(), ca.get());
        writeCert(certificatePath(), server.get());
        writeKey(keyPath(), serverKey.get());
    }
    ~TestCertificates() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // A copy would delete the same folder a second time, while the other object still hands out
    // its paths.
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    std::string caPath() const { return (folder_ / "ca.pem").string(); }
    std::string certificatePath() const { return (folder_ / "server.pem").string(); }
    std::string keyPath() const { return (folder_ / "server.key").string(); }

private:
    struct KeyFree {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    struct CertFree {
        void operator()(X509* c) const { X509_free(c); }
    };
    using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
    using Cert = std::unique_ptr<X509, CertFree>;

    static void extend(X509* cert, X509* issuer, int nid, const std::string& value) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The context supplies the keys for values such as "hash" and "keyid"; a certificate
        // without an issuer serves as its own.
        X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        if (!ext) throw std::runtime_error("bad certificate extension");
        // The certificate takes a copy, so the extension is still ours to free.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }

    // Returns a certificate that the caller owns; the constructor puts it straight into a Cert.
    static X509* make(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* commonName, bool ca,
                      const std::string& san, long serial) {
        X509* cert = X509_new();
        // The field counts from zero: 2 means X.509 version 3, which extensions require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
        // Valid from an hour ago until two days from now, so a slightly slow clock does not reject
        // it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 86400);
        // Must come before the extensions, because "hash" is computed from this public key.
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
        extend(cert, issuer, NID_subject_key_identifier, "hash");
        if (ca) {
            extend(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
            extend(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            extend(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
            extend(cert, issuer, NID_key_usage, "critical,digitalSignature");
            extend(cert, issuer, NID_ext_key_usage, "serverAuth");
            // Refers to the issuer's subject key identifier, which the CA received when it was
            // made.
            extend(cert, issuer, NID_authority_key_identifier, "keyid:always");
            extend(cert, issuer, NID_subject_alt_name, san);
        }
        // Signing comes last: the signature covers all fields and extensions, so a later change
        // would invalidate it.
        if (X509_sign(cert, signer, EVP_sha256()) == 0) throw std::runtime_error("signing failed");
        return cert;
    }

    static void writeCert(const std::string& path, X509* cert) {
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f || !PEM_write_X509(f, cert)) throw std::runtime_error("cannot write " + path);
        std::fclose(f);
    }
    static void writeKey(const std::string& path, EVP_PKEY* key) {
        FILE* f = std::fopen(path.c_str(), "w");
        // No cipher and no passphrase: the key is written unencrypted, so a server can load it
        // without a prompt.
        if (!f || !PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr)) throw std::runtime_error("cannot write " + path);
        std::fclose(f);
    }

    std::filesystem::path folder_;
};

}  // namespace artwork_test
