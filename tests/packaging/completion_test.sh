#!/bin/bash
# Drives quillmend-cli's bash completion as readline would (COMP_WORDS,
# COMP_CWORD, COMP_LINE, COMP_POINT) and checks what it offers.
# Usage: completion_test.sh PATH_TO_COMPLETION_FILE
set -u

if (($# != 1)) || [[ ! -r $1 ]]; then
    echo "usage: $0 PATH_TO_COMPLETION_FILE" >&2
    exit 2
fi
completion_file=$(realpath "$1")

if ! syntax_errors=$(bash -n "$completion_file" 2>&1) || [[ -n $syntax_errors ]]; then
    echo "FAIL: $completion_file does not parse:" >&2
    echo "$syntax_errors" >&2
    exit 1
fi
# shellcheck source=/dev/null
if ! source_errors=$(source "$completion_file" 2>&1) || [[ -n $source_errors ]]; then
    echo "FAIL: sourcing $completion_file failed:" >&2
    echo "$source_errors" >&2
    exit 1
fi
# shellcheck source=/dev/null
source "$completion_file"

completion_function=$(complete -p quillmend-cli 2>/dev/null | sed -n 's/.*-F \([^ ]*\).*/\1/p')
if [[ -z $completion_function ]]; then
    echo "FAIL: $completion_file registers no completion function for quillmend-cli" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/my dir" "$scratch/other"
touch "$scratch/my file.img" "$scratch/notes.csv"
cd "$scratch" || exit 1

failures=0

# Completes the last of the words (the one under the cursor) and leaves the
# offers, sorted, one a line, in $offered.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$completion_function" quillmend-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    offered=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort)
}

fail() {
    echo "FAIL: $1: '$2'" >&2
    echo "  offered: $(printf '[%s] ' "${COMPREPLY[@]}")" >&2
    failures=$((failures + 1))
}

# exactly NAME 'OFFER1|OFFER2...' WORDS...: nothing more, nothing less
# (an empty list: nothing at all).
exactly() {
    local name=$1 expected
    expected=$(tr '|' '\n' <<<"$2" | sed '/^$/d' | sort)
    shift 2
    complete_words "$@"
    [[ $offered == "$expected" ]] || fail "$name" "${COMP_LINE}"
}

# offers NAME OFFER WORDS... / lacks NAME OFFER WORDS...
offers() {
    local name=$1 wanted=$2
    shift 2
    complete_words "$@"
    grep -qxF -- "$wanted" <<<"$offered" || fail "$name (wants $wanted)" "${COMP_LINE}"
}
lacks() {
    local name=$1 unwanted=$2
    shift 2
    complete_words "$@"
    ! grep -qxF -- "$unwanted" <<<"$offered" || fail "$name (must not offer $unwanted)" "${COMP_LINE}"
}

q=quillmend-cli

exactly 'commands' 'scan|recover|drives|partitions|describe|image' $q ''
exactly 'a command by its start' 'describe|drives' $q d
exactly 'options before a command' '--help|--version' $q --
exactly 'image verbs' 'create|write|expand' $q image ''
exactly 'an image verb after --yes' 'expand' $q image --yes e

exactly 'scan modes' 'fast|advanced|complete' $q scan x.img --mode ''
exactly 'a scan mode by its start' 'advanced' $q recover x.img --mode a
exactly 'file systems' 'fat12|fat16|fat32|ntfs' $q scan x.img --fs ''
exactly 'selections' 'all|deleted|active' $q recover x.img --select ''
exactly 'overwrite answers' 'yes-to-all|no-to-all' $q recover x.img --overwrite ''

for number_option in --start --last --spc --first-char; do
    exactly "$number_option takes a number" '' $q scan "my file.img" "$number_option" ''
done
exactly '--range FIRST' '' $q image create a.img b.bin --range ''
exactly '--range END' '' $q image create a.img b.bin --range 0 ''
exactly 'a word after --range is no longer its value' '--compress' $q image create a.img b.bin --range 0 9 --com

exactly 'image create options' '--compress' $q image create --com
offers 'image create options' '--range' $q image create a.img --
lacks 'scan options' '--compress' $q scan a.img --
lacks 'scan options' '--range' $q scan a.img --
offers 'scan options' '--csv' $q scan a.img --
lacks 'image write options' '--compress' $q image write --
lacks 'image expand options' '--range' $q image expand --
lacks 'describe options' '--mode' $q describe a.img --
lacks 'describe options' '--to' $q describe a.img --
exactly 'drives options' '--help' $q drives --
lacks 'scan options' '--to' $q scan a.img --
offers 'recover options' '--skip-unrecoverable' $q recover a.img --sk
offers 'recover options' '--spc' $q recover a.img --
lacks 'recover --retained scans nothing' '--mode' $q recover --retained --
lacks 'recover --retained scans nothing' '--start' $q recover --retained --
offers 'recover --retained options' '--fix-extensions' $q recover --retained --

exactly '--to offers folders only' 'my dir' $q recover a.img --to m
exactly '--to: a backslashed space' 'my dir' $q recover a.img --to 'my\ d'
exactly '--to: a quoted name' 'my dir' $q recover a.img --to "'my d"
exactly '--to: an absolute path' "$scratch/my dir" $q recover a.img --to "$scratch/my"
exactly '--csv offers files' 'notes.csv' $q scan a.img --csv n
exactly 'SOURCE offers image files' 'my file.img' $q scan 'my\ f'
offers 'SOURCE offers image files' "$scratch/my file.img" $q describe "$scratch/"
exactly 'image create SOURCE' 'my file.img' $q image create 'my f'
exactly 'image create OUT.bin' 'notes.csv' $q image create a.img n
exactly 'image write TARGET' 'my file.img' $q image write a.img 'my f'
exactly 'no SOURCE after recover --retained' '' $q recover --retained my
offers 'options once SOURCE is given' '--mode' $q scan a.img ''

# A SOURCE may be a block device or an image: with nothing typed, both the
# machine's disks (when it has any) and the files here are offered.
offers 'SOURCE offers files here' 'my file.img' $q partitions ''
for device in /dev/sd* /dev/nvme* /dev/mmcblk* /dev/loop* /dev/vd* /dev/hd* /dev/sr*; do
    [[ -b $device ]] || continue
    offers 'SOURCE offers block devices' "$device" $q partitions ''
    break
done

if ((failures > 0)); then
    echo "$failures completion case(s) failed" >&2
    exit 1
fi
echo "all completion cases passed"
