# shellcheck shell=bash
# The ARM64 set-up's sysroot, read by scripts/setup-arm64.sh: mingw-w64's headers, C runtime and import
# libraries for aarch64-w64-mingw32 built with clang-16, and beside them LLVM's compiler-rt builtins.

# --- Phase 3: the aarch64-w64-mingw32 sysroot -------------------------------------------------------------

build="$env_dir/build"
llvm_source="$build/llvm"

install_headers() {
    local log="$build/sysroot.log"
    rm -rf "$sysroot" "$build/mingw" "$build/headers" "$build/crt" "$build/cross"
    # The C++ runtime lives in the sysroot too: a new sysroot needs a new one.
    rm -f "$env_dir/.done-runtimes"
    mkdir -p "$build/mingw" "$build/headers" "$build/crt" "$build/cross"

    # Upstream's sources as Debian ships them (the orig tarball); Debian's patches only concern its own
    # packaging and binutils' dlltool.
    logged 5 "$log" tar -xjf "$mingw_tarball" -C "$build/mingw"
    mingw_source=$(find "$build/mingw" -mindepth 1 -maxdepth 1 -type d -name 'mingw-w64*' -print -quit)
    [ -n "$mingw_source" ] || die 5 "the mingw-w64 source has no top folder"

    # The cross compiler: clang-16 for aarch64-w64-mingw32 on clang's own headers and the sysroot's.
    local name
    for name in clang clang++; do
        cat >"$build/cross/$TRIPLE-$name" <<EOF
#!/bin/sh
exec $name-16 --target=$TRIPLE -nostdinc -isystem "$(clang-16 -print-resource-dir)/include" -isystem "$sysroot/include" "\$@"
EOF
        chmod 755 "$build/cross/$TRIPLE-$name"
    done

    # The headers, with mingw-w64's defaults, as Debian builds them for x86_64 (msvcrt by default,
    # _WIN32_WINNT 0x0a00): the MSVC-ABI build selects the Universal C Runtime with -D_UCRT.
    (cd "$build/headers" &&
        logged 5 "$log" "$mingw_source/mingw-w64-headers/configure" --host=$TRIPLE --prefix="$sysroot" &&
        logged 5 "$log" make install)
}

# The C runtime and the import libraries, for ARM64 only. Without debug information (mingw-w64's default is
# -g -O2): a program that links one of its objects (the UCRT's printf wrappers) would carry DWARF naming this
# set-up's build folder, and be a different file for every folder the set-up is in.
build_crt() {
    local log="$build/sysroot.log" PATH="$build/cross:$PATH"
    (cd "$build/crt" &&
        logged 5 "$log" "$mingw_source/mingw-w64-crt/configure" --host=$TRIPLE --prefix="$sysroot" \
            --disable-lib32 --disable-lib64 --enable-libarm64 \
            CC=$TRIPLE-clang CXX=$TRIPLE-clang++ CPP="$TRIPLE-clang -E" CFLAGS=-O2 CXXFLAGS=-O2 \
            AR=llvm-ar-16 RANLIB=llvm-ranlib-16 DLLTOOL=llvm-dlltool-16 &&
        logged 5 "$log" make -j"$jobs" &&
        logged 5 "$log" make install)
    mkdir -p "$sysroot/share/licenses/mingw-w64"
    cp "$mingw_source"/COPYING* "$mingw_source"/DISCLAIMER* "$sysroot/share/licenses/mingw-w64/" 2>/dev/null || true
    # Debian's copyright file of the source package, and the package's name and version: the release archives
    # of the ARM64 build carry them for the import libraries and C runtime pieces linked into their modules.
    local debian_tarball
    debian_tarball=$(find "$downloads" -maxdepth 1 -name "mingw-w64_${MINGW_SOURCE_VERSION}.debian.tar.*" -print -quit)
    [ -n "$debian_tarball" ] || die 5 "the mingw-w64 $MINGW_SOURCE_VERSION source has no Debian tarball in $downloads"
    logged 5 "$log" tar -xf "$debian_tarball" -C "$build" debian/copyright
    mv "$build/debian/copyright" "$sysroot/share/licenses/mingw-w64/copyright"
    echo "mingw-w64 $MINGW_SOURCE_VERSION" >"$sysroot/share/licenses/mingw-w64/debian-source"
    local lib
    for lib in libkernel32.a libucrt.a libucrtbase.a libmsvcrt.a libmingwex.a libmingw32.a libadvapi32.a \
               libole32.a libuser32.a libntdll.a crt2.o dllcrt2.o; do
        [ -e "$sysroot/lib/$lib" ] || die 5 "the sysroot has no lib/$lib"
    done
}

# --- Phase 4: the LLVM source and the compiler-rt builtins ------------------------------------------------

# Only the parts the runtimes need, without their tests: about 20 MB of the 1.4 GB tarball. xz reads the
# tarball's blocks on all cores.
extract_llvm_source() {
    if phase_done llvm-source && [ -e "$llvm_source/runtimes/CMakeLists.txt" ]; then
        return 0
    fi
    phase_begin "extracting the LLVM $llvm_upstream_version source (runtimes only)"
    rm -rf "$llvm_source"
    mkdir -p "$llvm_source"
    local top="llvm-toolchain-16_$llvm_upstream_version" part parts=()
    for part in runtimes cmake llvm/cmake llvm/utils/llvm-lit libcxx libcxxabi libunwind \
                compiler-rt/CMakeLists.txt compiler-rt/LICENSE.TXT compiler-rt/cmake compiler-rt/include \
                compiler-rt/lib/builtins; do
        parts+=("$top/$part")
    done
    xz -dc -T0 "$llvm_tarball" |
        tar -x -C "$llvm_source" --strip-components=1 \
            --exclude="$top/*/test" --exclude="$top/*/docs" --exclude="$top/*/benchmarks" "${parts[@]}" ||
        die 5 "extracting the LLVM source failed"
    phase_end llvm-source
}

# compiler-rt's builtins for aarch64-w64-mingw32, into the private resource folder, where clang looks for
# them with -rtlib=compiler-rt -resource-dir=FOLDER/clang-resource. The resource folder's headers are clang's
# own, through a link. The build does without LLVM's CMake package (the builtins need none; its configure
# step warns that it found none).
build_builtins() {
    extract_llvm_source
    phase_begin "building the compiler-rt builtins for $TRIPLE"
    local log="$build/builtins.log" dir="$build/builtins"
    rm -rf "$dir" "$resource_dir"
    mkdir -p "$dir" "$resource_dir"
    logged 5 "$log" cmake -G Ninja -S "$llvm_source/compiler-rt/lib/builtins" -B "$dir" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$resource_dir" \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=ARM64 -DCMAKE_SYSROOT="$sysroot" \
        -DCMAKE_C_COMPILER=clang-16 -DCMAKE_ASM_COMPILER=clang-16 \
        -DCMAKE_C_COMPILER_TARGET=$TRIPLE -DCMAKE_ASM_COMPILER_TARGET=$TRIPLE \
        -DCMAKE_AR="$(command -v llvm-ar-16)" -DCMAKE_RANLIB="$(command -v llvm-ranlib-16)" \
        -DCMAKE_NM="$(command -v llvm-nm-16)" -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
        -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON -DCMAKE_DISABLE_FIND_PACKAGE_LLVM=ON
    logged 5 "$log" ninja -C "$dir" -j"$jobs"
    logged 5 "$log" ninja -C "$dir" install
    [ -e "$builtins_archive" ] || die 5 "the builtins build made no $builtins_archive"
    # The link to clang's headers is made after the install, so that nothing is ever installed through it
    # into the machine's own resource folder.
    [ ! -e "$resource_dir/include" ] || die 5 "the builtins build installed headers into $resource_dir/include"
    ln -s "$(clang-16 -print-resource-dir)/include" "$resource_dir/include"
    [ -e "$resource_dir/include/stddef.h" ] || die 5 "clang's headers are not in $resource_dir/include"
    mkdir -p "$resource_dir/share/licenses/compiler-rt"
    cp "$llvm_source/compiler-rt/LICENSE.TXT" "$resource_dir/share/licenses/compiler-rt/"
    phase_end builtins
}

# The sysroot in the foreground and the builtins beside it: the builtins need only the sysroot's headers.
build_sysroot_and_builtins() {
    local need_sysroot=yes need_builtins=yes builtins_job=
    if phase_done sysroot && [ -e "$sysroot/lib/libucrt.a" ] && [ -e "$sysroot/include/windows.h" ]; then
        need_sysroot=
    fi
    if phase_done builtins && [ -e "$builtins_archive" ]; then
        need_builtins=
    fi
    [ -n "$need_sysroot$need_builtins" ] || return 0
    download
    prepare_host_tools
    if [ -n "$need_sysroot" ]; then
        phase_begin "building the $TRIPLE sysroot (mingw-w64 $MINGW_SOURCE_VERSION, clang-16, $jobs jobs)"
        install_headers
    fi
    if [ -n "$need_builtins" ]; then
        start_job builtins_job build_builtins
    fi
    if [ -n "$need_sysroot" ]; then
        build_crt
        phase_end sysroot
    fi
    if [ -n "$builtins_job" ]; then
        wait_job "$builtins_job"
    fi
}
