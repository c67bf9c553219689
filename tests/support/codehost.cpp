// The Debian build of cpp-httplib is compiled with these features; the header must see the same ones.
// On Windows the header is used on its own, over plain HTTP.
#ifndef _WIN32
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif
#include "support/codehost.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/files.h"

namespace kiln::testing {

namespace {

// One path's stored answer. handle works on a copy of it, so a later serve() for the same path
// does not disturb an answer being sent.
struct Route {
  std::string body;
  int status = 200;
  std::string contentType;
  std::string location;  // a redirect when not empty
};

}  // namespace

struct CodeHost::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  // Guards everything below it up to the logs: httplib calls handle on its own threads while a
  // test adds routes and faults or reads the logs. port needs no lock, as it is set before the
  // server thread starts.
  mutable std::mutex mu;
  std::condition_variable wake;
  bool stopping = false;
  std::map<std::string, Route> routes;
  std::map<std::string, Fault> faults;
  std::vector<std::string> log;
  std::vector<std::string> logPaths;

  // Pointers, because the values contain the port, which is known only after the bind, and because
  // the destructor restores them before it stops the server.
  std::unique_ptr<ScopedEnv> web, api, raw;

  // Sleeps for ms, or less when the host stops. False when it stops.
  bool pause(int ms) {
    std::unique_lock lock(mu);
    // wait_for returns the predicate's value: true when the host is stopping, false when the time
    // simply ran out, hence the negation.
    return !wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }
  void waitForStop() {
    std::unique_lock lock(mu);
    wake.wait(lock, [&] { return stopping; });
  }

  // The first thing that applies decides the answer: a delay, the fault's status, 404 for an
  // unknown path, a redirect, then the body. A fault's status therefore works on a path that has
  // no route.
  void handle(const httplib::Request& req, httplib::Response& res) {
    Route route;
    Fault fault;
    bool found;
    {
      // Held only while the route and the fault are copied. Delays and slow bodies run without it;
      // otherwise one held request would block the others and the destructor.
      std::lock_guard lock(mu);
      log.push_back(req.target);
      logPaths.push_back(req.path);
      auto it = routes.find(req.path);
      found = it != routes.end();
      if (found) route = it->second;
      if (auto f = faults.find(req.path); f != faults.end()) {
        fault = f->second;
        // With times 2 the first request leaves 1, the second reaches 0 and removes the fault, and
        // the third is answered normally. The copy above still serves the request that used it up.
        if (f->second.times > 0 && --f->second.times == 0) faults.erase(f);
      }
    }
    if (fault.headerBytes > 0) res.set_header("X-Padding", std::string(fault.headerBytes, 'p'));
    if (fault.delayMs > 0 && !pause(fault.delayMs)) return;
    if (fault.status != 0) {
      res.status = fault.status;
      if (fault.retryAfter >= 0) res.set_header("Retry-After", std::to_string(fault.retryAfter));
      return;
    }
    if (!found) {
      res.status = 404;
      return;
    }
    if (!route.location.empty()) {
      res.set_redirect(route.location);
      return;
    }
    res.status = route.status;
    // hang alone changes nothing here; it takes effect only once stopAfter cuts the body.
    if (fault.stopAfter < 0 && fault.trickleBytes == 0) {
      res.set_content(route.body, route.contentType.c_str());
      return;
    }
    // httplib calls the provider after handle has returned, so the body must outlive this
    // function's locals.
    auto body = std::make_shared<std::string>(std::move(route.body));
    // With stopAfter 90 and trickleBytes 16, a longer body goes out as five pieces of 16 and one
    // of 10. A body of 60 bytes is below the limit and is sent whole.
    size_t limit = fault.stopAfter < 0 ? body->size() : std::min(body->size(), size_t(fault.stopAfter));
    size_t piece = fault.trickleBytes > 0 ? fault.trickleBytes : body->size();
    res.set_content_provider(
        body->size(), route.contentType,
        [this, body, limit, piece, fault](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset >= limit) {
            if (fault.hang) waitForStop();
            return false;  // closes the connection before the announced length
          }
          size_t n = std::min(piece, limit - offset);
          if (!sink.write(body->data() + offset, n)) return false;
          // There is no pause after the last piece. When the host stops during a pause, the false
          // from pause ends the transfer.
          if (fault.trickleBytes > 0 && offset + n < limit) return pause(fault.trickleMs);
          return true;
        });
  }
};

CodeHost::CodeHost() : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.server.set_keep_alive_timeout(1);
  s.server.Get(".*", [&s](const httplib::Request& req, httplib::Response& res) { s.handle(req, res); });
  s.port = s.server.bind_to_any_port("127.0.0.1");
  if (s.port <= 0) throw std::runtime_error("the fake code host cannot listen");
  s.thread = std::thread([&s] { s.server.listen_after_bind(); });
  // stop() only works once the accept loop runs; connections made before that wait in the backlog.
  while (!s.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  s.web = std::make_unique<ScopedEnv>("KILN_WEB_BASE", (base() + "/").c_str());
  s.api = std::make_unique<ScopedEnv>("KILN_API_BASE", base().c_str());
  s.raw = std::make_unique<ScopedEnv>("KILN_RAW_BASE", base().c_str());
}

// The order matters: stopping is set and signalled before the server stops, because a handler
// still waiting in pause or waitForStop would keep the server thread from ending and join would
// block.
CodeHost::~CodeHost() {
  Impl& s = *impl_;
  s.web.reset();
  s.api.reset();
  s.raw.reset();
  {
    std::lock_guard lock(s.mu);
    s.stopping = true;
  }
  s.wake.notify_all();
  s.server.stop();
  s.thread.join();
}

std::string CodeHost::base() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string CodeHost::serve(const std::string& path, std::string body, int status, std::string contentType) {
  std::lock_guard lock(impl_->mu);
  impl_->routes[path] = Route{std::move(body), status, std::move(contentType), ""};
  return path;
}

std::string CodeHost::archive(const std::string& repo, const std::string& ref, std::string zipBytes) {
  return serve("/" + repo + "/archive/" + ref + ".zip", std::move(zipBytes), 200, "application/zip");
}

std::string CodeHost::releases(const std::string& repo, std::string json, int status) {
  return serve("/repos/" + repo + "/releases", std::move(json), status, "application/json");
}

std::string CodeHost::manifest(const std::string& repo, const std::string& tag, std::string json) {
  return serve("/" + repo + "/" + tag + "/launcher/launcher.json", std::move(json), 200, "text/plain");
}

// handle tests the location before it reads the status, so the redirect's status comes from
// httplib's set_redirect, which uses 302 by default.
std::string CodeHost::redirect(const std::string& path, const std::string& to) {
  std::lock_guard lock(impl_->mu);
  impl_->routes[path] = Route{"", 302, "", to};
  return path;
}

// Replaces an earlier fault on the path, its remaining count included.
void CodeHost::fault(const std::string& path, Fault f) {
  std::lock_guard lock(impl_->mu);
  impl_->faults[path] = f;
}

std::vector<std::string> CodeHost::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

// Requests that a fault spoiled or that ended in 404 count too, since handle logs before it
// decides the answer.
int CodeHost::requestsFor(const std::string& path) const {
  std::lock_guard lock(impl_->mu);
  int n = 0;
  for (const auto& p : impl_->logPaths) n += p == path;
  return n;
}

}  // namespace kiln::testing
