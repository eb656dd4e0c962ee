#!/usr/bin/env bash
# Installs the Debian 12 packages that Brontel needs: `run` for building and running the
# player, `test` (the default) for that and everything the tests and benchmarks use.
# Idempotent: it asks apt for an update only when something is missing.
set -euo pipefail

# What building and running the player needs; the fallback to a virtual display when there is
# none (scripts/run.sh) is part of running.
run_packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qtquick-templates
  qml6-module-qtquick-dialogs qml6-module-qt-labs-platform qml6-module-qtquick-shapes
  qt6-qpa-plugins
  libqt6opengl6-dev libqt6dbus6 libgl-dev libegl-dev libx11-dev
  libmpv-dev libicu-dev
  ffmpeg
  xvfb xauth openbox
  fonts-material-design-icons-iconfont fonts-dejavu-core fonts-liberation2
  fonts-urw-base35 fonts-beteckna fonts-adf-gillius
  librsvg2-bin
)
# What the tests, sanitizers, fuzzers and benchmarks add.
test_packages=(
  qml6-module-qttest
  picom xdotool wmctrl x11-apps x11-utils imagemagick dbus-daemon
  libbenchmark-dev
  clang libclang-rt-14-dev llvm clang-format-14
  mpv python3 gdb pulseaudio util-linux
  qt6-wayland weston
  playerctl desktop-file-utils appstream xdg-utils
  libglib2.0-bin dbus-bin file shared-mime-info
)

mode="${1:-test}"
case "$mode" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
