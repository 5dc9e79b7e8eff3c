#!/usr/bin/env bash
# What a build folder's build is made of, to compare two ways of building on a shared machine,
# where wall times say little: how many objects it compiles (and how many of those carry the
# fuzzer's coverage instrumentation), how many executables it links, and the summed time of each
# kind of step and of the targets that compiled longest (.ninja_log, each step's last run; every
# step's own time, however many ran at once).
# The times are a whole build's in a fresh folder, as ./test makes from cold.
#
#   scripts/build-edges.sh build-asan [build ...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: scripts/build-edges.sh <build folder>..." >&2; exit 2; }
for dir in "$@"; do
  [ -f "$dir/build.ninja" ] || { echo "$dir: no build.ninja" >&2; exit 1; }
  commands=$(ninja -C "$dir" -t commands)
  compiles=$(grep -c -- ' -c ' <<<"$commands" || true)
  covered=$(grep -- ' -c ' <<<"$commands" | grep -c -- '-fsanitize=fuzzer-no-link' || true)
  links=$(grep -cE -- ' -o bin/[^ ]+( |$)' <<<"$commands" || true)
  echo "$dir: $compiles objects compiled ($covered coverage-instrumented), $links executables linked"
  [ -f "$dir/.ninja_log" ] || continue
  # The log keeps every build's steps; a step's last entry is the one of the last build.
  python3 - "$dir/.ninja_log" <<'EOF'
import re, sys
last = {}
for line in open(sys.argv[1]).read().splitlines()[1:]:
    start, end, _, output, _ = line.split('\t')
    last[output] = int(end) - int(start)
kinds = {'compile': [0, 0], 'link': [0, 0], 'other': [0, 0]}
for output, ms in last.items():
    kind = 'compile' if output.endswith('.o') else 'link' if output.startswith('bin/') else 'other'
    kinds[kind][0] += 1
    kinds[kind][1] += ms
for kind, (count, ms) in kinds.items():
    print(f"  last build: {count:4d} {kind} steps, {ms / 1000:8.1f} s summed")
# Where the compile time went: the targets whose objects took longest, summed.
targets = {}
for output, ms in last.items():
    match = re.search(r'CMakeFiles/([^/]+)\.dir/', output)
    if match and output.endswith('.o'):
        name = match.group(1)
        count, total = targets.get(name, (0, 0))
        targets[name] = (count + 1, total + ms)
ranked = sorted(targets.items(), key=lambda item: -item[1][1])
print("  compile time by target, longest first:")
for name, (count, ms) in ranked[:12]:
    print(f"    {ms / 1000:8.1f} s {count:4d} objects  {name}")
EOF
done
