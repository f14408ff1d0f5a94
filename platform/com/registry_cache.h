// The tree of the registry file this process read last, kept with what it was
// read from, so that a look at a file that has not changed reads nothing.
#pragma once
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "registry_file.h"
#include "registry_read.h"

namespace comrt::registry {

// Counts the changes made to any tree the registry hands out (Revision).
extern std::atomic<uint64_t> g_revision;

class Cache {
 public:
  // The tree of the file at path as it is now: the one kept when one stat says
  // the file is as it was read, else the file read again (a missing file is an
  // empty tree).
  std::shared_ptr<const Hive> Get(const std::string& path);

  // The tree of the file as the writer holding the lock read it, for the writer
  // to edit: the cache's own when it was read from the same bytes and no one else
  // holds it (the cache then forgets it), else a copy or a new parse.
  std::shared_ptr<Hive> Take(const std::string& path, std::optional<Contents> contents);

  // The tree just written to the file, with what the file was after the write.
  // The change has landed by then: should keeping it fail, the cache forgets
  // what it holds and the next look reads the file.
  void Put(const std::string& path, std::string text, std::shared_ptr<const Hive> hive, const struct stat& st) noexcept;

 private:
  // What tells one state of the file from the next.
  struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;

    static Stamp Of(const struct stat& st);
    bool operator==(const Stamp&) const = default;
    // Whether a later change must show in the stamp: the file's times lie a clock
    // tick or more in the past, and where they have no fraction of a second (the
    // filesystem keeps none), that many seconds more.
    bool Settled() const;
  };

  bool Unchanged(const std::string& path) const;
  void Adopt(const std::string& path, Contents contents);
  void Forget() noexcept;
  void Keep(const std::string& path, const Stamp& stamp, std::string text, std::shared_ptr<const Hive> hive);

  std::mutex mutex_;
  std::string path_;
  Stamp stamp_;
  bool settled_ = false;
  std::string text_;
  std::shared_ptr<const Hive> hive_;
};

// The process's one cache, never destroyed: a process that ends does not take a
// large tree apart.
Cache& TheCache();

}  // namespace comrt::registry
