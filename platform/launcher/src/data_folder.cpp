// data_folder.cpp - which folder the program runs in, and where its icon is.
//
// In: the folder the program was started in, --data-dir, the executable's path and the places
// compiled into it. Out: the folder to change to (or none), with the reason for the message the
// launcher prints; the icon files for the desktop window.
#include <filesystem>
#include <system_error>

#include "launcher.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMediaFolder = "Media";
// The sizes the media builder draws the icon at; the window system picks among them.
constexpr int kIconSizes[] = {256, 128, 64, 48, 32, 16};

bool HoldsMedia(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder / kMediaFolder, ec);
}

// `path` made absolute and free of "." and "..", following the links that exist.
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : r;
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// Whether `path` lies inside `folder`.
bool IsInside(const fs::path& path, const fs::path& folder) {
  fs::path p = Resolved(path), f = Resolved(folder);
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // the trailing separator of "dir/"
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

// `place` as a folder: taken from the executable's folder when relative.
fs::path FromExecutable(const std::string& executable, const std::string& place) {
  fs::path p(place);
  if (p.is_relative()) p = Resolved(fs::path(executable)).parent_path() / p;
  return Resolved(p);
}

// The build's own places serve only the executable the build made, never an installed copy of it:
// an installed program must not read files from wherever its build happened to be.
bool BuiltHere(const std::string& executable, const InstallPlaces& places) {
  return !places.buildDir.empty() && !executable.empty() &&
         IsInside(fs::path(executable), fs::path(places.buildDir));
}

}  // namespace

bool ChooseDataFolder(const std::string& workingDir, const std::string& requested,
                      const std::string& executable, const InstallPlaces& places,
                      DataFolderChoice* pChoice, std::string* pError) {
  *pChoice = DataFolderChoice{};
  const fs::path here(workingDir);
  if (!requested.empty()) {
    fs::path folder = fs::path(requested).is_relative() ? here / requested : fs::path(requested);
    if (!HoldsMedia(folder)) {
      *pError = "--data-dir: \"" + requested + "\" holds no Media folder";
      return false;
    }
    if (!SameFolder(folder, here)) {
      pChoice->folder = Resolved(folder).string();
      pChoice->reason = "as --data-dir asks";
    }
    return true;
  }
  if (HoldsMedia(here)) return true;

  if (!places.installedDataDir.empty() && !executable.empty()) {
    fs::path installed = FromExecutable(executable, places.installedDataDir);
    if (HoldsMedia(installed)) {
      pChoice->folder = installed.string();
      pChoice->reason = "the installed data folder; no Media folder here";
      return true;
    }
  }
  if (BuiltHere(executable, places) && !places.buildDataDir.empty() &&
      HoldsMedia(places.buildDataDir)) {
    pChoice->folder = Resolved(places.buildDataDir).string();
    pChoice->reason = "the build's data folder; no Media folder here";
    return true;
  }
  pChoice->reason = "no Media folder here, none installed; the program will not find its files "
                    "(--data-dir=DIR names the folder that holds Media)";
  return true;
}

std::vector<std::string> FindIconFiles(const std::string& executable, const InstallPlaces& places) {
  std::vector<fs::path> themes;
  if (!places.installedIconsDir.empty() && !executable.empty())
    themes.push_back(FromExecutable(executable, places.installedIconsDir));
  if (BuiltHere(executable, places) && !places.buildIconsDir.empty())
    themes.push_back(places.buildIconsDir);
  for (const fs::path& theme : themes) {
    std::vector<std::string> files;
    for (int size : kIconSizes) {
      std::string dim = std::to_string(size) + "x" + std::to_string(size);
      fs::path file = theme / dim / "apps" / (std::string(kApplicationName) + ".png");
      std::error_code ec;
      if (fs::is_regular_file(file, ec)) files.push_back(file.string());
    }
    if (!files.empty()) return files;
  }
  return {};
}

}  // namespace launcher
