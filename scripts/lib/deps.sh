# Installs what the build and the tests need, where it is missing. Sourced by setup and test.

QEL_DEBIAN_PACKAGES=(
  build-essential pkg-config
  libeigen3-dev libexpat1-dev zlib1g-dev libdeflate-dev libicu-dev libtbb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
QEL_PYTHON_PACKAGES=(numpy pytest "scikit-build-core>=0.10" "cmake>=3.26" ninja)

qel_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

qel_install_deps() {
  local missing=()
  for pkg in "${QEL_DEBIAN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "installing Debian packages: ${missing[*]}"
    qel_as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive qel_as_root apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  if ! "$QEL_PYTHON" - <<'PY' >/dev/null 2>&1
import importlib.metadata as m, numpy, pytest, scikit_build_core, ninja
v = tuple(int(p) for p in m.version("cmake").split(".")[:2])
assert v >= (3, 26)
PY
  then
    echo "installing Python packages: ${QEL_PYTHON_PACKAGES[*]}"
    "$QEL_PYTHON" -m pip install -q "${QEL_PYTHON_PACKAGES[@]}"
  fi
  # pip's cmake (3.26 or later) before Debian's, which is too old for abi3 modules.
  local pybin
  pybin="$("$QEL_PYTHON" -c 'import sysconfig; print(sysconfig.get_path("scripts"))')"
  export PATH="$pybin:$PATH"
}

qel_install_module() {
  "$QEL_PYTHON" -m pip install -q --no-build-isolation .
}

QEL_PYTHON="${PYTHON:-python3}"
