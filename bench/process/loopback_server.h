// A file server on 127.0.0.1 for the download comparison: every GET of a known path is answered with the
// whole file through sendfile, so the server costs the same for every client that races against it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kiln::bench {

class LoopbackServer {
 public:
  // Listens on a port the system chooses; throws when it cannot.
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Serves the file at urlPath ("/owner/name/archive/ref.zip"), at most bytesPerSecond when that is
  // above 0 (a network's pace); other paths get 404.
  void serve(const std::string& urlPath, const std::string& file, int64_t bytesPerSecond = 0);
  std::string base() const;  // "http://127.0.0.1:PORT"

 private:
  void acceptLoop();
  void answer(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> active_{0};  // connections still being answered
  std::thread thread_;
  std::mutex mu_;
  struct Served {
    std::string file;
    int64_t bytesPerSecond = 0;
  };
  std::map<std::string, Served> files_;
};

}  // namespace kiln::bench
