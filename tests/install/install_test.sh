#!/usr/bin/env bash
# The program as users install it. Installs the build into a scratch prefix and checks the files
# against the layout a Linux program has (binary, data, desktop entry, icons, man page); runs the
# headless tour from an unrelated folder, which must find the installed media and draw exactly what
# the build tree's program draws; runs it where the data folder cannot be written, where the
# assembler's messages must reach stderr; uninstalls; and builds the .deb, whose file list must be
# the same layout under /usr and whose dependencies must name the libraries the program links.
#
# Environment: INSTALL_TEST_BUILD (the build folder), INSTALL_TEST_SOURCE (the source folder),
# INSTALL_TEST_VERSION (the project's version).
set -uo pipefail

build=${INSTALL_TEST_BUILD:?}
source=${INSTALL_TEST_SOURCE:?}
version=${INSTALL_TEST_VERSION:?}
scratch=$(mktemp -d /tmp/tessaloon_install_test.XXXXXX)
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"  # the unprivileged run below must reach it
prefix=$scratch/prefix
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The files a Linux program installs, relative to its prefix, sorted.
expected_layout() {
  {
    echo bin/d3d_tessaloon
    echo share/applications/d3d_tessaloon.desktop
    for f in LobbyCube.dds earth.tga earth.x earth_normal.tga tessaloon_shader.psh tessaloon_shader.vsh; do
      echo "share/d3d_tessaloon/Media/$f"
    done
    for size in 16 32 48 64 128 256; do
      echo "share/icons/hicolor/${size}x${size}/apps/d3d_tessaloon.png"
    done
    echo share/man/man1/d3d_tessaloon.1
  } | LC_ALL=C sort
}

run_tour() {  # folder, executable, extra options...; stderr into folder/stderr.txt
  local folder=$1 exe=$2
  shift 2
  mkdir -p "$folder"
  (cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --backend=headless \
      --screenshot-dir=shots "$@" 2>stderr.txt)
}

# --- Install into a scratch prefix ---
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  fail "cmake --install failed"
  exit 1
fi
installed=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
if [ "$installed" != "$(expected_layout)" ]; then
  fail "installed files differ from the expected layout:"
  diff <(expected_layout) <(echo "$installed") >&2
fi
for f in "$prefix"/share/d3d_tessaloon/Media/*; do
  cmp -s "$f" "$source/Media/$(basename "$f")" || fail "installed $(basename "$f") differs from the build's"
done
[ -x "$prefix/bin/d3d_tessaloon" ] || fail "the installed program is not executable"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/d3d_tessaloon.desktop" >&2 ||
    fail "the desktop entry does not validate"
fi
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=100 man --warnings -l "$prefix/share/man/man1/d3d_tessaloon.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the man page has warnings: $warnings"
  MANWIDTH=100 man -l "$prefix/share/man/man1/d3d_tessaloon.1" 2>/dev/null |
    grep -q -- '--data-dir' || fail "the man page does not describe --data-dir"
fi

# --- The installed program, started from an unrelated folder, with the frame-rate readout ---
elsewhere=$scratch/elsewhere
run_tour "$elsewhere" "$prefix/bin/d3d_tessaloon" --fps
status=$?
[ "$status" -eq 0 ] || fail "the installed tour ended with $status: $(cat "$elsewhere/stderr.txt")"
grep -qF "running in $prefix/share/d3d_tessaloon (the installed data folder" "$elsewhere/stderr.txt" ||
  fail "no line on stderr names the installed data folder: $(cat "$elsewhere/stderr.txt")"
grep -q "Cannot initialize renderer" "$elsewhere/stderr.txt" && fail "the installed program did not start"
grep -Eq '^d3d_tessaloon: [0-9]+ frames in [0-9.]+ s: mean [0-9.]+ fps, 1% low [0-9.]+ fps$' \
  "$elsewhere/stderr.txt" || fail "no frame-rate summary at exit: $(cat "$elsewhere/stderr.txt")"
shots=$(ls "$elsewhere/shots" 2>/dev/null | wc -l)
[ "$shots" -eq 11 ] || fail "the tour wrote $shots screenshots, not 11"
[ -e "$elsewhere/error.txt" ] && fail "error.txt was written in the folder the program was started from"

# The same tour from the build tree draws the same pictures.
reference=$scratch/reference
run_tour "$reference" "$build/app/d3d_tessaloon"
grep -qF "the build's data folder" "$reference/stderr.txt" ||
  fail "the build's program does not say it uses the build's data: $(cat "$reference/stderr.txt")"
for shot in "$reference"/shots/*.png; do
  cmp -s "$shot" "$elsewhere/shots/$(basename "$shot")" ||
    fail "$(basename "$shot") of the installed program differs from the build's"
done

# --- A data folder that cannot be written: the assembler's messages reach stderr ---
broken=$scratch/broken
cp -r "$prefix" "$broken"
printf 'vs_1_1\nbogusop r0\n' >"$broken/share/d3d_tessaloon/Media/tessaloon_shader.vsh"
chmod -R a-w "$broken/share"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  # Root writes anywhere: run as nobody, for whom the folder is read-only.
  if command -v setpriv >/dev/null; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    echo "note: no setpriv; the read-only data folder case is left out" >&2
    as_user=(skip)
  fi
fi
if [ "${as_user[0]:-}" != skip ]; then
  readonly_run=$scratch/readonly_run
  mkdir -p "$readonly_run" && chmod 777 "$readonly_run"
  (cd "$readonly_run" && env -u DISPLAY -u WAYLAND_DISPLAY "${as_user[@]}" \
      "$broken/bin/d3d_tessaloon" --backend=headless --screenshot-dir=shots 2>stderr.txt)
  grep -q "tessaloon_shader.vsh(2): error X[0-9]*: unknown instruction 'bogusop'" \
    "$readonly_run/stderr.txt" ||
    fail "the assembler's messages did not reach stderr: $(cat "$readonly_run/stderr.txt")"
  grep -q "Cannot initialize renderer" "$readonly_run/stderr.txt" ||
    fail "a broken shader did not stop the start"
  [ -e "$broken/share/d3d_tessaloon/error.txt" ] && fail "error.txt appeared in a read-only folder"
fi

# --- Uninstalling removes every installed file ---
if cmake --build "$build" --target uninstall >"$scratch/uninstall.log" 2>&1; then
  left=$(find "$prefix" -type f | wc -l)
  [ "$left" -eq 0 ] || fail "$left files are left after uninstalling: $(find "$prefix" -type f)"
  [ -e "$prefix/share/d3d_tessaloon" ] && fail "the data folder is left after uninstalling"
else
  cat "$scratch/uninstall.log" >&2
  fail "the uninstall target failed"
fi

# --- The Debian package ---
if ! (cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log" >&2
  fail "cpack -G DEB failed"
else
  deb=$(ls "$scratch"/package/d3d-tessaloon_"$version"_*.deb 2>/dev/null | head -1)
  if [ -z "$deb" ]; then
    fail "no d3d-tessaloon_${version}_*.deb was made: $(ls "$scratch/package")"
  else
    packaged=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
    if [ "$packaged" != "$(expected_layout)" ]; then
      fail "the package's files differ from the expected layout under /usr:"
      diff <(expected_layout) <(echo "$packaged") >&2
    fi
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libc6 'libstdc\+\+6' libgtk-3-0 libpng16-16 zlib1g 'libjpeg[0-9a-z-]*'; do
      echo "$depends" | grep -Eq "(^|, )$lib( |,|$)" || fail "the package does not depend on $lib: $depends"
    done
    [ "$(dpkg-deb -f "$deb" Package)" = d3d-tessaloon ] || fail "the package is not named d3d-tessaloon"
  fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "install test: all checks passed"
