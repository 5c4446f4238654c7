#!/usr/bin/env bash
# Installs what is missing, checks the layering of the includes, builds, and runs every
# test: the core tests in the normal and the sanitizer build, the gui tests under their own
# Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# The layering check comes first, before anything is built: an include that points up a
# layer, or a toolkit header where none may be, fails the run at once.
scripts/check_layers.sh
# Every core for the builds and the test runs, unless CMAKE_BUILD_PARALLEL_LEVEL says how
# many jobs to run.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# Clones at other paths share one compiler cache: paths below the checkout are hashed
# relative to it, and the build directory's own path is left out of the hash.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 TZ=UTC LC_ALL=C.UTF-8
# The run's temporary files go into a folder of its own, which goes when the run ends,
# however it ends; what the tests leave in it fails a run that is otherwise green.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/quendris-test-run.XXXXXX")
# Open to all, sticky, as /tmp is: cases that act as an unprivileged player reach into it.
chmod 1777 "$run_tmp"
trap 'rm -rf "$run_tmp"' EXIT
export TMPDIR="$run_tmp"
# Each test program sets what its cases need itself (tests/support/test_main.cpp): the
# client's game and web hosts on loopback among it, so the run needs nothing exported here.

# Configuring a fresh build takes a minute or so and prints nothing of its own.
echo "Configuring build/release ..."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$jobs"
# Each run's output, a skipped case's reason among it, is kept in a file of its own below
# build/release/Testing: the next ctest run replaces Testing/Temporary/LastTest.log.
ctest --test-dir build/release -L core -j "$jobs" --output-on-failure \
  --output-junit Testing/core.xml
# The gui cases share one display, which must not reset when its last client leaves: a
# client that connects during the reset (the next case's, on a loaded machine) cannot open
# it.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  ctest --test-dir build/release -L gui -j "$jobs" --output-on-failure \
  --output-junit Testing/gui.xml
# Each program again as one process in a random order: no case leans on an earlier one.
scripts/shuffled_tests.sh build/release 'core|gui'

echo "Configuring build/sanitize ..."
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENDRIS_SANITIZE=ON \
  -DQUENDRIS_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$jobs" --target core_tests
ctest --test-dir build/sanitize -L core -j "$jobs" --output-on-failure

# ThreadSanitizer over the threaded libraries that build without the toolkit.
echo "Configuring build/tsan ..."
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRIS_THREAD_SANITIZE=ON \
  -DQUENDRIS_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs"
ctest --test-dir build/tsan -L core -j "$jobs" --output-on-failure

# Fuzz targets: a clang build with libFuzzer, each target run for a bounded number of inputs
# (and at most 15 s)
# from its dictionary and seed corpus (tests/fuzz/<target>.dict, tests/fuzz/corpus/<target>/).
if [ -f tests/fuzz/CMakeLists.txt ]; then
  echo "Configuring build/fuzz ..."
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENDRIS_FUZZ=ON -DQUENDRIS_TESTS=OFF -DQUENDRIS_BENCH=OFF >/dev/null
  cmake --build build/fuzz -j "$jobs" --target fuzz_targets
  for target in build/fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    extra=()
    [ -f "tests/fuzz/$name.dict" ] && extra+=("-dict=tests/fuzz/$name.dict")
    # New inputs land in the build tree; the committed seeds are only read.
    mkdir -p "build/fuzz/corpus/$name"
    extra+=("build/fuzz/corpus/$name")
    [ -d "tests/fuzz/corpus/$name" ] && extra+=("tests/fuzz/corpus/$name")
    # Inputs up to 4 KiB, or up to the largest seed (libFuzzer cuts seeds to the limit).
    max_len=4096
    for seed in "tests/fuzz/corpus/$name"/*; do
      if [ -f "$seed" ] && [ "$(stat -c %s "$seed")" -gt "$max_len" ]; then
        max_len=$(stat -c %s "$seed")
      fi
    done
    echo "fuzzing $name"
    LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp" \
      "$target" -runs=20000 -max_total_time=15 -max_len="$max_len" -rss_limit_mb=2048 "${extra[@]}" 2>&1 | tail -n 2
  done
fi

left=$(find "$run_tmp" -mindepth 1 -maxdepth 1 | sort)
if [ -n "$left" ]; then
  echo "The tests left in their temporary folder:"
  echo "$left"
  exit 1
fi
