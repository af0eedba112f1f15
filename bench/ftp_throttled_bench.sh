#!/usr/bin/env bash
# FTP on slower links: a pyftpdlib server held to 50 MB/s and to 8 MB/s
# (bench/throttled_ftpd.py), a file downloaded and uploaded with `velkor ftp`
# and with curl in the same run; prints wall time and CPU (perf task clock, else user+sys), best of
# REPEAT runs, and the ratios velkor/curl. The cost per byte shows in the CPU
# column: the wall time is the link's.
#   bench/ftp_throttled_bench.sh [REPEAT]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
source scripts/lib/bench.sh
velkor_ensure_packages
repeat=${1:-2}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target velkor >/dev/null
velkor=$PWD/build/tools/velkor/velkor

work=$(mktemp -d /tmp/velkor-throttled.XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

user=bench pass=bench-Pass1
# 50 MB/s with 256 MB, 8 MB/s with 64 MB: about 5 and 8 seconds a transfer.
for pair in 50000000:256000000 8000000:64000000; do
  rate=${pair%%:*} size=${pair##*:}
  mkdir -p "$work/root"
  head -c "$size" /dev/urandom > "$work/src.bin"
  cp "$work/src.bin" "$work/root/file.bin"
  port=$(velkor_free_port)
  bench/throttled_ftpd.py "$port" "$work/root" "$user" "$pass" "$rate" >/dev/null 2>&1 &
  pid=$!
  wait_port "$port"
  url=ftp://$user:$pass@127.0.0.1:$port
  label="$((rate / 1000000)) MB/s, $((size / 1000000)) MB"
  ours=$(measure "$velkor" ftp -q get "$url/file.bin" "$work/v.bin")
  theirs=$(measure curl -s -o "$work/c.bin" "$url/file.bin")
  cmp "$work/v.bin" "$work/src.bin" && cmp "$work/c.bin" "$work/src.bin"
  report_pair "download at $label" "$ours" "$theirs"
  ours=$(measure "$velkor" ftp -q put "$work/src.bin" "$url/up-v.bin")
  theirs=$(measure curl -s -T "$work/src.bin" "$url/up-c.bin")
  cmp "$work/root/up-v.bin" "$work/src.bin" && cmp "$work/root/up-c.bin" "$work/src.bin"
  report_pair "upload at $label" "$ours" "$theirs"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  pid=""
  rm -rf "$work/root"
done
