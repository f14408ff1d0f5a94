// Reading the registry file: the limits it is held to, its bytes read from where
// the walk found it, and their parse.
#pragma once
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "registry_file.h"
#include "registry_walk.h"

namespace comrt::registry {

// Larger files are refused rather than read into memory, and no write makes one.
inline constexpr off_t kMaxFileSize = off_t{256} << 20;
// How often a look-up starts again when the file was replaced between finding
// it and opening it, as writers do all the time.
inline constexpr int kMaxRetries = 100;

// kMaxFileSize as messages state it.
std::string SizeLimit();

// Throws Failure unless st is a regular file within kMaxFileSize.
void RequireRegularFile(const std::string& path, const struct stat& st);
[[noreturn]] void RefuseUnreadable(const std::string& path);
// The file was replaced between finding and opening it kMaxRetries times.
[[noreturn]] void RefuseChanging(const std::string& path);

// The file's bytes, and what the open file was after reading them.
struct Contents {
  std::string text;
  struct stat st {};
};

// Reads the file the walk found. Opened without following a link or blocking,
// and only when it is still the regular file the walk checked: nullopt when it
// was replaced meanwhile.
std::optional<Contents> Read(const Place& place);

// The tree of the file's text; a malformed text is a Failure naming the file and
// the line. Made as a Hive that may change, so that a writer can take it over
// (Cache::Take).
std::shared_ptr<const Hive> ParseText(std::string_view text, const std::string& path);

}  // namespace comrt::registry
