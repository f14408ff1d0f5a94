/*
 * Walks a path one name at a time with openat on O_PATH descriptors, so the kernel itself never
 * follows a link. Each link is checked against the link rule, read, and its target's names put in
 * front of those still pending; an absolute target restarts the walk at the root. Find starts the
 * walk from "/" or "." and fills in a Place, Walk advances it and can create missing folders, and
 * LookAgain walks the file's name once more. OpenFile combines these: it starts over from Find
 * when a link appears at the name after the walk, and checks the file's kind both before the open
 * and on the descriptor it got.
 */
#include "qel/trusted_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace qel::path {

namespace {

// Links followed on the way to the file, as the kernel allows.
constexpr int kMaxLinks = 40;
// How often a step starts again when another process changed the folder under
// it (made the folder it was about to make, replaced the file it was opening).
constexpr int kMaxRetries = 100;

// The names of a path, to be walked before those already in `names`. A path that
// ends in a folder ("/", "x/.", "x/") names that folder itself.
void PutInFront(const std::string& path, std::deque<std::string>& names) {
  // Empty parts (from "//" or a leading "/") and "." are dropped, while ".." is kept and walked
  // like any other name from the folder held. For "a//b/./c" the parts are a, b, c.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  // A trailing "." makes the last name the folder itself, so the walk opens that folder rather
  // than stopping at its parent. An empty path walks "." too, and "x/" gives x, ".".
  if (path.empty() || path.back() == '/' || path == "." || path.ends_with("/.")) parts.emplace_back(".");
  // Inserted at the front so that a link's target is walked before the names that followed the
  // link. The link has already been popped, so with pending [c] and a link to "p/q", pending
  // becomes [p, q, c].
  names.insert(names.begin(), parts.begin(), parts.end());
}

// Passes when the folder holding the link lacks the write bit for others, or when the link belongs
// to the effective user, to root or to the folder's owner. Otherwise it throws, naming "." when
// the folder is the starting one.
void RequireTrustedLink(const Place& place, const std::string& link, const struct stat& st) {
  const struct stat& folder = place.folder_stat;
  if ((folder.st_mode & S_IWOTH) == 0 || st.st_uid == geteuid() || st.st_uid == 0 || st.st_uid == folder.st_uid) return;
  throw UntrustedLink(link, st.st_uid, place.shown.empty() ? "." : place.shown);
}

// An empty name makes readlinkat read the link the O_PATH descriptor refers to, so the link read
// is the one just examined, not whatever is at its name now.
std::string ReadLink(const UniqueFd& link, const std::string& shown) {
  std::string target(PATH_MAX, '\0');
  const ssize_t n = readlinkat(link.get(), "", target.data(), target.size());
  if (n < 0) throw Error(errno, "cannot read the link", shown);
  target.resize(static_cast<size_t>(n));
  return target;
}

// Replaces the folder held and its stat. shown is "/" for the root and empty for the current
// folder, so Join then builds paths relative to it, as named.
void StartAt(Place& place, const std::string& root, const std::string& step) {
  place.folder = UniqueFd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!place.folder || fstat(place.folder.get(), &place.folder_stat) != 0) throw Error(errno, step, root);
  place.shown = root == "/" ? "/" : "";
}

}  // namespace

// The message reads "path: step: strerror", for example "a/b: cannot open: No such file or
// directory".
Error::Error(int error, std::string step, std::string path)
    : std::runtime_error(path + ": " + step + ": " + std::strerror(error)),
      error_(error),
      step_(std::move(step)),
      path_(std::move(path)) {}

UntrustedLink::UntrustedLink(std::string link, uid_t owner, std::string folder)
    : Error(EACCES,
            "refused to follow a symbolic link owned by another user (uid " + std::to_string(owner) +
                ") in a folder others can write (" + folder + ")",
            std::move(link)),
      owner_(owner),
      folder_(std::move(folder)) {}

// A folder already ending in '/' (the root) gets no second slash: Join("/", "etc") is "/etc".
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

const char* KindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

void Walk(Place& place, bool make) {
  int made = 0;
  while (!place.pending.empty()) {
    const std::string name = place.pending.front();
    const bool last = place.pending.size() == 1;
    const std::string shown = Join(place.shown, name);
    // O_PATH with O_NOFOLLOW opens a link itself rather than its target, and needs no read
    // permission on the entry.
    UniqueFd next(openat(place.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      if (errno != ENOENT) throw Error(errno, "cannot open", shown);
      if (last) {
        place.pending.clear();
        place.name = name;
        place.exists = false;
        return;
      }
      // Without make the missing folder's name stays pending, which OpenFile and Path treat as a
      // folder that does not exist.
      if (!make) return;
      // Bounds the loop when the folder keeps vanishing between mkdirat and the next openat.
      if (++made > kMaxRetries) throw Error(ENOENT, "cannot create the folder", shown);
      // The new folder's parent is flushed so its entry survives a power cut. EEXIST means another
      // process made the folder first, and the next pass simply opens it.
      if (mkdirat(place.folder.get(), name.c_str(), 0777) == 0) {
        FlushFolder(OpenFolder(place).get(), place.shown);
      } else if (errno != EEXIST) {
        throw Error(errno, "cannot create the folder", shown);
      }
      continue;
    }
    struct stat st {};
    if (fstat(next.get(), &st) != 0) throw Error(errno, "cannot examine", shown);
    // Popped only once the name is known to exist, so a missing name stays at the front of
    // pending.
    place.pending.pop_front();
    if (S_ISLNK(st.st_mode)) {
      RequireTrustedLink(place, shown, st);
      if (++place.links > kMaxLinks) throw Error(ELOOP, "cannot open", place.named);
      const std::string target = ReadLink(next, shown);
      // A relative target resolves in the folder still held, which is the link's own folder. An
      // absolute one first restarts at the root.
      PutInFront(target, place.pending);
      if (target.starts_with('/')) StartAt(place, "/", "cannot open");
      continue;
    }
    // The last name is never entered, even when it is a folder. Its stat describes the entry
    // itself, because the descriptor followed no link.
    if (last) {
      place.name = name;
      place.exists = true;
      place.file = st;
      return;
    }
    if (!S_ISDIR(st.st_mode)) throw Error(ENOTDIR, "cannot open the folder", shown);
    place.folder = std::move(next);
    place.folder_stat = st;
    place.shown = shown;
  }
}

Place Find(const std::string& path) {
  Place place;
  place.named = path;
  StartAt(place, path.starts_with('/') ? "/" : ".", "cannot open the folder");
  PutInFront(path, place.pending);
  Walk(place, false);
  return place;
}

// Walks only the file's name again from the folder held. A link found there is followed under the
// rule and raises links, and that is how the caller learns the name now leads elsewhere.
bool LookAgain(Place& place) {
  const int links = place.links;
  place.pending.push_back(place.name);
  Walk(place, false);
  return place.links == links;
}

// An O_PATH descriptor can be neither fsynced nor read, so "." is opened in it for reading.
UniqueFd OpenFolder(const Place& place) {
  UniqueFd readable(openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable) throw Error(errno, "cannot open the folder", place.shown);
  return readable;
}

// EINVAL from fsync is taken to mean a filesystem that cannot flush a folder, and is ignored.
void FlushFolder(int folder, const std::string& shown, const char* step) {
  if (fsync(folder) != 0 && errno != EINVAL) throw Error(errno, step, shown);
}

namespace {

// Refuses what kinds does not allow: before the open, since opening a device can
// act on it, and after it, on what was opened.
void RequireKind(Kinds kinds, mode_t mode, const std::string& shown) {
  // Regular files pass for both kinds. A folder gets EISDIR and anything else EINVAL: a block
  // device under kStream gives EINVAL with "cannot write into a block device".
  if (S_ISREG(mode)) return;
  if (kinds == Kinds::kStream) {
    if (S_ISFIFO(mode) || S_ISCHR(mode)) return;
    throw Error(S_ISDIR(mode) ? EISDIR : EINVAL, std::string("cannot write into ") + KindName(mode), shown);
  }
  throw Error(S_ISDIR(mode) ? EISDIR : EINVAL, std::string("cannot open ") + KindName(mode) + " as a file", shown);
}

}  // namespace

UniqueFd OpenFile(const std::string& path, int flags, mode_t mode, bool make_folders, Kinds kinds) {
  // When every try meets a link at the name, the loop runs out and the call fails with ELOOP.
  for (int tries = 0; tries < kMaxRetries; ++tries) {
    Place place = Find(path);
    if (make_folders) Walk(place, true);
    // Pending names are left only when make_folders was false and a folder on the way is missing.
    if (!place.pending.empty()) throw Error(ENOENT, "cannot open the folder", Join(place.shown, place.pending.front()));
    const std::string shown = place.Path();
    // Checked before the open, since opening a device can act on it. A missing file is left to
    // O_CREAT in flags.
    if (place.exists) RequireKind(kinds, place.file.st_mode, shown);
    // O_NOFOLLOW turns a link placed at the name since the walk into ELOOP. O_NONBLOCK keeps a
    // FIFO with no reader from blocking the open, and O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    UniqueFd fd(openat(place.folder.get(), place.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       mode));
    // A link put at the name since the walk: walked again, under the rule.
    if (!fd && errno == ELOOP) continue;
    // A non-blocking write open of a FIFO with no reader fails with ENXIO. It gets its own message
    // only when the walk saw a FIFO at the name.
    if (!fd && errno == ENXIO && place.exists && S_ISFIFO(place.file.st_mode)) {
      throw Error(ENXIO, "a FIFO that no program reads", shown);
    }
    if (!fd) throw Error(errno, "cannot open", shown);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) throw Error(errno, "cannot examine", shown);
    // Checked again on what was actually opened, since the entry may have been replaced after the
    // walk.
    RequireKind(kinds, st.st_mode, shown);
    // O_NONBLOCK was added for the open alone, so it is cleared unless the caller's flags asked
    // for it.
    if ((flags & O_NONBLOCK) == 0) {
      const int status = fcntl(fd.get(), F_GETFL);
      if (status < 0 || fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) throw Error(errno, "cannot open", shown);
    }
    return fd;
  }
  throw Error(ELOOP, "cannot open", path);
}

}  // namespace qel::path
