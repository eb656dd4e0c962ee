#!/usr/bin/env bash
# Installs a build tree into a fresh prefix and checks that the desktop would find Brontel
# there: the program, a valid desktop entry named after the application's bus name, the icon
# in every size, and valid AppStream metadata.
#   check-install.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build="$1"
mkdir -p "$2"
prefix="$(mktemp -d "$2/prefix.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
app_id=org.brontel.Brontel

cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() {
  echo "check-install: $*" >&2
  failed=1
}

[[ -x "$prefix/bin/brontel" ]] || fail "bin/brontel is missing"

entry="$prefix/share/applications/$app_id.desktop"
if [[ -f "$entry" ]]; then
  # Warnings count too: the desktop ignores or misreads what the validator warns about.
  out="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate failed"
  [[ -z "$out" ]] || fail "desktop-file-validate: $out"
  grep -qx 'Exec=brontel %U' "$entry" || fail "Exec does not pass %U"
  grep -q '^MimeType=.*video/mp4;' "$entry" || fail "MimeType= lacks video/mp4"
  grep -q '^Categories=.*Video;.*Player;' "$entry" || fail "Categories= is not a video player's"
else
  fail "$entry is missing"
fi

icons="$prefix/share/icons/hicolor"
[[ -f "$icons/scalable/apps/$app_id.svg" ]] || fail "the scalable icon is missing"
for size in 16 22 24 32 48 64 128 256 512; do
  png="$icons/${size}x${size}/apps/$app_id.png"
  if [[ ! -f "$png" ]]; then
    fail "the ${size}x${size} icon is missing"
  elif ! file -b "$png" | grep -q "PNG image data, $size x $size"; then
    fail "the ${size}x${size} icon is $(file -b "$png")"
  fi
done

metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
if [[ -f "$metainfo" ]]; then
  appstreamcli validate --no-net --no-color "$metainfo" || fail "appstreamcli validate failed"
  appstreamcli validate-tree --no-net --no-color "$prefix" || fail "appstreamcli validate-tree failed"
else
  fail "$metainfo is missing"
fi

exit "$failed"
