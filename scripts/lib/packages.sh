# Debian packages that the builds and tests need, installed when missing.
QV_PACKAGES=(cmake g++ make pkg-config libgtest-dev googletest libbenchmark-dev
             g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64
             clang libclang-rt-14-dev locales libinih-dev libsimpleini-dev
             acl attr patch git)
# A small ext4 for the inode-reuse test, and the accounts of the tests that play other users.
QV_PACKAGES+=(e2fsprogs passwd)
QV_PACKAGES+=(lld llvm)  # the Windows import library for Visual C++ hosts and its link test
QV_PACKAGES+=(git pre-commit)  # the pre-commit hooks' test, in scratch repositories
QV_PACKAGES+=(neovim)    # the real client of qvcfg lsp's end-to-end test
# What the native build alone needs (scripts/qvcfg).
QV_NATIVE_PACKAGES=(cmake g++ make)

qv_missing_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]:-}"
}

# qv_require_packages [PACKAGE...]: all of QV_PACKAGES when none are named.
qv_require_packages() {
  local missing
  if [ $# -eq 0 ]; then set -- "${QV_PACKAGES[@]}"; fi
  missing=$(qv_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: $missing" >&2
    echo "Install them with:" >&2
    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y $missing" >&2
    exit 2
  fi
  echo "==== installing: $missing" >&2
  dpkg --add-architecture i386
  apt-get update >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y $missing >&2
}
