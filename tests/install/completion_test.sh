#!/bin/bash
# The bash completion of flowvantage-cli as bash runs it: commands, forms of experiment, options
# of a command, views and model files. Run as: completion_test.sh COMPLETION-FILE EXAMPLES-DIR
# Skipped (status 77) where bash-completion is not installed.
set -u
completion=$1
examples=$2
[ -r /usr/share/bash-completion/bash_completion ] || exit 77
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"
failed=0
# complete LINE EXPECTED: the words offered for the last word of LINE (split at blanks, an empty
# last word when LINE ends in one), sorted, must be EXPECTED.
complete_line() {
    local line=$1 expected=$2
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _flowvantage_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    if [[ "$got" != "$expected" ]]; then
        echo "[$line<TAB>] gave [$got], not [$expected]"
        failed=1
    fi
}
cd "$examples" || exit 1
complete_line "flowvantage-cli ex" "experiment "
complete_line "flowvantage-cli r" "report run "
complete_line "flowvantage-cli experiment p" "paperwork.FVG plan "
complete_line "flowvantage-cli run --max" "--max-ticks "
complete_line "flowvantage-cli report shop.FVG --format " "csv json text "
complete_line "flowvantage-cli report shop.FVG --view crit" "critical-path "
complete_line "flowvantage-cli run sh" "shop.FVG "
complete_line "flowvantage-cli experiment run-task --plan" "--plan-digest "
exit $failed
