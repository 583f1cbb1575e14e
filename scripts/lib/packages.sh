# Debian packages that the builds and tests need, installed when missing.
QV_PACKAGES=(cmake g++ make libgtest-dev googletest libbenchmark-dev
             g++-mingw-w64-i686 wine wine32:i386 clang libclang-rt-14-dev
             locales libinih-dev libsimpleini-dev)

qv_missing_packages() {
  local missing=()
  for p in "${QV_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]:-}"
}

qv_require_packages() {
  local missing
  missing=$(qv_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: $missing" >&2
    echo "Install them with:" >&2
    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y $missing" >&2
    exit 2
  fi
  echo "==== installing: $missing"
  dpkg --add-architecture i386
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

# The locale tests need de_DE.UTF-8; without it installed system-wide it is
# compiled into a folder of the build and found through LOCPATH.
qv_prepare_locale() {
  if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    return 0
  fi
  local dir="$PWD/build/locale"
  if [ ! -d "$dir/de_DE.UTF-8" ]; then
    mkdir -p "$dir"
    localedef -i de_DE -f UTF-8 "$dir/de_DE.UTF-8" 2>/dev/null || true
  fi
  export LOCPATH="$dir"
}
