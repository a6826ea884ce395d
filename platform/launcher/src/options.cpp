// options.cpp - the launcher's command-line options and the program's command line.
#include <clocale>
#include <cstdlib>

#include "launcher.h"

namespace launcher {
namespace {

// Screens beyond this are surely typing errors, and would make frames of absurd size.
constexpr int kMaxScreenSide = 16384;

// Matches only the "name=VALUE" form and puts everything after the '=' into *pValue, which may be
// empty. For example, "--screen=640x480" with "--screen" gives "640x480". A bare "--screen" does
// not match, so the bare-name branch below can catch it.
bool Value(const std::string& arg, const char* name, std::string* pValue) {
  std::string prefix = std::string(name) + "=";
  if (arg.compare(0, prefix.size(), prefix) != 0) return false;
  *pValue = arg.substr(prefix.size());
  return true;
}

// Accepts decimal digits only, with no sign or spaces. The five-digit cap keeps v at or below
// 99999, so the loop cannot overflow int before the range check. Leading zeros pass: "0640" gives
// 640.
bool ParseSide(const std::string& s, int* pSide) {
  if (s.empty() || s.size() > 5) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > kMaxScreenSide) return false;
  *pSide = v;
  return true;
}

}  // namespace

// Reads the arguments once, in order, so a later option overrides an earlier one. Launcher options
// and program arguments may be mixed; the program's arguments keep their relative order. Stops at
// the first error and leaves *pOptions partly filled.
bool ParseOptions(const std::vector<std::string>& args, Options* pOptions, std::string* pError) {
  Options& o = *pOptions;
  // The default is set before the loop so that --screenshot-dir replaces it; an explicit empty
  // value is accepted and replaces it too.
  o.system.screenshotDir = "screenshots";
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    std::string value;
    if (optionsEnded) {
      o.programArgs.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (Value(arg, "--backend", &value)) {
      if (value != "auto" && value != "headless" && value != "desktop") {
        *pError = "--backend must be auto, headless or desktop, not \"" + value + "\"";
        return false;
      }
      o.system.backend = value;
    } else if (Value(arg, "--script", &value)) {
      if (value.empty()) {
        *pError = "--script needs a file name";
        return false;
      }
      o.system.scriptPath = value;
    } else if (Value(arg, "--screen", &value)) {
      // Splits at the first 'x' or 'X': "1920x1080" gives "1920" and "1080". "x1080" fails on its
      // empty width, and "19x20x30" fails because "20x30" is not all digits.
      size_t x = value.find_first_of("xX");
      if (x == std::string::npos || !ParseSide(value.substr(0, x), &o.system.screenWidth) ||
          !ParseSide(value.substr(x + 1), &o.system.screenHeight)) {
        *pError = "--screen must be WIDTHxHEIGHT, each from 1 to " + std::to_string(kMaxScreenSide) +
                  ", not \"" + value + "\"";
        return false;
      }
    } else if (Value(arg, "--screenshot-dir", &value)) {
      o.system.screenshotDir = value;
    } else if (Value(arg, "--trace-messages", &value)) {
      if (value.empty()) {
        *pError = "--trace-messages needs a file name";
        return false;
      }
      o.system.traceMessagesPath = value;
    } else if (Value(arg, "--trace-calls", &value)) {
      if (value.empty()) {
        *pError = "--trace-calls needs a file name";
        return false;
      }
      o.traceCallsPath = value;
    } else if (Value(arg, "--data-dir", &value)) {
      if (value.empty()) {
        *pError = "--data-dir needs a folder";
        return false;
      }
      o.dataDir = value;
    } else if (arg == "--fps") {
      o.system.showFrameRate = true;
    } else if (arg == "--backend" || arg == "--script" || arg == "--screen" ||
               arg == "--screenshot-dir" || arg == "--trace-messages" || arg == "--trace-calls" ||
               arg == "--data-dir") {
      *pError = arg + " needs a value: write " + arg + "=VALUE";
      return false;
    } else {
      // Unknown arguments go to the program, including ones that start with '-'; "--help=x" does
      // too.
      o.programArgs.push_back(arg);
    }
  }
  return true;
}

std::string UsageText(const std::string& programName) {
  return "usage: " + programName + " [launcher options] [--] [program arguments]\n"
         "  --help                           this text\n"
         "  --backend=auto|headless|desktop  window system backend (auto: desktop where a display\n"
         "                                   opens and the backend is built in, else headless)\n"
         "  --script=FILE                    headless input script\n"
         "  --screen=WxH                     headless virtual screen (default 1920x1080)\n"
         "  --screenshot-dir=DIR             folder for screenshots (default screenshots)\n"
         "  --trace-messages=FILE            write every window message delivered\n"
         "  --trace-calls=FILE               write the Direct3D device's call log\n"
         "  --data-dir=DIR                   run in DIR, which holds Media/ (default: here when\n"
         "                                   Media/ is here, else the installed data folder)\n"
         "  --fps                            frame rate once a second on stderr, summary at exit\n"
         "Headless without a script runs a built-in tour and writes a screenshot of each state.\n"
         "Script commands: key NAME [COUNT], menu ID, dialog-key NAME, dialog-button ID,\n"
         "dialog-close, resize W H, minimize, restore, maximize, close, frames N, clock MS,\n"
         "clock-step MS, screenshot FILE; '#' starts a comment.\n";
}

// Joins the arguments with single spaces and quotes the empty ones and those holding a space or
// tab, so they survive as one argument. For example, {"a b", "", "c"} gives "a b" in quotes, then
// a quoted empty string, then c.
std::wstring ProgramCommandLine(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& a : args) {
    if (!joined.empty()) joined += ' ';
    if (a.empty() || a.find_first_of(" \t") != std::string::npos)
      joined += "\"" + a + "\"";
    else
      joined += a;
  }
  // Makes mbrtowc decode in the environment's encoding, such as UTF-8; LC_CTYPE stays changed for
  // the rest of the process.
  std::setlocale(LC_CTYPE, "");
  std::wstring wide;
  std::mbstate_t state{};
  const char* p = joined.c_str();
  const char* end = p + joined.size();
  while (p < end) {
    wchar_t wc = 0;
    size_t n = std::mbrtowc(&wc, p, static_cast<size_t>(end - p), &state);
    // mbrtowc returns -1 for an invalid sequence, -2 for a sequence cut off at the end, and 0 for
    // a null character; each case consumes exactly one byte.
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      // Not valid in the locale's encoding: keep the byte as it is.
      wc = static_cast<unsigned char>(*p);
      n = 1;
      // The conversion state is reset after a bad byte so that the next character is decoded from
      // a clean start. A lone 0xE9 byte in a UTF-8 locale becomes wide character 0xE9.
      state = std::mbstate_t{};
    }
    wide += wc;
    p += n;
  }
  return wide;
}

}  // namespace launcher
