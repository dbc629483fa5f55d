#!/usr/bin/env bash
# cmake --install puts exactly the expected files under the prefix, and
# nothing elsewhere: the executables, their compressed manual pages and
# their completion, and the documentation with its guides.
#   install_layout_test.sh BUILD_DIR SOURCE_DIR VERSION EXECUTABLE...
set -euo pipefail
export LC_ALL=C
build=$1 source=$2 version=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null

doc=usr/share/doc/zuzuzavev
expected=("$doc/README.md" "$doc/LICENSE" "$doc/copyright" "$doc/changelog.gz"
          "$doc/bench/README.md" "$doc/bench/chart.svg")
# The guides and the pictures the README links to, every file of docs/.
while IFS= read -r guide; do
    expected+=("$doc/docs/$guide")
done < <(cd "$source/docs" && find . -type f | sed 's|^\./||')
for executable in "$@"; do
    expected+=("usr/bin/$executable" "usr/share/man/man1/$executable.1.gz"
               "usr/share/bash-completion/completions/$executable")
done
installed=$(cd "$work/root" && find . ! -type d | sed 's|^\./||' | sort)
if [ "$installed" != "$(printf '%s\n' "${expected[@]}" | sort)" ]; then
    echo "installed files differ from those expected:"
    diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$installed") || true
    exit 1
fi

failed=0
for executable in "$@"; do
    [ -x "$work/root/usr/bin/$executable" ] || { echo "usr/bin/$executable is not executable"; failed=1; }
    if ! gzip -dc "$work/root/usr/share/man/man1/$executable.1.gz" | cmp -s - "$source/man/$executable.1"; then
        echo "usr/share/man/man1/$executable.1.gz is not man/$executable.1"
        failed=1
    fi
    if ! grep -qE "^\.TH .*\"zuzuzavev $version\"" "$source/man/$executable.1"; then
        echo "the title line of man/$executable.1 does not name version $version"
        failed=1
    fi
done
if ! gzip -dc "$work/root/$doc/changelog.gz" | head -1 | grep -qF "zuzuzavev ($version)"; then
    echo "the changelog's latest entry is not for version $version:"
    gzip -dc "$work/root/$doc/changelog.gz" | head -1
    failed=1
fi
if ! grep -qF " Permission is hereby granted" "$work/root/$doc/copyright"; then
    echo "the copyright file lacks the licence text"
    failed=1
fi

# bash-completion, where it is installed, finds the completion under the
# prefix by the executable's name.
loader=/usr/share/bash-completion/bash_completion
if [ -f "$loader" ]; then
    for executable in "$@"; do
        found=$(HOME="$work" XDG_DATA_DIRS="$work/root/usr/share" bash -c '
            . "$1" && __load_completion "$2" && shopt -s extdebug &&
            declare -F "$(complete -p "$2" | sed -E "s/.*-F ([^ ]+) .*/\1/")"' \
            _ "$loader" "$executable" 2>&1) || true
        case $found in
            *"$work/root/usr/share/bash-completion/completions/$executable") ;;
            *) echo "bash-completion does not load the completion of $executable: $found"; failed=1 ;;
        esac
    done
fi
[ "$failed" -eq 0 ] || exit 1
echo "$(wc -l <<<"$installed") files installed as expected"
