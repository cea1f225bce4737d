// The server speaking HTTPS itself, with a certificate made for the test.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include "server_fixture.h"

namespace medora::testing {
namespace {

// Writes a self-signed certificate for 127.0.0.1 and its key as PEM files.
void writeSelfSigned(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    // The subject is also used as the issuer below and the certificate is signed with its own key,
    // so the client can load this same file as its CA.
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Both times are seconds from now: valid since a minute ago and for one more hour, so a small
    // clock difference cannot make it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The address is an IP entry, not a DNS name, because that is the kind a connection to a bare
    // address is matched with. X509_add_ext copies the extension, so this one is freed here.
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    // Signing comes last because the signature covers all the fields set above. It returns the
    // signature's length, so zero means failure.
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
    FILE* c = std::fopen(certPath.c_str(), "wb");
    PEM_write_X509(c, cert);
    std::fclose(c);
    FILE* k = std::fopen(keyPath.c_str(), "wb");
    PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(k);
    X509_free(cert);
    EVP_PKEY_free(key);
}

TEST(SyncServerTls, ServesHttpsWithTheGivenCertificate) {
    TempDir dir;
    writeSelfSigned(dir.file("cert.pem"), dir.file("key.pem"));
    SqliteSyncStorage storage(dir.file("sync.db"));
    std::string key = newAccountKey();
    storage.addAccount("lab", accountKeyHash(key), kStartMillis);
    SyncService service(storage, roomyLimits(), [] { return kStartMillis; });
    HttpOptions options;
    // Port 0 lets the system choose a free port; bind() returns it before the serving thread
    // starts, so both clients know where to connect.
    options.port = 0;
    options.threads = 4;
    options.tlsCert = dir.file("cert.pem");
    options.tlsKey = dir.file("key.pem");
    SyncHttpServer server(service, options);
    ASSERT_TRUE(server.tls());
    int port = server.bind();
    std::thread serving([&] { server.run(); });

    httplib::SSLClient tls("127.0.0.1", port);
    tls.set_ca_cert_path(dir.file("cert.pem").c_str());
    tls.enable_server_certificate_verification(true);
    auto answer =
        tls.Post("/api/sync/state", writeStateRequest(credentialOf(key)), "application/json");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, R"({"ready":false})");
    // Plain HTTP on the TLS port gets no answer.
    httplib::Client plain("127.0.0.1", port);
    plain.set_read_timeout(10);
    auto refused =
        plain.Post("/api/sync/state", writeStateRequest(credentialOf(key)), "application/json");
    EXPECT_TRUE(!refused || refused->status >= 400);

    // The thread uses the server by reference, so run() must end and be joined before the server,
    // service and storage are destroyed.
    server.stop();
    serving.join();
}

TEST(SyncServerTls, RefusesToStartWithoutAUsableCertificate) {
    TempDir dir;
    SqliteSyncStorage storage(dir.file("sync.db"));
    SyncService service(storage, roomyLimits(), [] { return kStartMillis; });
    dir.write("cert.pem", "not a certificate");
    HttpOptions options;
    options.tlsCert = dir.file("cert.pem");
    options.tlsKey = dir.file("missing.pem");
    EXPECT_THROW(SyncHttpServer(service, options), std::runtime_error);
}

}  // namespace
}  // namespace medora::testing
