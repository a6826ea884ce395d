#!/usr/bin/env bash
# desktop_e2e.sh <scenario> - one end-to-end test of the demo on the desktop backend.
#
# Starts its own X server (Xvfb, 1280 x 1024, a display number the server picks itself), runs the
# demo with --backend=desktop from the current directory (the repository root, where Media/ is),
# drives it with xdotool and judges screenshots taken from outside with ImageMagick. Every wait is
# bounded; on exit the demo and the server are killed whatever happened. Screenshots and the demo's
# output stay in $E2E_OUT for a look after a failure.
#
# Environment: E2E_DEMO (the executable), E2E_WINDOW_MESSAGE (the tool that sends what a window
# manager would: the close box, maximise), E2E_OUT (a folder
# for screenshots), E2E_SLOW (a factor for every timeout; the software renderer is slow on a busy
# machine).
set -uo pipefail

scenario=${1:?usage: desktop_e2e.sh <scenario>}
demo=${E2E_DEMO:?E2E_DEMO must name the demo executable}
window_message=${E2E_WINDOW_MESSAGE:?E2E_WINDOW_MESSAGE must name the window-message tool}
out=${E2E_OUT:-/tmp/tessaloon-e2e/$scenario}
slow=${E2E_SLOW:-1}
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log

title="Quorvel - Tessaloon"
xvfb_pid=""
wm_pid=""
demo_pid=""
work_dir=""

log() { echo "e2e $scenario: $*" >&2; }
fail() {
  echo "FAIL e2e $scenario: $*" >&2
  [ -f "$out/demo.log" ] && { echo "--- demo output:" >&2; tail -20 "$out/demo.log" >&2; }
  exit 1
}

# Waits (at most 5 s) until process $1 has gone. (Not wait_gone, which waits for a window.)
wait_process_gone() {
  local i
  for ((i = 0; i < 50; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
}

cleanup() {
  [ -n "$demo_pid" ] && kill -9 "$demo_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  # The server must be gone before the next test starts one: a new server can otherwise take
  # the same display number while clients still reach the old one as it shuts down.
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait_process_gone "$xvfb_pid"
  [ -n "$work_dir" ] && rm -rf "$work_dir"
}
trap cleanup EXIT
# A test runner's timeout ends the script with a signal: clean up then too.
trap 'exit 1' TERM INT HUP

seconds() { echo $(( $1 * slow )); }

start_x() {
  local fd_file="$out/display.txt"
  : >"$fd_file"
  # -noreset: the readiness probe below is the server's only client; without it the server
  # resets when the probe leaves, and a client connecting meanwhile (the demo) is refused.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fd_file" >"$out/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    if [ -s "$fd_file" ]; then
      export DISPLAY=":$(head -1 "$fd_file" | tr -d '[:space:]')"
      xwininfo -root >/dev/null 2>&1 && return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
    sleep 0.1
  done
  fail "Xvfb gave no display within 10 s"
}

demo_args=(--backend=desktop)
start_demo() {
  "$demo" "${demo_args[@]}" >"$out/demo.log" 2>&1 &
  demo_pid=$!
}

demo_running() { [ -n "$demo_pid" ] && kill -0 "$demo_pid" 2>/dev/null; }

# wait_exit <seconds>: waits for the demo to end and checks its exit code is 0.
wait_exit() {
  local deadline=$(( SECONDS + $(seconds "$1") ))
  while (( SECONDS < deadline )); do
    demo_running || break
    sleep 0.1
  done
  demo_running && fail "the demo still runs $(seconds "$1") s after it was closed"
  wait "$demo_pid"
  local code=$?
  demo_pid=""
  [ "$code" -eq 0 ] || fail "the demo ended with exit code $code, not 0"
  log "the demo ended with exit code 0"
}

# find_window <name>: the id of a visible window with exactly this title, or nothing.
find_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }

# wait_window <name> <seconds>: prints the window's id once it is shown.
wait_window() {
  local deadline=$(( SECONDS + $(seconds "$2") )) id
  while (( SECONDS < deadline )); do
    id=$(find_window "$1")
    [ -n "$id" ] && { echo "$id"; return 0; }
    demo_running || fail "the demo ended before the window \"$1\" appeared"
    sleep 0.1
  done
  fail "no window \"$1\" within $(seconds "$2") s"
}

# wait_gone <name> <seconds>
wait_gone() {
  local deadline=$(( SECONDS + $(seconds "$2") ))
  while (( SECONDS < deadline )); do
    [ -z "$(find_window "$1")" ] && return 0
    sleep 0.1
  done
  fail "the window \"$1\" is still open after $(seconds "$2") s"
}

# Geometry of a window on the screen: sets wx, wy, ww, wh.
geometry() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
}

# shot <name> <window id>: the window's part of the screen, taken from the root window.
# shot <name> <window id>: the window's contents as the X server shows them (without a window
# manager's frame, whose position xdotool reports inexactly). The main window's regions below use
# wx, wy, ww, wh, which only `geometry` sets.
shot() {
  import -window "$2" +repage "$out/$1.png" 2>/dev/null || fail "cannot take the screenshot $1"
  echo "$out/$1.png"
}

# Regions of a shot of the main window, as WxH+X+Y: the globe's middle, and the blue background
# near the bottom-left corner of the client area (the menu bar is at the top).
# The globe region is most of the globe: a small one may hold nothing but dark ocean, which looks
# the same after any turn.
globe_region() {
  local s=$(( (ww < wh ? ww : wh) * 3 / 5 ))
  echo "${s}x${s}+$(( ww / 2 - s / 2 ))+$(( wh / 2 - s / 2 + 10 ))"
}
corner_region() { echo "24x24+8+$(( wh - 32 ))"; }
menu_region() { echo "$(( ww - 20 ))x12+10+4"; }

# mean_rgb <file> <region>: "r g b", 0-255.
mean_rgb() {
  convert "$1" -crop "$2" +repage -resize '1x1!' \
    -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:
}

# changed_pixels <a> <b> <region>: how many pixels differ by more than a little.
changed_pixels() {
  convert "$1" -crop "$3" +repage "$out/.a.png" && convert "$2" -crop "$3" +repage "$out/.b.png" ||
    fail "cannot crop $1 / $2"
  # compare's exit code says whether the images differ; only its count matters here.
  { compare -metric AE -fuzz 4% "$out/.a.png" "$out/.b.png" null: 2>&1 || true; } |
    awk '{ printf "%d\n", $1 }'
}

# color_distance "r g b" "r g b": the largest difference of one channel.
color_distance() {
  local a=($1) b=($2) d m=0 i
  for i in 0 1 2; do
    d=$(( a[i] - b[i] )); d=${d#-}
    (( d > m )) && m=$d
  done
  echo "$m"
}

is_blue() { local c=($1); (( c[0] < 40 && c[1] < 40 && c[2] > 215 )); }

# wait_drawing <id> <seconds>: waits until the window shows the globe on blue.
wait_drawing() {
  local deadline=$(( SECONDS + $(seconds "$2") )) f
  while (( SECONDS < deadline )); do
    f=$(shot waiting "$1") || exit 1
    if is_blue "$(mean_rgb "$f" "$(corner_region)")"; then
      local g; g=$(mean_rgb "$f" "$(globe_region)")
      is_blue "$g" || { log "drawing: globe $g"; return 0; }
    fi
    demo_running || fail "the demo ended before it drew"
    sleep 0.5
  done
  fail "the window shows no globe on blue within $(seconds "$2") s"
}

# focus <id>: gives the window the keyboard (there is no window manager to do it).
# --sync waits for the focus to arrive; bounded, in case it never reports.
focus() { timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; sleep 0.3; }

# The next frame is on screen: two frames pass after input, whatever the frame rate.
settle() { sleep "$(seconds 2)"; }

launch() {
  [ -n "$xvfb_pid" ] || start_x
  start_demo
  main_id=$(wait_window "$title" 60) || exit 1
  geometry "$main_id"
  log "window $main_id, ${ww}x${wh} at $wx,$wy"
  wait_drawing "$main_id" 180
  focus "$main_id"
}

# --- Scenarios ---

scenario_window_and_globe() {
  demo_args=()  # the launcher's own choice: a display is there, so the desktop window
  launch
  grep -q "running in a desktop window" "$out/demo.log" ||
    fail "the launcher did not say it chose the desktop window"
  local a b
  a=$(shot first "$main_id") || exit 1
  local menu; menu=$(mean_rgb "$a" "$(menu_region)")
  is_blue "$menu" && fail "no menu bar above the picture (top strip $menu)"
  sleep "$(seconds 3)"
  b=$(shot second "$main_id") || exit 1
  local inside outside
  inside=$(changed_pixels "$a" "$b" "$(globe_region)") || exit 1
  outside=$(changed_pixels "$a" "$b" "$(corner_region)") || exit 1
  log "pixels changed: $inside inside the globe, $outside in the blue corner"
  (( inside > 20 )) || fail "the globe does not turn: only $inside pixels changed inside it"
  (( outside == 0 )) || fail "the background changed ($outside pixels)"
  is_blue "$(mean_rgb "$b" "$(corner_region)")" || fail "the background is not blue"
  "$window_message" close "$main_id" || fail "cannot press the close box"
  wait_exit 60
}

# Pixel classes, as ImageMagick -fx conditions on r, g, b in 0-1. They tell the display modes apart
# whichever way the globe has turned: the normal map is lavender all over, the cube map seen
# through it is grey, the Earth's colours are neither, and wireframe lets the blue through.
lavender='(b>0.75 && r>0.4 && r<0.8 && g>0.4 && g<0.8)'
grey='(max(r,max(g,b))-min(r,min(g,b)) < 0.12 && max(r,max(g,b)) > 0.35)'
pure_blue='(b>0.85 && r<0.15 && g<0.15)'
not_blue="!$pure_blue"

# percent <file> <region> <class>: the share of the region's pixels in the class, 0-100.
percent() {
  convert "$1" +repage -crop "$2" +repage -fx "$3 ? 1 : 0" -format '%[fx:int(100*mean+0.5)]' info:
}

middle_region() { local s=$(( ww / 3 )); echo "${s}x${s}+$(( ww / 2 - s / 2 ))+$(( wh / 2 - s / 2 + 10 ))"; }

# Below the menu bar (at most this high), where the globe's silhouette is looked for.
menu_allowance=40

# ring_region <file>: a strip just left of the globe's silhouette, where only the tangent frames
# (which stand out of the surface) can draw.
ring_region() {
  local box bw bh bx by
  box=$(convert "$1" +repage -crop "${ww}x$(( wh - menu_allowance ))+0+$menu_allowance" +repage \
        -fuzz 15% -format '%@' info:)
  IFS='x+' read -r bw bh bx by <<<"$box"
  echo "10x$(( bh / 3 ))+$(( bx - 13 ))+$(( by + menu_allowance + bh / 3 ))"
}

# key_shows <key> <test> <seconds>: presses the key, then takes shots until `test <shot>` holds.
key_shows() {
  local key=$1 test=$2 deadline=$(( SECONDS + $(seconds "$3") )) f
  xdotool key --clearmodifiers "$key"
  while (( SECONDS < deadline )); do
    sleep 1
    f=$(shot "after_$key" "$main_id") || exit 1
    if $test "$f"; then log "$key: $report"; return 0; fi
  done
  fail "$key: the picture did not change as it should ($report)"
}

report=""
shows_normal_map() {
  local l; l=$(percent "$1" "$(middle_region)" "$lavender"); report="lavender ${l}%"
  (( l >= 50 ))
}
shows_cube_map() {
  local g; g=$(percent "$1" "$(middle_region)" "$grey"); report="grey ${g}%"
  (( g >= 50 ))
}
shows_earth() {
  local l g; l=$(percent "$1" "$(middle_region)" "$lavender"); g=$(percent "$1" "$(middle_region)" "$grey")
  report="lavender ${l}%, grey ${g}%"
  (( l <= 10 && g <= 30 ))
}
shows_tangent_frames() {
  local n; n=$(percent "$1" "$ring" "$not_blue"); report="beside the globe ${n}% not blue"
  (( n >= 4 ))
}
shows_wireframe() {
  local b; b=$(percent "$1" "$(middle_region)" "$pure_blue"); report="blue through the globe ${b}%"
  (( b >= 15 ))
}
shows_solid() {
  local b; b=$(percent "$1" "$(middle_region)" "$pure_blue"); report="blue through the globe ${b}%"
  (( b <= 3 ))
}

# F1-F4 each switch to a picture of their own kind (F2 and F4 both show the Earth's colours, so each
# follows a mode that does not); F5 adds the tangent frames, W the wireframe and W again removes it.
scenario_modes_and_switches() {
  launch
  key_shows F1 shows_normal_map 30
  key_shows F2 shows_earth 30
  key_shows F3 shows_cube_map 30
  key_shows F4 shows_earth 30
  key_shows F1 shows_normal_map 30
  local plain; plain=$(shot plain "$main_id") || exit 1
  ring=$(ring_region "$plain")
  local before; before=$(percent "$plain" "$ring" "$not_blue")
  (( before <= 1 )) || fail "the strip beside the globe ($ring) is not blue before F5: ${before}%"
  key_shows F5 shows_tangent_frames 30
  key_shows w shows_wireframe 30
  key_shows w shows_solid 30
  "$window_message" close "$main_id"
  wait_exit 60
}

scenario_help_dialog() {
  launch
  xdotool key --clearmodifiers h
  local help; help=$(wait_window Help 30) || exit 1
  shot help_open "$help" >/dev/null
  focus "$help"
  xdotool key Escape
  sleep "$(seconds 2)"
  [ -n "$(find_window Help)" ] || fail "Esc closed the help dialog"
  # The close box sends IDCANCEL too, which the dialog ignores.
  "$window_message" close "$help" || fail "cannot press the dialog's close box"
  sleep "$(seconds 2)"
  [ -n "$(find_window Help)" ] || fail "the close box closed the help dialog"
  xdotool key Return
  wait_gone Help 30
  # The same dialog from the menu: Display > Show help, by mouse and keyboard.
  focus "$main_id"
  geometry "$main_id"
  xdotool mousemove $(( wx + 25 )) $(( wy + 10 )) click 1
  sleep 1
  xdotool key Down Return
  help=$(wait_window Help 30) || exit 1
  focus "$help"
  # Space presses the focused button, the dialog's only one.
  xdotool key space
  wait_gone Help 30
  # Once more with H, closed by a click on its "Close" button: the template puts the button's
  # middle at 97 x 81 of the dialog's 196 x 95 units.
  focus "$main_id"
  xdotool key --clearmodifiers h
  help=$(wait_window Help 30) || exit 1
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$help" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  xdotool mousemove $(( X + WIDTH * 97 / 196 )) $(( Y + HEIGHT * 81 / 95 )) click 1
  wait_gone Help 30
  focus "$main_id"
  xdotool key alt+F4
  wait_exit 60
}

scenario_resize() {
  launch
  local before after
  before=$(shot before "$main_id") || exit 1
  local w0=$ww h0=$wh
  xdotool windowsize "$main_id" 800 700
  sleep "$(seconds 3)"
  geometry "$main_id"
  after=$(shot after "$main_id") || exit 1
  log "window ${w0}x${h0} -> ${ww}x${wh}"
  (( ww == 800 && wh == 700 )) || fail "the window is ${ww}x${wh}, not 800x700"
  # The new parts of the client area are drawn: blue at the bottom-right, globe in the middle.
  local corner="24x24+$(( ww - 32 ))+$(( wh - 32 ))"
  is_blue "$(mean_rgb "$after" "$corner")" || fail "the enlarged client area is not drawn"
  is_blue "$(mean_rgb "$after" "$(globe_region)")" && fail "no globe in the middle after resizing"
  sleep "$(seconds 3)"
  local later; later=$(shot later "$main_id") || exit 1
  local turned; turned=$(changed_pixels "$after" "$later" "$(globe_region)") || exit 1
  (( turned > 20 )) || fail "the program stopped drawing after the resize ($turned pixels changed)"
  "$window_message" close "$main_id"
  wait_exit 60
}

scenario_close_box() {
  launch
  "$window_message" close "$main_id" || fail "cannot press the close box"
  wait_exit 60
}

scenario_alt_f4() {
  launch
  xdotool key --clearmodifiers alt+F4
  wait_exit 60
}

scenario_missing_cube_map() {
  start_x
  work_dir=$(mktemp -d)
  cp -r Media "$work_dir/" || fail "cannot copy Media"
  local cube
  cube=$(find "$work_dir/Media" -iname '*cube*.dds' | head -1)
  [ -n "$cube" ] || fail "no cube map found in Media"
  rm -f "$cube"
  log "removed $(basename "$cube")"
  (cd "$work_dir" && exec "$demo" --backend=desktop) >"$out/demo.log" 2>&1 &
  demo_pid=$!
  local box; box=$(wait_window Error 120) || exit 1
  shot error_box "$box" >/dev/null
  local root_text
  root_text=$(xdotool getwindowname "$box")
  [ "$root_text" = "Error" ] || fail "the box is titled \"$root_text\""
  [ -n "$(find_window "$title")" ] || fail "the main window is not shown behind the box"
  focus "$box"
  xdotool key Return
  wait_exit 60
}

# last_size <trace>: the last WM_SIZE the window got, as "wParam lParam".
last_size() {
  grep -E '^ *sent WM_SIZE ' "$1" | tail -1 | sed -E 's/.*wParam=(0x[0-9a-f]+) lParam=(0x[0-9a-f]+).*/\1 \2/'
}

# wait_size <trace> <wParam> <what>: waits for a WM_SIZE of this type (SIZE_RESTORED 0x0,
# SIZE_MINIMIZED 0x1, SIZE_MAXIMIZED 0x2).
wait_size() {
  local deadline=$(( SECONDS + $(seconds 30) )) last
  while (( SECONDS < deadline )); do
    last=$(last_size "$1")
    [ "${last%% *}" = "$2" ] && { log "$3: WM_SIZE $last"; return 0; }
    sleep 0.5
  done
  fail "$3: no WM_SIZE with wParam $2 (the last: ${last:-none})"
}

# With a window manager: minimise, restore and maximise reach the program as WM_SIZE, minimised
# as 0 x 0, and the maximised window is drawn all over.
scenario_window_states() {
  command -v openbox >/dev/null || { log "skipped: no window manager (openbox) to ask"; exit 77; }
  start_x
  # The window manager is up once it names itself on the root window. Now and then openbox gives
  # up on a server that has only just started accepting clients: then it is started again.
  local attempt deadline
  for attempt in 1 2 3; do
    openbox >>"$out/openbox.log" 2>&1 &
    wm_pid=$!
    deadline=$(( SECONDS + $(seconds 10) ))
    while (( SECONDS < deadline )) && kill -0 "$wm_pid" 2>/dev/null; do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break 2
      sleep 0.1
    done
    kill "$wm_pid" 2>/dev/null
    log "openbox did not come up (attempt $attempt)"
  done
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"
  demo_args=(--backend=desktop "--trace-messages=$out/messages.txt")
  launch
  local normal; normal=$(last_size "$out/messages.txt")
  xdotool windowminimize "$main_id"
  wait_size "$out/messages.txt" 0x1 minimised
  [ "$(last_size "$out/messages.txt")" = "0x1 0x0" ] || fail "minimised, the client area is not 0 x 0"
  xdotool windowactivate "$main_id" 2>/dev/null
  wait_size "$out/messages.txt" 0x0 restored
  [ "$(last_size "$out/messages.txt")" = "$normal" ] ||
    fail "restored to $(last_size "$out/messages.txt"), not to $normal"
  "$window_message" maximize "$main_id" || fail "cannot ask for maximising"
  wait_size "$out/messages.txt" 0x2 maximised
  sleep "$(seconds 3)"
  geometry "$main_id"
  (( ww > 1000 )) || fail "the maximised window is only $ww pixels wide"
  local f; f=$(shot maximised "$main_id") || exit 1
  is_blue "$(mean_rgb "$f" "24x24+$(( ww - 32 ))+$(( wh - 32 ))")" ||
    fail "the maximised window is not drawn to its bottom-right corner"
  "$window_message" close "$main_id"
  wait_exit 60
}

case "$scenario" in
  window_and_globe | modes_and_switches | help_dialog | resize | close_box | alt_f4 | \
  missing_cube_map | window_states)
    "scenario_$scenario"
    log "passed"
    ;;
  *)
    echo "unknown scenario: $scenario" >&2
    exit 2
    ;;
esac
