// Settings the access libraries take from the environment. A value a library
// does not know is told on standard error when the library reads it, naming the
// value, the values the setting takes and what the library does with it, which
// is what it would do without the message.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qelaccess {

// The value in quotes, a character that does not print as \xNN, so that spaces
// and control characters show.
inline std::string Quoted(const char* value) {
  std::string shown = "\"";
  for (const char* c = value; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += *c;
    }
  }
  return shown + "\"";
}

inline void TellUnknownSetting(const char* library, const char* variable, const char* value, const char* takes,
                               const std::string& outcome) {
  std::fprintf(stderr, "%s: %s=%s is not a value it takes (%s); %s\n", library, variable, Quoted(value).c_str(), takes,
               outcome.c_str());
}

// QEL_BOARD=virtual asks for the virtual board in place of this machine, which
// an unset or empty QEL_BOARD leaves in force. Any other value leaves it in
// force as well, and is told: `machine` names what the library then uses.
inline bool VirtualBoardAsked(const char* library, const char* machine) {
  const char* board = std::getenv("QEL_BOARD");
  if (board == nullptr || *board == '\0') return false;
  if (std::strcmp(board, "virtual") == 0) return true;
  TellUnknownSetting(library, "QEL_BOARD", board, "virtual for the virtual evaluation board, unset or empty for this machine",
                     std::string("using ") + machine);
  return false;
}

}  // namespace qelaccess
