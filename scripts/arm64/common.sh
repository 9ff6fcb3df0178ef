# shellcheck shell=bash
# The ARM64 set-up's helpers, read by scripts/setup-arm64.sh: messages, the record of finished phases,
# logged commands and the jobs that run in the background.

die() {
    local code=$1
    shift
    echo "setup-arm64: error: $*" >&2
    exit "$code"
}

say() {
    echo "setup-arm64: $*"
}

# --- Phases -----------------------------------------------------------------------------------------------

# Each phase says what it does; when it is finished, its time goes into the timings file and the set-up's
# hash into FOLDER/.done-NAME, by which an interrupted set-up knows what it need not do again.
seconds_since() {
    awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'
}

phase_begin() {
    say "$1"
    phase_started=$(date +%s.%N)
}

phase_end() {
    local name=$1 seconds
    seconds=$(seconds_since "$phase_started")
    echo "$name $seconds s ($jobs cores)" >>"$timings"
    echo "$setup_hash" >"$env_dir/.done-$name"
    say "  $name took $seconds s"
}

phase_done() {
    [ "$(cat "$env_dir/.done-$1" 2>/dev/null)" = "$setup_hash" ]
}

# Runs a command with its output in a log file; on failure shows the end of the log and stops.
logged() {
    local code=$1 log=$2
    shift 2
    if ! "$@" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        die "$code" "$* failed (log: $log)"
    fi
}

# --- Work in the background -------------------------------------------------------------------------------

# Some steps run side by side: the two downloads, the builtins beside the C runtime, and the check's Wine
# prefix beside all the building. Each runs in a subshell of its own; its process id is kept here until it
# is waited for.
background=()

# start_job VARIABLE COMMAND...: runs COMMAND in the background and puts its process id in VARIABLE.
start_job() {
    local variable=$1
    shift
    "$@" &
    background+=("$!")
    printf -v "$variable" '%s' "$!"
}

# wait_job PID: waits for a job; when it failed (it has said why), stops with its exit code.
wait_job() {
    local pid=$1 status=0 rest=() other
    wait "$pid" || status=$?
    for other in "${background[@]}"; do
        [ "$other" = "$pid" ] || rest+=("$other")
    done
    background=("${rest[@]}")
    [ "$status" -eq 0 ] || exit "$status"
}

# On the way out after a failure: the check prefix's Wine processes are ended through its server, and
# the script waits for its other jobs, so that nothing is left writing into FOLDER.
on_exit() {
    local status=$? pid
    if [ "$status" -ne 0 ] && [ -d "$check_dir/prefix" ] && [ -x "$env_dir/bin/wineserver" ]; then
        WINEPREFIX="$check_dir/prefix" "$env_dir/bin/wineserver" -k 9>&- 2>/dev/null || true
    fi
    for pid in "${background[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
