// Download faults of the code host, met by a real build run: each ends on the fail screen with the
// download reason, its cause in the console, nothing unpacked and no temporary archive left.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "run_fixture.h"
#include "support/download_faults.h"
#include "support/tlshost.h"

namespace kiln {
namespace {

using testing::Fault;
using testing::ScopedEnv;

const std::string failed = "Could not download quillon/demo-kiln";

// A loopback server that answers every request with a 200 whose body breaks off after a few bytes with
// a connection reset (RST) instead of an orderly close.
class ResettingHost {
 public:
  ResettingHost() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("the resetting host cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ResettingHost() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char buf[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, size_t(n));
      }
      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 100000\r\n\r\n";
      std::string answer = head + "PK\x03\x04" + std::string(4000, 'z');
      (void)!::write(c, answer.data(), answer.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      linger l{1, 0};  // closing now sends RST
      ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct DownloadFault : testing::RunFixture {
  std::string archivePath = "/quillon/demo-kiln/archive/" + app::commit() + ".zip";

  void SetUp() override {
    RunFixture::SetUp();
    serveProject(goodSetup);
    usingHost(fetch::fromEnvironment());
  }

  // The code host the run asks; a busy host is waited for on no clock at all.
  void usingHost(fetch::HostOptions hosts) {
    hosts.pause = [](long) { return true; };
    app::testing::seams(a).hosts = hosts;
  }

  // Builds and checks the shared outcome; cause is a piece of the console line that names the fault,
  // why the reason's end after "Could not download <repo>".
  void expectFailure(const std::string& cause, const std::string& why, const std::string& what) {
    buildAndWait(demo());
    EXPECT_EQ(a.page(), app::Page::fail) << what;
    EXPECT_EQ(reason(), failed + why) << what;
    EXPECT_NE(console().find(cause), std::string::npos) << what << "\n" << console();
    EXPECT_FALSE(testing::exists(dest + "/setup.sh")) << what;
    EXPECT_EQ(tmpLeftovers(), std::vector<std::string>{}) << what;
  }
};

TEST_F(DownloadFault, FaultsOfTheHost) {
  for (const testing::DownloadFault& c : testing::downloadFaults()) {
    host.fault(archivePath, c.fault);
    std::optional<ScopedEnv> elsewhere;
    if (!c.base.empty()) elsewhere.emplace("KILN_WEB_BASE", c.base.c_str());
    usingHost(fetch::fromEnvironment());  // the host the case names
    expectFailure(c.answered ? "downloading quillon/demo-kiln: " + c.cause : c.cause, c.reason, c.what);
    if (!c.answered) {
      EXPECT_EQ(console().find("downloading quillon/demo-kiln:"), std::string::npos) << c.what << "\n" << console();
    }
  }
}

TEST_F(DownloadFault, AConnectionResetInTheMiddleOfTheBody) {
  ResettingHost resetting;
  ScopedEnv web("KILN_WEB_BASE", (resetting.base() + "/").c_str());
  usingHost(fetch::fromEnvironment());
  expectFailure(
      "downloading quillon/demo-kiln: Failure when receiving data from the peer: Recv failure: Connection "
      "reset by peer",
      ". The download was cut off; try again.", "reset");
}

TEST_F(DownloadFault, ARedirectLoop) {
  host.redirect(archivePath, archivePath);
  expectFailure("Maximum (10) redirects followed", ". The code host's answer could not be read.", "redirect loop");
  EXPECT_EQ(host.requestsFor(archivePath), 11);
}

// A redirect leaves https never, and plain http only between loopback addresses (a test host): one to
// plain http elsewhere, or with a user part, is not followed.
TEST_F(DownloadFault, ARedirectOffHttpsIsNotFollowed) {
  for (const std::string to : {"http://example.invalid/demo.zip", "//example.invalid/demo.zip",
                               "https://127.0.0.1@example.invalid/demo.zip"}) {
    host.redirect(archivePath, to);
    expectFailure("the code host sent the request on to an address that is not secure: " + to,
                  ". The code host sent the download on to an address that is not secure.", to);
  }
  host.redirect(archivePath, "/elsewhere.zip");
  host.serve("/elsewhere.zip", testing::ZipBuilder().file("top/setup.sh", goodSetup, 0755).bytes());
  buildAndWait(demo());
  EXPECT_EQ(a.page(), app::Page::done) << reason();
}

// A host that answers 503 twice and then serves the archive: the run waits and builds.
TEST_F(DownloadFault, ABusyHostIsAskedAgainAndTheRunGoesOn) {
  host.fault(archivePath, Fault{.status = 503, .times = 2, .retryAfter = 1});
  buildAndWait(demo());
  EXPECT_EQ(a.page(), app::Page::done) << reason();
  EXPECT_EQ(host.requestsFor(archivePath), 3);
}

TEST_F(DownloadFault, AHostThatStopsSendingFailsAfterTheStallLimit) {
  ScopedEnv stall("KILN_STALL_SECONDS", "1");
  usingHost(fetch::fromEnvironment());
  // Silent before the headers, silent in the middle of the body, and a drip of 10 bytes every 50 ms
  // (200 bytes a second, under the rate of 1 KB a second).
  serveArchive(testing::ZipBuilder().stored().file("top/pad", std::string(20000, 'p')).file("top/setup.sh", goodSetup, 0755).bytes());
  for (Fault f : {Fault{.delayMs = 600000}, Fault{.stopAfter = 100, .hang = true},
                  Fault{.trickleBytes = 10, .trickleMs = 50}}) {
    host.fault(archivePath, f);
    expectFailure("downloading quillon/demo-kiln: less than 1 KB a second for 1 seconds",
                  ". The download was too slow and was stopped; try again.", "stall");
  }
}

TEST_F(DownloadFault, ACertificateThatDoesNotVerify) {
  testing::TlsHost tls;
  tls.serve(archivePath, testing::ZipBuilder().file("top/setup.sh", goodSetup, 0755).bytes());
  ScopedEnv web("KILN_WEB_BASE", (tls.base() + "/").c_str());
  usingHost(fetch::fromEnvironment());
  // A secure channel that cannot be made has its own reason, with the host and the client's words.
  buildAndWait(demo());
  EXPECT_EQ(a.page(), app::Page::fail);
  EXPECT_EQ(reason(),
            "The secure connection to 127.0.0.1 failed: SSL certificate problem: self-signed certificate. A proxy or "
            "security program may be in the way.");
  EXPECT_NE(console().find("the secure connection to 127.0.0.1 failed: SSL certificate problem: self-signed certificate"),
            std::string::npos)
      << console();
  EXPECT_FALSE(testing::exists(dest + "/setup.sh"));
  EXPECT_EQ(tmpLeftovers(), std::vector<std::string>{});
  EXPECT_EQ(tls.requests(), 0);
}

}  // namespace
}  // namespace kiln
