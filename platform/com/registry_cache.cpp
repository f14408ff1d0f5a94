#include "registry_cache.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace comrt::registry {

namespace {

// File times tick with the kernel's coarse clock; a file changed within this
// long of its last read may have changed again under the same times.
constexpr int64_t kTimeTickNs = 20'000'000;
// Filesystems that keep whole seconds (FAT two of them) give every change within
// that long the same times.
constexpr int64_t kCoarseTimeNs = 2'000'000'000;

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

}  // namespace

std::atomic<uint64_t> g_revision{0};

Cache::Stamp Cache::Stamp::Of(const struct stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

bool Cache::Stamp::Settled() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const bool coarse = modified % 1'000'000'000 == 0 || changed % 1'000'000'000 == 0;
  return Nanoseconds(now) - std::max(modified, changed) > kTimeTickNs + (coarse ? kCoarseTimeNs : 0);
}

std::shared_ptr<const Hive> Cache::Get(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (Unchanged(path)) return hive_;
  for (int tries = 0; tries < kMaxRetries; ++tries) {
    const Place place = Find(path);
    if (!place.exists) {
      if (path != path_ || stamp_.exists) Keep(path, {}, {}, std::make_shared<Hive>());
      return hive_;
    }
    if (std::optional<Contents> contents = Read(place)) {
      Adopt(path, std::move(*contents));
      return hive_;
    }
  }
  RefuseChanging(path);
}

std::shared_ptr<Hive> Cache::Take(const std::string& path, std::optional<Contents> contents) {
  std::lock_guard lock(mutex_);
  if (!contents) return std::make_shared<Hive>();
  if (path != path_ || !hive_ || contents->text != text_) {
    return std::const_pointer_cast<Hive>(ParseText(contents->text, path));
  }
  if (hive_.use_count() > 1) return std::make_shared<Hive>(hive_->Clone());
  auto hive = std::const_pointer_cast<Hive>(std::move(hive_));
  path_.clear();
  text_ = std::string();
  ++g_revision;
  return hive;
}

void Cache::Put(const std::string& path, std::string text, std::shared_ptr<const Hive> hive,
                const struct stat& st) noexcept {
  std::lock_guard lock(mutex_);
  try {
    Keep(path, Stamp::Of(st), std::move(text), std::move(hive));
  } catch (...) {
    Forget();
  }
}

// The fast look: one stat, which opens nothing, says the file read last is
// still there as it was. It may follow links the walk would check: what it
// finds is only compared with the file the checked walk read, never read.
bool Cache::Unchanged(const std::string& path) const {
  if (path != path_) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT && !stamp_.exists;
  return S_ISREG(st.st_mode) && settled_ && Stamp::Of(st) == stamp_;
}

void Cache::Adopt(const std::string& path, Contents contents) {
  // Same bytes as before: the parsed tree still holds.
  if (path == path_ && hive_ && contents.text == text_) {
    Keep(path, Stamp::Of(contents.st), std::move(contents.text), hive_);
  } else {
    std::shared_ptr<const Hive> hive = ParseText(contents.text, path);
    Keep(path, Stamp::Of(contents.st), std::move(contents.text), std::move(hive));
  }
}

void Cache::Forget() noexcept {
  path_.clear();
  stamp_ = {};
  text_.clear();
  hive_.reset();
  ++g_revision;
}

void Cache::Keep(const std::string& path, const Stamp& stamp, std::string text, std::shared_ptr<const Hive> hive) {
  path_ = path;
  stamp_ = stamp;
  settled_ = stamp.Settled();
  text_ = std::move(text);
  if (hive != hive_) ++g_revision;
  hive_ = std::move(hive);
}

Cache& TheCache() {
  static Cache& cache = *new Cache;
  return cache;
}

}  // namespace comrt::registry
