import json
import math
import os
import subprocess
import sys
import threading

import numpy
import pytest

import kelvara.qel as q
from paths import MOTORS
from references import assert_no_references_left

H54 = q.Motor.from_catalog("h54")
SITE = dict(latitude_deg=32.99, longitude_deg=-106.97, elevation_m=1400.0)


def rocket(motor=True):
    r = (q.Rocket("Alpha", 0.054).add_nose("ogive", 0.25, "abs").add_tube(0.8, 0.0015, "blue_tube")
         .add_fins(3, root_chord_m=0.1, tip_chord_m=0.05, span_m=0.06, sweep_m=0.03, thickness_m=0.003,
                   material="birch_plywood")
         .add_motor_tube(0.2, 0.029, 0.001, "kraft_phenolic"))
    return r.set_motor(H54) if motor else r


def env(**kwargs):
    return q.Environment(**SITE, **kwargs)


@pytest.fixture(scope="module")
def flight():
    return q.Flight(rocket(), env(), 2.0)


def test_interval():
    assert len(q.Flight(rocket(), env(), 2.0, interval_s=0.001)) == 30
    with pytest.raises(q.QelError) as raised:
        q.Flight(rocket(), env(), 2.0, interval_s=0.0005)
    assert str(raised.value) == "the recording's interval is 0.0005 s, and at least 0.001 s"
    with pytest.raises(q.QelError, match="recorder interval"):
        q.Flight(rocket(), env(), 2.0, interval_s=float("inf"))
    with pytest.raises(q.QelError, match="the recording's interval is NaN s"):
        q.Flight(rocket(), env(), 2.0, interval_s=float("nan"))


def test_interval_rows():
    every = q.Flight(rocket(), env(), 2.0, interval_s=0.5)
    times = every["time_s"]
    on_grid = {round(t / 0.5) for t in times if abs(t / 0.5 - round(t / 0.5)) < 1e-9}
    assert on_grid == set(range(math.floor(times[-1] / 0.5) + 1))
    assert len(times) < len(q.Flight(rocket(), env(), 2.0)["time_s"])


def readme_flight(**kwargs):
    """The README's first flight: the rocket with its parachute, from a windy Spaceport America."""
    r = rocket(motor=False).add_parachute("Main", cd_s_m2=0.4, lag_s=1.0).set_motor(H54)
    return q.Flight(r, env(wind_speed_m_s=4.0, wind_from_deg=250.0), 2.0, **kwargs)


@pytest.mark.parametrize("interval_s", [0.001, 0.05, 0.1, 0.3, 1.0])
def test_interval_times_strictly_increase(interval_s):
    # The ignition's row at launch is not recorded again by the grid, so splines and gradients
    # take the columns as they are; every event keeps its row.
    f = readme_flight(interval_s=interval_s)
    times = f["time_s"]
    assert times[0] == 0.0 and numpy.all(numpy.diff(times) > 0)
    rows = {t: i for i, t in enumerate(times.tolist())}
    for e in f.events:
        assert e["time_s"] in rows, e["kind"]
    liftoff = next(e for e in f.events if e["kind"] == "liftoff")
    assert liftoff["time_s"] > 0.0
    row = rows[liftoff["time_s"]]
    for column in ("height_above_ground_m", "mass_kg", "thrust_n"):
        assert f[column][row] == liftoff["sample"][column]


# The recorder's tolerance for one time rounded two ways, relative to the time.
SAME_ROW = 8 * numpy.finfo(float).eps


def timed_chute_flight(time_s, lag_s, interval_s):
    r = (rocket(motor=False).add_parachute("Main", cd_s_m2=0.4, trigger="time", time_s=time_s, lag_s=lag_s)
         .set_motor(H54))
    return q.Flight(r, env(wind_speed_m_s=4.0, wind_from_deg=250.0), 2.0, interval_s=interval_s)


# The second chute opens as it triggers, which bends the curve there: the central difference
# across it is off by a few per cent. Two rows 1e-16 s apart put it off by far more.
@pytest.mark.parametrize("time_s, lag_s, interval_s, off", [(1.65, 5.0, 0.01, 0.01), (14.35, 0.0, 0.05, 0.1)])
def test_an_event_one_rounding_off_the_grid_is_one_row(time_s, lag_s, interval_s, off):
    # k × w and the chute's round time differ in the last place; two rows that close would give
    # numpy.gradient a step of 1e-16 s.
    f = timed_chute_flight(time_s, lag_s, interval_s)
    times = f["time_s"]
    assert numpy.all(numpy.diff(times) > SAME_ROW * times[1:])
    climb = numpy.gradient(f["position_up_m"], times)
    for e in f.events:
        row = int(numpy.argmin(numpy.abs(times - e["time_s"])))
        assert abs(times[row] - e["time_s"]) <= SAME_ROW * e["time_s"], e["kind"]
        if e["kind"] == "trigger":
            speed = f["vertical_speed_m_s"][row]
            assert abs(climb[row] - speed) <= off * abs(speed)
    assert [e["time_s"] for e in f.events if e["kind"] == "trigger"] == [time_s]


def test_mapping(flight):
    assert len(flight) == len(flight.columns) == len(flight.keys()) == 30
    assert list(flight) == flight.columns == flight.keys()
    as_dict = dict(flight)
    assert list(as_dict) == flight.columns
    assert all(isinstance(v, numpy.ndarray) and v.dtype == numpy.float64 for v in as_dict.values())
    assert list(flight.series) == flight.columns
    numpy.testing.assert_array_equal(flight.series["mach"], flight["mach"])
    assert "mach" in flight and "nope" not in flight
    assert max(flight["mach"]) <= flight.max_mach


def test_keys(flight):
    for lookup in (lambda: 3 in flight, lambda: flight[3]):
        with pytest.raises(TypeError) as raised:
            lookup()
        assert raised.value.args[0] == "Flight.__getitem__() argument 'name' must be str, not int"
    with pytest.raises(KeyError) as raised:
        flight["nope"]
    assert raised.value.args[0] == "no column `nope`; Flight.columns lists them"


def test_arrays(flight):
    a = flight["time_s"]
    with pytest.raises(ValueError, match="read-only"):
        a[0] = 1.0
    assert not numpy.shares_memory(a, flight["time_s"])
    assert a[0] == 0.0 and numpy.all(numpy.diff(a) > 0)


def test_repr(flight):
    assert repr(flight) == f"Flight(apogee_m={flight.apogee_m:.1f})"


def test_drag_arguments():
    table = q.DragTable([[0, 0.5], [5, 0.5]])
    for kwargs in (dict(drag=3), dict(drag=3, drag_table=table)):
        with pytest.raises(q.QelError) as raised:
            q.Flight(rocket(), env(), 2.0, **kwargs)
        assert str(raised.value) == "`drag` must be a function, and is not callable"
    with pytest.raises(q.QelError) as raised:
        q.Flight(rocket(), env(), 2.0, drag=lambda m, t: 0.5, drag_table=table)
    assert str(raised.value) == "a drag table and a drag function were both given; give one"
    with pytest.raises(TypeError, match="drag_table"):
        q.Flight(rocket(), env(), 2.0, drag_table=[[0, 0.5]])
    with pytest.raises(TypeError):
        q.Flight(env(), rocket(), 2.0)


def test_no_motor():
    with pytest.raises(q.QelError) as raised:
        q.Flight(rocket(motor=False), env(), 2.0)
    assert str(raised.value) == "the rocket has no motor; give it one with `Rocket::set_motor`"


def test_rocket_is_copied():
    r = rocket()
    f = q.Flight(r, env(), 2.0)
    before = f.to_json()
    r.add_tube(0.5, 0.0015, "blue_tube")
    assert f.to_json() == before
    assert q.Flight(r, env(), 2.0).to_json() != before


def test_events(flight):
    events = flight.events
    assert events[0]["kind"] == "ignition" and events[0]["index"] == 0
    assert list(events[0]) == ["kind", "index", "time_s", "sample"]
    liftoff = next(e for e in events if e["kind"] == "liftoff")
    assert liftoff["index"] is None
    for e in events:
        assert e["time_s"] == e["sample"]["time_s"]
    assert flight.events is not events and flight.events == events


def test_events_name_what_the_json_names():
    # A drogue at apogee, a main lower down that cuts it away and a third on a timer: indexed
    # kinds past the first device, and kinds without an index among them.
    dual = (rocket().add_parachute("Drogue", cd_s_m2=0.1, lag_s=0.5)
            .add_parachute("Main", cd_s_m2=0.8, trigger="altitude", altitude_m=150.0, lag_s=1.0)
            .add_parachute("Late", cd_s_m2=0.2, trigger="time", time_s=30.0, released_by=1))
    f = q.Flight(dual, env(), 2.0)
    events = f.events
    assert [(e["kind"], e["index"]) for e in events if e["index"] not in (None, 0)] == [
        ("trigger", 2), ("deployment", 2), ("trigger", 1), ("deployment", 1), ("release", 2)]
    written = json.loads(f.to_json())["result"]["events"]
    assert [e["kind"] if e["index"] is None else {e["kind"]: e["index"]} for e in events] == \
        [w["kind"] for w in written]
    assert [e["sample"] for e in events] == [w["sample"] for w in written]
    assert all(type(e["index"]) is int for e in events if e["index"] is not None)


def test_summary_and_json(flight):
    summary = flight.summary
    assert summary["apogee"]["height_above_ground_m"] == flight.apogee_m
    assert flight.apogee_time_s == summary["apogee"]["time_s"]
    assert flight.landing == summary["landing"]
    text = flight.to_json()
    assert list(json.loads(text)) == ["result", "summary", "issue_warnings"]
    inside = False
    for i, c in enumerate(text):  # no white space outside strings
        if c == '"' and text[i - 1] != "\\":
            inside = not inside
        assert inside or not c.isspace()


# --- Python functions -------------------------------------------------------------------------

def test_same_exception_object():
    kept = []

    def drag(mach, thrusting):
        kept.append(RuntimeError("first"))
        raise kept[-1]

    with pytest.raises(RuntimeError) as raised:
        q.Flight(rocket(), env(), 2.0, drag=drag)
    assert raised.value is kept[0]
    assert len(kept) == 1  # later calls never reach the function
    assert raised.value.__traceback__ is not None


def test_drag_result_conversion():
    with pytest.raises(TypeError, match="must be real number, not str"):
        q.Flight(rocket(), env(), 2.0, drag=lambda m, t: "0.5")


def test_drag_raising_above_a_mach_number():
    top = q.Flight(rocket(), env(), 2.0, drag=lambda m, t: 0.5).max_mach

    def drag(limit):
        def f(mach, thrusting):
            assert isinstance(mach, float) and isinstance(thrusting, bool)
            if mach > limit:
                raise OverflowError(mach)
            return 0.5
        return f

    assert q.Flight(rocket(), env(), 2.0, drag=drag(top * 1.01)).max_mach == top
    with pytest.raises(OverflowError):
        q.Flight(rocket(), env(), 2.0, drag=drag(top * 0.5))


def test_drag_raising_above_mach_1():
    def drag(mach, thrusting):
        if mach > 1.0:
            raise OverflowError(mach)
        return 0.5

    assert q.Flight(rocket(), env(), 2.0, drag=drag).max_mach < 1.0
    # A 66 mm dart on a 54 mm K motor passes Mach 1.4 on this drag.
    dart = (q.Rocket("Dart", 0.066).add_nose("ogive", 0.3, "abs").add_tube(0.6, 0.0015, "blue_tube")
            .add_fins(3, root_chord_m=0.12, tip_chord_m=0.05, span_m=0.07, sweep_m=0.06, thickness_m=0.003,
                      material="fiberglass_g10")
            .add_motor_tube(0.4, 0.054, 0.001, "kraft_phenolic")
            .set_motor(q.Motor.from_file(str(MOTORS / "Cesaroni_1281K360-13A.eng"))))
    with pytest.raises(OverflowError) as raised:
        q.Flight(dart, env(), 2.0, drag=drag)
    assert raised.value.args[0] > 1.0


def test_wind_function_results():
    with pytest.raises(ValueError) as raised:
        q.Flight(rocket(), env(wind=lambda h: (1.0, 2.0, 3.0)), 2.0)
    assert str(raised.value) == "expected a sequence of length 2 (got 3)"
    with pytest.raises(TypeError):
        q.Flight(rocket(), env(wind=lambda h: 5.0), 2.0)
    assert q.Flight(rocket(), env(wind=lambda h: numpy.array([1.0, 0.5])), 2.0).apogee_m > 0
    for component, value, text in ((0, math.nan, "NaN"), (1, math.inf, "inf")):
        name = ("east", "north")[component]

        def wind(h):
            w = [0.0, 0.0]
            w[component] = value
            return w

        with pytest.raises(q.QelError) as raised:
            q.Flight(rocket(), env(wind=wind), 2.0)
        assert f"wind from a Python function, {name} (m/s)" in str(raised.value)
        assert text in str(raised.value)


def test_call_count_stops():
    calls = [0]

    def wind(h):
        calls[0] += 1
        if calls[0] == 5:
            raise KeyError("stop")
        return (0.0, 0.0)

    with pytest.raises(KeyError):
        q.Flight(rocket(), env(wind=wind), 2.0)
    assert calls[0] == 5


def test_drag_function_flies_as_table():
    by_function = q.Flight(rocket(), env(), 2.0, drag=lambda m, t: 0.5)
    by_table = q.Flight(rocket(), env(), 2.0, drag_table=q.DragTable([[0, 0.5], [5, 0.5]]))
    assert by_function.summary == by_table.summary
    assert by_function.summary != q.Flight(rocket(), env(), 2.0).summary


def test_wind_function_flies_as_constant_wind():
    by_function = q.Flight(rocket(), env(wind=lambda h: (5, 0)), 2.0)
    constant = q.Flight(rocket(), env(wind_speed_m_s=5, wind_from_deg=270), 2.0)
    # The constant wind's north component is 5 cos(270°), about 1e-15, not 0: the integrator's
    # step choices carry that into the landing's last digits.
    assert by_function.apogee_m == pytest.approx(constant.apogee_m, rel=1e-9)
    for key in ("east_m", "distance_m"):
        assert by_function.landing[key] == pytest.approx(constant.landing[key], rel=1e-8)
    # The same velocity to the last bit flies the same flight to the last bit.
    rad = 270 * (math.pi / 180)
    same = q.Flight(rocket(), env(wind=lambda h: (-5 * math.sin(rad), -5 * math.cos(rad))), 2.0)
    assert same.summary == constant.summary
    assert abs(constant.landing["east_m"]) > 1.0
    warnings = json.loads(same.to_json())["issue_warnings"]
    assert warnings == json.loads(constant.to_json())["issue_warnings"]
    assert "turns" not in json.dumps(warnings)


def test_flight_in_a_thread():
    done = {}
    ticks = [0]
    seen = []

    def drag(mach, thrusting):
        seen.append(ticks[0])
        return 0.5

    def fly():
        done["flight"] = q.Flight(rocket(), env(), 2.0, drag=drag)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    try:
        worker = threading.Thread(target=fly)
        worker.start()
        while worker.is_alive():
            ticks[0] += 1
    finally:
        sys.setswitchinterval(interval)
    assert done["flight"].apogee_m > 0
    assert seen[-1] > seen[0]  # the main thread ran while the flight flew


def test_no_references_left():
    assert_no_references_left(lambda drag: q.Flight(rocket(), env(), 2.0, drag=drag))


# In a child, so that a crash fails the test rather than the whole session.
NESTING = """
import sys
import kelvara.qel as q

kind, function = sys.argv[1:]
rocket = (q.Rocket("Alpha", 0.054).add_nose("ogive", 0.25, "abs").add_tube(0.8, 0.0015, "blue_tube")
          .add_fins(3, root_chord_m=0.1, tip_chord_m=0.05, span_m=0.06, sweep_m=0.03, thickness_m=0.003,
                    material="birch_plywood")
          .add_motor_tube(0.2, 0.029, 0.001, "kraft_phenolic").set_motor(q.Motor.from_catalog("h54")))
site = dict(latitude_deg=32.99, longitude_deg=-106.97, elevation_m=1400.0)
calls = [0]


def start():
    options = dict(drag=drag) if function == "drag" else {}
    environment = q.Environment(**site, wind=wind) if function == "wind" else q.Environment(**site)
    if kind == "Flight":
        return q.Flight(rocket, environment, 2.0, **options)
    return q.MonteCarlo(rocket, environment, 2.0, runs=2, **options)


def drag(mach, thrusting):
    calls[0] += 1
    start()
    return 0.45


def wind(height_m):
    calls[0] += 1
    start()
    return (0.0, 0.0)


try:
    start()
except q.QelError as error:
    print(error)
print(calls[0])
print(q.Flight(rocket, q.Environment(**site), 2.0).apogee_m > 0)
"""


# A flight started inside a drag or wind function, and so on without end, raises once it would
# nest too deep, and the interpreter flies on.
@pytest.mark.parametrize("kind, function", [("Flight", "drag"), ("Flight", "wind"), ("MonteCarlo", "drag")])
def test_flights_nested_without_end(kind, function):
    child = subprocess.run([sys.executable, "-c", NESTING, kind, function], capture_output=True, text=True,
                           timeout=300, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert child.returncode == 0, child.stderr
    assert child.stdout.splitlines() == [
        "a flight started inside a drag or wind function would be nested in 16 others, and a flight may be "
        "nested in at most 15", "16", "True"]


def test_issue_warnings(flight):
    warnings = flight.issue_warnings
    written = json.loads(flight.to_json())["issue_warnings"]
    assert [w["parts"] for w in warnings] == [w["parts"] for w in written] and warnings
    assert [w["issue"] for w in warnings] == [18, 172]
    for w in warnings:
        assert list(w) == ["issue", "kind", "url", "max_mach", "time_s", "parts", "message"]
        assert w["url"] == f"https://github.com/kelvara/qel/issues/{w['issue']}"
        assert w["kind"] in ("drag", "stability", "flight")
        assert w["max_mach"] == flight.max_mach and w["message"].startswith(f"issue #{w['issue']}: ")
    warnings[0]["issue"] = -1
    assert flight.issue_warnings is not warnings and flight.issue_warnings[0]["issue"] != -1


def test_envelope_flags(flight):
    assert flight.envelope_flags == []
    small_fins = (q.Rocket("Alpha", 0.054).add_nose("ogive", 0.25, "abs").add_tube(0.8, 0.0015, "blue_tube")
                  .add_fins(3, root_chord_m=0.03, tip_chord_m=0.01, span_m=0.01, sweep_m=0.01, thickness_m=0.003,
                            material="birch_plywood")
                  .add_motor_tube(0.2, 0.029, 0.001, "kraft_phenolic").set_motor(H54))
    unstable = q.Flight(small_fins, env(), 2.0)
    flags = unstable.envelope_flags
    assert flags[0]["flag"] == "unstable_under_power" and flags[0]["value"] < 0
    for f in flags:
        assert list(f) == ["flag", "value", "time_s", "height_above_ground_m", "message"]
    assert unstable.envelope_flags == flags and unstable.envelope_flags is not flags


def test_no_liftoff():
    heavy = q.Flight(rocket().add_mass(40.0), env(), 2.0)
    assert repr(heavy) == "Flight(no apogee)"
    assert heavy.landing is None and heavy.apogee_m is None and heavy.apogee_time_s is None
    assert heavy.max_mach is None and heavy.rail_exit_speed_m_s is None
    assert heavy.summary["termination"] == "no_liftoff" and heavy.summary["apogee"] is None
    assert [e["kind"] for e in heavy.events] == ["ignition", "burnout"]
