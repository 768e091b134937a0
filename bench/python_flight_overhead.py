"""What the Python layer adds to a flight.

Flies the flight benchmark's reference rocket (the 127 mm "Calisto" on an M1670,
tests/support/calisto.cpp), rebuilt with kelvara.qel's own classes, as `Flight(...)` with no
interval, and times it: the best mean over batches of flights. With --cpp it runs the C++
flight benchmark's `calisto_flight_recorded` case, taking turns with the Python flights so both
see the same machine state, and prints the two flights' figures and work side by side and the
Python overhead, in wall-clock and in CPU time (the one to read on a busy machine).

    PYTHONPATH=build/py/stage python3 bench/python_flight_overhead.py \
        [--cpp build/rel/bench/qel_sim_flight_bench] [--batch 20] [--batches 3] [--rounds 3]

Build the C++ benchmark without sanitizers (-DQEL_SANITIZE=OFF -DQEL_BUILD_BENCH=ON).

The builder cannot state everything the C++ design states, so the rebuilt rocket stands in for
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
The apogees agree to about half a percent and the integrators' work to about 1.5%; the script
prints both.
"""

import argparse
import json
import math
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
    gravity and lateral inertia, and its two parachutes."""
    mass_kg, cg_m, lateral = stage_of(calisto())
    ballast_kg = STAGE_KG - mass_kg
    centre_m = (STAGE_KG * STAGE_CG_M - mass_kg * cg_m) / ballast_kg
    # One mass at `centre_m` leaves the stage short of the override's inertia; two halves
    # `spread` either side of it make up the rest.
    short = STAGE_LATERAL_KG_M2 - (lateral + mass_kg * (cg_m - STAGE_CG_M) ** 2
                                   + ballast_kg * (centre_m - STAGE_CG_M) ** 2)
    spread = math.sqrt(short / ballast_kg)
    rocket = calisto([(ballast_kg / 2, centre_m - spread), (ballast_kg / 2, centre_m + spread)])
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


def cpp_case(bench):
    """The C++ case's best wall-clock and CPU seconds per flight over its repetitions, the
    flights in each, its evaluations per flight and its apogee."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        printed = subprocess.run(
            [bench, "--benchmark_filter=^calisto_flight_recorded/", f"--benchmark_out={out.name}",
             "--benchmark_out_format=json"],
            check=True, capture_output=True, text=True).stdout
        with open(out.name) as written:
            runs = [b for b in json.load(written)["benchmarks"] if b.get("run_type") == "iteration"]
    unit_s = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[runs[0]["time_unit"]]
    figures = printed.split()
    apogee_m = float(figures[figures.index("apogee_agl_m") + 1])
    return (min(b["real_time"] for b in runs) * unit_s, min(b["cpu_time"] for b in runs) * unit_s,
            runs[0]["iterations"], runs[0]["evaluations"], apogee_m)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cpp", help="the C++ qel_sim_flight_bench to compare with")
    parser.add_argument("--batch", type=int, default=20, help="flights in a Python batch without --cpp (with it, "
                        "as many as the C++ case flies in a repetition)")
    parser.add_argument("--batches", type=int, default=3, help="Python batches in each round")
    parser.add_argument("--rounds", type=int, default=3, help="turns of the C++ case and the Python flights")
    args = parser.parse_args()

    rocket = reference_rocket()
    environment = q.Environment(32.990254, -106.974998, 1400.0)
    flight = fly(rocket, environment)
    evaluations = json.loads(flight.to_json())["result"]["stats"]["evaluations"]
    print(f"python: apogee_m {flight.apogee_m:.2f} apogee_time_s {flight.apogee_time_s:.2f} "
          f"max_mach {flight.max_mach:.3f} evaluations {evaluations}")

    if args.cpp is None:
        wall, cpu = python_best(rocket, environment, args.batch, 10)
        print(f"python: best s per flight {wall:.5f} wall-clock, {cpu:.5f} CPU")
        return 0

    # Turn about, so that a change in the machine's load reaches both sides alike.
    python_wall = python_cpu = cpp_wall = cpp_cpu = math.inf
    for _ in range(args.rounds):
        wall, cpu, batch, cpp_evaluations, cpp_apogee_m = cpp_case(args.cpp)
        cpp_wall, cpp_cpu = min(cpp_wall, wall), min(cpp_cpu, cpu)
        wall, cpu = python_best(rocket, environment, batch, args.batches)
        python_wall, python_cpu = min(python_wall, wall), min(python_cpu, cpu)
    print(f"c++:    apogee_m {cpp_apogee_m:.2f} evaluations {cpp_evaluations:.0f}")
    print(f"apogee difference {100 * (flight.apogee_m / cpp_apogee_m - 1):+.2f}%, "
          f"evaluations {100 * (evaluations / cpp_evaluations - 1):+.2f}%")
    for label, python_s, cpp_s in (("wall-clock", python_wall, cpp_wall), ("CPU", python_cpu, cpp_cpu)):
        print(f"best {label} s per flight: python {python_s:.5f}, c++ calisto_flight_recorded {cpp_s:.5f}; "
              f"python overhead per flight {100 * (python_s / cpp_s - 1):+.1f}%, per evaluation "
              f"{100 * ((python_s / evaluations) / (cpp_s / cpp_evaluations) - 1):+.1f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
