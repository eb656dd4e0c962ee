#!/usr/bin/env bash
# Generates the media the tests play into OUTDIR (normally a directory of the build tree).
# Nothing here is committed: every file comes from ffmpeg's generators in a few seconds.
#
# Usage: scripts/make-test-media.sh OUTDIR
#
# A stamp in OUTDIR records which version of this script made the files; when it matches,
# the script exits at once. Otherwise everything is rebuilt in a temporary directory and
# moved into place, and the stamp is written last, so an interrupted run is redone.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi

outdir=$1
script_path=${BASH_SOURCE[0]}
# Hashing the script itself means an edited recipe regenerates without anyone bumping a number.
version="test-media 1 $(sha256sum "$script_path" | cut -c1-16)"
stamp="$outdir/.test-media-stamp"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
  exit 0
fi

mkdir -p "$outdir"

# Parallel test runs may call this at the same moment; the second one waits and then
# finds the stamp already written.
exec 9>"$outdir/.test-media-lock"
flock 9
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
  exit 0
fi
rm -f "$stamp"

pids=()
work=$(mktemp -d "$outdir/.test-media.XXXXXX")
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

# Runs an external command in the background; its pid is the command's own, so cleanup can stop it.
spawn() {
  "$@" &
  pids+=("$!")
}
wait_all() {
  local failed=0 pid
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
  done
  pids=()
  return "$failed"
}

# Small, keyframe every second, so seeks land where the tests expect without long decodes.
h264=(-c:v libx264 -preset ultrafast -crf 30 -g 25 -pix_fmt yuv420p)
aac=(-c:a aac -b:a 64k -ac 2)
# AAC's 1024-sample encoder delay gives the first audio packet a negative time. MP4 hides it
# in an edit list; Matroska cannot, so ffmpeg shifts every stream but not the chapters, and
# libmpv can then report chapter times 21 ms early. Delaying the audio input avoids the shift.
mkv_audio_delay=(-af asetpts=PTS+1024)
testsrc() { echo "testsrc2=size=${1}:rate=25:duration=${2}"; }
sine() { echo "sine=frequency=${1}:sample_rate=48000:duration=${2}"; }

# The colour description goes into the HEVC bitstream (VUI and SEI) as well as the container,
# as in real HDR files; the mastering values are a common P3, 1000-nit master.
hdr_x265() {
  local transfer=$1 extra=$2
  echo "log-level=error:colorprim=bt2020:transfer=${transfer}:colormatrix=bt2020nc${extra}"
}
hdr10_extra=":hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):max-cll=1000,400"

spawn_hdr() {
  local out=$1 transfer=$2 extra=$3
  spawn "${ff[@]}" -f lavfi -i "$(testsrc 320x240 1)" \
    -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le \
    -color_primaries bt2020 -color_trc "$transfer" -colorspace bt2020nc -color_range tv \
    -x265-params "$(hdr_x265 "$transfer" "$extra")" \
    "$work/$out"
}

cat >"$work/sub-eng.srt" <<'EOF'
1
00:00:00,200 --> 00:00:01,500
Hello from the first subtitle.

2
00:00:01,800 --> 00:00:03,500
And a second line.
EOF

cat >"$work/sub-ger.srt" <<'EOF'
1
00:00:00,200 --> 00:00:01,500
Hallo vom ersten Untertitel.

2
00:00:01,800 --> 00:00:03,500
Und eine zweite Zeile.
EOF

# The middle chapter's title is empty, so the player must supply a name. An empty title
# rather than none: for a Matroska chapter with no display string at all, libmpv invents
# the title "(unnamed)".
cat >"$work/chapters.ffmeta" <<'EOF'
;FFMETADATA1
title=Chapter Demo

[CHAPTER]
TIMEBASE=1/1000
START=0
END=1300
title=Opening

[CHAPTER]
TIMEBASE=1/1000
START=1300
END=2600
title=

[CHAPTER]
TIMEBASE=1/1000
START=2600
END=4000
title=Ending
EOF

cat >"$work/long.ffmeta" <<'EOF'
;FFMETADATA1

[CHAPTER]
TIMEBASE=1/1000
START=0
END=4000
title=Start

[CHAPTER]
TIMEBASE=1/1000
START=4000
END=8000
title=Middle

[CHAPTER]
TIMEBASE=1/1000
START=8000
END=12000
title=End
EOF

spawn "${ff[@]}" -f lavfi -i "$(testsrc 320x240 3)" -f lavfi -i "$(sine 440 3)" \
  "${h264[@]}" "${aac[@]}" -movflags +faststart -shortest "$work/clip.mp4"

spawn "${ff[@]}" -f lavfi -i "$(testsrc 320x240 4)" \
  -f lavfi -i "$(sine 440 4)" -f lavfi -i "$(sine 660 4)" \
  -i "$work/sub-eng.srt" -i "$work/sub-ger.srt" -f ffmetadata -i "$work/chapters.ffmeta" \
  -map 0:v -map 1:a -map 2:a -map 3:s -map 4:s -map_metadata 5 -map_chapters 5 \
  "${h264[@]}" "${aac[@]}" "${mkv_audio_delay[@]}" -c:s srt \
  -metadata:s:a:0 language=eng \
  -metadata:s:a:1 language=eng -metadata:s:a:1 title=Commentary \
  -metadata:s:s:0 language=eng \
  -metadata:s:s:1 language=ger -metadata:s:s:1 title=Deutsch \
  "$work/chapters.mkv"

spawn_hdr hdr10.mkv smpte2084 "$hdr10_extra"
spawn_hdr hlg.mkv arib-std-b67 ""

# Without faststart the index (moov) sits at the end, so the cut-off head has no index at all.
spawn "${ff[@]}" -f lavfi -i "$(testsrc 320x240 3)" -f lavfi -i "$(sine 440 3)" \
  "${h264[@]}" "${aac[@]}" -shortest "$work/truncated-full.mp4"

spawn "${ff[@]}" -f lavfi -i "$(sine 440 2)" "${aac[@]}" -movflags +faststart "$work/audio-only.m4a"

spawn "${ff[@]}" -f lavfi -i "$(testsrc 320x240 12)" -f lavfi -i "$(sine 440 12)" \
  -f ffmetadata -i "$work/long.ffmeta" -map 0:v -map 1:a -map_chapters 2 \
  "${h264[@]}" -crf 38 "${aac[@]}" -movflags +faststart -shortest "$work/long.mp4"

# Thirty seconds: long enough to be left part-way, more than ten seconds from either end.
spawn "${ff[@]}" -f lavfi -i "$(testsrc 160x120 30)" -f lavfi -i "$(sine 440 30)" \
  "${h264[@]}" -crf 40 "${aac[@]}" -movflags +faststart -shortest "$work/thirty.mp4"

# Each second draws its own number in six black or white stripes, lowest bit on the left, so
# a picture of any frame says which second it belongs to; a keyframe starts every second.
seconds_stripes="lum='if(mod(floor(floor(T+0.001)/pow(2\\,floor(X*6/W)))\\,2)\\,235\\,16)'"
spawn "${ff[@]}" -f lavfi \
  -i "color=c=black:s=320x180:r=10:d=24,format=gray,geq=${seconds_stripes},format=yuv420p" \
  -c:v libx264 -preset ultrafast -crf 30 -g 10 -pix_fmt yuv420p "$work/seconds.mkv"

wait_all

full_size=$(stat -c %s "$work/truncated-full.mp4")
head -c $((full_size * 40 / 100)) "$work/truncated-full.mp4" >"$work/truncated.mp4"
rm -f "$work/truncated-full.mp4"

printf 'This is a plain text file with a video extension.\nIt holds no media at all.\n' \
  >"$work/notavideo.mp4"

# Prose with arrows and numbers but no cue timing a subtitle parser could accept.
cat >"$work/bad-subtitle.srt" <<'EOF'
Shopping list --> milk, eggs
12 apples; 3 pears
no timestamps here, just words
EOF

cp "$work/sub-eng.srt" "$work/good-subtitle.srt"
rm -f "$work/sub-eng.srt" "$work/sub-ger.srt" "$work"/*.ffmeta

variants=("with space.mp4" "ünïcødé 映画.mp4" "comma,name.mp4" "-leading-dash.mp4" "quote'name.mp4")
for name in "${variants[@]}"; do
  ln -f -- "$work/clip.mp4" "$work/$name" 2>/dev/null || cp -- "$work/clip.mp4" "$work/$name"
done

files=(clip.mp4 chapters.mkv hdr10.mkv hlg.mkv truncated.mp4 notavideo.mp4 audio-only.m4a
  bad-subtitle.srt good-subtitle.srt long.mp4 thirty.mp4 seconds.mkv "${variants[@]}")
printf '%s\n' "${files[@]}" >"$work/MANIFEST"

for name in "${files[@]}" MANIFEST; do
  mv -f -- "$work/$name" "$outdir/$name"
done

printf '%s\n' "$version" >"$work/stamp"
mv -f "$work/stamp" "$stamp"
