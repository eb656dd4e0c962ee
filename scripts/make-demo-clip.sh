#!/usr/bin/env bash
# Generates the demo clip the player opens when it starts without a file: eight seconds of
# test pattern with three titled chapters, two audio tracks and two subtitle tracks, so every
# panel has something to show.
#
# Usage: scripts/make-demo-clip.sh OUTFILE
#
# Does nothing when OUTFILE already exists and is not empty; the clip is written under a
# temporary name and renamed, so an interrupted run leaves no half-written OUTFILE.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 OUTFILE" >&2
  exit 2
fi

outfile=$1
if [ -s "$outfile" ]; then
  exit 0
fi

outdir=$(dirname -- "$outfile")
mkdir -p -- "$outdir"
work=$(mktemp -d "$outdir/.demo-clip.XXXXXX")
trap 'rm -rf "$work"' EXIT

duration=8

cat >"$work/eng.srt" <<'EOF'
1
00:00:00,500 --> 00:00:02,300
Welcome. Drop a video here to play it.

2
00:00:02,900 --> 00:00:04,800
This clip has chapters, two audio tracks and subtitles.

3
00:00:05,500 --> 00:00:07,600
Press Space to pause and play.
EOF

cat >"$work/ger.srt" <<'EOF'
1
00:00:00,500 --> 00:00:02,300
Willkommen. Ziehen Sie ein Video hierher, um es abzuspielen.

2
00:00:02,900 --> 00:00:04,800
Dieser Clip hat Kapitel, zwei Tonspuren und Untertitel.

3
00:00:05,500 --> 00:00:07,600
Mit der Leertaste pausieren und fortsetzen.
EOF

cat >"$work/chapters.ffmeta" <<'EOF'
;FFMETADATA1
title=Brontel Demo

[CHAPTER]
TIMEBASE=1/1000
START=0
END=2700
title=Welcome

[CHAPTER]
TIMEBASE=1/1000
START=2700
END=5400
title=Tracks and Subtitles

[CHAPTER]
TIMEBASE=1/1000
START=5400
END=8000
title=Closing
EOF

video="testsrc2=size=640x360:rate=25:duration=${duration}"

# drawtext needs ffmpeg built with freetype and a font on disk; without either the plain
# pattern is still a usable demo. The filter list is captured first because grep -q closing
# the pipe early would make pipefail report a failure.
filters=$(ffmpeg -hide_banner -filters 2>/dev/null || true)
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
if [ ! -f "$font" ] && command -v fc-match >/dev/null; then
  font=$(fc-match -f '%{file}' 'DejaVu Sans:bold' 2>/dev/null || true)
fi
if grep -q ' drawtext ' <<<"$filters" && [ -n "$font" ] && [ -f "$font" ]; then
  box="box=1:boxcolor=black@0.55:boxborderw=12:fontcolor=white:fontfile=${font}"
  video+=",drawtext=${box}:fontsize=40:x=(w-text_w)/2:y=h*0.18:text=Brontel"
  # The chapter's name on screen makes a chapter jump visible in a screenshot.
  chapter_text() {
    video+=",drawtext=${box}:fontsize=22:x=(w-text_w)/2:y=h*0.18+64:text='$1':enable='between(t,$2,$3)'"
  }
  chapter_text Welcome 0 2.7
  chapter_text 'Tracks and Subtitles' 2.7 5.4
  chapter_text Closing 5.4 8
fi

# AAC's 1024-sample encoder delay would start the audio before zero; Matroska cannot hold
# that, so ffmpeg would shift the streams but not the chapters, and libmpv would report
# the chapters 21 ms early. Delaying the audio input by the same amount keeps all at zero.
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "$video" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=${duration}" \
  -f lavfi -i "sine=frequency=660:sample_rate=48000:beep_factor=4:duration=${duration}" \
  -i "$work/eng.srt" -i "$work/ger.srt" -f ffmetadata -i "$work/chapters.ffmeta" \
  -map 0:v -map 1:a -map 2:a -map 3:s -map 4:s -map_metadata 5 -map_chapters 5 \
  -c:v libx264 -preset veryfast -crf 26 -g 50 -pix_fmt yuv420p \
  -c:a aac -b:a 96k -ac 2 -af asetpts=PTS+1024 -c:s srt \
  -metadata:s:a:0 language=eng \
  -metadata:s:a:1 language=eng -metadata:s:a:1 title=Commentary \
  -metadata:s:s:0 language=eng \
  -metadata:s:s:1 language=ger \
  -f matroska "$work/demo.mkv"

mv -f -- "$work/demo.mkv" "$outfile"
