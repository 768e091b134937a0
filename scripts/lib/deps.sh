# Installs what the build and the tests need, where it is missing. Sourced by setup and test.
# PYTHON picks the interpreter (python3 by default); when it refuses installs of its own (an
# externally managed one, as a distribution's python3 is), everything goes into a virtual
# environment .venv in the repository made from it, and QEL_PYTHON becomes that one's python.

QEL_DEBIAN_PACKAGES=(
  build-essential pkg-config
  libeigen3-dev libexpat1-dev zlib1g-dev libdeflate-dev libicu-dev libtbb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
# The formatter is pinned: another version lays out some lines differently, and
# scripts/check-format would then fail on files nobody changed.
QEL_CLANG_FORMAT_VERSION=23.1.5
QEL_PYTHON_PACKAGES=(numpy pytest "scikit-build-core>=0.10" "cmake>=3.26" ninja
  "clang-format==$QEL_CLANG_FORMAT_VERSION")
QEL_VENV=.venv

qel_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Whether pip would refuse to install into the interpreter: marked externally managed, and not
# itself a virtual environment (pip ignores the mark inside one).
qel_is_externally_managed() {
  "$1" - <<'PY'
import os, sys, sysconfig
marked = os.path.isfile(os.path.join(sysconfig.get_path("stdlib"), "EXTERNALLY-MANAGED"))
sys.exit(0 if marked and sys.prefix == sys.base_prefix else 1)
PY
}

# The interpreter an environment was made from, as its base prefix and version.
qel_python_base() {
  "$1" -c 'import sys; print(sys.base_prefix, "%d.%d" % sys.version_info[:2])'
}

# Uses the virtual environment made from QEL_PYTHON, making it where it is missing or half made
# (a venv module without ensurepip leaves one without pip). One made from another interpreter
# may hold the user's own packages: it is left alone, and the run stops.
qel_use_venv() {
  local python="$QEL_VENV/bin/python" wanted
  wanted="$(qel_python_base "$QEL_PYTHON")"
  if "$python" -m pip --version >/dev/null 2>&1; then
    local made_from
    made_from="$(qel_python_base "$python")"
    if [ "$made_from" != "$wanted" ]; then
      echo "$QEL_VENV was made from the Python in ${made_from% *} (${made_from##* }), not from" \
        "$QEL_PYTHON, the one in ${wanted% *} (${wanted##* }): remove $QEL_VENV to have it made" \
        "again, or choose its Python with PYTHON=$python" >&2
      return 1
    fi
  else
    echo "making a virtual environment in $QEL_VENV from $QEL_PYTHON, which is externally" \
      "managed (a few seconds)"
    "$QEL_PYTHON" -m venv --clear "$QEL_VENV"
  fi
  QEL_PYTHON="$(cd "$QEL_VENV/bin" && pwd)/python"
}

# Whether QEL_PYTHON has every Python package, each at a version that will do: the formatter at
# exactly the pinned one, so that an older install is replaced.
qel_has_python_packages() {
  "$QEL_PYTHON" - "$QEL_CLANG_FORMAT_VERSION" <<'PY' >/dev/null 2>&1
import importlib.metadata as m, sys, numpy, pytest, scikit_build_core, ninja
v = tuple(int(p) for p in m.version("cmake").split(".")[:2])
assert v >= (3, 26)
assert m.version("clang-format") == sys.argv[1]
PY
}

qel_install_deps() {
  local missing=() venv=0
  if ! command -v "$QEL_PYTHON" >/dev/null; then
    echo "no Python at $QEL_PYTHON: install python3, or choose one with PYTHON=..." >&2
    return 1
  fi
  if qel_is_externally_managed "$QEL_PYTHON"; then
    venv=1
    # Debian ships the venv module's ensurepip apart, one package per Python version.
    if ! "$QEL_PYTHON" -c 'import ensurepip' >/dev/null 2>&1; then
      missing+=("python$("$QEL_PYTHON" -c 'import sys; print("%d.%d" % sys.version_info[:2])')-venv")
    fi
  fi
  for pkg in "${QEL_DEBIAN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "installing Debian packages: ${missing[*]} (a minute or two)"
    qel_as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive qel_as_root apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  if [ "$venv" -eq 1 ]; then
    qel_use_venv
  fi
  if ! qel_has_python_packages; then
    echo "installing Python packages for $QEL_PYTHON: ${QEL_PYTHON_PACKAGES[*]}" \
      "(a minute or so, mostly downloading)"
    "$QEL_PYTHON" -m pip install --disable-pip-version-check "${QEL_PYTHON_PACKAGES[@]}"
  fi
  # pip's cmake (3.26 or later) before Debian's, which is too old for abi3 modules.
  local pybin
  pybin="$("$QEL_PYTHON" -c 'import sysconfig; print(sysconfig.get_path("scripts"))')"
  export PATH="$pybin:$PATH"
}

qel_install_module() {
  echo "building the module and installing it for $QEL_PYTHON (a few minutes on first run)"
  "$QEL_PYTHON" -m pip install --disable-pip-version-check --no-build-isolation .
}

QEL_PYTHON="${PYTHON:-python3}"
