#!/usr/bin/env bash
# Installs whatever the program, its tests and its benchmarks need, from Debian's packages and the
# npm registry. Idempotent, and silent when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libboost1.81-dev libcurl4-openssl-dev rapidjson-dev libminizip-dev zlib1g-dev libsodium-dev
  googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
  chromium xdg-utils fonts-dejavu-core culmus fonts-liberation2 fonts-noto-color-emoji
  poppler-utils python3-docx libreoffice-writer-nogui libxml2-utils librsvg2-bin openssl curl iproute2 util-linux nodejs npm
  # The Windows build and its tests under Wine; dpkg-dev and the autotools build its libraries' sources.
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 nsis xvfb xauth dpkg-dev autoconf automake libtool
)

missing=()
for p in "${packages[@]}"; do
  # Node.js may come from elsewhere than Debian; then Debian's is not needed.
  if [[ $p == nodejs || $p == npm ]] && command -v node >/dev/null && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The browser tests drive Debian's Chromium; no tool may download a browser of its own.
if [[ ! -d node_modules/playwright-core ]] || [[ package-lock.json -nt node_modules/.package-lock.json ]]; then
  echo "setup: installing the npm packages of the tests"
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null
fi

bash scripts/setup_windows.sh
