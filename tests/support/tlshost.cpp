// The Debian build of cpp-httplib is compiled with these features; the header must see the same ones.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include "support/tlshost.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kiln::testing {
namespace {

// A P-256 key and a certificate for 127.0.0.1 that it signs itself, valid for an hour.
std::pair<X509*, EVP_PKEY*> selfSigned() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!key || !cert) throw std::runtime_error("no key or certificate");
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Starting a minute in the past keeps the certificate valid if clocks differ slightly.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  // Issuer and subject are the same name, as a self-signed certificate needs.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // Clients check an IP address against this extension, so the common name alone would not do.
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers every field set above.
  if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("signing the certificate failed");
  // The caller owns both objects and must free them.
  return {cert, key};
}

}  // namespace

// State shared by the test's thread and the server's threads: mu guards bodies, requests is
// atomic, and port is set before the thread starts.
struct TlsHost::Impl {
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mu;
  std::map<std::string, std::string> bodies;
  std::atomic<int> requests{0};
};

TlsHost::TlsHost() : impl_(std::make_unique<Impl>()) {
  // The handler and the thread keep this reference. It stays valid because Impl lives on the heap
  // until the destructor has joined the thread.
  Impl& s = *impl_;
  auto [cert, key] = selfSigned();
  s.server = std::make_unique<httplib::SSLServer>(cert, key);  // the server keeps its own references
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!s.server->is_valid()) throw std::runtime_error("the TLS host has no valid certificate");
  s.server->Get(".*", [&s](const httplib::Request& req, httplib::Response& res) {
    // Counted before the lookup, so requests answered with 404 are included.
    s.requests++;
    // Held until the body has been copied into the response, so serve() cannot replace it halfway.
    std::lock_guard lock(s.mu);
    auto it = s.bodies.find(req.path);
    if (it == s.bodies.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second, "application/zip");
  });
  // The system picks a free port. Binding happens before the thread starts, so base() is right
  // once the constructor returns.
  s.port = s.server->bind_to_any_port("127.0.0.1");
  if (s.port <= 0) throw std::runtime_error("the TLS host cannot listen");
  // The constructor then waits until the server reports that it is running, so tests can connect
  // at once and stop() in the destructor meets a running server.
  s.thread = std::thread([&s] { s.server->listen_after_bind(); });
  while (!s.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsHost::~TlsHost() {
  // stop() makes the listening call return; without it the join would wait forever.
  impl_->server->stop();
  impl_->thread.join();
}

std::string TlsHost::base() const {
  return "https://127.0.0.1:" + std::to_string(impl_->port);
}

void TlsHost::serve(const std::string& path, std::string body) {
  // Bodies may be added or replaced while the server runs. The path must equal the request's path,
  // leading slash included.
  std::lock_guard lock(impl_->mu);
  impl_->bodies[path] = std::move(body);
}

int TlsHost::requests() const {
  return impl_->requests;
}

}  // namespace kiln::testing
