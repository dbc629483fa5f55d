#!/usr/bin/env bash
# Every option has an entry under OPTIONS in its manual page, and the page
# documents no option that does not exist.
#   page_options_test.sh program PAGE COMMAND_LINE_SOURCE
#   page_options_test.sh sweep PAGE SWEEP_EXECUTABLE
set -euo pipefail
export LC_ALL=C
. "$(dirname "$0")/options.sh"

kind=$1 page=$2 origin=$3
documented=$(page_options "$page")
if [ "$kind" = program ]; then
    accepted=$(program_options "$origin")
else
    accepted=$(help_options "$origin")
    for subcommand in $(help_subcommands "$origin"); do
        accepted+=$'\n'$(help_options "$origin" "$subcommand")
    done
    report_missing "$(help_subcommands "$origin")" "$(page_subcommands "$page")" \
        "subcommands missing from $page" || failed=1
fi
[ -n "$accepted" ] || { echo "no options found in $origin"; exit 1; }
report_missing "$accepted" "$documented" "options missing from $page" || failed=1
report_missing "$documented" "$accepted" "options documented in $page that do not exist" || failed=1
[ -z "${failed:-}" ] || exit 1
echo "$(wc -w <<<"$accepted") options, all documented"
