#!/usr/bin/env bash
# Sets up (packages and build) and runs every test: the whole suite on the normal build,
# then the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSIVAR_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -L unit

# Parsers of outside bytes: a short libFuzzer run each, from an empty corpus.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSIVAR_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_box_frames
corpus=$(mktemp -d)
build-fuzz/bin/fuzz_box_frames -max_total_time=20 -rss_limit_mb=2048 -artifact_prefix="$corpus/" \
    "$corpus" 2>&1 | tail -n 2
rm -rf "$corpus"
