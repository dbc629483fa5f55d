#!/usr/bin/env bash
# The bash completion of the executables, called as bash calls it: with
# made-up COMP_WORDS and COMP_CWORD, in a folder with known files.
#   completion_test.sh COMPLETION_DIR COMMAND_LINE_SOURCE PROGRAM [SWEEP_EXECUTABLE]
set -uo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
. "$here/options.sh"
completion_dir=$(cd "$1" && pwd) source_file=$(realpath "$2") program=$(realpath "$3")
sweep=${4:+$(realpath "$4")}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch alpha.dat beta.dat && mkdir data

. "$completion_dir/zuzuzavev"
. "$completion_dir/zuzuzavev-sweep"

failures=0
# complete FUNCTION WORDS...: the replies, sorted, on one line; the word
# being completed is the last one.
complete_words() {
    local function=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    "$function"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {
    local expected=$1 function=$2
    shift 2
    local got
    got=$(complete_words "$function" "$@")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $* -> [$got], expected [$expected]"
        failures=$((failures + 1))
    fi
}

# The program: files first and only files, then its options and values.
expect "alpha.dat beta.dat data" _zuzuzavev zuzuzavev ""
expect "alpha.dat" _zuzuzavev zuzuzavev al
expect "" _zuzuzavev zuzuzavev -
expect "-r -ran -rw" _zuzuzavev zuzuzavev alpha.dat -r
expect "-pagesize" _zuzuzavev zuzuzavev alpha.dat -w -pa
expect "64m" _zuzuzavev zuzuzavev alpha.dat -filesize 6
expect "1 128 16" _zuzuzavev zuzuzavev alpha.dat -sgio -numpages 1 -numpages 1
expect "$(program_options "$source_file" | grep -v '^-future$' | sort | tr '\n' ' ' | sed 's/ $//')" \
    _zuzuzavev zuzuzavev alpha.dat ""

# Every value offered is one the program takes: no command-line error.
for option in -pagesize -filesize -numpages; do
    for value in $(complete_words _zuzuzavev zuzuzavev alpha.dat "$option" ""); do
        if "$program" "$work/missing.dat" "$option" "$value" | grep -q '^\*\*\* ERROR'; then
            echo "FAIL: the program refuses the offered value $option $value"
            failures=$((failures + 1))
        fi
    done
done

# The sweep: subcommands, then the options of the subcommand, its file, and
# the values of its options.
expect "best chart compare report run" _zuzuzavev_sweep zuzuzavev-sweep ""
expect "--help --version -h" _zuzuzavev_sweep zuzuzavev-sweep -
expect "alpha.dat beta.dat data" _zuzuzavev_sweep zuzuzavev-sweep run ""
expect "alpha.dat beta.dat data" _zuzuzavev_sweep zuzuzavev-sweep run --csv runs.csv --quiet ""
expect "--warmup --workload" _zuzuzavev_sweep zuzuzavev-sweep run alpha.dat --w
expect "read read-unbuffered read-write" _zuzuzavev_sweep zuzuzavev-sweep run --workload rea
expect "read,gather" _zuzuzavev_sweep zuzuzavev-sweep run --workload read,ga
# No workload twice in a list.
expect "read,read-unbuffered read,read-write" _zuzuzavev_sweep zuzuzavev-sweep run --workload read,rea
expect "write,read,read-unbuffered write,read,read-write" _zuzuzavev_sweep zuzuzavev-sweep run --workload write,read,re
expect "random-read random-read-history" _zuzuzavev_sweep zuzuzavev-sweep run --workload = ran
expect "cold cold,warm warm" _zuzuzavev_sweep zuzuzavev-sweep run alpha.dat --cache ""
expect "alpha.dat" _zuzuzavev_sweep zuzuzavev-sweep run alpha.dat --json al
expect "" _zuzuzavev_sweep zuzuzavev-sweep run alpha.dat --runs ""
expect "alpha.dat beta.dat data" _zuzuzavev_sweep zuzuzavev-sweep best --tolerance 5 ""
expect "scatter" _zuzuzavev_sweep zuzuzavev-sweep best alpha.dat --workload sc
expect "--max-runs --max-time --max-total-runs" _zuzuzavev_sweep zuzuzavev-sweep best alpha.dat --max
expect "max mbps" _zuzuzavev_sweep zuzuzavev-sweep best alpha.dat --metric m
expect "iops" _zuzuzavev_sweep zuzuzavev-sweep chart alpha.dat --metric i
# chart takes one CSV file, compare two; the files their options write.
expect "--help --latency --linear-y --log-y --metric --output --over-time -h -o" _zuzuzavev_sweep zuzuzavev-sweep chart alpha.dat ""
expect "alpha.dat" _zuzuzavev_sweep zuzuzavev-sweep chart beta.dat -o al
expect "data" _zuzuzavev_sweep zuzuzavev-sweep compare alpha.dat ""  # no CSV file here: folders
expect "--baseline --by --confidence --csv --help --metric --seed -h" _zuzuzavev_sweep zuzuzavev-sweep compare alpha.dat beta.dat ""
expect "p50 p99" _zuzuzavev_sweep zuzuzavev-sweep compare alpha.dat beta.dat --metric p
expect "" _zuzuzavev_sweep zuzuzavev-sweep compare --seed 3 alpha.dat be
expect "alpha.dat" _zuzuzavev_sweep zuzuzavev-sweep run alpha.dat --svg al
# chart and compare read CSV files: those and folders are offered, in a
# folder with other files too.
cd data && touch r.csv s.csv t.dat w.json && mkdir sub
expect "r.csv s.csv sub" _zuzuzavev_sweep zuzuzavev-sweep chart ""
# --over-time reads the program's traces: JSON files and folders.
expect "sub w.json" _zuzuzavev_sweep zuzuzavev-sweep chart --over-time ""
expect "sub w.json" _zuzuzavev_sweep zuzuzavev-sweep chart --latency ""
expect "r.csv s.csv sub" _zuzuzavev_sweep zuzuzavev-sweep compare r.csv ""
expect "s.csv sub" _zuzuzavev_sweep zuzuzavev-sweep compare --seed 3 r.csv s
expect "r.csv s.csv sub t.dat w.json" _zuzuzavev_sweep zuzuzavev-sweep run ""
# report reads one CSV or more, and writes the page -o names.
expect "r.csv s.csv sub" _zuzuzavev_sweep zuzuzavev-sweep report r.csv ""
expect "r.csv s.csv sub t.dat w.json" _zuzuzavev_sweep zuzuzavev-sweep report r.csv -o ""
expect "sub" _zuzuzavev_sweep zuzuzavev-sweep report r.csv --trace-dir ""
# run --trace-dir keeps the traces in a folder; --latency takes no value.
expect "sub" _zuzuzavev_sweep zuzuzavev-sweep run t.dat --trace-dir ""
expect "r.csv s.csv sub t.dat w.json" _zuzuzavev_sweep zuzuzavev-sweep run --latency ""
cd ..

# The sweep with MPI completes as the sweep does, by the file linked to its
# name.
if [ "$(readlink "$completion_dir/zuzuzavev-sweep-mpi")" != zuzuzavev-sweep ] ||
   [ "$(complete -p zuzuzavev-sweep-mpi 2>&1)" != "complete -F _zuzuzavev_sweep zuzuzavev-sweep-mpi" ]; then
    echo "FAIL: zuzuzavev-sweep-mpi does not complete as zuzuzavev-sweep: $(complete -p zuzuzavev-sweep-mpi 2>&1)"
    failures=$((failures + 1))
fi

# The workload names are those that the sweep's manual page lists.
page_workloads=$(awk '/^\.TP 22/{ listing = 1 } /^\.RE/{ listing = 0 }
                      listing && /^\.B /{ print $2 }' "$here/../../man/zuzuzavev-sweep.1" |
                 sed 's/\\-/-/g' | sort | tr '\n' ' ' | sed 's/ $//')
expect "$page_workloads" _zuzuzavev_sweep zuzuzavev-sweep run --workload ""

# With the sweep built: its subcommands and every subcommand's options are
# those that its --help lists.
if [ -n "$sweep" ]; then
    expect "$(help_subcommands "$sweep" | tr '\n' ' ' | sed 's/ $//')" \
        _zuzuzavev_sweep zuzuzavev-sweep ""
    expect "$(help_options "$sweep" | tr '\n' ' ' | sed 's/ $//')" \
        _zuzuzavev_sweep zuzuzavev-sweep -
    for subcommand in $(help_subcommands "$sweep"); do
        expect "$(help_options "$sweep" "$subcommand" | tr '\n' ' ' | sed 's/ $//')" \
            _zuzuzavev_sweep zuzuzavev-sweep "$subcommand" alpha.dat -
    done
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures completion cases failed"
    exit 1
fi
echo "all completion cases hold"
