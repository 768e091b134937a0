"""The setup and test scripts' choice of Python: a distribution's externally managed one gets a
virtual environment in the repository made from it, any other is used as it is; and what they
count as installed."""

import pathlib
import subprocess
import sys
import sysconfig

import pytest

from deps import deps, pinned_clang_format

SYSTEM_PYTHON = pathlib.Path("/usr/bin/python3")


def system_python_is_managed():
    if not SYSTEM_PYTHON.exists():
        return False
    stdlib = subprocess.run([SYSTEM_PYTHON, "-c", "import sysconfig; print(sysconfig.get_path('stdlib'))"],
                            capture_output=True, text=True, check=True).stdout.strip()
    return (pathlib.Path(stdlib) / "EXTERNALLY-MANAGED").is_file()


needs_managed = pytest.mark.skipif(not system_python_is_managed(),
                                   reason="no externally managed /usr/bin/python3")


def is_managed(python, cwd):
    return deps('qel_is_externally_managed "$QEL_PYTHON"', python, cwd).returncode == 0


@needs_managed
def test_only_an_externally_managed_python_that_is_no_virtual_environment_counts_as_managed(tmp_path):
    subprocess.run([SYSTEM_PYTHON, "-m", "venv", "--without-pip", tmp_path / "env"], check=True)
    assert is_managed(SYSTEM_PYTHON, tmp_path)
    assert not is_managed(tmp_path / "env" / "bin" / "python", tmp_path)
    # The Python running the tests is the one the scripts installed into.
    assert not is_managed(sys.executable, tmp_path)


def venv_made_from(python, cwd):
    # Without pip of its own, it sees the distribution's through the system's site packages.
    subprocess.run([python, "-m", "venv", "--without-pip", "--system-site-packages", cwd / ".venv"], check=True)


@needs_managed
def test_the_virtual_environment_is_used_when_made_from_the_chosen_python(tmp_path):
    venv_made_from(SYSTEM_PYTHON, tmp_path)
    run = deps('qel_use_venv; echo "$QEL_PYTHON"', SYSTEM_PYTHON, tmp_path)
    assert run.returncode == 0 and run.stdout == f"{tmp_path}/.venv/bin/python\n"


@needs_managed
@pytest.mark.skipif(sys.base_prefix == "/usr", reason="the tests run on the distribution's Python")
def test_a_virtual_environment_made_from_another_python_is_left_alone(tmp_path):
    venv_made_from(SYSTEM_PYTHON, tmp_path)
    config = (tmp_path / ".venv" / "pyvenv.cfg").read_bytes()
    run = deps('qel_use_venv; echo "$QEL_PYTHON"', sys.executable, tmp_path)
    version = sysconfig.get_python_version()
    system_version = subprocess.run([SYSTEM_PYTHON, "-c", "import sysconfig; print(sysconfig.get_python_version())"],
                                    capture_output=True, text=True, check=True).stdout.strip()
    assert (run.returncode, run.stdout) == (1, "")
    assert run.stderr == (
        f".venv was made from the Python in /usr ({system_version}), not from {sys.executable}, the one in "
        f"{sys.base_prefix} ({version}): remove .venv to have it made again, or choose its Python with "
        f"PYTHON=.venv/bin/python\n")
    assert (tmp_path / ".venv" / "pyvenv.cfg").read_bytes() == config


@needs_managed
def test_a_half_made_virtual_environment_is_made_again(tmp_path):
    # What the venv module leaves where Debian's ensurepip is missing: a Python without pip.
    subprocess.run([SYSTEM_PYTHON, "-m", "venv", "--without-pip", tmp_path / ".venv"], check=True)
    run = deps('qel_use_venv; echo "$QEL_PYTHON"', SYSTEM_PYTHON, tmp_path)
    assert run.returncode == 0 and run.stdout.endswith(f"\n{tmp_path}/.venv/bin/python\n")
    assert run.stdout.startswith(f"making a virtual environment in .venv from {SYSTEM_PYTHON}")
    subprocess.run([tmp_path / ".venv" / "bin" / "python", "-m", "pip", "--version"], check=True,
                   capture_output=True)


@pytest.mark.parametrize("version, present", [("pinned", True), ("14.0.6", False), ("pinned.1", False)])
def test_the_package_probe_wants_the_pinned_formatter_exactly(tmp_path, version, present):
    # A distribution found ahead of the installed ones on the path stands in for an install of
    # that version; the other packages are the test Python's own, which the scripts installed.
    version = version.replace("pinned", pinned_clang_format())
    info = tmp_path / f"clang_format-{version}.dist-info"
    info.mkdir()
    (info / "METADATA").write_text(f"Metadata-Version: 2.1\nName: clang-format\nVersion: {version}\n")
    run = deps("qel_has_python_packages", sys.executable, tmp_path, PYTHONPATH=str(tmp_path))
    assert (run.returncode == 0) == present
