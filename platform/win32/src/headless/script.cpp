// script.cpp - parses the headless backend's script (the language is described in script.h).
#include "script.h"

#include <cctype>
#include <cstring>

namespace win32::headless {
namespace {

// Limits that keep a script's waits and sizes sensible; anything larger is surely a typing error.
constexpr uint64_t kMaxRepeat = 1000;
constexpr uint64_t kMaxCommandId = 0xFFFF;    // command identifiers travel in a 16-bit word
constexpr uint64_t kMaxWindowSize = 16384;
constexpr uint64_t kMaxFrames = 1000000;
constexpr uint64_t kMaxClock = 0xFFFFFFFFull;  // timeGetTime is 32 bits
// The number of characters of a token that an error message repeats before "..." is added.
constexpr size_t kMaxTokenShown = 40;

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// A token as it may appear in a message: printable and not too long.
std::string Shown(std::string_view token) {
  std::string r;
  for (char c : token.substr(0, kMaxTokenShown))
    r += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  if (token.size() > kMaxTokenShown) r += "...";
  return r;
}

// Accepts decimal digits only, with no sign or spaces; "" and "-1" fail, "007" gives 7. Twelve
// digits stay below 10^12, so v cannot overflow before the range check.
bool ParseNumber(std::string_view token, uint64_t min, uint64_t max, uint64_t* pValue) {
  if (token.empty() || token.size() > 12) return false;
  uint64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v < min || v > max) return false;
  *pValue = v;
  return true;
}

// Splits on runs of whitespace and never yields an empty token: "  key\tA\r" gives "key" and "A",
// since '\r' counts as space.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

struct Syntax {
  const char* name;
  CommandKind kind;
  const char* usage;
};

// Looked up by ParseLine without regard to case; usage is appended to argument errors so the
// message shows the expected form.
const Syntax kCommands[] = {
    {"key", CommandKind::Key, "key NAME [COUNT]"},
    {"menu", CommandKind::Menu, "menu ID"},
    {"dialog-key", CommandKind::DialogKey, "dialog-key NAME"},
    {"dialog-button", CommandKind::DialogButton, "dialog-button ID"},
    {"dialog-close", CommandKind::DialogClose, "dialog-close"},
    {"resize", CommandKind::Resize, "resize W H"},
    {"minimize", CommandKind::Minimize, "minimize"},
    {"restore", CommandKind::Restore, "restore"},
    {"maximize", CommandKind::Maximize, "maximize"},
    {"close", CommandKind::Close, "close"},
    {"frames", CommandKind::Frames, "frames N"},
    {"clock", CommandKind::Clock, "clock MS"},
    {"clock-step", CommandKind::ClockStep, "clock-step MS"},
    {"screenshot", CommandKind::Screenshot, "screenshot FILE"},
};

// Parses NAME with an optional ALT+ prefix.
bool ParseKey(std::string_view token, Command* c, std::string* pError) {
  std::string upper = Upper(token);
  std::string_view name = upper;
  // "ALT+" alone is not taken as a prefix, so it reaches the lookup below and fails as an unknown
  // key name.
  if (name.substr(0, 4) == "ALT+" && name.size() > 4) {
    c->alt = true;
    name.remove_prefix(4);
  }
  if (!VirtualKeyFromName(name, &c->virtualKey)) {
    *pError = "unknown key name \"" + Shown(token) + "\"";
    return false;
  }
  return true;
}

bool ParseLine(const std::vector<std::string_view>& t, Command* c, std::string* pError) {
  std::string name = Upper(t[0]);
  const Syntax* syntax = nullptr;
  // The loop does not stop at a match; the names are distinct, so at most one entry matches.
  for (const Syntax& s : kCommands)
    if (Upper(s.name) == name) syntax = &s;
  if (!syntax) {
    *pError = "unknown command \"" + Shown(t[0]) + "\"";
    return false;
  }
  c->kind = syntax->kind;
  // t is never empty here, since ParseScript skips lines without tokens, so args cannot wrap
  // around.
  size_t args = t.size() - 1;
  auto usage = [&](const char* what) {
    *pError = std::string(what) + "; write: " + syntax->usage;
    return false;
  };
  auto number = [&](size_t i, uint64_t min, uint64_t max, const char* what, uint64_t* out) {
    if (ParseNumber(t[i], min, max, out)) return true;
    *pError = std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
              std::to_string(max) + ", not \"" + Shown(t[i]) + "\"";
    return false;
  };
  switch (c->kind) {
    case CommandKind::Key:
      if (args < 1 || args > 2) return usage("wrong number of arguments");
      if (!ParseKey(t[1], c, pError)) return false;
      // A key with no COUNT is one press; "key A 3" overwrites this with 3 on the next line.
      c->a = 1;
      return args == 1 || number(2, 1, kMaxRepeat, "COUNT", &c->a);
    case CommandKind::DialogKey:
      if (args != 1) return usage("wrong number of arguments");
      return ParseKey(t[1], c, pError);
    case CommandKind::Menu:
    case CommandKind::DialogButton:
      if (args != 1) return usage("wrong number of arguments");
      // ID 0 is accepted; the upper limit keeps the ID within the word it is sent in.
      return number(1, 0, kMaxCommandId, "ID", &c->a);
    case CommandKind::Resize:
      if (args != 2) return usage("wrong number of arguments");
      return number(1, 1, kMaxWindowSize, "W", &c->a) && number(2, 1, kMaxWindowSize, "H", &c->b);
    case CommandKind::Frames:
      if (args != 1) return usage("wrong number of arguments");
      return number(1, 1, kMaxFrames, "N", &c->a);
    case CommandKind::Clock:
    case CommandKind::ClockStep:
      if (args != 1) return usage("wrong number of arguments");
      return number(1, 0, kMaxClock, "MS", &c->a);
    case CommandKind::Screenshot:
      // A file name with spaces splits into several tokens, so the argument count is the sign of
      // it.
      if (args != 1) return usage("FILE must be one word without spaces");
      c->file = std::string(t[1]);
      return true;
    case CommandKind::DialogClose:
    case CommandKind::Minimize:
    case CommandKind::Restore:
    case CommandKind::Maximize:
    case CommandKind::Close:
      if (args != 0) return usage("this command takes no arguments");
      return true;
  }
  // Reached only for a kind the switch above does not list.
  return usage("unknown command");
}

}  // namespace

bool VirtualKeyFromName(std::string_view name, UINT* pVirtualKey) {
  std::string n = Upper(name);
  if (n.size() == 1 && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= '0' && n[0] <= '9'))) {
    *pVirtualKey = static_cast<UINT>(n[0]);  // letters and digits are their ASCII codes
    return true;
  }
  // "F1" to "F12" take two or three characters; "F0" and "F13" fail the range check, while "F01"
  // reads as F1.
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'F') {
    uint64_t f = 0;
    if (ParseNumber(std::string_view(n).substr(1), 1, 12, &f)) {
      *pVirtualKey = VK_F1 + static_cast<UINT>(f - 1);
      return true;
    }
  }
  if (n.size() == 7 && n.compare(0, 6, "NUMPAD") == 0 && n[6] >= '0' && n[6] <= '9') {
    *pVirtualKey = VK_NUMPAD0 + static_cast<UINT>(n[6] - '0');
    return true;
  }
  struct Named {
    const char* name;
    UINT vk;
  };
  // Several names map to one code, so aliases such as ESC and ESCAPE give the same key.
  static const Named kNames[] = {
      {"ESCAPE", VK_ESCAPE}, {"ESC", VK_ESCAPE},     {"RETURN", VK_RETURN},
      {"ENTER", VK_RETURN},  {"SPACE", VK_SPACE},    {"TAB", VK_TAB},
      {"BACK", VK_BACK},     {"BACKSPACE", VK_BACK}, {"LEFT", VK_LEFT},
      {"RIGHT", VK_RIGHT},   {"UP", VK_UP},          {"DOWN", VK_DOWN},
      {"HOME", VK_HOME},     {"END", VK_END},        {"PRIOR", VK_PRIOR},
      {"PAGEUP", VK_PRIOR},  {"NEXT", VK_NEXT},      {"PAGEDOWN", VK_NEXT},
      {"INSERT", VK_INSERT}, {"DELETE", VK_DELETE},  {"SHIFT", VK_SHIFT},
      {"CONTROL", VK_CONTROL}, {"MENU", VK_MENU},    {"ALT", VK_MENU},
      {"PAUSE", VK_PAUSE},   {"ADD", VK_ADD},        {"SUBTRACT", VK_SUBTRACT},
      {"MULTIPLY", VK_MULTIPLY}, {"DIVIDE", VK_DIVIDE},
  };
  for (const Named& k : kNames) {
    if (n == k.name) {
      *pVirtualKey = k.vk;
      return true;
    }
  }
  return false;
}

bool ParseScript(std::string_view text, std::vector<Command>* pCommands, ScriptError* pError) {
  pCommands->clear();
  int lineNumber = 0;
  size_t pos = 0;
  // The bound includes text.size() so a last line without '\n' is still read; text ending in '\n'
  // yields one more, empty line, which is skipped, and empty text yields one empty line and no
  // commands.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // After the last line pos is text.size() + 1, which ends the loop.
    pos = end + 1;
    ++lineNumber;
    // Everything from the first '#' is cut before tokenizing, so a '#' inside a screenshot FILE
    // also ends the line there.
    size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> tokens = Tokens(line);
    if (tokens.empty()) continue;
    Command c;
    c.line = lineNumber;
    c.text = std::string(line);
    std::string message;
    // Parsing stops at the first bad line; commands already pushed stay in *pCommands.
    if (!ParseLine(tokens, &c, &message)) {
      pError->line = lineNumber;
      pError->message = message;
      return false;
    }
    // Tokens found a non-space character, so first and last are never npos here; '\n' is absent
    // because lines were split on it.
    size_t first = c.text.find_first_not_of(" \t\r\v\f");
    size_t last = c.text.find_last_not_of(" \t\r\v\f");
    c.text = c.text.substr(first, last - first + 1);
    pCommands->push_back(std::move(c));
  }
  return true;
}

}  // namespace win32::headless
