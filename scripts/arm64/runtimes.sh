# shellcheck shell=bash
# The ARM64 set-up's GNU-ABI C++ runtime, read by scripts/setup-arm64.sh: libunwind, libc++abi and libc++
# built from LLVM's source into the sysroot.

# --- Phase 5: the GNU-ABI C++ runtime ---------------------------------------------------------------------

# libunwind, libc++abi and libc++ for aarch64-w64-mingw32, as llvm-mingw builds them: libunwind.dll, and
# libc++.dll with libc++abi linked into it, both with import libraries, built with compiler-rt and threads
# through the Win32 API (no winpthreads). They go into the sysroot, where clang finds them with
# --sysroot=FOLDER/sysroot -stdlib=libc++: the headers in include/c++/v1, the import libraries in lib and
# the DLLs in bin.
build_runtimes() {
    if phase_done runtimes && [ -e "$sysroot/bin/libc++.dll" ] && [ -e "$sysroot/include/c++/v1/__config_site" ]; then
        return 0
    fi
    download
    prepare_host_tools
    extract_llvm_source
    phase_begin "building libunwind, libc++abi and libc++ for $TRIPLE (LLVM $llvm_upstream_version, $jobs jobs)"
    local log="$build/runtimes.log" dir="$build/runtimes" name
    rm -rf "$dir" "${sysroot:?}/include/c++" "${sysroot:?}/bin"
    rm -f "$sysroot"/lib/libc++* "$sysroot"/lib/libunwind*
    mkdir -p "$dir" "$build/cross"
    # The compiler the runtimes' CMake sees: clang-16 for the target on the sysroot and the private resource
    # folder. The runtimes' CMake adds -nostdlib++, --unwindlib=none and the like where it needs them.
    for name in clang clang++; do
        cat >"$build/cross/$TRIPLE-gnu-$name" <<EOF
#!/bin/sh
exec $name-16 --target=$TRIPLE --start-no-unused-arguments --sysroot="$sysroot" -resource-dir="$resource_dir" -rtlib=compiler-rt -stdlib=libc++ -fuse-ld=lld-16 --end-no-unused-arguments "\$@"
EOF
        chmod 755 "$build/cross/$TRIPLE-gnu-$name"
    done
    logged 5 "$log" cmake -G Ninja -S "$llvm_source/runtimes" -B "$dir" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot" \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=ARM64 \
        -DCMAKE_C_COMPILER="$build/cross/$TRIPLE-gnu-clang" -DCMAKE_CXX_COMPILER="$build/cross/$TRIPLE-gnu-clang++" \
        -DCMAKE_ASM_COMPILER="$build/cross/$TRIPLE-gnu-clang" \
        -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON \
        -DCMAKE_AR="$(command -v llvm-ar-16)" -DCMAKE_RANLIB="$(command -v llvm-ranlib-16)" \
        -DCMAKE_NM="$(command -v llvm-nm-16)" \
        -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" -DLLVM_DEFAULT_TARGET_TRIPLE=$TRIPLE \
        -DLLVM_INCLUDE_TESTS=OFF -DLLVM_INCLUDE_DOCS=OFF \
        -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_ENABLE_SHARED=ON -DLIBUNWIND_ENABLE_STATIC=OFF \
        -DLIBUNWIND_INSTALL_HEADERS=OFF -DLIBUNWIND_INCLUDE_TESTS=OFF -DLIBUNWIND_INCLUDE_DOCS=OFF \
        -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXXABI_USE_LLVM_UNWINDER=ON \
        -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_ENABLE_STATIC=ON -DLIBCXXABI_INCLUDE_TESTS=OFF \
        -DLIBCXXABI_LIBDIR_SUFFIX= \
        -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON \
        -DLIBCXX_ENABLE_SHARED=ON -DLIBCXX_ENABLE_STATIC=OFF -DLIBCXX_HAS_WIN32_THREAD_API=ON \
        -DLIBCXX_ENABLE_ABI_LINKER_SCRIPT=OFF -DLIBCXX_LIBDIR_SUFFIX= \
        -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_INCLUDE_DOCS=OFF
    logged 5 "$log" ninja -C "$dir" -j"$jobs"
    logged 5 "$log" ninja -C "$dir" install
    local file
    for file in include/c++/v1/__config_site include/c++/v1/cxxabi.h lib/libc++.dll.a lib/libunwind.dll.a \
                bin/libc++.dll bin/libunwind.dll; do
        [ -e "$sysroot/$file" ] || die 5 "the C++ runtime build made no $sysroot/$file"
    done
    grep -qx '#define _LIBCPP_HAS_THREAD_API_WIN32' "$sysroot/include/c++/v1/__config_site" ||
        die 5 "libc++ was not configured for the Win32 thread API"
    for name in libcxx libcxxabi libunwind; do
        mkdir -p "$sysroot/share/licenses/$name"
        cp "$llvm_source/$name/LICENSE.TXT" "$sysroot/share/licenses/$name/"
    done
    phase_end runtimes
}
