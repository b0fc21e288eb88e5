#!/bin/bash
# The bash completion in a real interactive bash with bash-completion loaded: a tmux session
# types each line of the table, presses Tab, and reads the screen back.
#   completion_test.sh COMPLETION_SCRIPT
set -u
script=$(realpath "$1")
loader=/usr/share/bash-completion/bash_completion
for need in tmux "$loader"; do
    if ! command -v "$need" >/dev/null && [[ ! -e "$need" ]]; then
        echo "completion_test: $need is missing (packages tmux and bash-completion)" >&2
        exit 1
    fi
done

socket="quennet-completion-$$"
session=completion
home=$(mktemp -d)
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$home"' EXIT

tmux -L "$socket" -f /dev/null new-session -d -s "$session" -x 200 -y 50 \
    "env -i HOME=$home TERM=screen PATH=/usr/bin:/bin bash --norc --noprofile -i"
tmux -L "$socket" set-option -t "$session" status off >/dev/null

# Types keys, then waits until the screen has stopped changing.
type_keys() {
    tmux -L "$socket" send-keys -t "$session" "$@"
    local before="" now
    for _ in $(seq 1 50); do
        sleep 0.1
        now=$(tmux -L "$socket" capture-pane -p -t "$session")
        [[ -n "$now" && "$now" == "$before" ]] && return
        before=$now
    done
}

type_keys "PS1='> '; source $loader; source $script; bind 'set show-all-if-ambiguous on'; clear" Enter

# The line typed (before Tab); what the screen must show after it; what it must not show.
cases=(
    "quennet --reader tcp:127.0.0.1:4001 ver|> quennet --reader tcp:127.0.0.1:4001 version|"
    "quennet --reader serial:/dev/ttyUSB0@9600 settings s|> quennet --reader serial:/dev/ttyUSB0@9600 settings set|"
    "quennet --reader tcp:127.0.0.1:4001 settings set --dest-p|--dest-port|"
    "quennet --reader tc|> quennet --reader tcp:|"
    "quennet --reader tcp:127.0.0.1:4001 p|ports|"
    "quennet fleet --inventory readers.csv p|param|ports"
    "quennet fleet --inventory readers.csv --|--jobs|--reader"
    "quennet --addr 1 --reader tcp:127.0.0.1 --|--dry-run|--inventory"
    "quennet disc|> quennet discover|"
    "quennet discover 192.0.2.0/24 --|--force|--reader"
    "quennet fleet --inventory readers.csv d|doctor|discover"
    "quennet exporter --inventory site_a.csv --a|--allow-any-target|"
    "quennet fleet --inventory readers.csv e|error-query|exporter"
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r typed expected unexpected <<<"$entry"
    type_keys "$typed" Tab
    screen=$(tmux -L "$socket" capture-pane -p -t "$session")
    if [[ "$screen" != *"$expected"* ]] || [[ -n "$unexpected" && "$screen" == *"$unexpected"* ]]; then
        echo "FAIL: \"$typed<Tab>\": expected \"$expected\"${unexpected:+, not \"$unexpected\"}; the screen:" >&2
        printf '%s\n' "$screen" | sed '/^$/d' >&2
        failures=$((failures + 1))
    else
        echo "ok: \"$typed<Tab>\""
    fi
    type_keys C-u "clear" Enter
done
[[ $failures -eq 0 ]]
