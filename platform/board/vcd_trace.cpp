#include "board/vcd_trace.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "qel/trusted_path.h"

namespace qelboard {

namespace {

constexpr char kSclId = '!';
constexpr char kSdaId = '"';
constexpr std::int64_t kLongestHold = 100'000'000;  // ns of bus activity a step may stay unwritten
constexpr std::int64_t kLongestWait = 100'000'000;  // ns a write waits for a FIFO's reader

// A coarse clock is enough for 100 ms bounds and costs next to nothing per step.
std::int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::string Reason(int error) {
  if (error == EAGAIN) return "its reader made no room for " + std::to_string(kLongestWait / 1'000'000) + " ms";
  return std::strerror(error);
}

[[noreturn]] void CannotWrite(const std::string& path, const std::string& reason) {
  throw std::runtime_error("cannot write the trace file " + path + ": " + reason);
}

// A write to a FIFO whose reader went away fails with EPIPE and raises SIGPIPE,
// which would end the whole program: the signal is held back around the write
// and taken if the write raised it (one the thread already had pending stays).
ssize_t WriteToFifo(int fd, const char* data, std::size_t size) {
  sigset_t pipe_signal, pending, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  const ssize_t n = ::write(fd, data, size);
  const int error = errno;
  if (n < 0 && error == EPIPE && !was_pending) {
    const timespec none{};
    while (sigtimedwait(&pipe_signal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return n;
}

}  // namespace

void VcdTrace::Open(const std::string& path, bool scl, bool sda) {
  Close();
  try {
    // A file, a FIFO (a live viewer) or a character device such as /dev/null; never
    // a block device, whose contents a trace would overwrite. Never waited for.
    fd_ = qel::path::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0666, false, qel::path::Kinds::kStream);
  } catch (const qel::path::Error& e) {
    // The path the walk failed on is named where it is not the trace's own.
    CannotWrite(path, e.path() == path ? e.step() + ": " + std::strerror(e.error()) : e.what());
  }
  struct stat st {};
  fifo_ = fstat(fd_.get(), &st) == 0 && S_ISFIFO(st.st_mode);
  path_ = path;
  used_ = 0;
  written_ = 0;
  time_ = 0;
  stamped_ = false;
  scl_ = scl;
  sda_ = sda;
  char header[400];
  const int size = std::snprintf(header, sizeof header,
                                 "$version qelboard two-wire bus $end\n"
                                 "$timescale 1 us $end\n"
                                 "$scope module bus $end\n"
                                 "$var wire 1 %c SCL $end\n"
                                 "$var wire 1 %c SDA $end\n"
                                 "$upscope $end\n"
                                 "$enddefinitions $end\n"
                                 "#0\n$dumpvars\n%c%c\n%c%c\n$end\n",
                                 kSclId, kSdaId, scl ? '1' : '0', kSclId, sda ? '1' : '0', kSdaId);
  Put(header, static_cast<std::size_t>(size));
  PutTime(1);
  stamped_ = true;
  const int error = WriteOut();
  if (error == 0) return;
  fd_.reset();
  CannotWrite(path, Reason(error));
}

void VcdTrace::Close() {
  Flush();
  fd_.reset();
}

void VcdTrace::Put(const char* text, std::size_t size) {
  std::memcpy(buffer_ + used_, text, size);
  used_ += size;
}

void VcdTrace::PutTime(std::uint64_t time) {
  char* p = buffer_ + used_;
  *p++ = '#';
  p = std::to_chars(p, p + 24, time).ptr;
  *p++ = '\n';
  used_ = static_cast<std::size_t>(p - buffer_);
}

void VcdTrace::Step(bool scl, bool sda) {
  const std::int64_t now = Now();
  if (used_ == 0) held_since_ = now;
  ++time_;
  if (stamped_) {
    stamped_ = false;  // the file already ends with this step's timestamp
  } else {
    PutTime(time_);
  }
  const bool stop = scl && scl_ && sda && !sda_;
  char* p = buffer_ + used_;
  if (scl != scl_) {
    *p++ = scl ? '1' : '0';
    *p++ = kSclId;
    *p++ = '\n';
    scl_ = scl;
  }
  if (sda != sda_) {
    *p++ = sda ? '1' : '0';
    *p++ = kSdaId;
    *p++ = '\n';
    sda_ = sda;
  }
  used_ = static_cast<std::size_t>(p - buffer_);
  if (stop || now - held_since_ >= kLongestHold || used_ > kBufferSize - kStepSize) Flush();
}

void VcdTrace::Flush() {
  if (!fd_ || used_ == 0) return;
  PutTime(time_ + 1);
  stamped_ = true;
  const int error = WriteOut();
  if (error == 0) return;
  std::fprintf(stderr, "VCD trace %s: cannot write (%s); the trace stops here\n", path_.c_str(),
               Reason(error).c_str());
  fd_.reset();
}

// Writes the buffer out whole: 0, or the error of a write that failed, after
// which the file is cut back to its last whole state (a device such as /dev/full
// or a FIFO has no length to cut back to, so that may fail too, changing nothing).
int VcdTrace::WriteOut() {
  std::size_t done = 0;
  std::int64_t deadline = 0;
  while (done < used_) {
    const ssize_t n = fifo_ ? WriteToFifo(fd_.get(), buffer_ + done, used_ - done)
                            : ::write(fd_.get(), buffer_ + done, used_ - done);
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      if (error == EINTR || (error == EAGAIN && WaitForRoom(deadline))) continue;
      [[maybe_unused]] const int cut = ftruncate(fd_.get(), static_cast<off_t>(written_));
      used_ = 0;
      return error;
    }
    done += static_cast<std::size_t>(n);
  }
  written_ += used_;
  used_ = 0;
  return 0;
}

// A file that takes no more now (a FIFO whose reader is behind) is waited for
// until `deadline`, set at the first wait of a write-out: false once it passed.
bool VcdTrace::WaitForRoom(std::int64_t& deadline) const {
  const std::int64_t now = Now();
  if (deadline == 0) deadline = now + kLongestWait;
  if (now >= deadline) return false;
  pollfd room{fd_.get(), POLLOUT, 0};
  const int ms = static_cast<int>((deadline - now + 999'999) / 1'000'000);
  poll(&room, 1, ms);  // woken early or not, the next write tells
  return true;
}

}  // namespace qelboard
