/*
 * Carries out the write side of a change. FileLock makes writers take turns through flock on
 * "<name>.lock" beside the file. Under that lock, RemoveStaleTemporaries clears temporaries that
 * earlier writers left. Replace then writes the new text to a fresh temporary, flushes it, renames
 * it over the file and flushes the folder. CreateTemporary and RemoveStaleTemporaries share the
 * "<name>.tmp." plus six characters naming, and every call works through the folder descriptor
 * rather than by path.
 */
#include "registry_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

#include "com/registry.h"
#include "registry_read.h"

namespace comrt::registry {

namespace {

using qel::UniqueFd;
using qel::path::Join;

// How long a writer waits for another's lock before it gives up.
constexpr auto kLockTimeout = std::chrono::seconds(10);
// Temporary files are "<file>" + kTempInfix + six random characters.
constexpr const char* kTempInfix = ".tmp.";

// kLockTimeout as messages state it.
std::string LockTimeout() { return std::to_string(kLockTimeout.count()) + " s"; }

// write may take fewer bytes than asked, and EINTR takes none, so the loop goes on until all are
// written.
void WriteAll(int fd, const std::string& text, const std::string& path) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowIo("cannot write", path, errno);
    done += static_cast<size_t>(n);
  }
}

// A new file beside the file, "<name>.tmp.XXXXXX", made by this call alone.
UniqueFd CreateTemporary(const UniqueFd& folder, const std::string& name, mode_t mode, std::string& temp) {
  // There are 62 characters, picked by r % 62: a random byte of 200 gives index 14, 'O'.
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int tries = 0; tries < kMaxRetries; ++tries) {
    unsigned char random[6];
    // A short or failed getrandom ends the attempt, since no name is made without six random
    // bytes.
    if (getrandom(random, sizeof random, 0) != sizeof random) {
      ThrowIo("cannot create a temporary file beside it", name, errno);
    }
    temp = name + kTempInfix;
    for (unsigned char r : random) temp += kLetters[r % (sizeof kLetters - 1)];
    // O_EXCL fails on an existing name, which is what makes the file this call's alone.
    UniqueFd fd(openat(folder.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    // On EEXIST another name is tried; any other error goes to the caller with errno set.
    if (fd || errno != EEXIST) return fd;
  }
  // After kMaxRetries clashes, errno is set so the caller's ThrowIo reports EEXIST.
  errno = EEXIST;
  return UniqueFd();
}

}  // namespace

FileLock::FileLock(const UniqueFd& folder, const std::string& name, const std::string& path) : path_(path + ".lock") {
  const std::string lock = name + ".lock";
  // Without O_EXCL every writer opens the same lasting lock file. O_NONBLOCK keeps the open from
  // hanging on a FIFO, and 0666 passes through the umask.
  constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  fd_ = UniqueFd(openat(folder.get(), lock.c_str(), kFlags, 0666));
  if (!fd_ && errno == ELOOP) {
    throw Failure(ERROR_ACCESS_DENIED, "registry lock file " + path_ + " is a symbolic link; refused");
  }
  if (!fd_) ThrowIo("cannot open the lock file", path_, errno);
  struct stat st {};
  if (fstat(fd_.get(), &st) != 0) ThrowIo("cannot examine", path_, errno);
  // flock is taken only on a regular file.
  if (!S_ISREG(st.st_mode)) {
    throw Failure(ERROR_REGISTRY_IO_FAILED, "registry lock file " + path_ + " is " + qel::path::KindName(st.st_mode) +
                                                ", not a regular file; refused");
  }
  // The constructor returns only with the lock held, and throws otherwise.
  Acquire();
}

void FileLock::Acquire() {
  const auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
  auto pause = std::chrono::microseconds(100);
  // The pause doubles from 100 µs, through 200, 400 and on to 12.8 ms, then stays at 20 ms until
  // the 10 s deadline.
  while (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // EWOULDBLOCK alone means another holder; any other error is final.
    if (errno != EWOULDBLOCK) ThrowIo("cannot lock", path_, errno);
    if (std::chrono::steady_clock::now() >= deadline) {
      throw Failure(ERROR_REGISTRY_IO_FAILED, "registry lock file " + path_ +
                                                  " has been held by another writer for more than " + LockTimeout() +
                                                  "; gave up");
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20'000));
  }
}

void RemoveStaleTemporaries(const UniqueFd& folder, const std::string& name) {
  const std::string prefix = name + kTempInfix;
  // A duplicate is listed, because closedir closes the descriptor it reads and the caller still
  // needs the folder's own.
  UniqueFd listed(fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
  // The clean-up is best effort: a folder that cannot be listed is left as it is.
  if (!listed) return;
  DIR* dir = fdopendir(listed.get());
  if (dir == nullptr) return;
  listed.release();  // closedir closes it
  while (const dirent* entry = readdir(dir)) {
    const std::string_view found = entry->d_name;
    // Only names of exactly the prefix plus six characters match, such as
    // "registry.reg.tmp.Ab12Cd". Errors from unlinkat are ignored.
    if (found.size() == prefix.size() + 6 && found.starts_with(prefix)) unlinkat(folder.get(), entry->d_name, 0);
  }
  closedir(dir);
}

struct stat Replace(const UniqueFd& folder, const Place& place, std::optional<mode_t> mode,
                    const std::string& text) {
  const std::string path = place.Path();
  std::string temp;
  // An existing file's mode is set with fchmod, which the umask does not touch; a new file gets
  // 0666 less the umask.
  UniqueFd fd = CreateTemporary(folder, place.name, mode ? 0600 : 0666, temp);
  if (!fd) ThrowIo("cannot create a temporary file beside it", path, errno);
  struct stat st {};
  try {
    if (mode && fchmod(fd.get(), *mode) != 0) ThrowIo("cannot set the mode of the temporary file", path, errno);
    WriteAll(fd.get(), text, Join(place.shown, temp));
    if (fsync(fd.get()) != 0) ThrowIo("cannot flush", Join(place.shown, temp), errno);
    // Taken before the rename, whose result keeps the same inode, so st describes the file that
    // replaces the old one.
    if (fstat(fd.get(), &st) != 0) ThrowIo("cannot examine", Join(place.shown, temp), errno);
    // Some filesystems (NFS) report a failed write only here.
    if (fd.Close() != 0) ThrowIo("cannot close", Join(place.shown, temp), errno);
    // renameat swaps in the new file in one step, so readers see either the whole old text or the
    // whole new one.
    if (renameat(folder.get(), temp.c_str(), folder.get(), place.name.c_str()) != 0) {
      ThrowIo("cannot replace", path, errno);
    }
  } catch (...) {
    // Any failure up to and including the rename removes the temporary, and the old file stays as
    // it was.
    unlinkat(folder.get(), temp.c_str(), 0);
    throw;
  }
  // This flush comes after the rename, so it can only say the change may not survive a power cut,
  // never that it was not made.
  Walked(place.named, [&] {
    qel::path::FlushFolder(folder.get(), path,
                           "the change is written, but its folder could not be flushed, so a power cut may lose it");
  });
  return st;
}

}  // namespace comrt::registry
