"""scripts/check-format on a small tree of its own: which files it checks, in a git checkout and
in a tree that is none, what it says of those the pinned clang-format would change, what --fix
does, and a formatter that fails."""

import os
import shutil
import subprocess
import sys

import pytest

from deps import pinned_clang_format
from paths import REPO

CHECK = REPO / "scripts" / "check-format"
MESSY = "int  f( ){return 1;}\n"
TIDY = "int f() { return 1; }\n"


def check(root, *args, **environment):
    env = dict(os.environ, PYTHON=sys.executable, QEL_JOBS="2", **environment)
    return subprocess.run([CHECK, *args, root], env=env, capture_output=True, text=True)


def tree(root, files, tracked=True, git=True):
    root.mkdir(parents=True, exist_ok=True)
    shutil.copy(REPO / ".clang-format", root / ".clang-format")
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    if git:
        subprocess.run(["git", "init", "-q", root], check=True)
    if git and tracked:
        subprocess.run(["git", "-C", root, "add", "."], check=True)


def exported(tmp_path, files, where):
    """A tree without .git of its own, alone or inside a checkout that ignores it."""
    root = tmp_path / "export"
    tree(root, files, git=False)
    if where == "alone":
        # No checkout above tmp_path can claim it.
        return root, {"GIT_CEILING_DIRECTORIES": str(tmp_path)}
    (tmp_path / ".gitignore").write_text("/export/\n")
    subprocess.run(["git", "init", "-q", tmp_path], check=True)
    subprocess.run(["git", "-C", tmp_path, "add", "."], check=True)
    return root, {}


def test_names_the_files_it_would_change_and_fix_formats_them(tmp_path):
    tree(tmp_path, {
        "src/a/messy.cpp": MESSY,
        "tests/tidy.hpp": TIDY,
        "fuzz/corpus/reader/sample.cpp": MESSY,  # a fuzz input, not code
        "docs/elsewhere.cpp": MESSY,
        "bench/notes.txt": MESSY,
    })
    # Not yet added, it would fail once committed: it is checked already.
    (tmp_path / "examples").mkdir()
    (tmp_path / "examples" / "untracked.cpp").write_text(MESSY)
    run = check(tmp_path)
    assert (run.returncode, run.stdout) == (1, "examples/untracked.cpp\nsrc/a/messy.cpp\n")
    assert run.stderr == (f"check-format: 2 of 3 file(s) are not as clang-format {pinned_clang_format()} lays them "
                          "out by .clang-format; scripts/check-format --fix formats them in place\n")

    fixed = check(tmp_path, "--fix")
    assert (fixed.returncode, fixed.stdout) == (0, "examples/untracked.cpp\nsrc/a/messy.cpp\n")
    assert fixed.stderr == f"check-format: formatted 2 file(s) with clang-format {pinned_clang_format()}\n"
    for formatted in ("src/a/messy.cpp", "examples/untracked.cpp"):
        assert (tmp_path / formatted).read_text() == TIDY
    for untouched in ("fuzz/corpus/reader/sample.cpp", "docs/elsewhere.cpp"):
        assert (tmp_path / untouched).read_text() == MESSY

    assert (check(tmp_path).returncode, check(tmp_path).stdout) == (0, "")


def test_in_a_checkout_untracked_files_count_and_ignored_ones_do_not(tmp_path):
    tree(tmp_path, {
        ".gitignore": "/fuzz/findings/\n*.gen.cpp\n",
        "src/tracked.cpp": TIDY,
    })
    for name in ("examples/new/untracked.hpp", "fuzz/findings/crash.cpp", "src/table.gen.cpp"):
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(MESSY)
    run = check(tmp_path)
    assert (run.returncode, run.stdout) == (1, "examples/new/untracked.hpp\n")
    assert run.stderr.startswith("check-format: 1 of 2 file(s) are not as clang-format")


@pytest.mark.parametrize("where", ["alone", "inside another checkout"])
def test_a_tree_that_is_no_checkout_has_the_files_on_disk_checked(tmp_path, where):
    root, environment = exported(tmp_path, {
        "src/a/messy.cpp": MESSY,
        "tests/tidy.hpp": TIDY,
        "examples/deep/er/messy.ipp": MESSY,
        "fuzz/corpus/reader/sample.cpp": MESSY,  # a fuzz input, not code
        "fuzz/corpus.cpp": TIDY,
        "docs/elsewhere.cpp": MESSY,
        "bench/notes.txt": MESSY,
    }, where)
    run = check(root, **environment)
    assert (run.returncode, run.stdout) == (1, "examples/deep/er/messy.ipp\nsrc/a/messy.cpp\n")
    assert run.stderr.startswith("check-format: 2 of 4 file(s) are not as clang-format")

    fixed = check(root, "--fix", **environment)
    assert (fixed.returncode, fixed.stdout) == (0, "examples/deep/er/messy.ipp\nsrc/a/messy.cpp\n")
    assert (root / "src" / "a" / "messy.cpp").read_text() == TIDY
    for untouched in ("fuzz/corpus/reader/sample.cpp", "docs/elsewhere.cpp"):
        assert (root / untouched).read_text() == MESSY
    assert (check(root, **environment).returncode, check(root, **environment).stdout) == (0, "")


def test_a_formatter_that_fails_is_no_verdict_on_the_files(tmp_path):
    tree(tmp_path, {"src/tidy.cpp": TIDY})
    (tmp_path / ".clang-format").write_text("BasedOnStyle: [\n")
    run = check(tmp_path)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr.startswith("check-format: clang-format failed on src/tidy.cpp:\n")
    assert check(tmp_path, "--fix").returncode == 2
    assert (tmp_path / "src" / "tidy.cpp").read_text() == TIDY


@pytest.mark.parametrize("where", ["checkout", "alone", "inside another checkout"])
def test_a_tree_without_code_to_check_is_refused(tmp_path, where):
    # C++ files only where none is checked: the corpora, another folder, and what git ignores.
    files = {"fuzz/corpus/reader/sample.cpp": MESSY, "docs/elsewhere.cpp": MESSY, "tests/readme.txt": MESSY}
    if where == "checkout":
        root, environment = tmp_path, {}
        tree(root, {**files, ".gitignore": "/src/\n", "src/ignored.cpp": MESSY}, tracked=False)
    else:
        root, environment = exported(tmp_path, files, where)
    run = check(root, **environment)
    assert (run.returncode, run.stdout, run.stderr) == (2, "", f"check-format: no C++ file in {root}\n")
