import math

import numpy
import pytest

import kelvara.qel as q
from kelvara.qel import _qel

# One sample of each error the module maps, as the library writes it.
MESSAGES = [
    ("Domain", "motor delay, s is -1, outside its domain"),
    ("Order", "a motor needs a motor tube to go in"),
    ("UnknownMaterial", "no built-in material `unobtainium` (`qel_design::materials` lists them)"),
    ("NoCatalogMatch", "no motor with a bundled thrust curve matches `Z\u00fc-9`"),
    ("AmbiguousCatalogMatch", "`I175` matches several motors: I175WS (AeroTech), 411I175-14A (Cesaroni)"),
    ("NoDesignation", "a motor needs a designation"),
    ("MotorCount", "the motor file holds 2 motors, not one"),
    ("NoMotor", "the rocket has no motor; give it one with `Rocket::set_motor`"),
    ("UnknownConfiguration", 'the design has no configuration `c"1`'),
    ("DesignChecks",
     "the design's checks found 0 finding(s), errors among them; the first error is missing"),
    ("Design", "inconsistent geometry: a nose of no length"),
    ("Motor", "X is a hybrid"),
    ("Sim", "rail length (m) is outside its domain: -2.5"),
    ("Aero", "no aerodynamic model: the Python drag function raised"),
    ("Atmos", "height (m) is outside its domain: 100000"),
    ("Core", "longitude (rad) is outside its domain: 7"),
    ("Analysis", 'no configuration "c\\"1" in the design'),
    ("Unwritable", "summary.name is not UTF-8 text"),
    # Bytes that are not UTF-8 become U+FFFD; a NUL stays.
    ("Text", "bytes \ufffd and a NUL \x00 kept"),
]


@pytest.mark.parametrize("name, message", MESSAGES)
def test_every_error_reaches_python_with_its_message(name, message):
    with pytest.raises(q.QelError) as raised:
        _qel._test_hook("error:" + name)
    assert type(raised.value) is q.QelError
    assert raised.value.args == (message,)
    assert str(raised.value) == message


def test_memory_running_out_in_any_call_is_memory_error():
    _qel._test_hook("bad_alloc")
    with pytest.raises(MemoryError):
        q.Motor.from_catalog("h54")
    # The request is spent: the next call runs.
    assert q.Motor.from_catalog("h54").designation == "168H54-10A"
    _qel._test_hook("bad_alloc")
    with pytest.raises(MemoryError):
        q.Environment(0, 0, 0)
    assert repr(q.Environment(0, 0, 0)) == "Environment(latitude_deg=0, longitude_deg=0, elevation_m=0)"


def test_values_reach_python_through_json():
    numbers, texts = _qel._test_hook("to_python")
    assert numbers == [1.0, None, 0.1, None, 1e300]
    assert [type(n) for n in numbers] == [float, type(None), float, type(None), float]
    assert texts == ["\u00e9t\u00e9", 'a"b']
    # New objects on every call.
    again, _ = _qel._test_hook("to_python")
    assert again == numbers and again is not numbers


def test_a_value_json_cant_carry_is_qel_error():
    with pytest.raises(q.QelError, match=r"^\[1\] is not UTF-8 text$"):
        _qel._test_hook("unwritable")


def test_read_only_arrays_own_their_copy():
    first = _qel._test_hook("read_only_array")
    assert first.dtype == numpy.float64 and first.shape == (3,)
    assert first.tolist() == [0.1, -0.0, 2.5e-300]
    assert math.copysign(1.0, first[1]) == -1.0
    assert not first.flags.writeable
    with pytest.raises(ValueError):
        first[0] = 1.0
    with pytest.raises(ValueError):
        first.flags.writeable = True
    second = _qel._test_hook("read_only_array")
    assert not numpy.shares_memory(first, second)


def test_an_unknown_hook_is_refused():
    with pytest.raises(ValueError):
        _qel._test_hook("nothing")
