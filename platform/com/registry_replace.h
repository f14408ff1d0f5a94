// Changing the registry file under its lock, by writing a new file beside it and
// renaming that over it. A writer (Locked, in registry_store.cpp) takes these
// steps, in this order:
//
//   1. Find the file (registry_walk.h), check the caller may change it
//      (registry_permissions.h), walk on making the folders still missing, and
//      open the folder the walk holds for reading.
//   2. FileLock lock(folder, name, path): waits for the exclusive lock on
//      "<file>.lock" beside the file, and gives up after a time.
//   3. RemoveStaleTemporaries(folder, name): the new files of writers that died
//      before their rename.
//   4. Look the file's name up again under the lock, check it again and read it
//      (registry_read.h): the change starts from the file as it is now.
//   5. Replace(folder, place, mode, text): the new text in a new file, flushed,
//      renamed over the file, the folder flushed. Once the rename is made the
//      change has landed: nothing after it may report the change as not made.
//   6. Let the FileLock go.
#pragma once
#include <sys/stat.h>

#include <optional>
#include <string>

#include "qel/unique_fd.h"
#include "registry_walk.h"

namespace comrt::registry {

// The exclusive lock on "<name>.lock" in the file's folder, opened without
// following a link, held until destroyed.
class FileLock {
 public:
  // path is the file's, for the messages.
  FileLock(const qel::UniqueFd& folder, const std::string& name, const std::string& path);

 private:
  void Acquire();

  std::string path_;
  qel::UniqueFd fd_;
};

// Removes the temporary files of writers that died before their rename; called
// under the lock, so no live writer has one.
void RemoveStaleTemporaries(const qel::UniqueFd& folder, const std::string& name);

// Writes text to a new file beside the file at place (in folder, the walk's folder
// opened for reading) and renames it over the file; what the new file is. A new
// file gets the mode the umask leaves, a replaced one keeps its mode.
struct stat Replace(const qel::UniqueFd& folder, const Place& place, std::optional<mode_t> mode,
                    const std::string& text);

}  // namespace comrt::registry
