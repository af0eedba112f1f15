#!/usr/bin/env bash
# Downloads and uploads a 256 MiB file over loopback from pyftpdlib, vsftpd,
# ProFTPD and Pure-FTPd (and through TLS from vsftpd, session reuse required),
# with `velkor ftp` and with curl in the same run, and prints the
# wall-time and CPU (perf task clock, else user+sys) ratios velkor / curl (best of REPEAT runs).
#   bench/ftp_transfer_bench.sh [SIZE_MIB] [REPEAT]
# VELKOR_BIN=path measures another build of the tool (e.g. an older one).
# The other servers need root (a system test user); without it only
# pyftpdlib runs. ProFTPD and Pure-FTPd are unpacked as scripts/test does.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
source scripts/lib/bench.sh
velkor_ensure_packages
[ "$(id -u)" -eq 0 ] && velkor_unpack_peers
size_mib=${1:-256}
repeat=${2:-3}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target velkor >/dev/null
velkor=${VELKOR_BIN:-$PWD/build/tools/velkor/velkor}

work=$(mktemp -d)
chmod 755 "$work"  # vsftpd serves as the test user, who must reach ROOT
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

user=velkorftp pass=ftp-Pass1
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/src.bin"



run_server() {
  local kind=$1 tls=${2:-} port root tlsargs=() vtls=() ctls=()
  port=$(velkor_free_port)
  root=$work/$kind$tls-root
  if [ -n "$tls" ]; then
    tests/peers/tls-ca.sh "$work/$kind$tls"
    tlsargs=(explicit "$work/$kind$tls/tls")
    vtls=(--tls --ca-file "$work/$kind$tls/tls/ca.crt")
    ctls=(--ssl-reqd --cacert "$work/$kind$tls/tls/ca.crt")
  fi
  mkdir -p "$root"
  cp "$work/src.bin" "$root/file.bin"
  if [ "$kind" = vsftpd ] || [ "$kind" = proftpd ]; then
    tests/peers/ensure-user.sh "$user" "$pass" >/dev/null 2>&1
    tests/peers/$kind.sh "$port" "$root" "$user" "$work/$kind$tls-conf" "${tlsargs[@]}" >/dev/null 2>&1 &
  elif [ "$kind" = pure-ftpd ]; then
    tests/peers/ensure-user.sh "$user" "$pass" >/dev/null 2>&1
    tests/peers/pure-ftpd.sh "$port" "$root" "$user" "$pass" "$work/$kind-conf" >/dev/null 2>&1 &
  else
    tests/peers/pyftpdlib.sh "$port" "$root" "$user" "$pass" >/dev/null 2>&1 &
  fi
  pids+=($!)
  wait_port "$port"
  # Both servers log on into ROOT, and both tools take paths relative to it.
  local url="ftp://$user:$pass@127.0.0.1:$port" curl_url
  curl_url=$url

  # One untimed download each first: on this kind of virtual machine the
  # first writes into page cache after the files were made cost 3-7x, for
  # whichever client runs then (Pure-FTPd, the last server: velkor 0.73 s of
  # CPU, and curl 0.72 s when it ran in that window, against 0.10 s and
  # 0.21 s after; the time goes in the kernel's copy into the new pages).
  "$velkor" ftp -q "${vtls[@]}" get "$url/file.bin" "$work/v.bin" >/dev/null 2>&1
  curl -s "${ctls[@]}" -o "$work/c.bin" "$curl_url/file.bin"
  read -r vw vc < <(measure "$velkor" ftp -q "${vtls[@]}" get "$url/file.bin" "$work/v.bin")
  cmp -s "$work/v.bin" "$work/src.bin" || { echo "velkor download differs"; exit 1; }
  read -r cw cc < <(measure curl -s "${ctls[@]}" -o "$work/c.bin" "$curl_url/file.bin")
  cmp -s "$work/c.bin" "$work/src.bin" || { echo "curl download differs"; exit 1; }
  report "$kind$tls" download "$vw" "$vc" "$cw" "$cc"

  read -r vw vc < <(measure "$velkor" ftp -q "${vtls[@]}" put "$work/src.bin" "$url/up-v.bin")
  cmp -s "$root/up-v.bin" "$work/src.bin" || { echo "velkor upload differs"; exit 1; }
  read -r cw cc < <(measure curl -s "${ctls[@]}" -T "$work/src.bin" "$curl_url/up-c.bin")
  cmp -s "$root/up-c.bin" "$work/src.bin" || { echo "curl upload differs"; exit 1; }
  report "$kind$tls" upload "$vw" "$vc" "$cw" "$cc"
}

report() {
  local kind=$1 dir=$2 vw=$3 vc=$4 cw=$5 cc=$6
  printf '%-10s %-8s velkor %6.3fs cpu %6.3fs | curl %6.3fs cpu %6.3fs | ratio wall %5.2f cpu %5.2f | velkor %7.1f MB/s\n' \
    "$kind" "$dir" "$vw" "$vc" "$cw" "$cc" \
    "$(echo "$vw / $cw" | bc -l)" "$(echo "$vc / $cc" | bc -l)" \
    "$(echo "$size_mib * 1.048576 / $vw" | bc -l)"
}

echo "file: $size_mib MiB, best of $repeat runs each"
run_server pyftpdlib
if [ "$(id -u)" -eq 0 ]; then
  for kind in vsftpd proftpd pure-ftpd; do run_server "$kind"; done
  run_server vsftpd +tls
else
  echo "vsftpd, ProFTPD and Pure-FTPd skipped (need root)"
fi
