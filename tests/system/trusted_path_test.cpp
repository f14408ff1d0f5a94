// Opening a file through the path walk, as a plain file writer does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qel/trusted_path.h"

namespace {

namespace fs = std::filesystem;

class TrustedPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qelpath.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const qel::UniqueFd& fd, const std::string& text) {
    ASSERT_EQ(write(fd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  std::string folder_;
};

TEST_F(TrustedPathTest, CreatesTheFileAndItsFoldersOnlyWhenAsked) {
  const std::string path = folder_ + "/a/b/trace.vcd";
  try {
    qel::path::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    ADD_FAILURE() << "opened a file in a folder that is missing";
  } catch (const qel::path::Error& e) {
    EXPECT_EQ(e.error(), ENOENT);
    EXPECT_FALSE(fs::exists(folder_ + "/a"));
  }

  Write(qel::path::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0640, true), "first");
  EXPECT_EQ(Read(path), "first");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::group_read, fs::perms::group_read);

  // Opened again with O_TRUNC: the same file, emptied; the descriptor blocks as open(2) gives it.
  const qel::UniqueFd again = qel::path::OpenFile(path, O_WRONLY | O_TRUNC);
  EXPECT_EQ(fcntl(again.get(), F_GETFL) & O_NONBLOCK, 0);
  Write(again, "second");
  EXPECT_EQ(Read(path), "second");
}

TEST_F(TrustedPathTest, OpensNothingButARegularFile) {
  const std::string fifo = folder_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const struct {
    std::string path;
    int error;
    const char* says;
  } cases[] = {
      {fifo, EINVAL, "cannot open a FIFO as a file"},  // and does not block for a reader
      {folder_, EISDIR, "cannot open a directory as a file"},
      {"/dev/null", EINVAL, "cannot open a character device as a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      qel::path::OpenFile(c.path, O_WRONLY | O_CREAT | O_TRUNC);
      ADD_FAILURE() << "opened";
    } catch (const qel::path::Error& e) {
      EXPECT_EQ(e.error(), c.error);
      EXPECT_EQ(e.step(), c.says);
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
    }
  }
}

// In a folder others can write, sticky or not, another user's link is refused
// and its target untouched; the folder owner's and root's links are followed.
TEST_F(TrustedPathTest, FollowsOnlyTheLinksTheLinkRuleAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "needs lchown to another user";
  const std::string target = folder_ + "/target";
  std::ofstream(target) << "kept";
  for (const mode_t shared_mode : {mode_t{0777}, mode_t{01777}}) {
    SCOPED_TRACE(shared_mode);
    const std::string shared = folder_ + "/shared";
    fs::remove_all(shared);
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), shared_mode), 0);
    const std::string link = shared + "/trace.vcd";
    fs::create_symlink(target, link);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    try {
      qel::path::OpenFile(link, O_WRONLY | O_CREAT | O_TRUNC);
      ADD_FAILURE() << "followed another user's link";
    } catch (const qel::path::UntrustedLink& e) {
      EXPECT_EQ(e.error(), EACCES);
      EXPECT_EQ(e.path(), link);
      EXPECT_EQ(e.owner(), 65534u);
      EXPECT_EQ(e.folder(), shared);
    }
    EXPECT_EQ(Read(target), "kept");

    // The same link is the folder owner's once the folder is that user's.
    ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
    Write(qel::path::OpenFile(link, O_WRONLY | O_TRUNC), "through the link");
    EXPECT_EQ(Read(target), "through the link");
    ASSERT_EQ(chown(shared.c_str(), 0, 0), 0);
    std::ofstream(target) << "kept";
  }
}

}  // namespace
