#!/usr/bin/env bash
# Fault injection at every system call a workload makes on its data file.
#
# Each workload first runs cleanly under strace, which counts the calls it
# makes on the file. Then, for every such call, it runs again with strace
# making that call fail with each errno the call can really return (EIO
# always; ENOSPC and EDQUOT for writes and the close; EINTR, which must be
# retried), at the first call and at one in the middle of the run. `-P`
# keeps the injection on the data file's calls, away from the loader's.
#
# The trace's rename is failed too (at the end).
#
# Every run must exit with status 0 and no signal, and:
# - EINTR, and any error of the access hint (fadvise64), which is advice
#   the program does without: change nothing: the normal report and no
#   error line;
# - any other errno: an error line followed by its code line with the code
#   the program's table gives for that errno, and no report;
# - a read or read-write workload leaves its file byte for byte unchanged.
#
# Usage: tests/fault_injection.sh [path/to/zuzuzavev]
set -euo pipefail
program="$(realpath "${1:-build/default/zuzuzavev}")"
if ! command -v strace >/dev/null; then
  echo "fault injection: strace is not installed"
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
file="$work/data.dat"
head -c 65536 /dev/urandom >original.dat

# What each workload does to its file: "read" leaves it unchanged, "write"
# replaces it (it starts with content, so that the open truncates it).
workloads=(
  "read|-r -filesize 64k -pagesize 4k"
  "read|-r -unbuffered -filesize 64k -pagesize 4k"
  "read|-r -ran -filesize 64k -pagesize 4k"
  "read|-r -ran -unbuffered -filesize 64k -pagesize 4k"
  "read|-rw -filesize 64k -pagesize 4k"
  "read|-r -sgio -filesize 64k -pagesize 4k -numpages 2"
  "write|-w -filesize 64k -pagesize 4k"
  "write|-w -writethru -filesize 64k -pagesize 4k"
  "write|-w -unbuffered -filesize 64k -pagesize 4k"
  "write|-w -sgio -filesize 64k -pagesize 4k -numpages 2"
)
# The calls the stand-in makes on a file (fstat is newfstatat in glibc).
syscalls="openat,newfstatat,fstat,fcntl,flock,ftruncate,fadvise64,pread64,pwrite64,preadv,pwritev,close"

# The code the program prints for an injected errno.
declare -A codes=([EIO]=1117 [ENOSPC]=112 [EDQUOT]=112)

errnos_for() {
  case "$1" in
    pwrite64 | pwritev | close) echo "EIO ENOSPC EDQUOT EINTR" ;;
    *) echo "EIO EINTR" ;;
  esac
}

injections=0
failures=0

fail() {
  echo "fault injection: FAILED: $1"
  echo "  zuzuzavev data.dat $2"
  sed 's/^/  | /' output.txt
  failures=$((failures + 1))
}

for entry in "${workloads[@]}"; do
  kind="${entry%%|*}"
  arguments="${entry#*|}"
  cp original.dat "$file"
  # shellcheck disable=SC2086
  strace -f -qq -P "$file" -e trace="$syscalls" -o trace.log "$program" "$file" $arguments >output.txt
  declare -A counts=()
  while read -r count name; do counts[$name]=$count; done < <(
    grep -oE '^([0-9]+ +)?[a-z0-9_]+\(' trace.log | sed -E 's/^[0-9]+ +//; s/\($//' | sort | uniq -c)
  if ! grep -q "Throughput" output.txt; then
    fail "the run without injection has no report" "$arguments"
    continue
  fi

  for syscall in "${!counts[@]}"; do
    count=${counts[$syscall]}
    whens=1
    [ "$count" -ge 3 ] && whens="1 $(((count + 1) / 2))"
    for errno in $(errnos_for "$syscall"); do
      for when in $whens; do
        cp original.dat "$file"
        status=0
        # shellcheck disable=SC2086
        strace -f -qq -P "$file" -e trace="$syscall" -e inject="$syscall:error=$errno:when=$when" \
          -o /dev/null "$program" "$file" $arguments >output.txt 2>&1 || status=$?
        injections=$((injections + 1))
        what="$syscall:error=$errno:when=$when of $count"
        if [ "$status" -ne 0 ]; then
          fail "$what: exit status $status" "$arguments"
          continue
        fi
        if [ "$errno" = EINTR ] || [ "$syscall" = fadvise64 ]; then
          if grep -q "ERROR" output.txt || ! grep -q "Throughput" output.txt; then
            fail "$what: an interrupted call changed the run" "$arguments"
            continue
          fi
        else
          code=${codes[$errno]}
          # The code line, right after an error line of the workload.
          if ! awk -v code="$code" '
                 previous ~ /^ERROR: / && ($0 == "ERROR: Return code is: " code "." ||
                                           $0 == "       return code is: " code) { found = 1 }
                 { previous = $0 }
                 END { exit !found }' output.txt; then
            fail "$what: no error line with code $code" "$arguments"
            continue
          fi
          if grep -q "Throughput" output.txt; then
            fail "$what: a report after the failure" "$arguments"
            continue
          fi
        fi
        if [ "$kind" = read ] && ! cmp -s original.dat "$file"; then
          fail "$what: the file was changed" "$arguments"
        fi
      done
    done
  done
  unset counts
done

# The trace, written whole beside its path and renamed into place: a
# rename that fails (strace -P follows the path it names) leaves an earlier
# trace as it was and no temporary file, with the report on standard output
# and one line on standard error. The trace's is the program's only rename.
for errno in EIO ENOSPC EACCES EXDEV; do
  for arguments in "-r -filesize 64k -pagesize 4k" "-w -filesize 64k -pagesize 4k"; do
    cp original.dat "$file"
    rm -rf traces && mkdir traces
    printf 'an earlier trace' >traces/trace.json
    status=0
    # shellcheck disable=SC2086
    ZUZUZAVEV_TRACE="$work/traces/trace.json" strace -f -qq \
      -e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:error=$errno \
      -o /dev/null "$program" "$file" $arguments >output.txt 2>errors.txt || status=$?
    injections=$((injections + 1))
    what="the trace's rename:error=$errno"
    if [ "$status" -ne 0 ] || ! grep -q "Throughput" output.txt; then
      fail "$what: exit status $status or no report" "$arguments"
    elif [ "$(cat traces/trace.json)" != "an earlier trace" ] || [ "$(ls traces)" != trace.json ]; then
      fail "$what: the earlier trace was changed or a file was left: $(ls traces | tr '\n' ' ')" "$arguments"
    elif [ "$(wc -l <errors.txt)" -ne 1 ] || ! grep -q "^WARNING: The trace could not be written to" errors.txt; then
      cat errors.txt >>output.txt
      fail "$what: not one warning line on standard error" "$arguments"
    fi
  done
done

echo "fault injection: $injections injections, $((injections - failures)) held, $failures failed"
[ "$injections" -gt 0 ] && [ "$failures" -eq 0 ]
