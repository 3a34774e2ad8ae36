#!/usr/bin/env bash
# Loads the built bash completion of slabwright-split and checks what it offers as a shell would
# ask for it, word by word.
#   test-bash-completion.sh COMPLETION_FILE
set -o pipefail
source "$1"
failures=0

# offers "WORDS TYPED SO FAR" EXPECTED...: the words typed, the last one being completed, split
# the way bash splits them (it breaks words at "=").
offers() {
    local line=$1
    shift
    COMP_WORDBREAKS=${COMP_WORDBREAKS_FOR_TEST:-$' \t\n"\'><=;|&(:'}
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _slabwright_split
    local got="${COMPREPLY[*]}" want="$*"
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line' offers '$got', expected '$want'" >&2
        failures=$((failures + 1))
    fi
}

modes="columns-1 columns-2 columns-3 columns-x rows-1 rows-2 rows-3 rows-x cells blocks-1x2 blocks-2x1 blocks-2x2 blocks-xy sheets by-value"
offers "slabwright-split --mode " $modes
offers "slabwright-split -m ro" rows-1 rows-2 rows-3 rows-x
offers "slabwright-split --mode =" $modes
offers "slabwright-split --mode = " $modes
offers "slabwright-split --mode = by" by-value
offers "slabwright-split --format = x" xlsx
offers "slabwright-split --format c" csv
offers "slabwright-split -x " ""
offers "slabwright-split --header-ro" --header-rows
offers "slabwright-split --mode rows-1 --vi" --visible-like
offers "slabwright-split --j" --jobs --json
# Where "=" does not break words, the offers carry the option.
COMP_WORDBREAKS_FOR_TEST=$' \t\n' offers "slabwright-split --mode=blocks-2" --mode=blocks-2x1 --mode=blocks-2x2
unset COMP_WORDBREAKS_FOR_TEST

# Every option --help lists is offered.
program=$(dirname "$1")/../bin/slabwright-split
if [ -x "$program" ]; then
    for option in $("$program" --help | grep -oE -- '--[a-z-]+' | sort -u); do
        COMP_WORDS=(slabwright-split "$option")
        COMP_CWORD=1
        _slabwright_split
        [[ " ${COMPREPLY[*]} " == *" $option "* ]] || { echo "FAIL: $option is not offered" >&2; failures=$((failures + 1)); }
    done
fi
[ "$failures" -eq 0 ] && echo "the completion offers what it should"
exit $((failures > 0))
