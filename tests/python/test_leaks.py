import sys

import pytest

import kelvara.qel as q
from paths import DRAG

ROWS_WITH_THREE = [(0.0, 0.5), (0.5, 0.6, 0.7)]
NEGATIVE_ROWS = [(0.0, 0.5), (0.5, -0.1)]
DECREASING_ROWS = [(0.5, 0.5), (0.1, 0.6)]
GOOD_ROWS = [(0.0, 0.5), (1.0, 0.6)]
MISSING = DRAG / "missing.csv"
FINS = dict(root_chord_m=0.1, tip_chord_m=0.05, span_m=0.06, sweep_m=0.03, thickness_m=0.003, material="balsa")
ROCKET = q.Rocket("Leak", 0.05).add_nose("ogive", 0.2, "abs").add_tube(0.5, 0.001, "abs")
SITE = q.Environment(0, 0, 0)


def wind(height_m):
    return (0.0, 0.0)


# Each refused call with the objects it is given.
REFUSED = [
    ("catalog delay", lambda o: q.Motor.from_catalog(o[0], delay_s=o[1]), ["h54", -1.0], q.QelError),
    ("catalog ambiguous", lambda o: q.Motor.from_catalog(o[0]), ["I175"], q.QelError),
    ("file missing", lambda o: q.Motor.from_file(o[0]), [MISSING], q.QelError),
    ("file type", lambda o: q.Motor.from_file(o[0]), [3.5], TypeError),
    ("latitude", lambda o: q.Environment(o[0], 0, 0), [91.0], q.QelError),
    ("gravity", lambda o: q.Environment(0, 0, 0, gravity=o[0]), ["flat"], q.QelError),
    ("wind both", lambda o: q.Environment(0, 0, 0, wind=o[0], wind_from_deg=o[1]), [wind, 90.0], q.QelError),
    ("wind not callable", lambda o: q.Environment(0, 0, 0, wind=o[0]), [3], q.QelError),
    ("row length", lambda o: q.DragTable(o[0]), [ROWS_WITH_THREE], q.QelError),
    ("negative", lambda o: q.DragTable(o[0]), [NEGATIVE_ROWS], q.QelError),
    ("decreasing", lambda o: q.DragTable(o[0], o[1]), [GOOD_ROWS, DECREASING_ROWS], q.QelError),
    ("diameter", lambda o: q.DragTable(o[0], reference_diameter_m=o[1]), [GOOD_ROWS, 0.0], q.QelError),
    ("rows str", lambda o: q.DragTable(o[0]), ["0,0.5"], TypeError),
    ("row value", lambda o: q.DragTable(o[0]), [[(0.0, "x")]], TypeError),
    ("thrusting", lambda o: o[0].cd0(0.3, thrusting=o[1]), [q.DragTable(GOOD_ROWS), 1], TypeError),
    ("mach", lambda o: o[0].cd0(o[1]), [q.DragTable(GOOD_ROWS), -1.0], q.QelError),
    ("csv missing", lambda o: q.DragTable.from_csv(o[0]), [MISSING], q.QelError),
    ("rocket diameter", lambda o: q.Rocket(o[0], o[1]), ["A", 0.0], q.QelError),
    ("nose shape", lambda o: o[0].add_nose(o[1], 0.2, "abs"), [q.Rocket("A", 0.05), "cone"], q.QelError),
    ("nose order", lambda o: o[0].add_nose("ogive", 0.2, o[1]), [ROCKET, "abs"], q.QelError),
    ("tube material", lambda o: o[0].add_tube(0.3, 0.001, o[1]), [ROCKET, "unobtainium"], q.QelError),
    ("fins count", lambda o: o[0].add_fins(o[1], **FINS), [ROCKET, -1], OverflowError),
    ("fins section", lambda o: o[0].add_fins(3, cross_section=o[1], **FINS), [ROCKET, "x"], q.QelError),
    ("mass position", lambda o: o[0].add_mass(0.1, position=o[1]), [ROCKET, None], TypeError),
    ("motor type", lambda o: o[0].set_motor(o[1]), [ROCKET, "h54"], TypeError),
    ("no motor tube", lambda o: o[0].set_motor(o[1]), [ROCKET, q.Motor.from_catalog("h54")], q.QelError),
    ("chute", lambda o: o[0].add_parachute(o[1], cd_s_m2=0.5, canopy="cross"), [ROCKET, "Main"], q.QelError),
    ("chute trigger", lambda o: o[0].add_parachute("M", cd_s_m2=0.5, trigger=o[1]), [ROCKET, "x"], q.QelError),
    ("no motor", lambda o: o[0].margin(o[1]), [ROCKET, 0.0], q.QelError),
    ("query time", lambda o: o[0].mass_properties(o[1]), [ROCKET, "0"], TypeError),
    ("runs", lambda o: q.MonteCarlo(o[0], o[1], 2.0, runs=o[2]), [ROCKET, SITE, 0], q.QelError),
    ("deviation", lambda o: q.MonteCarlo(o[0], o[1], 2.0, cg_sd_m=o[2]), [ROCKET, SITE, -1.0], q.QelError),
    ("run drag", lambda o: q.MonteCarlo(o[0], o[1], 2.0, drag=o[2]), [ROCKET, SITE, 3], q.QelError),
    ("run seed", lambda o: q.MonteCarlo(o[0], o[1], 2.0, seed=o[2]), [ROCKET, SITE, -1], OverflowError),
]


@pytest.mark.parametrize("name, call, objects, exception", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_calls_keep_no_references(name, call, objects, exception):
    for _ in range(10):  # caches and interned values settle first
        with pytest.raises(exception):
            call(objects)
    # The rows inside a table's argument are counted too.
    tracked = objects + [row for o in objects if isinstance(o, list) for row in o]
    before = [sys.getrefcount(o) for o in tracked]
    for _ in range(10_000):
        try:
            call(objects)
        except exception:
            pass
        else:
            pytest.fail("the call was not refused")
    assert [sys.getrefcount(o) for o in tracked] == before
