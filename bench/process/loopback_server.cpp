/*
 * Answers HTTP requests on the loopback interface with files registered under their URL paths. One
 * thread accepts connections and hands each to a detached thread, which reads the request, looks
 * up the path and sends the file, at a limited pace if one was set. The map of files is shared
 * under a mutex, so paths can be added while the server runs. An atomic flag and a count of open
 * connections let the destructor end everything before the members go away.
 */
#include "bench/process/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace kiln::bench {
namespace {

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that has left
// into an error return instead of a SIGPIPE that would end the whole benchmark.
void sendAll(int fd, const std::string& s) {
  for (size_t done = 0; done < s.size();) {
    ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace

LoopbackServer::LoopbackServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  // Port 0 lets the kernel choose, so the real number is known only after bind, through
  // getsockname.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("the loopback server cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { acceptLoop(); });
}

// The order matters: once the accept thread is joined no connection can be added, and only then
// does a count of zero mean that no detached thread still uses this object.
LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  thread_.join();
  while (active_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::close(listener_);
}

void LoopbackServer::serve(const std::string& urlPath, const std::string& file, int64_t bytesPerSecond) {
  std::lock_guard<std::mutex> lock(mu_);
  files_[urlPath] = {file, bytesPerSecond};
}

std::string LoopbackServer::base() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 100 ms limit lets the loop notice stopping_ when no client comes.
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // One connection at a time would do for the races; a thread each keeps a slow client from blocking
    // a second one (the installer's update check).
    timeval limit{5, 0};  // a client that goes quiet is let go
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Counted before the thread starts; otherwise the destructor could see zero while a thread is
    // about to run.
    active_++;
    std::thread([this, fd] {
      answer(fd);
      ::close(fd);
      active_--;
    }).detach();
  }
}

void LoopbackServer::answer(int fd) {
  std::string request;
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, size_t(n));
  }
  // Takes the second word of the request line: in "GET /a.zip HTTP/1.1" the spaces are at 3 and
  // 10, which gives the six characters "/a.zip".
  size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
  std::string path = sp1 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string file;
  int64_t rate = 0;
  {
    // The entry is copied out so that the lock is not held during a slow transfer.
    std::lock_guard<std::mutex> lock(mu_);
    if (auto it = files_.find(path); it != files_.end()) {
      file = it->second.file;
      rate = it->second.bytesPerSecond;
    }
  }
  int in = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0) {
    if (in >= 0) ::close(in);
    sendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
                  std::to_string(st.st_size) + "\r\nConnection: close\r\n\r\n");
  // Paced: 64 KiB at a time, each sent when the rate allows it.
  off_t offset = 0;
  const auto start = std::chrono::steady_clock::now();
  while (offset < st.st_size) {
    size_t chunk = size_t(st.st_size - offset);
    if (rate > 0) {
      chunk = std::min<size_t>(chunk, 64 << 10);
      // The due time is counted from the start, so a late chunk does not delay the ones after it.
      // At 1,000,000 bytes per second the second chunk, at offset 65536, is due after 65.5 ms.
      std::this_thread::sleep_until(start +
                                    std::chrono::nanoseconds(int64_t(double(offset) * 1e9 / double(rate))));
    }
    ssize_t n = ::sendfile(fd, in, &offset, chunk);
    if (n <= 0) break;
  }
  ::close(in);
  ::shutdown(fd, SHUT_WR);
  // Let the client read to the end before the socket goes.
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace kiln::bench
