/*
 * Tests the regsvr command against a temporary registry by running it through a shell and
 * comparing its exit code, standard output, standard error and the resulting registry entry.
 * RegsvrTest::Regsvr captures both streams so each test can check that success messages go only to
 * standard output and failures only to standard error. RegisteredPath reads back the
 * InprocServer32 path so tests can see what registration left behind. The last test races
 * activation in this process against a child shell that repeatedly unregisters and re-registers
 * the server.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "com/activation.h"
#include "com/boundary.h"
#include "com/registry.h"
#include "command_output.h"
#include "temp_registry.h"
#include "test_server.h"

namespace {


// Reads the default value of the Counter class's InprocServer32 key; the unregistration check
// relies on this reading as empty once the key is gone.
std::string RegisteredPath() {
  std::string path;
  comrt::ReadRegistryText(HKEY_CLASSES_ROOT, "CLSID\\" + comrt::ToString(CLSID_Counter) + "\\InprocServer32", nullptr,
                          path);
  return path;
}

struct Said {
  int exit_code;
  std::string out;  // standard output
  std::string err;  // standard error
};

class RegsvrTest : public TempRegistry {
 protected:
  // Runs regsvr in `folder`.
  Said Regsvr(const std::string& args, const std::string& folder = ".") const {
    const std::string err = folder_ + "/regsvr.err";
    // Arguments are pasted in unquoted, so the shell splits them, which lets callers pass flags
    // such as "-u path" in one string; standard error goes to a file under folder_ because
    // RunCommand returns only standard output.
    const CommandOutput outcome = RunCommand("cd '" + folder + "' && " + REGSVR + " " + args + " 2>'" + err + "'");
    std::ifstream in(err, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return {outcome.exit_code, outcome.output, text.str()};
  }
};

TEST_F(RegsvrTest, RegistersByFullPathAndUnregisters) {
  const std::filesystem::path server = TEST_SERVER;
  // Runs from the server's own folder with a bare file name, so matching the full path below shows
  // regsvr records an absolute path.
  const Said registered = Regsvr(server.filename().string(), server.parent_path().string());
  EXPECT_EQ(registered.exit_code, 0);
  EXPECT_EQ(registered.out, "DllRegisterServer in " + server.string() + " succeeded.\n");
  EXPECT_EQ(registered.err, "");
  EXPECT_EQ(RegisteredPath(), server.string());

  const Said unregistered = Regsvr("-u " + server.string());
  EXPECT_EQ(unregistered.exit_code, 0);
  EXPECT_EQ(unregistered.out, "DllUnregisterServer in " + server.string() + " succeeded.\n");
  EXPECT_EQ(unregistered.err, "");
  EXPECT_EQ(RegisteredPath(), "");
}

TEST_F(RegsvrTest, FailuresExitNonZeroAndSayWhy) {
  const std::string server = TEST_SERVER;
  WriteFile("Windows Registry Editor Version 5.00\n\n");
  // Makes the registry file unwritable so registration fails when it tries to save.
  ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
  struct Case {
    std::string args;
    int exit_code;
    std::string says;
  };
  const Case cases[] = {
      {server, 1, "failed: 0x8002801C (error accessing the registry for the type library).\n  Cannot change"},
      {server, 1, "registry file " + file_ + " is read-only for this user\n"},
      {folder_ + "/missing.so", 1, "No such file or directory"},
      {file_, 1, "cannot load"},
      {RESOURCE_FIXTURE, 1, "has no entry point DllRegisterServer"},
      {"-u " + std::string(RESOURCE_FIXTURE), 1, "has no entry point DllUnregisterServer"},
      {"", 2, "usage: regsvr [-u] path"},
      {"-u", 2, "usage"},
      {"-x " + server, 2, "usage"},
      {server + " " + server, 2, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Said outcome = Regsvr(c.args);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    // Only a fragment of standard error is matched, so each case pins just the part of the message
    // that names its cause.
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "") << "every failure goes to standard error";
  }
}

TEST_F(RegsvrTest, ActivationRacingUnregistrationFindsTheClassOrHearsItIsNotRegistered) {
  const std::string server = TEST_SERVER;
  ASSERT_EQ(Regsvr(server).exit_code, 0);
  // The `|| exit 1` ends the child with a non-zero status at the first failed regsvr run, which
  // the exit-status check below reports.
  const std::string loop = "for i in $(seq 25); do " + std::string(REGSVR) + " -u " + server + " && " + REGSVR + " " +
                           server + " || exit 1; done >/dev/null";
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
    // Reached only if exec fails; _exit keeps the child from running the test framework's cleanup.
    _exit(127);
  }
  int registered = 0, not_registered = 0, status = 0;
  // Polls activation until the child exits; waitpid with WNOHANG returns 0 while the child is
  // still running.
  while (waitpid(child, &status, WNOHANG) == 0) {
    IClassFactory* factory = nullptr;
    const HRESULT hr =
        CoGetClassObject(CLSID_Counter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (hr == S_OK) {
      factory->Release();
      ++registered;
    } else {
      // The streamed message is evaluated only on failure, so on success the description is still
      // available to the next check.
      ASSERT_EQ(hr, REGDB_E_CLASSNOTREG) << comrt::TakeErrorDescription().value_or("");
      EXPECT_NE(comrt::TakeErrorDescription().value_or("").find("is not registered"), std::string::npos);
      ++not_registered;
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Requiring both counts above zero shows that activation actually overlapped both registry
  // states.
  EXPECT_GT(registered, 0);
  EXPECT_GT(not_registered, 0);
}

}  // namespace
