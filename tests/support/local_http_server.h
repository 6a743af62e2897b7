#pragma once
// A one-connection web server on 127.0.0.1 for the update check's tests:
// it takes one request, keeps its text, and sends a prepared answer, at once
// or once the test lets it go, then closes. A held answer that is never let
// go is never sent (a server that does not answer).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace qm::test {

// A bound socket on 127.0.0.1 with a port the system chose.
inline int BindLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A port of 127.0.0.1 that nothing listens on: connecting is refused.
inline std::uint16_t ClosedPort() {
  std::uint16_t port = 0;
  const int fd = BindLoopback(port);
  if (fd >= 0) ::close(fd);
  return port;
}

class LocalHttpServer {
 public:
  enum class Answer { AtOnce, WhenLetGo };

  explicit LocalHttpServer(std::string answer, Answer when = Answer::AtOnce)
      : answer_(std::move(answer)), held_(when == Answer::WhenLetGo) {
    listener_ = BindLoopback(port_);
    if (listener_ >= 0 && ::listen(listener_, 1) == 0) thread_ = std::thread([this] { Serve(); });
  }
  ~LocalHttpServer() {
    stop_ = true;
    LetGo();
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  bool Listening() const { return thread_.joinable(); }
  std::uint16_t Port() const { return port_; }
  // The request as far as its empty line, once it has come.
  std::string Request() const {
    std::lock_guard lock(mutex_);
    return request_;
  }
  bool RequestCame() const { return request_came_.load(); }
  void LetGo() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }

 private:
  // Waits for `fd` to be readable, giving up when the server is stopped.
  bool Readable(int fd) {
    while (!stop_) {
      pollfd watched{fd, POLLIN, 0};
      if (::poll(&watched, 1, 50) > 0) return true;
    }
    return false;
  }

  void Serve() {
    if (!Readable(listener_)) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    std::string request;
    char chunk[512];
    while (request.find("\r\n\r\n") == std::string::npos && Readable(connection)) {
      const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      request.append(chunk, static_cast<std::size_t>(got));
    }
    {
      std::unique_lock lock(mutex_);
      request_ = request;
      request_came_ = true;
      changed_.wait(lock, [this] { return !held_; });
    }
    if (!stop_) {
      std::string_view rest = answer_;
      while (!rest.empty()) {
        const ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(sent));
      }
    }
    ::close(connection);
  }

  std::string answer_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_;
  std::string request_;
  std::atomic<bool> request_came_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qm::test
