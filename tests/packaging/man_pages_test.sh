#!/bin/bash
# Renders manual pages the way man does and fails on any groff warning, on a
# missing section, and (given --cli) on an option of quillmend-cli's --help
# that its page does not describe.
# Usage: man_pages_test.sh [--cli PATH_TO_quillmend-cli] PAGE... (plain or gzipped)
set -u

cli=''
pages=()
while (($# > 0)); do
    case $1 in
        --cli)
            (($# >= 2)) || { echo "--cli needs the path of quillmend-cli" >&2; exit 2; }
            cli=$2
            shift 2
            ;;
        *) pages+=("$1"); shift ;;
    esac
done
if ((${#pages[@]} == 0)); then
    echo "usage: $0 [--cli PATH_TO_quillmend-cli] PAGE..." >&2
    exit 2
fi

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The page as plain text, as a terminal reader sees it without formatting.
plain_text() {
    LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING='' man -P cat -l "$1" 2>/dev/null | col -b
}

cli_page=''
for page in "${pages[@]}"; do
    if [[ ! -r $page ]]; then
        fail "$page cannot be read"
        continue
    fi
    # -ww through man --warnings; anything on stderr is a defect in the page.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    status=$?
    if ((status != 0)) || [[ -n $warnings ]]; then
        fail "$page renders with status $status and these messages:"
        [[ -n $warnings ]] && echo "$warnings" >&2
    fi

    # groff takes these silently, other formatters do not: a blank line
    # becomes stray space, a trailing blank a stray word space.
    source_text=$(zcat -f "$page")
    grep -n '[[:blank:]]$' <<<"$source_text" | sed 's/^/  trailing blank on line /' | grep . >&2 &&
        fail "$page has trailing blanks"
    grep -n '^$' <<<"$source_text" | sed 's/:$//; s/^/  blank line /' | grep . >&2 &&
        fail "$page has blank lines (use .PP)"

    text=$(plain_text "$page")
    sections=(NAME SYNOPSIS DESCRIPTION)
    if [[ $(basename "$page") == quillmend-cli.* ]]; then
        sections+=("EXIT STATUS")
        cli_page=$page
    fi
    for section in "${sections[@]}"; do
        grep -qx -- "$section" <<<"$text" || fail "$page has no $section section"
    done
done

if [[ -n $cli ]]; then
    if [[ -z $cli_page ]]; then
        fail "--cli given but no quillmend-cli page among: ${pages[*]}"
    elif ! help=$("$cli" --help); then
        fail "$cli --help failed"
    else
        text=$(plain_text "$cli_page")
        # Every --word of the help, as a whole word of the page.
        mapfile -t options < <(grep -o -- '--[a-z][a-z-]*[a-z]' <<<"$help" | sort -u)
        ((${#options[@]} > 0)) || fail "$cli --help names no option"
        for option in "${options[@]}"; do
            grep -qE -- "(^|[^a-z-])${option}([^a-z-]|\$)" <<<"$text" ||
                fail "$cli_page does not describe $option"
        done
    fi
fi

if ((failures > 0)); then
    echo "$failures manual page check(s) failed" >&2
    exit 1
fi
echo "manual pages: ${pages[*]}: no warnings, sections and options present"
