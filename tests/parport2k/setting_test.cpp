// QEL_BOARD and QEL_SMBUS_CONTROLLER values that are not taken are told by name,
// once, by the parallel-port library and by run-ambrel.sh; known ones are quiet.
// Each library case runs in a child of its own, since the library chooses its
// backend once per process; nothing here calls the library in this process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "parport2k.h"

namespace {

struct Said {
  std::string text;
  int ports = -1;
};

// What the library says on standard error while it chooses its backend under
// QEL_BOARD=board and answers a few calls, and the port count it gives.
Said LibraryUnder(const char* board) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    setenv("QEL_BOARD", board, 1);
    setenv("QEL_PARPORT_PROC_ROOT", "/nonexistent/proc", 1);  // no port of this machine
    setenv("QEL_PARPORT_DEV_ROOT", "/nonexistent/dev", 1);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    const int ports = GetParallelPortCount();
    GetParallelPortCount();
    ClaimParallelPort(1, -1);
    InByte(0x80);
    _exit(ports);
  }
  close(pipe_fds[1]);
  Said said;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) said.text.append(buffer, got);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  said.ports = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return said;
}

TEST(BoardSetting, TheLibraryTellsAValueItDoesNotTakeOnceAndUsesThisMachine) {
  const struct {
    const char* board;
    const char* told;  // null: nothing said
    int ports;
  } cases[] = {
      {"", nullptr, 0},
      {"virtual", nullptr, 2},
      {"Virtual", "QEL_BOARD=\"Virtual\"", 0},
      {"virtual ", "QEL_BOARD=\"virtual \"", 0},
      {"garbage", "QEL_BOARD=\"garbage\"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    const Said said = LibraryUnder(c.board);
    EXPECT_EQ(said.ports, c.ports);
    if (c.told == nullptr) {
      EXPECT_EQ(said.text, "");
      continue;
    }
    EXPECT_EQ(said.text, std::string("libparport2k: ") + c.told +
                             " is not a value it takes (virtual for the virtual evaluation board, unset or empty for "
                             "this machine); using this machine's parallel ports\n");
  }
}

// run-ambrel.sh's check of the settings, which it makes before it starts Ambrel.
std::string ScriptUnder(const char* board, const char* controller) {
  setenv("QEL_BOARD", board, 1);
  setenv("QEL_SMBUS_CONTROLLER", controller, 1);
  std::string said;
  if (FILE* script = popen("bash " RUN_AMBREL " --check-settings 2>&1", "r")) {
    char buffer[512];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, script)) > 0;) said.append(buffer, got);
    EXPECT_EQ(pclose(script), 0);
  }
  unsetenv("QEL_BOARD");
  unsetenv("QEL_SMBUS_CONTROLLER");
  return said;
}

TEST(BoardSetting, RunAmbrelTellsTheValuesTheLibrariesDoNotTake) {
  const struct {
    const char* board;
    const char* controller;
    const char* told;  // null: nothing said
  } cases[] = {
      {"", "", nullptr},
      {"virtual", "8086", nullptr},
      {"virtual", "10b9", nullptr},
      {"virtual", "None", nullptr},
      {"virtual", "24C38086", nullptr},
      {"virtual", "0000FFFFFFFF", nullptr},
      {"Virtual", "", "QEL_BOARD=\"Virtual\" is not a value"},
      {"virtual ", "", "QEL_BOARD=\"virtual \" is not a value"},
      {"virtual", "zz", "QEL_SMBUS_CONTROLLER=\"zz\" is not a value"},
      {"virtual", "0x8086", "QEL_SMBUS_CONTROLLER=\"0x8086\" is not a value"},
      {"virtual", "12345678901234567890", "QEL_SMBUS_CONTROLLER=\"12345678901234567890\" is not a value"},
      {"virtual", "100000000", "QEL_SMBUS_CONTROLLER=\"100000000\" is not a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.board) + " / " + c.controller);
    const std::string said = ScriptUnder(c.board, c.controller);
    if (c.told == nullptr) {
      EXPECT_EQ(said, "");
      continue;
    }
    EXPECT_EQ(said.find(c.told), 0u) << said;
    EXPECT_EQ(said.find(c.told, 1), std::string::npos) << said;  // once
    const char* takes = c.told[4] == 'B' ? "(virtual for the virtual evaluation board" : "(8086 or 10B9 for a controller";
    EXPECT_NE(said.find(takes), std::string::npos) << said;
  }
}

}  // namespace
