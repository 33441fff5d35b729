# Sourced by the shell tests: polls a condition until it holds or a time-out.
#   wait_for SECONDS COMMAND...   (status 1 when SECONDS pass first)
# The limit is on the clock, so a loaded machine does not stretch it.
wait_for() {
    wait_for_limit=$(( $(date +%s) + $1 )); shift
    until "$@"; do
        [ "$(date +%s)" -lt "$wait_for_limit" ] || return 1
        sleep 0.1
    done
}
