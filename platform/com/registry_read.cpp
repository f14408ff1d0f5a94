/*
 * Reads the registry file through the folder descriptor the walk holds. The file must be a regular
 * file within kMaxFileSize both as the walk saw it and as opened. Read returns nullopt when the
 * name is gone, has become a link, or now names another file than the walk checked; callers then
 * look the name up again, and RefuseChanging ends that after kMaxRetries tries. ParseText turns
 * the text into a Hive and reports a FormatError as ERROR_BADDB with its line.
 */
#include "registry_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "com/registry.h"
#include "qel/unique_fd.h"

namespace comrt::registry {

namespace {

[[noreturn]] void RefuseTooLarge(const std::string& path, uint64_t size) {
  throw Failure(ERROR_REGISTRY_IO_FAILED, "registry file " + path + " is larger than " + SizeLimit() + " (" +
                                              std::to_string(size) + " bytes); refused");
}

}  // namespace

// 256 << 20 shifted back by 20 gives "256 MiB".
std::string SizeLimit() { return std::to_string(kMaxFileSize >> 20) + " MiB"; }

void RequireRegularFile(const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) {
    throw Failure(ERROR_REGISTRY_IO_FAILED, "registry file " + path + " is " + qel::path::KindName(st.st_mode) +
                                                ", not a regular file; refused");
  }
  // The size is checked from the stat, before any byte is read.
  if (st.st_size > kMaxFileSize) RefuseTooLarge(path, static_cast<uint64_t>(st.st_size));
}

[[noreturn]] void RefuseUnreadable(const std::string& path) {
  throw Failure(ERROR_ACCESS_DENIED, "registry file " + path + " is not readable for this user");
}

std::optional<Contents> Read(const Place& place) {
  // The walk's stat is checked first, so nothing that is not a regular file is opened.
  RequireRegularFile(place.named, place.file);
  qel::UniqueFd fd(
      openat(place.folder.get(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT || errno == ELOOP) return std::nullopt;
    if (errno == EACCES) RefuseUnreadable(place.named);
    ThrowIo("cannot open", place.named, errno);
  }
  Contents contents;
  struct stat& st = contents.st;
  if (fstat(fd.get(), &st) != 0) ThrowIo("cannot examine", place.named, errno);
  // A different device or inode means the name was replaced after the walk: nullopt, so the caller
  // looks again.
  if (st.st_dev != place.file.st_dev || st.st_ino != place.file.st_ino) return std::nullopt;
  RequireRegularFile(place.named, st);
  std::string& text = contents.text;
  // One byte more than the file holds, so that reading up to the end needs no more room.
  text.resize(static_cast<size_t>(st.st_size) + 1);
  size_t done = 0;
  for (;;) {
    // The buffer fills only when the file grew after fstat. A 10-byte file gets 11 bytes; if all
    // 11 are read, the buffer doubles to 22, and past kMaxFileSize the read is refused.
    if (done == text.size()) {
      if (done > static_cast<size_t>(kMaxFileSize)) RefuseTooLarge(place.named, done);
      text.resize(done * 2);
    }
    const ssize_t n = read(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowIo("cannot read", place.named, errno);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  text.resize(done);
  // The second fstat records the file as it was once read, and that is what the caller keeps as
  // Contents.st.
  if (fstat(fd.get(), &st) != 0) ThrowIo("cannot examine", place.named, errno);
  return contents;
}

[[noreturn]] void RefuseChanging(const std::string& path) {
  throw Failure(ERROR_REGISTRY_IO_FAILED, "registry file " + path + " was replaced each time it was opened; gave up");
}

std::shared_ptr<const Hive> ParseText(std::string_view text, const std::string& path) {
  try {
    // Made non-const so that Cache::Take can later cast the constness away and hand the tree to a
    // writer.
    return std::make_shared<Hive>(Parse(text));
  } catch (const FormatError& e) {
    throw Failure(ERROR_BADDB, "registry file " + path + " line " + std::to_string(e.line()) + ": " + e.what());
  }
}

}  // namespace comrt::registry
