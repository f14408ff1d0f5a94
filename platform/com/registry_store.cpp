#include "registry_store.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "com/registry.h"
#include "qel/unique_fd.h"
#include "registry_cache.h"
#include "registry_permissions.h"
#include "registry_read.h"
#include "registry_replace.h"

namespace comrt::registry {

namespace {

// A change under the lock: the file as it is now, copied to be edited.
struct Locked {
  std::string file;      // the path callers name
  Place place;           // the file that is replaced, in the folder held open
  qel::UniqueFd folder;  // that folder, readable
  std::unique_ptr<FileLock> lock;
  std::optional<mode_t> mode;  // the file's, when there is one
  std::shared_ptr<Hive> hive;

  static Locked Take() {
    const std::string file = FilePath();
    for (int tries = 0; tries < kMaxRetries; ++tries) {
      Locked locked;
      locked.file = file;
      Place& place = locked.place;
      place = Find(file);
      RequireWritable(place);
      Walked(file, [&] {
        qel::path::Walk(place, true);
        locked.folder = qel::path::OpenFolder(place);
      });
      locked.lock = std::make_unique<FileLock>(locked.folder, place.name, place.Path());
      RemoveStaleTemporaries(locked.folder, place.name);
      // The name looked up again under the lock: it may have been made or
      // replaced since. Should it now be a link, the lock is in the wrong folder.
      if (!Walked(file, [&] { return qel::path::LookAgain(place); })) continue;
      RequireWritable(place);
      std::optional<Contents> contents;
      if (place.exists) {
        contents = Read(place);
        if (!contents) continue;
        locked.mode = contents->st.st_mode & 07777;
      }
      locked.hive = TheCache().Take(file, std::move(contents));
      return locked;
    }
    RefuseChanging(file);
  }

  // Replaces the file with the edited tree, which then belongs to the cache.
  void Write() {
    if (hive->unpaired_surrogate_line != 0) {
      throw Failure(ERROR_BADDB, "registry file " + file + " line " + std::to_string(hive->unpaired_surrogate_line) +
                                     ": an unpaired UTF-16 surrogate, which a rewrite in UTF-8 would replace;"
                                     " the file is left as it is and the change is refused");
    }
    std::string text;
    try {
      text = Format(*hive, static_cast<size_t>(kMaxFileSize));
    } catch (const TooLarge&) {
      throw Failure(ERROR_REGISTRY_QUOTA_LIMIT, "registry file " + place.Path() +
                                                    " would grow past " + SizeLimit() + ", more than it may hold;"
                                                    " the change is refused");
    }
    const struct stat st = Replace(folder, place, mode, text);
    TheCache().Put(file, std::move(text), std::move(hive), st);
  }
};

struct Transaction {
  int depth = 0;
  bool changed = false;
  std::optional<Locked> locked;
};

thread_local Transaction t_transaction;

}  // namespace

std::string FilePath() {
  if (const char* path = std::getenv("QEL_REGISTRY"); path != nullptr && *path != '\0') return path;
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = std::string(home) + "/.config";
  } else {
    throw Failure(ERROR_REGISTRY_IO_FAILED, "no registry file: neither QEL_REGISTRY nor HOME is set");
  }
  return config + "/qelcom/registry.reg";
}

std::shared_ptr<const Hive> Load() {
  if (t_transaction.locked) return t_transaction.locked->hive;
  return TheCache().Get(FilePath());
}

uint64_t Revision() { return g_revision.load(); }

void RequireWritable() { RequireWritable(Find(FilePath())); }

void Update(const std::function<bool(Hive&)>& change) {
  if (t_transaction.locked) {
    ++g_revision;
    if (change(*t_transaction.locked->hive)) t_transaction.changed = true;
    return;
  }
  Locked locked = Locked::Take();
  if (change(*locked.hive)) locked.Write();
}

void BeginTransaction() {
  if (t_transaction.depth++ > 0) return;
  try {
    t_transaction.locked = Locked::Take();
    t_transaction.changed = false;
    ++g_revision;
  } catch (...) {
    t_transaction = {};
    throw;
  }
}

void CommitTransaction() {
  if (t_transaction.depth != 1 || !t_transaction.locked) return;
  if (t_transaction.changed) t_transaction.locked->Write();
  // The lock goes with the commit; calls until End see the file again.
  t_transaction.locked.reset();
  ++g_revision;
}

void EndTransaction() noexcept {
  if (t_transaction.depth == 0 || --t_transaction.depth > 0) return;
  t_transaction = {};
  ++g_revision;
}

bool InTransaction() { return t_transaction.locked.has_value(); }

}  // namespace comrt::registry
