# shellcheck shell=bash
# The ARM64 set-up's check, read by scripts/setup-arm64.sh: a Wine prefix made in the background, and
# small GNU-ABI and MSVC-ABI programs (their sources in scripts/arm64/check/) built and run in it.

# --- The check's Wine prefix, made in the background ------------------------------------------------------

# Wine's settings for the check: its own prefix, drive Y: on the check's programs, no Mono, Gecko or menus.
check_wine_env() {
    export WINEPREFIX="$check_dir/prefix" WINEDEBUG=-all ARM64_WINE_Y_DRIVE="$check_dir/build"
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# A new prefix takes Wine 10 under qemu about 10 s (it copies its 500 MB of PE DLLs into the prefix), so it
# is made while the sysroot and the C++ runtime are built.
make_check_prefix() {
    local started status=0
    started=$(date +%s.%N)
    rm -rf "$check_dir/prefix"
    mkdir -p "$check_dir/build"
    (
        check_wine_env
        timeout 600 "$env_dir/bin/wine" wineboot -i >"$check_dir/wineboot.txt" 2>&1
    ) 9>&- || status=$?
    if [ "$status" -ne 0 ]; then
        WINEPREFIX="$check_dir/prefix" "$env_dir/bin/wineserver" -k 9>&- 2>/dev/null || true
        tail -n 20 "$check_dir/wineboot.txt" >&2
        die 6 "making the check's Wine prefix failed (exit code $status)"
    fi
    echo "check-prefix $(seconds_since "$started") s (in the background)" >>"$timings"
}

check_prefix_job=
start_check_prefix() {
    if phase_done check && [ -e "$check_dir/output.txt" ]; then
        return 0
    fi
    start_job check_prefix_job make_check_prefix
}

# --- Phase 6: the check -----------------------------------------------------------------------------------

# run_check_program NAME: runs check/build/NAME.exe under Wine; its output goes to check/NAME.txt and its
# exit code to the variable check_status.
run_check_program() {
    local name=$1
    check_status=0
    (
        check_wine_env
        timeout 120 "$env_dir/bin/wine" "Y:\\$name.exe" >"$check_dir/$name.txt" 2>"$check_dir/$name-stderr.txt"
    ) 9>&- || check_status=$?
    # The programs write their lines in text mode: CR LF.
    tr -d '\r' <"$check_dir/$name.txt" >"$check_dir/$name.tmp" && mv "$check_dir/$name.tmp" "$check_dir/$name.txt"
    sed 's/^/  | /' "$check_dir/$name.txt"
    echo "$name exit code $check_status" >>"$check_dir/output.txt"
    cat "$check_dir/$name.txt" >>"$check_dir/output.txt"
}

# A GNU-ABI DLL and program built with the flags a CMake toolchain file uses (see env.sh), with libc++ and
# libunwind beside them, and a small MSVC-ABI program; both run under Wine in the prefix made in the
# background, which is deleted afterwards.
run_check() {
    if phase_done check && [ -e "$check_dir/output.txt" ]; then
        return 0
    fi
    phase_begin "checking the set-up: GNU-ABI and MSVC-ABI programs under Wine"
    local src="$check_dir/src" out="$check_dir/build" log="$check_dir/build.log"
    rm -rf "$src" "$out" "$check_dir/output.txt" "$log"
    mkdir -p "$src" "$out"
    # The sources live in scripts/arm64/check and are copied here beside what they build. They are compiled
    # with warnings, and a warning stops the check (in cl mode /W4 is -Wall -Wextra and /WX -Werror).
    cp "$arm64_dir/check/gnu_dll.cpp" "$arm64_dir/check/gnu_exe.cpp" "$arm64_dir/check/msvc_exe.c" "$src/"
    local gnu_cxx=(clang++-16 "--target=$TRIPLE" --sysroot="$sysroot" -resource-dir="$resource_dir" -stdlib=libc++
                   -std=c++20 -O2 -Wall -Wextra -Werror)
    local gnu_link=(-fuse-ld=lld-16 -rtlib=compiler-rt -unwindlib=libunwind)
    logged 6 "$log" "${gnu_cxx[@]}" -shared -o "$out/check_dll.dll" "$src/gnu_dll.cpp" \
        -Wl,--out-implib,"$out/libcheck_dll.dll.a" "${gnu_link[@]}"
    logged 6 "$log" "${gnu_cxx[@]}" -o "$out/gnu_check.exe" "$src/gnu_exe.cpp" -L"$out" -lcheck_dll "${gnu_link[@]}"
    cp "$sysroot/bin/libc++.dll" "$sysroot/bin/libunwind.dll" "$out/"
    # clang takes its cl mode from the name it is run by; Debian's clang 16 has no clang-cl.
    ln -sfn "$(command -v clang-16)" "$out/clang-cl"
    logged 6 "$log" "$out/clang-cl" --target=aarch64-pc-windows-msvc /imsvc "$sysroot/include" -D_UCRT /Zl /GS- \
        /nologo /O2 /W4 /WX /c "/Fo$out/msvc_exe.obj" -- "$src/msvc_exe.c"
    logged 6 "$log" lld-link-16 /nologo /nodefaultlib /manifest:no /subsystem:console /entry:mainCRTStartup \
        "/out:$out/msvc_check.exe" "$out/msvc_exe.obj" "$sysroot/lib/libucrt.a" "$sysroot/lib/libkernel32.a"
    rm -f "$out/clang-cl"

    if [ -z "$check_prefix_job" ]; then
        start_check_prefix
    fi
    wait_job "$check_prefix_job"
    check_prefix_job=
    local gnu_status msvc_status check_status
    run_check_program gnu_check
    gnu_status=$check_status
    run_check_program msvc_check
    msvc_status=$check_status
    echo "disk-with-check-prefix $(du -sm "$env_dir" | cut -f1) MB" >>"$timings"
    # The prefix goes: its server first, with whatever Wine left running.
    WINEPREFIX="$check_dir/prefix" "$env_dir/bin/wineserver" -k 9>&- 2>/dev/null || true
    WINEPREFIX="$check_dir/prefix" "$env_dir/bin/wineserver" -w 9>&- 2>/dev/null || true
    rm -rf "$check_dir/prefix"
    if [ "$gnu_status" -ne 0 ] || ! grep -qx 'GNU-ABI check passed' "$check_dir/gnu_check.txt"; then
        sed 's/^/  ! /' "$check_dir/gnu_check-stderr.txt" >&2
        die 6 "the GNU-ABI check failed (exit code $gnu_status)"
    fi
    if [ "$msvc_status" -ne 42 ] || ! grep -qx 'MSVC-ABI check ran' "$check_dir/msvc_check.txt"; then
        sed 's/^/  ! /' "$check_dir/msvc_check-stderr.txt" >&2
        die 6 "the MSVC-ABI check failed (exit code $msvc_status, expected 42)"
    fi
    say "  GNU-ABI program: exit code 0; MSVC-ABI program: exit code 42"
    phase_end check
}
