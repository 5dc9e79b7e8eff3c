#!/usr/bin/env bash
# bundledump <bin folder> <content folder>: builds the shipped bundle and checks that bundledump's
# standard output on its first scene is one JSON document and nothing else.
set -euo pipefail
bin=$1 content=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$bin/bundlebuilder" "$content" "$work/Data" >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  exit 1
fi
"$bin/bundledump" "$work/Data/mainData" >"$work/mainData.json" 2>"$work/dump.log" || { cat "$work/dump.log"; exit 1; }
python3 -m json.tool "$work/mainData.json" >/dev/null || { head -c 2000 "$work/mainData.json"; exit 1; }
