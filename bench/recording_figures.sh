# Sourced by the benchmark scripts: one process's own CPU and the bytes a
# recording's encoder has received, read while they run, so that start-up,
# end and children (the encoder) are left out of the figures.

# CPU seconds (user + system, all its threads, none of its children) that
# process $1 has used so far; empty once it has gone.
process_cpu() {
    # The name in brackets may hold spaces: count the fields after it.
    sed 's/.*) //' "/proc/$1/stat" 2>/dev/null |
        awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($12 + $13) / hz }'
}

# The first child of process $1 whose command name is $2 (Tarvion's encoder
# is its child "ffmpeg"), waiting up to $3 seconds for it; empty if none.
child_named() {
    tries=$(( ${3:-20} * 10 ))
    while [ "$tries" -gt 0 ] && kill -0 "$1" 2>/dev/null; do
        child=$(ps -o pid=,comm= --ppid "$1" 2>/dev/null | awk -v n="$2" '$2 == n { print $1; exit }')
        if [ -n "$child" ]; then
            echo "$child"
            return 0
        fi
        tries=$((tries - 1))
        sleep 0.1
    done
    return 0
}

# The bytes received so far by the connection to local port $1 (the
# encoder's end of Tarvion's frames), the largest if there are several.
bytes_to_port() {
    ss -tinH state established "( dport = :$1 )" 2>/dev/null |
        sed -n 's/.*bytes_received:\([0-9]*\).*/\1/p' | sort -n | tail -1
}

# Process $1's CPU over the next $2 seconds of the clock, as "cpu-seconds
# wall-seconds bytes": the wall seconds measured, and the bytes that
# reached port $3 meanwhile (0 without a port), for the frames sent in them;
# "0 0 0" if the process was not there throughout.
cpu_over() {
    before=$(process_cpu "$1")
    sent_before=0
    [ -z "${3:-}" ] || sent_before=$(bytes_to_port "$3")
    start=$(date +%s.%N)
    sleep "$2"
    after=$(process_cpu "$1")
    sent_after=0
    [ -z "${3:-}" ] || sent_after=$(bytes_to_port "$3")
    end=$(date +%s.%N)
    if [ -z "$before" ] || [ -z "$after" ]; then
        echo "0 0 0"
        return 0
    fi
    awk -v a="$before" -v b="$after" -v s="$start" -v e="$end" \
        -v sa="${sent_before:-0}" -v sb="${sent_after:-0}" \
        'BEGIN { printf "%.3f %.3f %.0f", b - a, e - s, sb - sa }'
}
