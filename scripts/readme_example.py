"""Runs the README's Python blocks in order, as one program, in a directory of their own
(given, or a scratch one), so the example a newcomer copies never goes stale."""

import os
import pathlib
import re
import sys
import tempfile

REPO = pathlib.Path(__file__).resolve().parents[1]
README = REPO / "README.md"


def python_blocks(text):
    return re.findall(r"^```python\n(.*?)^```$", text, flags=re.MULTILINE | re.DOTALL)


def run_in(directory):
    source = "\n".join(python_blocks(README.read_text(encoding="utf-8")))
    here = os.getcwd()
    # Some blocks read the repository's files by their paths from its root, as in a clone.
    tests = pathlib.Path(directory) / "tests"
    linked = not tests.exists() and not tests.is_symlink()
    if linked:
        tests.symlink_to(REPO / "tests", target_is_directory=True)
    os.chdir(directory)
    try:
        exec(compile(source, str(README), "exec"), {"__name__": "__main__"})
    finally:
        os.chdir(here)
        if linked:
            tests.unlink()


if __name__ == "__main__":
    if len(sys.argv) > 1:
        run_in(sys.argv[1])
        print(f"its files are in {os.path.abspath(sys.argv[1])}")
    else:
        with tempfile.TemporaryDirectory() as scratch:
            run_in(scratch)
