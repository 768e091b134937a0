import json
import pathlib
import re

import numpy
import pytest

import kelvara.qel as q
from paths import CATALOG, ENG_FILES, RSE_EXAMPLE


def test_motor_has_no_constructor():
    with pytest.raises(TypeError):
        q.Motor()
    assert q.Motor.__module__ == "kelvara.qel"
    assert q.Motor.__doc__ == ("A solid rocket motor: its thrust curve, masses and size, and its "
                               "ejection delay.")


@pytest.mark.parametrize("name", ["168H54-10A", "h54", "H-54", "168 h 54 10a"])
def test_from_catalog_finds_the_motor_by_the_names_people_write(name):
    motor = q.Motor.from_catalog(name)
    assert motor.designation == "168H54-10A"
    assert motor.diameter_m == 0.029
    assert motor.length_m == 0.187
    # The designation's own delay is not the motor's.
    assert motor.delay_s is None
    assert repr(motor) == 'Motor("168H54-10A")'


@pytest.mark.parametrize("delay_s, expected", [(10.0, 10.0), (0, 0.0), (None, None), (numpy.float32(4.5), 4.5)])
def test_delay(delay_s, expected):
    motor = q.Motor.from_catalog("h54", delay_s=delay_s)
    assert motor.delay_s == expected
    assert motor.delay_s is None or type(motor.delay_s) is float


REFUSED = [
    (lambda: q.Motor.from_catalog("h54", delay_s=-1), "motor delay, s is -1, outside its domain"),
    (lambda: q.Motor.from_catalog("h54", delay_s=float("nan")), "motor delay, s is NaN, outside its domain"),
    (lambda: q.Motor.from_catalog("I175"),
     "`I175` matches several motors: I175WS (AeroTech), 411I175-14A (Cesaroni)"),
    (lambda: q.Motor.from_catalog("M1670"), "no motor with a bundled thrust curve matches `M1670`"),
    (lambda: q.Motor.from_eng(""), "the motor file holds 0 motors, not one"),
    (lambda: q.Motor.from_rse(RSE_EXAMPLE.read_text().replace('Type="reloadable"', 'Type=" HYBRID "')),
     "E18 is a hybrid; QEL Sim models solid motors only"),
]


@pytest.mark.parametrize("call, message", REFUSED)
def test_facade_refusals_are_qel_errors(call, message):
    with pytest.raises(q.QelError) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize("call", [
    lambda: q.Motor.from_catalog(54),
    lambda: q.Motor.from_catalog(b"h54"),
    lambda: q.Motor.from_catalog("h54", delay_s="10"),
    lambda: q.Motor.from_catalog("h54", 10.0),
    lambda: q.Motor.from_catalog("h54", delay=10.0),
    lambda: q.Motor.from_eng(None),
    lambda: q.Motor.from_file(3),
])
def test_wrong_argument_types_are_type_errors(call):
    with pytest.raises(TypeError):
        call()


def test_type_errors_name_the_argument():
    with pytest.raises(TypeError, match=r"^Motor\.from_catalog\(\) argument 'delay_s' must be a real "
                                        r"number, not str$"):
        q.Motor.from_catalog("h54", delay_s="10")
    with pytest.raises(TypeError, match=r"^Motor\.from_file\(\) argument 'path' must be a str or an "
                                        r"os\.PathLike, not int$"):
        q.Motor.from_file(3)


def test_every_catalog_motor_has_the_catalogs_total_impulse():
    motors = json.loads(CATALOG.read_text())["motors"]
    assert len(motors) > 0
    for entry in motors:
        motor = q.Motor.from_catalog(entry["designation"])
        assert motor.designation == entry["designation"]
        assert motor.total_impulse_ns == entry["total_impulse_ns"], entry["designation"]
        assert motor.diameter_m == entry["diameter_mm"] / 1000.0
        assert motor.length_m == entry["length_mm"] / 1000.0


def outcome(call):
    try:
        motor = call()
    except q.QelError as error:
        return str(error)
    return (motor.designation, motor.diameter_m, motor.length_m, motor.delay_s, motor.total_impulse_ns,
            motor.propellant_mass_kg, *(a.tolist() for a in motor.thrust_curve()))


# Also the files that the reader refuses: both ways end in the same refusal.
@pytest.mark.parametrize("path", ENG_FILES, ids=lambda p: p.name)
def test_from_file_reads_each_eng_as_from_eng_does(path):
    assert outcome(lambda: q.Motor.from_file(path)) == outcome(lambda: q.Motor.from_eng(path.read_text()))
    assert outcome(lambda: q.Motor.from_file(str(path), delay_s=6)) == \
        outcome(lambda: q.Motor.from_eng(path.read_text(), delay_s=6))


def test_from_file_chooses_the_reader_by_extension_in_any_case(tmp_path):
    source = ENG_FILES[0]
    upper = tmp_path / "X.ENG"
    upper.write_bytes(source.read_bytes())
    assert outcome(lambda: q.Motor.from_file(upper)) == outcome(lambda: q.Motor.from_eng(source.read_text()))
    assert isinstance(outcome(lambda: q.Motor.from_file(upper)), tuple)
    rse = tmp_path / "motor.Rse"
    rse.write_bytes(RSE_EXAMPLE.read_bytes())
    assert outcome(lambda: q.Motor.from_file(rse)) == outcome(lambda: q.Motor.from_rse(RSE_EXAMPLE.read_text()))
    assert isinstance(outcome(lambda: q.Motor.from_file(rse)), tuple)


def file_refusals(tmp_path):
    eng = ENG_FILES[0].read_bytes()
    txt = tmp_path / "x.txt"
    txt.write_bytes(eng)
    latin1 = tmp_path / "latin1.eng"
    latin1.write_bytes(b"; caf\xe9\n" + eng)
    empty = tmp_path / "empty.eng"
    empty.write_bytes(b"")
    missing = tmp_path / "missing.txt"
    return [
        (txt, f"{txt}: a motor file is a RASP .eng or a RockSim .rse"),
        (missing, f"{missing}: No such file or directory"),
        (tmp_path / "missing.eng", f"{tmp_path / 'missing.eng'}: No such file or directory"),
        (latin1, f"{latin1}: invalid UTF-8 at byte 5"),
        (tmp_path, f"{tmp_path}: not a regular file"),
        # The reader's own errors don't carry the path.
        (empty, "the motor file holds 0 motors, not one"),
    ]


def test_from_file_refusals(tmp_path):
    for path, message in file_refusals(tmp_path):
        for given in (path, str(path)):
            with pytest.raises(q.QelError) as raised:
                q.Motor.from_file(given)
            assert str(raised.value) == message


def test_a_path_that_is_not_utf8_is_shown_with_replacements(tmp_path):
    path = tmp_path / "caf\udce9.eng"  # the byte 0xE9 of a Latin-1 file name
    with pytest.raises(q.QelError) as raised:
        q.Motor.from_file(path)
    assert str(raised.value) == f"{tmp_path}/caf\ufffd.eng: No such file or directory"


def test_from_rse_reads_grams_as_kilograms():
    text = RSE_EXAMPLE.read_text()
    grams = float(re.search(r'propWt="([^"]+)"', text).group(1))
    motor = q.Motor.from_rse(text)
    assert motor.designation == "E18"
    assert motor.propellant_mass_kg == grams / 1000.0
    assert motor.diameter_m == 0.024 and motor.length_m == 0.07


def test_thrust_curve_gives_new_writable_copies():
    motor = q.Motor.from_catalog("h54")
    times, thrusts = motor.thrust_curve()
    assert times.dtype == numpy.float64 and thrusts.dtype == numpy.float64
    assert times.ndim == 1 and times.shape == thrusts.shape and len(times) > 2
    assert times.flags.writeable and thrusts.flags.writeable
    kept = (times.copy(), thrusts.copy())
    times[:] = -1.0
    thrusts[:] = -1.0
    again = motor.thrust_curve()
    assert numpy.array_equal(again[0], kept[0]) and numpy.array_equal(again[1], kept[1])
    # The total impulse is the curve's last cumulative impulse: its trapezoids summed in order.
    impulse = 0.0
    for i in range(1, len(kept[0])):
        impulse += (kept[0][i] - kept[0][i - 1]) * (kept[1][i] + kept[1][i - 1]) / 2.0
    assert motor.total_impulse_ns == pytest.approx(impulse, rel=1e-12)


@pytest.mark.parametrize("code, shown", [
    ("H5&quot;4", 'Motor("H5\\"4")'),
    ("A\\B", 'Motor("A\\\\B")'),
    ("T&#9;ab", 'Motor("T\\tab")'),
    ("\u00c9-1", 'Motor("\u00c9-1")'),
])
def test_repr_escapes_the_designation(code, shown):
    motor = q.Motor.from_rse(RSE_EXAMPLE.read_text().replace('code="E18"', f'code="{code}"'))
    assert repr(motor) == shown


def test_motors_are_immutable():
    motor = q.Motor.from_catalog("h54")
    with pytest.raises(AttributeError):
        motor.delay_s = 3.0
    with pytest.raises(AttributeError):
        motor.colour = "red"
