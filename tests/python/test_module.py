import pathlib
import subprocess
import sys

import pytest

import kelvara.qel as q
from kelvara.qel import _qel


def test_version_and_reexport():
    assert q.__version__ == "0.1.0"
    assert _qel.__version__ == "0.1.0"
    assert q.QelError is _qel.QelError


def test_qel_error():
    assert issubclass(q.QelError, ValueError)
    assert q.QelError.__bases__ == (ValueError,)
    assert q.QelError.__module__ == "kelvara.qel"
    assert q.QelError.__name__ == "QelError"
    assert str(q.QelError("x")) == "x"
    assert q.QelError.__doc__.startswith("An error from Kelvara QEL: an input out of its domain")
    with pytest.raises(ValueError):
        raise q.QelError("caught as a ValueError")


def test_module_doc_mentions_the_package():
    assert "kelvara.qel._qel" in _qel.__doc__


def test_abi3_and_single_export():
    path = pathlib.Path(_qel.__file__)
    assert path.name.endswith(".abi3.so")
    out = subprocess.run(["nm", "-D", "--defined-only", str(path)], capture_output=True, text=True,
                         check=True).stdout
    symbols = [line.split()[-1] for line in out.splitlines() if line.strip()]
    assert symbols == ["PyInit__qel"]


def test_numpy_waits_for_its_first_use():
    code = ("import sys, kelvara.qel as q\n"
            "q.Motor.from_catalog('h54'); q.DragTable([(0, 0.5), (1, 0.6)]).cd0(0.5, thrusting=True)\n"
            "assert 'numpy' not in sys.modules\n"
            "q.Motor.from_catalog('h54').thrust_curve()\n"
            "assert 'numpy' in sys.modules\n")
    subprocess.run([sys.executable, "-c", code], check=True)
