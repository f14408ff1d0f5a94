/*
 * Decides whether the caller may change the registry file before a writer takes the lock. The
 * file, when present, must be a regular file that the caller can both read and write. Its folder
 * must let the caller write and search, and must not be on a filesystem mounted read-only. Grants
 * applies the owner, group or other bits itself, using InGroup for group membership, so the
 * superuser is refused whenever those bits refuse.
 */
#include "registry_permissions.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "com/registry.h"
#include "registry_read.h"

namespace comrt::registry {

namespace {

bool InGroup(gid_t gid) {
  if (getegid() == gid) return true;
  // A count of zero asks only for the number of supplementary groups; nothing is filled in.
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  // The groups may have changed since the count was taken, so the loop runs to got, not count.
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return true;
  }
  return false;
}

// The permission bits that apply to the caller, taken as the owner, a group member
// or another user would be: root is held to them as well.
bool Grants(const struct stat& st, mode_t owner_bits) {
  mode_t bits = owner_bits;
  // Shifting moves the owner bits onto the group or other bits: asking for 0300 as a non-owner
  // outside the group tests 0003, and a folder of mode 0755 gives 0001, so the test fails.
  if (st.st_uid != geteuid()) bits = InGroup(st.st_gid) ? owner_bits >> 3 : owner_bits >> 6;
  return (st.st_mode & bits) == bits;
}

}  // namespace

void RequireWritable(const Place& place) {
  const std::string file = "registry file " + place.Path();
  if (place.exists) {
    RequireRegularFile(place.named, place.file);
    // Readability matters too, because a writer reads the file before it replaces it.
    if (!Grants(place.file, S_IRUSR)) RefuseUnreadable(place.Path());
    if (!Grants(place.file, S_IWUSR)) throw Failure(ERROR_ACCESS_DENIED, file + " is read-only for this user");
  }
  // An empty shown folder is the current one and is named "." in the messages.
  const std::string folder = place.shown.empty() ? "." : place.shown;
  struct statvfs fs {};
  // If fstatvfs fails, this check is skipped and only the permission bits decide.
  if (fstatvfs(place.folder.get(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) {
    throw Failure(ERROR_ACCESS_DENIED,
                  file + " cannot be changed: the folder " + folder + " is on a read-only filesystem");
  }
  if (!Grants(place.folder_stat, S_IWUSR | S_IXUSR)) {
    throw Failure(ERROR_ACCESS_DENIED, file + " cannot be changed by this user: the folder " + folder +
                                           " is read-only for this user, and " +
                                           (place.exists ? "the file is replaced through a new file beside it"
                                                         : "the file is to be made in it"));
  }
}

}  // namespace comrt::registry
