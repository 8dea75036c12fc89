# Sourced by the Windows scripts: where the cross-built libraries live. The folder is outside the work
# tree and named for the recipe that fills it (the set-up step and the toolchain file), so a changed
# recipe builds anew and a kept one is reused.
win_toolchain=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/mingw-w64.cmake
win_cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/zemrilo
win_recipe=$(cat "$(dirname "${BASH_SOURCE[0]}")/setup_windows.sh" "$win_toolchain" | sha1sum | cut -c1-12)
win_deps=$win_cache_root/mingw-$win_recipe
# The empty Wine prefix that each Windows test copies, made anew for each version of Wine and for
# each change of how it is made (the number after the version).
win_prefix=$win_cache_root/wine-prefix-$(dpkg-query -W -f='${Version}' wine64 2>/dev/null)-2
