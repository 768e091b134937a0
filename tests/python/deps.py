"""Commands run with scripts/lib/deps.sh sourced, as the setup, test and format scripts run them."""

import os
import subprocess

from paths import REPO

DEPS = REPO / "scripts" / "lib" / "deps.sh"


def deps(commands, python, cwd, **environment):
    env = dict(os.environ, PYTHON=str(python), **environment)
    return subprocess.run(["bash", "-c", f'set -euo pipefail; source "$0"; {commands}', DEPS],
                          cwd=cwd, env=env, capture_output=True, text=True)


def pinned_clang_format():
    run = deps('echo "$QEL_CLANG_FORMAT_VERSION"', "python3", REPO)
    assert run.returncode == 0 and run.stdout.strip()
    return run.stdout.strip()
