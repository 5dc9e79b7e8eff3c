#!/usr/bin/env bash
# Runs the whole suite as a two-core CI machine would: ./test pinned to two cores with two jobs.
# Prints ./test's own output (phase times, summary line), what each build was made of
# (scripts/build-edges.sh) and then the total to compare with CI's budget: 45 minutes from nothing
# (--cold), 15 minutes with a warm cache.
#
#   scripts/ci-budget.sh          warm: uses the compiler cache and build folders as they are
#   scripts/ci-budget.sh --cold   nothing cached: an empty compiler cache and fresh build folders
#                                 (the build folders of this clone are deleted)
set -uo pipefail
cd "$(dirname "$0")/.."

cold=0
case ${1:-} in
  --cold) cold=1 ;;
  "") ;;
  *) echo "usage: scripts/ci-budget.sh [--cold]" >&2; exit 2 ;;
esac

cores=2
pin=()
if command -v taskset >/dev/null; then
  # The first two cores this process may run on.
  allowed=$(taskset -pc $$ | sed 's/.*: //')
  first_two=$(python3 - "$allowed" <<'EOF' 2>/dev/null
import sys
cpus = []
for part in sys.argv[1].split(','):
    a, _, b = part.partition('-')
    cpus += range(int(a), int(b or a) + 1)
print(','.join(map(str, cpus[:2])))
EOF
)
  [ -n "$first_two" ] && pin=(taskset -c "$first_two")
fi
if [ ${#pin[@]} -eq 0 ]; then
  echo "ci-budget: taskset not available, limiting jobs only (other cores stay in use)" >&2
fi

if [ "$cold" -eq 1 ]; then
  cache=$(mktemp -d)
  trap 'rm -rf "$cache"' EXIT
  export CCACHE_DIR=$cache
  rm -rf build build-asan build-tsan
fi

start=$(date +%s)
QUARN_JOBS=$cores "${pin[@]}" ./test
rc=$?
total=$(($(date +%s) - start))
# What each build was made of, to compare with other runs whatever else the machine did meanwhile.
for dir in build build-asan build-tsan; do
  [ -f "$dir/build.ninja" ] && scripts/build-edges.sh "$dir"
done
budget=$([ "$cold" -eq 1 ] && echo 45:00 || echo 15:00)
printf 'ci-budget: %s run on %d cores: %d:%02d (CI allows %s), exit %d\n' \
  "$([ "$cold" -eq 1 ] && echo cold || echo warm)" "$cores" $((total / 60)) $((total % 60)) "$budget" "$rc"
exit $rc
