#!/usr/bin/env bash
# A check for a machine with internet: downloads one translation pack
# (Portuguese: the two ROMANCE models, whose English-to-Portuguese direction
# needs its target tag), the manga models and the default English voice from
# the real model hub into a temporary data folder, then runs one translation
# each way, one recognition and one synthesis through the program's own code
# and prints what each produced. The downloads are about 500 MB.
#
#   scripts/check-hub.sh [--keep]     --keep leaves the data folder in place
#
# Exits with 1 when any step failed; each failure prints its error text.
set -uo pipefail
cd "$(dirname "$0")/.."

keep=0
[[ "${1:-}" == "--keep" ]] && keep=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build build --target pagora_hub_check >/dev/null || exit 1
check=build/pagora_hub_check
helpers=scripts/check-hub-helpers.mjs

data="$(mktemp -d -t pagora-hub-check-XXXXXX)"
if ((keep)); then
  echo "data folder: $data"
else
  trap 'rm -rf "$data"' EXIT
fi
# The program's data folder is <XDG_DATA_HOME>/app.pagora.desktop.
export XDG_DATA_HOME="$data"
unset PAGORA_MODEL_HUB

status=0
step() {
  echo
  echo "== $1"
}
failed() {
  echo "FAILED: $1"
  status=1
}

step "translation: English to Portuguese and back"
english="The weather is beautiful today, so we are going to the beach."
echo "text: $english"
text="$english"
for route in "en pt" "pt en"; do
  while read -r model tag; do
    echo "model $model, tag $tag"
    if ! text="$("$check" translate "$model" "$tag" "$text")"; then
      failed "translation with $model"
      break 2
    fi
    echo "-> $text"
  done < <(node "$helpers" route $route)
done

step "manga: detection and recognition of Japanese text"
font="$(fc-match -f '%{file}' ':lang=ja')"
page="$data/page.raw"
# One vertical column and one horizontal line in white bubbles on a grey page.
column=()
characters=(今 日 は い い 天 気)
for i in "${!characters[@]}"; do
  column+=(-annotate "+560+$((150 + i * 62))" "${characters[$i]}")
done
if convert -size 800x700 xc:gray80 -fill white -stroke black -strokewidth 3 \
  -draw "ellipse 585,345 90,270 0,360" -draw "ellipse 250,560 220,70 0,360" \
  -stroke none -fill black -font "$font" -pointsize 48 "${column[@]}" \
  -annotate +80+578 "雨が降るそうです" -depth 8 "gray:$page"; then
  echo "page: 800 × 700, vertical 今日はいい天気, horizontal 雨が降るそうです"
  "$check" read-manga "$page" 800 700 || failed "manga reading"
else
  failed "drawing the test page (ImageMagick and a Japanese font are needed)"
fi

step "read-aloud: the default English voice"
read -r voice speaker < <(node "$helpers" voice en)
echo "voice: $voice"
if info="$("$check" voice "$voice")"; then
  read -r espeak_voice sample_rate <<<"$info"
  sentence="This is Pagora, reading aloud with a voice from the model hub."
  phonemes="$(node "$helpers" phonemize "$espeak_voice" "$sentence")" || failed "phonemising"
  echo "espeak-ng voice $espeak_voice, $sample_rate Hz"
  echo "phonemes: $phonemes"
  "$check" speak "$voice" "$phonemes" "$speaker" "$data/speech.wav" || failed "synthesis"
  ((keep)) && echo "listen: $data/speech.wav"
else
  failed "loading the voice"
fi

echo
if ((status)); then echo "== some steps failed"; else echo "== every step produced a result"; fi
exit $status
