#!/usr/bin/env bash
# The Windows build's libraries that Debian does not ship for MinGW (minizip, libsodium, libcurl with
# Schannel, GoogleTest), cross-built from Debian's own sources into a cache folder outside the tree,
# and an empty Wine prefix that the Windows tests copy. Called by setup.sh once the tool chain is
# installed; silent when the cache is already there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows_deps.sh

[[ -f $win_deps/.done && -f $win_prefix/.done ]] && exit 0

mkdir -p "$win_cache_root"
exec 9>"$win_cache_root/.lock"
flock 9  # several work trees may set up at once
[[ -f $win_deps/.done && -f $win_prefix/.done ]] && exit 0

cc=x86_64-w64-mingw32-gcc-posix
jobs=$(nproc)
work=$(mktemp -d "$win_cache_root/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/log

# Runs a step with its output kept aside; shows it only when the step fails.
quietly() {
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "setup: failed: $*" >&2; exit 1; }
}

build_deps() {
  echo "setup: cross-building minizip, libsodium, libcurl and GoogleTest for Windows"
  local out=$work/out stage=$work/stage$win_deps
  mkdir -p "$out/lib/pkgconfig" "$out/include/minizip" "$out/links"

  # Debian's source packages, through a private apt configuration: the machine's own sources and
  # package lists stay as they are. The deb-src lines are the machine's deb lines.
  local apt=$work/apt
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e $f ]] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/${f##*/}"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -e $f ]] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$apt/sources.list.d/${f##*/}"
  done
  cat >"$apt/apt.conf" <<EOF
Dir::Etc::sourcelist "/dev/null";
Dir::Etc::sourceparts "$apt/sources.list.d";
Dir::State::lists "$apt/lists";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
EOF
  quietly env APT_CONFIG="$apt/apt.conf" apt-get update -qq
  (cd "$work" && quietly env APT_CONFIG="$apt/apt.conf" apt-get source -qq minizip libsodium curl)

  # minizip: the three C files of zlib's own ZIP code.
  local mz
  mz=$(echo "$work"/minizip-*/)
  (cd "$mz" && quietly $cc -O2 -c ioapi.c zip.c unzip.c &&
    quietly x86_64-w64-mingw32-ar rcs "$out/lib/libminizip.a" ioapi.o zip.o unzip.o)
  cp "$mz"/{ioapi,zip,unzip,crypt}.h "$out/include/minizip/"
  cat >"$out/lib/pkgconfig/minizip.pc" <<EOF
prefix=$win_deps
Name: minizip
Description: ZIP reading and writing on top of zlib
Version: 1.1
Cflags: -I\${prefix}/include/minizip
Libs: -L\${prefix}/lib -lminizip -lz
EOF

  # libsodium: its stack protector needs libssp, which the program links statically.
  (cd "$work"/libsodium-*/ && quietly autoreconf -fi &&
    quietly ./configure --host=x86_64-w64-mingw32 CC=$cc --prefix="$win_deps" --disable-shared --enable-static \
      --disable-dependency-tracking &&
    quietly make -j"$jobs" && quietly make install DESTDIR="$work/stage")
  sed -i 's/^Libs: \(.*\)$/Libs: \1 -lssp/' "$stage/lib/pkgconfig/libsodium.pc"

  # libcurl: HTTPS through Windows' own TLS (Schannel and the system's certificate store); no CA
  # file or folder of this machine may be baked in.
  quietly cmake -S "$(echo "$work"/curl-*/)" -B "$work/curl-build" -DCMAKE_TOOLCHAIN_FILE="$win_toolchain" \
    -DZEMRILO_WIN_DEPS="$stage" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$win_deps" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_ZLIB=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
  quietly cmake --build "$work/curl-build" -j"$jobs"
  DESTDIR="$work/stage" quietly cmake --install "$work/curl-build"

  # GoogleTest, from the sources Debian ships for building it.
  quietly cmake -S /usr/src/googletest -B "$work/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$win_toolchain" \
    -DZEMRILO_WIN_DEPS="$stage" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$win_deps" \
    -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON
  quietly cmake --build "$work/gtest-build" -j"$jobs"
  DESTDIR="$work/stage" quietly cmake --install "$work/gtest-build"

  # The header-only libraries through a folder that holds nothing but them, so that no other
  # header of this Linux machine can be reached by the cross compiler.
  ln -s /usr/include/boost "$out/links/boost"
  ln -s /usr/include/rapidjson "$out/links/rapidjson"

  cp -a "$out/." "$stage/"
  rm -rf "$win_deps"
  mv "$stage" "$win_deps"
  touch "$win_deps/.done"
}

# An initialised Wine prefix, made once in a network namespace of its own so that no Wine server
# outlives it; each Windows test runs in a fresh copy.
make_prefix() {
  echo "setup: making an empty Wine prefix for the Windows tests"
  local tmp=$work/prefix ns=()
  unshare -n true 2>/dev/null && ns=(unshare -n)
  # Without the .NET and HTML engines, which the program does not use and Wine would offer to fetch.
  quietly "${ns[@]}" env WINEPREFIX="$tmp" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    sh -c 'wineboot -i && wineserver -w'
  # Wine links Documents, Desktop and the like to this machine's home: in the tests they must be
  # folders of the prefix, or exports would land in the home of whoever runs them.
  local link
  for link in "$tmp"/drive_c/users/*/*; do
    if [[ -L $link ]]; then rm "$link" && mkdir "$link"; fi
  done
  rm -rf "$win_prefix"
  mv "$tmp" "$win_prefix"
  touch "$win_prefix/.done"
  find "$win_cache_root" -maxdepth 1 -name 'wine-prefix-*' ! -path "$win_prefix" -exec rm -rf {} +
}

[[ -f $win_deps/.done ]] || build_deps
[[ -f $win_prefix/.done ]] || make_prefix
