"""What the Python layer adds to a flight.

Flies one rocket both ways: a stand-in for the flight benchmark's reference rocket (the 127 mm
"Calisto" on an M1670, tests/support/calisto.cpp), built with kelvara.qel's own classes and
written as a design file, which both sides read. Python flies it as `Flight(...)` with no
interval; the C++ side (bench/qel_py_bench.cpp's design-file cases, which read the file named by
QEL_DESIGN_FILE) flies it through the facade's `FlightBuilder` as the module sets it up, plainly
(`fly`) and with every channel recorded at every step, as the module's Flight records
(`fly_with`). The script checks that both flew the same flight (evaluations and apogee).

    PYTHONPATH=build/py/stage python3 bench/python_flight_overhead.py \
        [--cpp build/bench/bench/qel_py_bench] [--instructions] [--batch 20] [--batches 3] [--rounds 3]

Without --cpp it times the Python flights alone. With --cpp it takes turns with the C++ cases, so
both see the same machine state, and prints wall-clock and CPU time per flight (CPU is the one to
read on a busy machine). With --instructions as well it times nothing and counts instructions
under valgrind's callgrind instead, which a machine's load does not move: the C++ flights alone
(after an untimed first flight), and Python's as the difference between a process that flies
once and one that flies six times. Build the C++ benchmark without sanitizers
(-DQEL_SANITIZE=OFF -DQEL_BUILD_BENCH=ON, as scripts/bench-flight does).

The builder cannot state everything the C++ design states, so the built rocket stands in for
it this way:
- the stage's mass, centre of gravity and lateral inertia, which the C++ design overrides, are
  reached with two equal point masses placed about the override's centre of gravity (the nose
  is filled balsa so that they fall inside the body tube; the material of a part whose mass is
  overridden has no other effect);
- the motor is the same .eng file's, with the file's envelope masses (5.231 kg loaded, 3.101 kg
  of propellant) where the C++ motor models its grains (4.771 kg loaded);
- there are no rail buttons, so no button drag, and the rocket travels the rail's whole length
  rather than until its aft button leaves it;
- the stage's roll inertia (0.034 kg m^2 in the override) is what the parts give.
Its apogee is within about half a percent of the reference flight's.
"""

import argparse
import json
import math
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import kelvara.qel as q

REPO = pathlib.Path(__file__).resolve().parents[1]
MOTOR_FILE = REPO / "tests" / "fixtures" / "motors" / "Cesaroni_M1670.eng"

G10 = "fiberglass_g10"
NOSE_M = 0.55829  # nose length; stations below are from the nose tip, m
BODY_AFT_M = 2.472656
NOZZLE_M = 2.533
MOTOR_LENGTH_M = 0.757
MOTOR_RADIUS_M = 0.0375
LOADED_KG, PROPELLANT_KG = 5.231, 3.101  # the .eng file's
STAGE_KG, STAGE_CG_M, STAGE_LATERAL_KG_M2 = 14.426, 1.278, 6.321  # the C++ design's override


def calisto(ballast=()):
    """The rocket, with `ballast` point masses (kg, station m) in the body tube."""
    r = (q.Rocket("Calisto", 0.127)
         .add_nose("haack", NOSE_M, "balsa", parameter=0.0)
         .add_tube(BODY_AFT_M - NOSE_M, 0.003, G10)
         .add_fins(4, root_chord_m=0.120, tip_chord_m=0.060, span_m=0.110, sweep_m=0.060, thickness_m=0.005,
                   material=G10, cross_section="rounded", cant_deg=0.5, position="top", offset_m=2.32756 - NOSE_M)
         .add_motor_tube(0.70, 0.075, 0.002, G10, overhang_m=NOZZLE_M - BODY_AFT_M, position="bottom"))
    for i, (mass_kg, station_m) in enumerate(ballast):
        r.add_mass(mass_kg, position="top", offset_m=station_m - NOSE_M, name=f"ballast {i}")
    r.add_transition(0.06, 0.087, 0.0, G10, solid=True)
    return r.set_motor(q.Motor.from_file(str(MOTOR_FILE)))


def motor_lateral_kg_m2():
    """The envelope motor's lateral inertia about its own centre: a thin dry tube and a solid
    propellant column, both the motor's length."""
    dry_kg = LOADED_KG - PROPELLANT_KG
    length2 = MOTOR_LENGTH_M ** 2 / 12
    return dry_kg * (MOTOR_RADIUS_M ** 2 / 2 + length2) + PROPELLANT_KG * (MOTOR_RADIUS_M ** 2 / 4 + length2)


def stage_of(rocket):
    """The rocket's mass, centre of gravity (m aft of the tip) and lateral inertia about it at
    ignition, without the loaded motor."""
    props = rocket.mass_properties(0.0)
    total_kg, cg_m = props["mass_kg"], -props["cg_m"][2]
    motor_cg_m = NOZZLE_M - MOTOR_LENGTH_M / 2
    mass_kg = total_kg - LOADED_KG
    stage_cg_m = (total_kg * cg_m - LOADED_KG * motor_cg_m) / mass_kg
    lateral = (props["inertia_kg_m2"][0][0] - motor_lateral_kg_m2() - LOADED_KG * (motor_cg_m - cg_m) ** 2
               - mass_kg * (stage_cg_m - cg_m) ** 2)
    return mass_kg, stage_cg_m, lateral


def reference_rocket():
    """The rocket with the two point masses that give its stage the override's mass, centre of
    gravity and lateral inertia."""
    mass_kg, cg_m, lateral = stage_of(calisto())
    ballast_kg = STAGE_KG - mass_kg
    centre_m = (STAGE_KG * STAGE_CG_M - mass_kg * cg_m) / ballast_kg
    # One mass at `centre_m` leaves the stage short of the override's inertia; two halves
    # `spread` either side of it make up the rest.
    short = STAGE_LATERAL_KG_M2 - (lateral + mass_kg * (cg_m - STAGE_CG_M) ** 2
                                   + ballast_kg * (centre_m - STAGE_CG_M) ** 2)
    spread = math.sqrt(short / ballast_kg)
    return calisto([(ballast_kg / 2, centre_m - spread), (ballast_kg / 2, centre_m + spread)])


def with_parachutes(rocket):
    """The reference rocket's drogue and main (tests/support/calisto.hpp's), which a design file
    does not hold."""
    rocket.add_parachute("drogue", cd_s_m2=1.0, trigger="apogee", lag_s=1.5)
    rocket.add_parachute("main", cd_s_m2=10.0, trigger="altitude", altitude_m=800.0, lag_s=1.5)
    return rocket


def fly(rocket, environment):
    return q.Flight(rocket, environment, 5.2, inclination_deg=85.0, heading_deg=0.0)


def python_best(rocket, environment, batch, batches):
    """The best wall-clock and CPU seconds per flight over `batches` batches of `batch` flights,
    each batch's mean, as Google Benchmark times a repetition."""
    wall = cpu = math.inf
    for _ in range(batches):
        wall_start, cpu_start = time.perf_counter(), time.thread_time()
        for _ in range(batch):
            fly(rocket, environment)
        cpu = min(cpu, (time.thread_time() - cpu_start) / batch)
        wall = min(wall, (time.perf_counter() - wall_start) / batch)
    return wall, cpu


CPP_CASES = ("BM_DesignFileFacadeFly", "BM_DesignFileFacadeFlyRecorded")


def cpp_cases(bench, design_file, extra=()):
    """Per C++ case: its best wall-clock and CPU seconds per flight over its repetitions, the
    flights in a repetition, its evaluations per flight and its apogee."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(
            [bench, f"--benchmark_filter=^({'|'.join(CPP_CASES)})$", f"--benchmark_out={out.name}",
             "--benchmark_out_format=json", *extra],
            check=True, capture_output=True, text=True, env={**os.environ, "QEL_DESIGN_FILE": str(design_file)})
        with open(out.name) as written:
            runs = [b for b in json.load(written)["benchmarks"] if b.get("run_type") == "iteration"]
    cases = {}
    for name in CPP_CASES:
        mine = [b for b in runs if b["name"] == name]
        unit_s = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[mine[0]["time_unit"]]
        cases[name] = (min(b["real_time"] for b in mine) * unit_s, min(b["cpu_time"] for b in mine) * unit_s,
                       mine[0]["iterations"], mine[0]["evaluations"], mine[0]["apogee_m"])
    return cases


def callgrind_total(command, env=None, collect=None):
    """The instructions callgrind counts for `command`: all of them, or inside `collect` alone."""
    with tempfile.NamedTemporaryFile(suffix=".out") as out:
        options = [f"--callgrind-out-file={out.name}", "-q"]
        if collect is not None:
            options += ["--collect-atstart=no", f"--toggle-collect={collect}"]
        subprocess.run(["valgrind", "--tool=callgrind", *options, *command], check=True, capture_output=True,
                       env={**os.environ, **(env or {})})
        for line in pathlib.Path(out.name).read_text().splitlines():
            if line.startswith("totals:"):
                return int(line.split()[1])
    raise RuntimeError("callgrind wrote no total")


def instructions(bench, design_file):
    """Instructions per flight: Python's and each C++ case's."""
    env = {"QEL_DESIGN_FILE": str(design_file)}
    cpp = {name: callgrind_total([bench, f"--benchmark_filter=^{name}$", "--benchmark_min_time=0"], env,
                                 "*counted_*")
           for name in CPP_CASES}
    script = [sys.executable, str(pathlib.Path(__file__).resolve()), "--design-file", str(design_file), "--fly"]
    once, six = (callgrind_total(script + [str(n)]) for n in (1, 6))
    return (six - once) / 5, cpp


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cpp", help="the C++ qel_py_bench to compare with")
    parser.add_argument("--instructions", action="store_true", help="count instructions instead of timing")
    parser.add_argument("--batch", type=int, default=20, help="flights in a Python batch without --cpp (with it, "
                        "as many as the C++ case flies in a repetition)")
    parser.add_argument("--batches", type=int, default=3, help="Python batches in each round")
    parser.add_argument("--rounds", type=int, default=3, help="turns of the C++ cases and the Python flights")
    parser.add_argument("--design-file", help=argparse.SUPPRESS)  # the counted child's
    parser.add_argument("--fly", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()

    environment = q.Environment(32.990254, -106.974998, 1400.0)
    if args.fly is not None:
        rocket = with_parachutes(q.Rocket.from_file(args.design_file))
        for _ in range(args.fly):
            fly(rocket, environment)
        return 0

    with tempfile.TemporaryDirectory() as directory:
        design_file = pathlib.Path(directory) / "calisto.json"
        design_file.write_text(reference_rocket().design_json())
        rocket = with_parachutes(q.Rocket.from_file(str(design_file)))
        flight = fly(rocket, environment)
        evaluations = json.loads(flight.to_json())["result"]["stats"]["evaluations"]
        print(f"python: apogee_m {flight.apogee_m:.6f} apogee_time_s {flight.apogee_time_s:.2f} "
              f"max_mach {flight.max_mach:.3f} evaluations {evaluations}")

        if args.cpp is None:
            wall, cpu = python_best(rocket, environment, args.batch, 10)
            print(f"python: best s per flight {wall:.5f} wall-clock, {cpu:.5f} CPU")
            return 0

        cases = cpp_cases(args.cpp, design_file, ["--benchmark_min_time=0"])
        for name, (_, _, _, cpp_evaluations, cpp_apogee_m) in cases.items():
            print(f"c++ {name}: apogee_m {cpp_apogee_m:.6f} evaluations {cpp_evaluations:.0f}")
            if cpp_evaluations != evaluations or abs(cpp_apogee_m - flight.apogee_m) > 1e-9 * flight.apogee_m:
                print("the two sides flew different flights", file=sys.stderr)
                return 1

        if args.instructions:
            python_n, cpp = instructions(args.cpp, design_file)
            print(f"instructions per flight: python Flight {python_n:,.0f}")
            for name, n in cpp.items():
                print(f"instructions per flight: c++ {name} {n:,}; python / c++ {python_n / n:.4f}")
            return 0

        # Turn about, so that a change in the machine's load reaches both sides alike.
        best = {name: [math.inf, math.inf] for name in CPP_CASES}
        python_wall = python_cpu = math.inf
        for _ in range(args.rounds):
            cases = cpp_cases(args.cpp, design_file)
            for name, (wall, cpu, *_rest) in cases.items():
                best[name] = [min(best[name][0], wall), min(best[name][1], cpu)]
            batch = cases[CPP_CASES[0]][2]
            wall, cpu = python_best(rocket, environment, batch, args.batches)
            python_wall, python_cpu = min(python_wall, wall), min(python_cpu, cpu)
        for name, (cpp_wall, cpp_cpu) in best.items():
            for label, python_s, cpp_s in (("wall-clock", python_wall, cpp_wall), ("CPU", python_cpu, cpp_cpu)):
                print(f"best {label} s per flight: python {python_s:.5f}, c++ {name} {cpp_s:.5f}; "
                      f"python / c++ {python_s / cpp_s:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
