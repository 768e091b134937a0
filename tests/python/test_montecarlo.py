import math
import os
import subprocess
import sys
import threading
import time

import numpy
import pytest

import kelvara.qel as q
from references import assert_no_references_left

H54 = q.Motor.from_catalog("h54")
SITE = dict(latitude_deg=32.99, longitude_deg=-106.97, elevation_m=1400.0)
SDS = dict(mass_sd_fraction=0.02, cg_sd_m=0.005, drag_sd_fraction=0.05, impulse_sd_fraction=0.03,
           burn_time_sd_fraction=0.03, delay_sd_s=0.5, wind_sd_fraction=0.2, wind_from_sd_deg=10.0,
           inclination_sd_deg=1.0, heading_sd_deg=2.0, deployment_lag_sd_s=0.2)


def rocket(motor=True):
    r = (q.Rocket("Alpha", 0.054).add_nose("ogive", 0.25, "abs").add_tube(0.8, 0.0015, "blue_tube")
         .add_fins(3, root_chord_m=0.1, tip_chord_m=0.05, span_m=0.06, sweep_m=0.03, thickness_m=0.003,
                   material="birch_plywood")
         .add_motor_tube(0.2, 0.029, 0.001, "kraft_phenolic")
         .add_parachute("Main", cd_s_m2=0.4, lag_s=1.0))
    return r.set_motor(H54) if motor else r


def env(**kwargs):
    return q.Environment(**SITE, wind_speed_m_s=4.0, wind_from_deg=250.0, **kwargs)


def run(**kwargs):
    options = dict(runs=32, seed=3)
    options.update(kwargs)
    return q.MonteCarlo(rocket(), env(), 2.0, **options)


@pytest.fixture(scope="module")
def spread():
    return run(**SDS)


# --- Arguments --------------------------------------------------------------------------------

def test_runs_limits():
    for runs in (0, 100001):
        with pytest.raises(q.QelError) as raised:
            run(runs=runs)
        assert str(raised.value) == f"runs={runs}: a run flies 1 to 100000 flights"
    # 100000 passes the check: the motorless rocket is what stops it, before anything flies.
    with pytest.raises(q.QelError) as raised:
        q.MonteCarlo(rocket(motor=False), env(), 2.0, runs=100000)
    assert str(raised.value) == "the rocket has no motor; give it one with `Rocket::set_motor`"
    assert run(runs=1).runs == 1
    for name in ("runs", "seed"):
        with pytest.raises(OverflowError, match=name):
            run(**{name: -1})
    with pytest.raises(TypeError, match="runs"):
        run(runs=2.0)
    assert run(runs=1, seed=2**64 - 1).seed == 2**64 - 1


@pytest.mark.parametrize("name", list(SDS))
def test_standard_deviation_refused(name):
    for value, text in ((-0.01, "-0.01"), (math.nan, "NaN"), (math.inf, "inf"), (-math.inf, "-inf")):
        with pytest.raises(q.QelError) as raised:
            run(**{name: value})
        assert str(raised.value) == f"{name}={text}: a standard deviation is a finite number, at least 0"


def test_first_bad_deviation_is_named():
    with pytest.raises(q.QelError, match="^cg_sd_m=-1:"):
        run(heading_sd_deg=-1.0, cg_sd_m=-1.0, mass_sd_fraction=0.1)


def test_dispersion_as_given(spread):
    assert spread.dispersion == SDS
    assert list(spread.dispersion) == list(SDS)  # argument order
    assert spread.dispersion["heading_sd_deg"] == 2.0
    zero = run(runs=1, cg_sd_m=-0.0)
    assert math.copysign(1.0, zero.dispersion["cg_sd_m"]) == -1.0
    assert set(zero.dispersion.values()) == {0.0}
    d = zero.dispersion
    d["cg_sd_m"] = 1.0
    assert zero.dispersion["cg_sd_m"] == 0.0


def test_drag_arguments_as_flight():
    with pytest.raises(q.QelError, match="^`drag` must be a function, and is not callable$"):
        run(drag=3)
    with pytest.raises(q.QelError, match="^a drag table and a drag function were both given; give one$"):
        run(drag=lambda m, t: 0.5, drag_table=q.DragTable([[0, 0.5], [5, 0.5]]))
    with pytest.raises(TypeError, match="drag_table"):
        run(drag_table=[[0, 0.5]])


# --- The run ----------------------------------------------------------------------------------

def test_counts_and_mapping(spread):
    assert spread.runs == 32 and spread.seed == 3
    assert spread.flown + spread.failed == spread.runs
    assert spread.failed == 0 and spread.failures == []
    assert len(spread) == len(spread.columns) == len(spread.keys())
    assert list(spread) == spread.columns == spread.keys()
    assert spread.columns[:4] == ["index", "outcome", "failed_at", "reason"]
    assert "stage_1_dry_mass_scale" in spread and "motor_1_impulse_scale" in spread
    assert "device_1_deployment_lag_offset_s" in spread and "nope" not in spread
    assert repr(spread) == "MonteCarlo(runs=32, seed=3, failed=0)"
    names = spread.columns
    names.append("x")
    assert spread.columns[-1] != "x"


def test_column_kinds(spread):
    index = spread["index"]
    assert index.dtype == numpy.uint64 and list(index) == list(range(32))
    with pytest.raises(ValueError):
        index.flags.writeable = True  # its bytes are immutable
    outcome = spread["outcome"]
    assert outcome.dtype.kind == "U" and list(outcome) == ["flown"] * 32
    assert list(spread["failed_at"]) == [""] * 32
    for name in ("index", "outcome", "apogee_m"):
        array = spread[name]
        assert not array.flags.writeable
        with pytest.raises(ValueError, match="read-only"):
            array[0] = array[1]
        assert not numpy.shares_memory(array, spread[name])
    apogee = spread["apogee_m"]
    assert apogee.dtype == numpy.float64 and len(apogee) == 32
    assert numpy.all(numpy.isfinite(apogee)) and len(set(apogee)) == 32


def test_keys(spread):
    with pytest.raises(KeyError) as raised:
        spread["nope"]
    assert raised.value.args[0] == "no column `nope`; MonteCarlo.columns lists them"
    for lookup in (lambda: 3 in spread, lambda: spread[3]):
        with pytest.raises(TypeError) as raised:
            lookup()
        assert raised.value.args[0] == "MonteCarlo.__getitem__() argument 'name' must be str, not int"


def test_nominal(spread):
    nominal = spread.nominal
    flight = q.Flight(rocket(), env(), 2.0)
    assert nominal == flight.summary
    assert spread.nominal is not nominal


def test_all_deviations_zero():
    still = run(runs=8)
    assert still.failed == 0
    nominal = q.Flight(rocket(), env(), 2.0)
    for name in still.columns[1:]:  # every column but the index
        column = still[name]
        assert numpy.array_equal(column, numpy.full_like(column, column[0]), equal_nan=column.dtype.kind == "f"), name
    assert still["apogee_m"][0] == nominal.apogee_m
    assert set(still["drag_scale"]) == {1.0} and set(still["wind_turn_rad"]) == {0.0}


def test_same_seed_same_text_other_seed_other_flights(spread):
    again = run(**SDS)
    assert again.to_csv() == spread.to_csv()
    other = run(seed=4, **SDS)
    assert not numpy.array_equal(other["apogee_m"], spread["apogee_m"])


def test_csv(spread):
    text = spread.to_csv()
    lines = text.split("\r\n")
    assert lines[0] == ",".join(spread.columns) and lines[-1] == ""
    assert len(lines) == 32 + 2
    apogee = spread.columns.index("apogee_m")
    for row, line in enumerate(lines[1:-1]):
        cells = line.split(",")
        assert int(cells[0]) == row
        assert float(cells[apogee]) == spread["apogee_m"][row]


def test_failure_groups(tmp_path):
    flat = q.DragTable([[0, 0.45], [5, 0.45]])
    top = q.Flight(rocket(), env(), 2.0, drag_table=flat).max_mach
    # The coefficient drops to -0.1 just above the nominal flight's top Mach number, so flights
    # with more impulse reach it and others do not. No Mach number lies inside the drop, so each
    # failing flight meets the same coefficient.
    edge = top * 1.001
    table = tmp_path / "drag.csv"
    table.write_text(f"mach,cd\n0,0.45\n{edge!r},0.45\n{math.nextafter(edge, 5)!r},-0.1\n5,-0.1\n")
    drag = q.DragTable.from_csv(table)
    mixed = run(runs=32, impulse_sd_fraction=0.05, drag_table=drag)
    outcome = mixed["outcome"]
    failed = numpy.flatnonzero(outcome == "failed")
    assert 0 < len(failed) < 32 and mixed.failed == len(failed)
    assert mixed.flown + mixed.failed == 32
    assert mixed.failures == [{"at": "flight", "reason": str(mixed["reason"][failed[0]]), "count": len(failed),
                               "first_index": int(failed[0])}]
    reason = mixed.failures[0]["reason"]
    assert reason.startswith("zero-lift drag coefficient from a drag table is outside its domain: -0.1")
    assert set(mixed["failed_at"][failed]) == {"flight"} and set(mixed["reason"][failed]) == {reason}
    assert numpy.all(numpy.isnan(mixed["apogee_m"][failed]))
    assert numpy.all(numpy.isfinite(mixed["drag_scale"][failed]))  # the draw is kept
    # Flights that fail reached the edge on more impulse than every one that flew.
    impulse = mixed["motor_1_impulse_scale"]
    assert impulse[failed].min() > impulse[outcome == "flown"].max()
    assert repr(mixed) == f"MonteCarlo(runs=32, seed=3, failed={len(failed)})"
    assert mixed.failures is not mixed.failures


# The fifth call comes in the nominal flight; the 3000th among the samples.
@pytest.mark.parametrize("function, failing_call", [("drag", 5), ("drag", 3000), ("wind", 3000)])
def test_callback_exception_stops_the_run(function, failing_call):
    calls = [0]
    kept = []

    def f(*args):
        calls[0] += 1
        if calls[0] == failing_call:
            kept.append(ArithmeticError(failing_call))
            raise kept[0]
        return 0.45 if function == "drag" else (3.0, 1.0)

    with pytest.raises(ArithmeticError) as raised:
        if function == "drag":
            run(drag=f)
        else:
            q.MonteCarlo(rocket(), q.Environment(**SITE, wind=f), 2.0, runs=32)
    assert raised.value is kept[0]
    # Later calls fail without calling it, even those that were already waiting for the
    # interpreter lock on other threads when it raised.
    assert calls[0] == failing_call


# The calls take turns at the interpreter lock whatever the threads, so a run that calls Python
# flies on one thread rather than hand the lock from thread to thread.
@pytest.mark.parametrize("function", ["drag", "wind"])
def test_python_function_flies_on_one_thread(function):
    threads = set()

    def drag(mach, thrusting):
        threads.add(threading.get_ident())
        return 0.45

    def wind(height_m):
        threads.add(threading.get_ident())
        return (-4.0 * math.sin(250 * (math.pi / 180)), -4.0 * math.cos(250 * (math.pi / 180)))  # as env()'s

    if function == "drag":
        by_function = run(drag=drag, **SDS)
        builtin = run(drag_table=q.DragTable([[0, 0.45], [5, 0.45]]), **SDS)
    else:
        by_function = q.MonteCarlo(rocket(), q.Environment(**SITE, wind=wind), 2.0, runs=32, seed=3, **SDS)
        builtin = run(**SDS)
    assert by_function.failed == 0
    # The same coefficient or wind by either road, but not the same floating-point steps on the way.
    numpy.testing.assert_allclose(by_function["apogee_m"], builtin["apogee_m"], rtol=1e-9 if function == "drag" else 1e-6)
    assert len(threads) == 1


# The nominal flight flies first: when it fails, no sample flies, so none calls the function, and
# its error is the one raised, even where a sample's call would have raised.
def test_nominal_flight_first():
    calls = [0]

    def drag(mach, thrusting):
        calls[0] += 1
        if calls[0] > 1:
            raise RuntimeError("a sample's call")
        return -1.0

    with pytest.raises(q.QelError) as alone:
        q.Flight(rocket(), env(), 2.0, drag=drag)
    assert calls[0] == 1
    calls[0] = 0
    with pytest.raises(q.QelError) as raised:
        run(drag=drag, **SDS)
    assert calls[0] == 1
    assert str(raised.value) == str(alone.value)
    assert "zero-lift drag coefficient from a drag model is outside its domain: -1" in str(raised.value)


def test_no_references_left():
    assert_no_references_left(lambda drag: run(runs=4, drag=drag))


# --- Threads and processes --------------------------------------------------------------------

CHILD = """
import os, sys
os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
import kelvara.qel as q
exec(sys.stdin.read())
sys.stdout.buffer.write(run(runs=64, **SDS).to_csv().encode())
"""


@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="needs more than one CPU")
def test_one_cpu_gives_the_same_table():
    here = os.path.abspath(__file__)
    with open(here) as f:
        source = f.read()
    setup = source[:source.index("@pytest.fixture")].replace("import pytest\n", "")
    child = subprocess.run([sys.executable, "-c", CHILD], input=setup.encode(), capture_output=True, timeout=300,
                           env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert child.returncode == 0, child.stderr.decode()
    assert child.stdout.decode() == run(runs=64, **SDS).to_csv()


def test_fork_child_runs():
    run(runs=4, **SDS)
    pid = os.fork()
    if pid == 0:
        try:
            status = 0 if run(runs=8, **SDS).flown == 8 else 1
        except BaseException:
            status = 2
        os._exit(status)
    deadline = time.monotonic() + 120
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            pytest.fail("the forked child's run did not finish")
        time.sleep(0.05)
    assert os.waitstatus_to_exitcode(status) == 0


def test_nested_run():
    inner = []

    def drag(mach, thrusting):
        if not inner:
            inner.append(run(runs=2, **SDS))
        return 0.45

    outer = run(runs=8, drag=drag, **SDS)
    assert outer.flown == 8 and inner[0].runs == 2 and inner[0].flown == 2


def test_two_threads_at_once():
    alone = {seed: run(seed=seed, **SDS).to_csv() for seed in (5, 6)}
    together = {}

    def fly(seed):
        together[seed] = run(seed=seed, **SDS).to_csv()

    workers = [threading.Thread(target=fly, args=(seed,)) for seed in (5, 6)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert together == alone
