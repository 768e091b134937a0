import numpy
import pytest

import kelvara.qel as q
from paths import DRAG

TWELVE = [(0.1 * i, 0.4 + 0.01 * i) for i in range(12)]


def test_reprs():
    assert repr(q.DragTable(TWELVE)) == "DragTable(12 power-off rows, reference_diameter_m=None)"
    assert repr(q.DragTable(TWELVE, [(0, 0.5), (1, 0.6), (2, 0.7)], reference_diameter_m=0.1)) == \
        "DragTable(12 power-off rows, 3 power-on rows, reference_diameter_m=0.1)"
    assert q.DragTable.__module__ == "kelvara.qel"


def test_properties():
    table = q.DragTable(TWELVE)
    assert table.has_power_on is False and table.reference_diameter_m is None
    table = q.DragTable(TWELVE, power_on=TWELVE, reference_diameter_m=0.054)
    assert table.has_power_on is True and table.reference_diameter_m == 0.054
    assert q.DragTable(TWELVE, None).has_power_on is False


def test_rows_may_be_any_sequences_and_two_column_arrays():
    rows = numpy.array(TWELVE)
    assert rows.shape == (12, 2)
    from_array = q.DragTable(rows)
    from_lists = q.DragTable([list(r) for r in TWELVE])
    for mach in (0.0, 0.15, 0.55, 3.0):
        assert from_array.cd0(mach) == from_lists.cd0(mach)


REFUSED = [
    (lambda: q.DragTable([(0, 0.5), (0.5, 0.6, 0.7)]), "power_off's row 1 has 3 values, not two: (mach, cd)"),
    (lambda: q.DragTable(TWELVE, [(0, 0.5), (0.5,)]), "power_on's row 1 has 1 values, not two: (mach, cd)"),
    (lambda: q.DragTable([(0, 0.5), (0.5, -0.1)]),
     "power_off's row 1 has a drag coefficient of -0.1, and it can't be negative"),
    (lambda: q.DragTable([(0, 0.5), (0.8, 0.6), (0.4, 0.7)]),
     "power_off: table abscissae must strictly increase; index 2 does not"),
    (lambda: q.DragTable([(0, 0.5)]), "power_off: a table needs at least 2 knots, got 1"),
    (lambda: q.DragTable([]), "power_off: a table needs at least 2 knots, got 0"),
    (lambda: q.DragTable([(0, 0.5), (1, float("nan"))]), "power_off: table value at index 1 is not finite"),
    (lambda: q.DragTable(TWELVE, reference_diameter_m=0.0),
     "the drag table's reference diameter is 0 m, and must be finite and positive"),
    (lambda: q.DragTable(TWELVE, reference_diameter_m=float("inf")),
     "the drag table's reference diameter is inf m, and must be finite and positive"),
    (lambda: q.DragTable(TWELVE).cd0(-1), "Mach number is outside its domain: -1"),
    (lambda: q.DragTable(TWELVE).cd0(float("nan")), "Mach number is outside its domain: NaN"),
]


@pytest.mark.parametrize("call, message", REFUSED)
def test_refusals_are_qel_errors(call, message):
    with pytest.raises(q.QelError) as raised:
        call()
    assert str(raised.value) == message


def test_a_zero_coefficient_is_accepted():
    assert q.DragTable([(0, 0.0), (1, 0.0)]).cd0(0.5) == 0.0


@pytest.mark.parametrize("call", [
    lambda: q.DragTable("0,0.5\n1,0.6"),
    lambda: q.DragTable(3),
    lambda: q.DragTable([(0, 0.5), 1.0]),
    lambda: q.DragTable([(0, 0.5), "1,"]),
    lambda: q.DragTable([(0, 0.5), (1, "0.6")]),
    lambda: q.DragTable(TWELVE, reference_diameter_m="0.1"),
    lambda: q.DragTable(TWELVE, None, 0.1),
    lambda: q.DragTable(),
    lambda: q.DragTable(TWELVE).cd0("0.3"),
    lambda: q.DragTable(TWELVE).cd0(0.3, True),
    lambda: q.DragTable(TWELVE).cd0(0.3, thrusting=1),
    lambda: q.DragTable(TWELVE).cd0(0.3, thrusting=None),
    lambda: q.DragTable(TWELVE).cd0(0.3, thrusting=numpy.int64(1)),
])
def test_wrong_arguments_are_type_errors(call):
    with pytest.raises(TypeError):
        call()


def test_type_errors_name_the_argument():
    with pytest.raises(TypeError, match=r"^DragTable\(\) argument 'power_off' must be a sequence of "
                                        r"\(mach, cd\) rows, not str$"):
        q.DragTable("0,0.5")
    with pytest.raises(TypeError, match=r"^DragTable\(\) argument 'power_on' must be rows of real numbers, "
                                        r"not str$"):
        q.DragTable(TWELVE, [(0, "0.5")])
    with pytest.raises(TypeError, match=r"^DragTable\.cd0\(\) argument 'thrusting' must be a bool, not int$"):
        q.DragTable(TWELVE).cd0(0.3, thrusting=1)


def test_cd0_reads_the_curve_for_the_motor_state():
    off = [(0.0, 0.4), (1.0, 0.6)]
    on = [(0.0, 0.3), (1.0, 0.5)]
    table = q.DragTable(off, on)
    assert table.cd0(0.5) == 0.5
    assert table.cd0(0.5, thrusting=True) == 0.4
    assert table.cd0(0.5, thrusting=numpy.bool_(True)) == 0.4
    assert table.cd0(0.5, thrusting=numpy.bool_(False)) == 0.5
    assert table.cd0(mach=5.0) == 0.6  # the end value held
    # Without a power-on curve the power-off curve serves while thrusting.
    assert q.DragTable(off).cd0(0.25, thrusting=True) == q.DragTable(off).cd0(0.25)
    # On the table's own reference diameter: no rescaling.
    assert q.DragTable(off, reference_diameter_m=0.5).cd0(0.5) == 0.5


def test_cd0_halfway_is_the_mean_of_the_rows():
    rows = numpy.loadtxt(DRAG / "calisto_power_off.csv", delimiter=",")
    table = q.DragTable(rows)
    for (m0, c0), (m1, c1) in zip(rows[:-1], rows[1:]):
        assert abs(table.cd0((m0 + m1) / 2) - (c0 + c1) / 2) <= 1e-15


def test_from_csv_reads_a_file_per_curve(tmp_path):
    off = DRAG / "calisto_power_off.csv"
    table = q.DragTable.from_csv(off)
    assert repr(table) == "DragTable(200 power-off rows, reference_diameter_m=None)"
    same = q.DragTable(numpy.loadtxt(off, delimiter=","))
    for mach in (0.01, 0.3333, 0.9, 2.0):
        assert table.cd0(mach) == same.cd0(mach)

    headed = tmp_path / "headed.csv"
    headed.write_text("Mach,Cd\n0.0,0.45\n1.0,0.55\n")
    both = q.DragTable.from_csv(str(headed), power_on=DRAG / "calisto_power_on.csv", reference_diameter_m=0.127)
    assert both.has_power_on and both.reference_diameter_m == 0.127
    assert both.cd0(0.5) == 0.5
    assert repr(both) == "DragTable(2 power-off rows, 200 power-on rows, reference_diameter_m=0.127)"


def test_from_csv_follows_the_csv_readers_rules(tmp_path):
    # A negative coefficient is the flight's to refuse, not the reader's.
    negative = tmp_path / "negative.csv"
    negative.write_text("0,0.5\n1,-0.1\n")
    assert q.DragTable.from_csv(negative).cd0(1.0) == -0.1


def test_from_csv_refusals(tmp_path):
    missing = tmp_path / "missing.csv"
    bad = tmp_path / "bad.csv"
    bad.write_text("0,0.5\n1,x\n")
    good = DRAG / "calisto_power_off.csv"
    cases = [
        (lambda: q.DragTable.from_csv(missing), f"{missing}: No such file or directory"),
        (lambda: q.DragTable.from_csv(good, missing), f"{missing}: No such file or directory"),
        (lambda: q.DragTable.from_csv(bad), f"{bad}: CSV line 2: not a row of numbers: `1,x`"),
        (lambda: q.DragTable.from_csv(good, reference_diameter_m=-1.0),
         "the drag table's reference diameter is -1 m, and must be finite and positive"),
    ]
    for call, message in cases:
        with pytest.raises(q.QelError) as raised:
            call()
        assert str(raised.value) == message
