#!/usr/bin/env bash
# Fuzzes the preferences store over the whole vomelta.json for a bounded time
# (seconds, default 60) with libFuzzer, AddressSanitizer and UBSan. Not part of
# the test run. Findings land in build-fuzz/artifacts/; replay one with
#   VOMELTA_FUZZ_VERBOSE=1 build-fuzz/fuzz/preferences_fuzz build-fuzz/artifacts/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build-fuzz

scripts/setup.sh --test
missing=()
for package in clang libclang-rt-14-dev; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVOMELTA_FUZZ=ON -DVOMELTA_BUILD_TESTS=OFF -DVOMELTA_BUILD_BENCH=OFF
cmake --build "$build" --target preferences_fuzz

# Seeds: two full tasks, the older single-task layout, and keys holding "/".
seeds=$build/fuzz-seeds
mkdir -p "$seeds" "$build/fuzz-corpus" "$build/artifacts"
cat > "$seeds/two-tasks.json" <<'JSON'
{
    "20261201090000000": {
        "Color": 16646144, "Deadline": "2027/01/01", "IgnoreClick": false,
        "Line1Font": "Noto Sans CJK JP", "Line1Text": "納期", "Line2Font": "Noto Sans CJK JP",
        "Line2Text": "おしごとたのしいな", "Scale": 0.5, "StayOnTop": true,
        "SubText1": "sub", "SubText2": "", "X": 100, "Y": 200
    },
    "20261202090000000": { "Deadline": "2027/02/28", "Scale": 2, "X": -30, "Y": 2147483647 }
}
JSON
cat > "$seeds/older-layout.json" <<'JSON'
{ "X": 10, "Y": 20, "Deadline": "2027/01/01", "Line1Text": "納期",
  "20261201090000000": { "X": 1, "Y": 2 } }
JSON
cat > "$seeds/slash-keys.json" <<'JSON'
{ "a": { "X": 1, "Y": 2 }, "a/b": { "X": 3, "Y": 4, "Line1Text": "b" }, "a//b": { "X": 5 },
  "/": { "Y": 6 }, "": { "X": 7 } }
JSON
cat > "$build/fuzz.dict" <<'DICT'
"{"
"}"
"["
"]"
":"
","
"\""
"\"X\""
"\"Y\""
"\"Deadline\""
"\"Scale\""
"\"Color\""
"\"Line1Text\""
"\"Line1Font\""
"\"StayOnTop\""
"\"IgnoreClick\""
"\"/\""
"null"
"true"
"false"
"1e308"
"2147483647"
"-2147483648"
"\"\\u0000\""
"\"\\ud800\""
DICT

"$build/fuzz/preferences_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
    -dict="$build/fuzz.dict" -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
    "$build/fuzz-corpus" "$seeds"
