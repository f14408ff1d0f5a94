/*
 * Reports the path walk's failures as registry Failures: Find runs the walk through Walked, and
 * RefuseLink words the access-denied refusal of a link.
 */
#include "registry_walk.h"

#include "com/registry.h"

namespace comrt::registry {

void RefuseLink(const std::string& named, const qel::path::UntrustedLink& link) {
  // The message names the refused link only when it is not the registry file itself.
  const std::string which = link.path() == named ? " is a" : " is reached through " + link.path() + ", a";
  throw Failure(ERROR_ACCESS_DENIED, "registry file " + named + which + " symbolic link owned by another user (uid " +
                                         std::to_string(link.owner()) + ") in a folder others can write (" +
                                         link.folder() + "); refused");
}

Place Find(const std::string& path) {
  return Walked(path, [&] { return qel::path::Find(path); });
}

}  // namespace comrt::registry
