#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Brontel needs.
# Idempotent: it asks apt for an update only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qtquick-templates
  qml6-module-qttest qml6-module-qtquick-dialogs qt6-qpa-plugins
  libqt6opengl6-dev libqt6dbus6 libgl-dev libegl-dev libx11-dev
  libmpv-dev libicu-dev
  ffmpeg
  xvfb xauth openbox picom xdotool x11-apps x11-utils imagemagick dbus-daemon
  fonts-material-design-icons-iconfont fonts-dejavu-core
  libbenchmark-dev
  clang libclang-rt-14-dev llvm
  mpv python3
)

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
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
