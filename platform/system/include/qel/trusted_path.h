// Finding a file by its path one name at a time, following only the links the
// link rule allows, so that a folder or link swapped in by another user is never
// used; and opening a file so found. A static library (qelpath) for the libraries
// that open files at paths users give them.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <deque>
#include <stdexcept>
#include <string>

#include "qel/unique_fd.h"

// Each library that links the walk keeps its names to itself.
#pragma GCC visibility push(hidden)

namespace qel::path {

// A step of the walk that failed: errno, the step ("cannot open", "cannot create
// the folder", ...) and the path it failed on, as walked.
class Error : public std::runtime_error {
 public:
  Error(int error, std::string step, std::string path);
  int error() const noexcept { return error_; }
  const std::string& step() const noexcept { return step_; }
  const std::string& path() const noexcept { return path_; }

 private:
  int error_;
  std::string step_;
  std::string path_;
};

// A link the link rule refuses to follow (error() is EACCES): path() is the link,
// owner() its owner, folder() the folder others can write that holds it.
class UntrustedLink : public Error {
 public:
  UntrustedLink(std::string link, uid_t owner, std::string folder);
  uid_t owner() const noexcept { return owner_; }
  const std::string& folder() const noexcept { return folder_; }

 private:
  uid_t owner_;
  std::string folder_;
};

// "folder/name", or name alone when folder is empty.
std::string Join(const std::string& folder, const std::string& name);

// What a file that is not a regular one is: "a directory", "a FIFO", ...
const char* KindName(mode_t mode);

// Where a file is, found one name at a time, each an openat in the folder held
// open before it that follows no link: a link is followed only after the link
// rule allowed it. A caller that looks up no more than the file's own name, in
// the folder held here, never uses a folder or link swapped in meanwhile.
struct Place {
  std::string named;                // as the caller named it
  UniqueFd folder;                  // O_PATH: the file's folder, or the deepest that exists on the way
  struct stat folder_stat {};
  std::string shown;                // the folder's path as walked
  std::deque<std::string> pending;  // names still to walk from folder, the file's last
  int links = 0;                    // followed so far
  std::string name;                 // once pending is empty: the file's name in folder
  bool exists = false;
  struct stat file {};              // when it exists: the entry itself, never a link

  // The file's path as walked, once its folder is found; else as named.
  std::string Path() const { return pending.empty() ? Join(shown, name) : named; }
};

// The link rule: in a folder others can write, a link is followed only when it
// belongs to the caller, to root or to the folder's owner, since anyone else could
// have planted it there. Unlike the kernel's protected-symlinks rule this holds in
// every such folder, sticky or not.
//
// The place of the file at path, walked as far as its folders exist.
Place Find(const std::string& path);

// Walks the place's pending names. With make, a folder that is missing is created
// (and its parent flushed); without, the walk stops at the deepest folder that exists.
void Walk(Place& place, bool make);

// Looks the file's name up again in the folder held (it may have been made or
// replaced since). False when it is now a link, which leads elsewhere: the
// caller then starts again from Find.
bool LookAgain(Place& place);

// The folder held, opened again for reading: for fsync and readdir.
UniqueFd OpenFolder(const Place& place);

// Makes a folder's entries last through a power cut; a filesystem that cannot
// flush a folder is taken to need none. step is what the error says on failure;
// nothing is allocated unless it fails, so a caller may flush after a change has
// landed without risking a failure that is not one.
void FlushFolder(int folder, const std::string& shown, const char* step = "cannot flush the folder");

// What OpenFile may open: a regular file alone, or a stream a writer can pour into
// (a regular file, a FIFO or a character device), never a folder or a block device.
enum class Kinds { kRegularFile, kStream };

// Opens the file at path as open(2) does with flags (O_WRONLY or O_RDWR, with
// O_CREAT, O_TRUNC, O_APPEND, O_NONBLOCK as wanted) and mode, but found by Find:
// its missing folders created first when make_folders, no link followed that the
// link rule refuses (a link put at the file's name after the walk is walked again,
// under the rule), nothing opened that the walk did not find to be of the kinds
// allowed or missing, and what was opened checked with fstat. The open itself never
// blocks: a FIFO that no program reads is refused with ENXIO. The descriptor blocks
// unless flags ask otherwise. Throws Error.
UniqueFd OpenFile(const std::string& path, int flags, mode_t mode = 0666, bool make_folders = false,
                  Kinds kinds = Kinds::kRegularFile);

}  // namespace qel::path

#pragma GCC visibility pop
