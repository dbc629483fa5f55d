# Lists of options, one a line, taken from where they are defined: the
# program's source, a manual page, and the sweep's --help output. Sourced by
# the tests in this folder.

# The options the program accepts: every "-name" literal of its command line
# (the option names, and -future, which the first argument may begin with).
program_options() {
    grep -oE '"-[a-z_]+"' "$1" | tr -d '"' | sort -u
}

# The options that a manual page documents: the options named in the tag
# lines (the line after .TP or .TQ) of its OPTIONS section.
page_options() {
    awk '/^\.SH /{ in_options = ($2 == "OPTIONS") }
         in_options && tag { print }
         { tag = ($1 == ".TP" || $1 == ".TQ") }' "$1" |
        sed 's/\\-/-/g' |
        grep -oE '(^|[[:space:]"])--?[a-z][a-z0-9_-]*' |
        sed -E 's/^[[:space:]"]*//' | sort -u
}

# The subcommands that a manual page documents under COMMANDS.
page_subcommands() {
    awk '/^\.SH /{ in_commands = ($2 == "COMMANDS") }
         in_commands && tag { print $2 }
         { tag = ($1 == ".TP" || $1 == ".TQ") }' "$1" | sort -u
}

# The subcommands listed by "$1 --help" (not the lines their descriptions
# wrap onto, which are indented further).
help_subcommands() {
    "$1" --help | awk '/^[^ ]/{ in_list = ($0 ~ /^Subcommands:/); next }
                       in_list && /^  [a-z]/{ print $1 }' | sort -u
}

# The options listed by "$@ --help" (the sweep, or the sweep and one of its
# subcommands): the first column of the lines that begin with an option, not
# of the lines a description wraps onto, which are indented further.
help_options() {
    "$@" --help | grep -E '^ {1,6}-' | awk '{ print $1 }' | tr ',' '\n' |
        grep -E '^--?[a-z]' | sort -u
}

# Prints the lines of list $1 that list $2 lacks, under heading $3; returns
# 1 when there are any.
report_missing() {
    local missing
    missing=$(comm -23 <(printf '%s\n' "$1" | sort -u) <(printf '%s\n' "$2" | sort -u))
    if [ -n "$missing" ]; then
        echo "$3:"
        printf '  %s\n' $missing
        return 1
    fi
}
