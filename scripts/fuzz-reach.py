#!/usr/bin/env python3
"""Which engine and kit sources the fuzz targets' inputs reach: the list the sanitized build
compiles with the fuzzer's coverage instrumentation (Tests/Fuzz/reached-sources.txt); the rest is
compiled without it. The tests and the fuzz targets link the same objects either way.

Each fuzz target is run twice in a sanitized build folder, printing the functions it covered: once
as ctest runs it (its corpus, dictionary and seeds, then its mutations), and once with no corpus
(the fuzzer's own empty and one-byte inputs), which covers little more than the target's set-up
(engine start, class registration, the script runtime). A source counts as reached when some
function in it covers more edges in the first run than in the second, in any target: only there
does an input steer what runs, so only there does coverage guide the fuzzer. Code run the same way
for every input (set-up, static initialisers) needs no guidance.

    scripts/fuzz-reach.py build-asan > Tests/Fuzz/reached-sources.txt
    scripts/fuzz-reach.py build-asan FuzzPageText ...     (only these targets' sources)

Run it again after adding a fuzz target or moving parser code to another source, in a build whose
whole engine is instrumented (-DQUARN_FUZZ_WHOLE_ENGINE=ON), or a source the new inputs reach
goes uninstrumented (it is still sanitized and fuzzed, only not a guide).
"""
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys
import tempfile

ENGINE = re.compile(r"((?:Runtime|PlatformDependent|Classes|External|Game/NativePlugins|Kits)/[^:\s]+\.cpp):")
COVERED = re.compile(r"^COVERED_FUNC: hits: \d+ edges: (\d+)/\d+ (.*) (\S+):\d+$")


def fuzz_tests(build):
    """(name, command, environment) of every fuzz.* test, as ctest would run it."""
    listing = subprocess.run(["ctest", "--test-dir", build, "-N", "-V", "-L", "^fuzz$"],
                             capture_output=True, text=True, check=True).stdout
    tests, command, env = [], None, {}
    for line in listing.splitlines():
        m = re.search(r"Test command: (.*)$", line)
        if m:
            command, env = shlex.split(m.group(1)), {}
            continue
        # The test's environment (its leak suppressions), one variable a line after its command.
        m = re.match(r"\s*\d+: +([A-Z_]+)=(.*)$", line)
        if m and command:
            env[m.group(1)] = m.group(2)
            continue
        m = re.search(r"Test +#\d+: (fuzz\.\S+)", line)
        if m and command:
            tests.append((m.group(1), command, env))
            command = None
    return tests


def covered(command, env):
    """{(function, file): edges covered} of one run."""
    result = subprocess.run(command + ["-print_coverage=1"], env={**os.environ, **env},
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    out = result.stdout
    if result.returncode != 0:
        # The fuzzer prints its coverage when it stops on a finding too, but stopped early: the
        # target's own test fails the same way and needs mending first.
        print(f"fuzz-reach: {' '.join(command)} stopped with status {result.returncode}", file=sys.stderr)
    edges = {}
    for line in out.splitlines():
        m = COVERED.match(line)
        if m:
            key = (m.group(2), m.group(3))
            edges[key] = max(edges.get(key, 0), int(m.group(1)))
    if not edges:
        sys.exit(f"fuzz-reach: no coverage printed by {' '.join(command)}:\n{out[-2000:]}")
    return edges


def reached(test):
    name, command, env = test
    with tempfile.TemporaryDirectory() as work, tempfile.TemporaryDirectory() as empty:
        # The test's first folder is where the fuzzer writes new inputs: a scratch one here, where
        # anything it finds is written too, not into the caller's folder.
        folders = [i for i, a in enumerate(command) if i > 0 and not a.startswith("-")]
        run = list(command)
        if folders:
            run[folders[0]] = work
        artifacts = f"-artifact_prefix={work}/"
        full = covered(run[:1] + [artifacts] + run[1:], env)
        flags = [a for i, a in enumerate(run) if i not in folders]
        setup = covered(flags[:1] + [artifacts] + flags[1:] + ["-runs=0", empty], env)
    sources = set()
    for (function, path), edges in full.items():
        if edges > setup.get((function, path), 0):
            m = ENGINE.search(path + ":")
            if m:
                sources.add(m.group(1))
    print(f"{name}: {len(sources)} sources", file=sys.stderr)
    return sources


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-asan"
    tests = fuzz_tests(build)
    if len(sys.argv) > 2:
        tests = [t for t in tests if t[0].removeprefix("fuzz.") in sys.argv[2:]]
    if not tests:
        sys.exit(f"fuzz-reach: no fuzz tests in {build}")
    jobs = int(os.environ.get("JOBS", "4"))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        union = set().union(*pool.map(reached, tests))
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    print("# Engine sources a fuzz target's inputs steer (scripts/fuzz-reach.py): compiled with coverage")
    print("# instrumentation in the fuzz targets' copy of the engine; the rest is shared with the tests'.")
    for source in sorted(s for s in union if os.path.exists(os.path.join(root, s))):
        print(source)


if __name__ == "__main__":
    main()
