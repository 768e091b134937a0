"""scripts/check-format on a small tree of its own: which files it checks, what it says of those
the pinned clang-format would change, what --fix does, and a formatter that fails."""

import os
import shutil
import subprocess
import sys

from deps import pinned_clang_format
from paths import REPO

CHECK = REPO / "scripts" / "check-format"
MESSY = "int  f( ){return 1;}\n"
TIDY = "int f() { return 1; }\n"


def check(root, *args):
    env = dict(os.environ, PYTHON=sys.executable, QEL_JOBS="2")
    return subprocess.run([CHECK, *args, root], env=env, capture_output=True, text=True)


def tree(root, files, tracked=True):
    shutil.copy(REPO / ".clang-format", root / ".clang-format")
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    subprocess.run(["git", "init", "-q", root], check=True)
    if tracked:
        subprocess.run(["git", "-C", root, "add", "."], check=True)


def test_names_the_tracked_files_it_would_change_and_fix_formats_them(tmp_path):
    tree(tmp_path, {
        "src/a/messy.cpp": MESSY,
        "tests/tidy.hpp": TIDY,
        "fuzz/corpus/reader/sample.cpp": MESSY,  # a fuzz input, not code
        "docs/elsewhere.cpp": MESSY,
        "bench/notes.txt": MESSY,
    })
    (tmp_path / "examples").mkdir()
    (tmp_path / "examples" / "untracked.cpp").write_text(MESSY)
    run = check(tmp_path)
    assert (run.returncode, run.stdout) == (1, "src/a/messy.cpp\n")
    assert run.stderr == (f"check-format: 1 of 2 file(s) are not as clang-format {pinned_clang_format()} lays them "
                          "out by .clang-format; scripts/check-format --fix formats them in place\n")

    fixed = check(tmp_path, "--fix")
    assert (fixed.returncode, fixed.stdout) == (0, "src/a/messy.cpp\n")
    assert fixed.stderr == f"check-format: formatted 1 file(s) with clang-format {pinned_clang_format()}\n"
    assert (tmp_path / "src" / "a" / "messy.cpp").read_text() == TIDY
    for untouched in ("fuzz/corpus/reader/sample.cpp", "docs/elsewhere.cpp", "examples/untracked.cpp"):
        assert (tmp_path / untouched).read_text() == MESSY

    assert (check(tmp_path).returncode, check(tmp_path).stdout) == (0, "")


def test_a_formatter_that_fails_is_no_verdict_on_the_files(tmp_path):
    tree(tmp_path, {"src/tidy.cpp": TIDY})
    (tmp_path / ".clang-format").write_text("BasedOnStyle: [\n")
    run = check(tmp_path)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr.startswith("check-format: clang-format failed on src/tidy.cpp:\n")
    assert check(tmp_path, "--fix").returncode == 2
    assert (tmp_path / "src" / "tidy.cpp").read_text() == TIDY


def test_a_tree_without_tracked_code_is_refused(tmp_path):
    tree(tmp_path, {"src/messy.cpp": MESSY}, tracked=False)
    run = check(tmp_path)
    assert (run.returncode, run.stdout, run.stderr) == (2, "", f"check-format: no tracked C++ file in {tmp_path}\n")
