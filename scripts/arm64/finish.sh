# shellcheck shell=bash
# The ARM64 set-up's last steps, read by scripts/setup-arm64.sh: FOLDER/env.sh, which names what the set-up
# made, and the removal of what was needed only to make it.

# --- Phase 7: clean-up ------------------------------------------------------------------------------------

clean_up() {
    local before after
    before=$(du -sm "$env_dir" | cut -f1)
    # The private apt configurations go too: they were needed for the downloads only.
    say "removing downloads, sources, builds and the private apt configurations"
    rm -rf "$build" "$downloads" "$env_dir/apt" "$check_dir/prefix"
    after=$(du -sm "$env_dir" | cut -f1)
    echo "disk-before-clean-up $before MB" >>"$timings"
    echo "disk-after-clean-up $after MB" >>"$timings"
    say "  $before MB before clean-up, $after MB after"
}

write_env_file() {
    cat >"$env_dir/env.sh" <<EOF
# The ARM64 set-up in $env_dir, for a shell or a build to read.
ARM64_ENV_DIR="$env_dir"
ARM64_SYSROOT="$sysroot"
ARM64_SYSROOT_INCLUDE="$sysroot/include"
ARM64_SYSROOT_LIB="$sysroot/lib"
ARM64_WINE="$env_dir/bin/wine"
ARM64_WINESERVER="$env_dir/bin/wineserver"
ARM64_WINE_ROOT="$root"
ARM64_QEMU="$qemu"
ARM64_WINE_VERSION="$WINE_VERSION"
# The GNU-ABI C++ runtime (libc++, libc++abi inside it, libunwind, compiler-rt builtins), for
# clang++-16 --target=$TRIPLE:
#   compiling and linking: --sysroot=\$ARM64_SYSROOT -resource-dir=\$ARM64_CLANG_RESOURCE_DIR
#                          (and -stdlib=libc++ for C++)
#   linking:               -fuse-ld=lld-16 -rtlib=compiler-rt -unwindlib=libunwind
# A program or DLL built so needs \$ARM64_GNU_RUNTIME_DLLS beside it.
ARM64_CLANG_RESOURCE_DIR="$resource_dir"
ARM64_LIBCXX_INCLUDE="$sysroot/include/c++/v1"
ARM64_GNU_RUNTIME_DLLS="$sysroot/bin/libc++.dll $sysroot/bin/libunwind.dll"
ARM64_LLVM_SOURCE_VERSION="$LLVM_SOURCE_VERSION"
EOF
}
