// The path walk (qel/trusted_path.h) as the registry takes it: its failures
// reported as the registry's, naming the registry file.
#pragma once
#include <string>

#include "qel/trusted_path.h"
#include "registry_failure.h"

namespace comrt::registry {

using qel::path::Place;

// A link on the way to the registry file named that the link rule refused.
[[noreturn]] void RefuseLink(const std::string& named, const qel::path::UntrustedLink& link);

// What step returns; a failure of the walk within it becomes a Failure.
template <class Step>
decltype(auto) Walked(const std::string& named, Step&& step) {
  try {
    return step();
  } catch (const qel::path::UntrustedLink& e) {
    RefuseLink(named, e);
  } catch (const qel::path::Error& e) {
    ThrowIo(e.step(), e.path(), e.error());
  }
}

// The place of the file at path, as far as its folders exist.
Place Find(const std::string& path);

}  // namespace comrt::registry
