#!/usr/bin/env bash
# Runs a command on a private Xvfb display and removes the display afterwards.
#   with-xvfb.sh [--screen WxHxD] [--wm] [--compositor] [--dbus] [--wayland] [--] command [args...]
# --wm starts openbox (full screen, activation and placement then behave as on a desktop),
# --compositor adds picom so window opacity is drawn, --dbus gives the command a private
# session bus (without it, and without an address set, an address where no bus is).
# --wayland runs the command on a Wayland desktop instead: weston on its X11
# back end (software rendering) fills the X screen, so screenshots and xdotool input still go
# through X. The command's exit status is the script's.
set -euo pipefail

screen="1024x768x24"
wm=0
compositor=0
dbus=0
wayland=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --screen) screen="$2"; shift 2 ;;
    --wm) wm=1; shift ;;
    --compositor) compositor=1; shift ;;
    --dbus) dbus=1; shift ;;
    --wayland) wayland=1; shift ;;
    --) shift; break ;;
    -*) echo "with-xvfb.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [[ $# -eq 0 ]]; then
  echo "usage: with-xvfb.sh [--screen WxHxD] [--wm] [--compositor] [--dbus] [--wayland] [--] command [args...]" >&2
  exit 2
fi

work="$(mktemp -d)"
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid="${pids[i]}"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display and writes its number once the server accepts clients.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=("$!")
for _ in $(seq 200); do
  [[ -s "$work/display" ]] && break
  if ! kill -0 "${pids[0]}" 2>/dev/null; then
    echo "with-xvfb.sh: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [[ ! -s "$work/display" ]]; then
  echo "with-xvfb.sh: Xvfb gave no display" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

if [[ $wm -eq 1 ]]; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=("$!")
  # The window manager is ready once it has announced itself on the root window.
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
fi
if [[ $compositor -eq 1 ]]; then
  picom --backend xrender >"$work/picom.log" 2>&1 &
  pids+=("$!")
  sleep 0.3
fi

if [[ $dbus -eq 1 ]]; then
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/dbus.log" &
  pids+=("$!")
  for _ in $(seq 200); do
    [[ -s "$work/bus" ]] && break
    sleep 0.05
  done
  DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus")"
  export DBUS_SESSION_BUS_ADDRESS
elif [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  # An address where no bus is fails at once. With none at all libdbus forks the command, whose
  # Qt asks for the bus for its accessibility bridge, to launch a bus for the display, and under
  # a sanitizer the child can hang before it runs the launcher, and the command with it.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
fi

if [[ $wayland -eq 1 ]]; then
  # weston's own output window covers the whole X screen; its socket lives in a private
  # runtime directory, which Wayland clients require to be the user's alone.
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  width="${screen%%x*}"
  rest="${screen#*x}"
  height="${rest%%x*}"
  weston --backend=x11-backend.so --use-pixman --socket=wayland-brontel --idle-time=0 \
    --width="$width" --height="$height" >"$work/weston.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 400); do
    [[ -S "$XDG_RUNTIME_DIR/wayland-brontel" ]] && break
    if ! kill -0 "${pids[-1]}" 2>/dev/null; then
      echo "with-xvfb.sh: weston did not start:" >&2
      cat "$work/weston.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  if [[ ! -S "$XDG_RUNTIME_DIR/wayland-brontel" ]]; then
    echo "with-xvfb.sh: weston gave no socket:" >&2
    cat "$work/weston.log" >&2
    exit 1
  fi
  export WAYLAND_DISPLAY=wayland-brontel
  export QT_QPA_PLATFORM=wayland
fi

# In the background, so that a signal to this script cleans up at once instead of after the
# command; the command is the first to be stopped.
"$@" &
pids+=("$!")
trap 'exit 143' TERM
trap 'exit 130' INT
status=0
wait "${pids[-1]}" || status=$?
exit "$status"
