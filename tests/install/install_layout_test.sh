#!/usr/bin/env bash
# cmake --install puts exactly the expected files under the prefix, and
# nothing elsewhere, for each install component (each a Debian package):
# its executables, their compressed manual pages and their completion, and
# its documentation (for zuzuzavev with the guides of docs/).
#   install_layout_test.sh BUILD_DIR SOURCE_DIR VERSION COMPONENT=EXECUTABLE[,EXECUTABLE...]...
# The component main is the package zuzuzavev, any other C the package
# zuzuzavev-C.
set -euo pipefail
export LC_ALL=C
build=$1 source=$2 version=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
executables=()
for group in "$@"; do
    component=${group%%=*}
    IFS=, read -ra members <<<"${group#*=}"
    executables+=("${members[@]}")
    root="$work/$component"
    DESTDIR="$root" cmake --install "$build" --prefix /usr --component "$component" >/dev/null
    if [ "$component" = main ]; then
        doc=usr/share/doc/zuzuzavev
        expected=("$doc/README.md" "$doc/LICENSE" "$doc/bench/README.md" "$doc/bench/chart.svg")
        # The guides and the pictures the README links to, every file of docs/.
        while IFS= read -r guide; do
            expected+=("$doc/docs/$guide")
        done < <(cd "$source/docs" && find . -type f | sed 's|^\./||')
    else
        doc=usr/share/doc/zuzuzavev-$component
        expected=()
    fi
    expected+=("$doc/copyright" "$doc/changelog.gz")
    for executable in "${members[@]}"; do
        expected+=("usr/bin/$executable" "usr/share/man/man1/$executable.1.gz"
                   "usr/share/bash-completion/completions/$executable")
    done
    installed=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
    if [ "$installed" != "$(printf '%s\n' "${expected[@]}" | sort)" ]; then
        echo "installed files of the component $component differ from those expected:"
        diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$installed") || true
        failed=1
    fi
    if ! gzip -dc "$root/$doc/changelog.gz" | head -1 | grep -qF "zuzuzavev ($version)"; then
        echo "the changelog's latest entry is not for version $version:"
        gzip -dc "$root/$doc/changelog.gz" | head -1
        failed=1
    fi
    if ! grep -qF " Permission is hereby granted" "$root/$doc/copyright"; then
        echo "the copyright file of $component lacks the licence text"
        failed=1
    fi
    echo "$component: $(wc -l <<<"$installed") files installed"
done
[ "$failed" -eq 0 ] || exit 1

# The components together, as both packages installed on one machine.
mkdir "$work/root"
for group in "$@"; do
    cp -a "$work/${group%%=*}/." "$work/root/"
done
set -- "${executables[@]}"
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
echo "files installed as expected"
