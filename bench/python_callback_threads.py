"""Whether a Monte Carlo run that calls a Python function is slower on more CPUs.

Flies the README's rocket 200 times (its scatter, seed 1) with the README's wind, 4 m/s from
250°, given as a Python wind function, in a child process held to 1 CPU and in one held to N
CPUs (every CPU this process may use, by default), and prints each run's wall-clock time and
the CPU time of all its threads. With --busy a second Python thread spins in the child while
the run flies; --constant flies the constant wind as well, for the run without any Python
call. The machine's load average is printed with each figure: on a shared machine, read the
CPU time.

    PYTHONPATH=build/py/stage python3 bench/python_callback_threads.py [--runs 200] [--cpus 8]
        [--busy] [--constant] [--rounds 1]
"""

import argparse
import json
import os
import subprocess
import sys

CHILD = r"""
import json, math, os, resource, sys, threading, time

cpus, runs, busy, constant = json.loads(sys.argv[1])
os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:cpus])
import kelvara.qel as q

rocket = (
    q.Rocket("Alpha", 0.054)
    .add_nose("ogive", 0.25, "abs")
    .add_tube(0.8, 0.0015, "blue_tube")
    .add_fins(3, root_chord_m=0.1, tip_chord_m=0.05, span_m=0.06, sweep_m=0.03,
              thickness_m=0.003, material="birch_plywood")
    .add_motor_tube(0.2, 0.029, 0.001, "kraft_phenolic")
    .add_parachute("Main", cd_s_m2=0.4, lag_s=1.0)
    .set_motor(q.Motor.from_catalog("H54"))
)
site = dict(latitude_deg=32.99, longitude_deg=-106.97, elevation_m=1400.0)
rad = 250 * (math.pi / 180)
east, north = -4.0 * math.sin(rad), -4.0 * math.cos(rad)
if constant:
    environment = q.Environment(**site, wind_speed_m_s=4.0, wind_from_deg=250.0)
else:
    environment = q.Environment(**site, wind=lambda height_m: (east, north))

stop = threading.Event()
def spin():
    while not stop.is_set():
        pass
spinner = threading.Thread(target=spin)
if busy:
    spinner.start()
start_wall, start_cpu = time.perf_counter(), resource.getrusage(resource.RUSAGE_SELF)
run = q.MonteCarlo(rocket, environment, 2.0, runs=runs, seed=1, mass_sd_fraction=0.02,
                   impulse_sd_fraction=0.03, wind_sd_fraction=0.2, wind_from_sd_deg=15.0,
                   inclination_sd_deg=1.0)
wall = time.perf_counter() - start_wall
end_cpu = resource.getrusage(resource.RUSAGE_SELF)
stop.set()
if busy:
    spinner.join()
cpu = (end_cpu.ru_utime - start_cpu.ru_utime) + (end_cpu.ru_stime - start_cpu.ru_stime)
print(json.dumps({"wall_s": wall, "cpu_s": cpu, "flown": run.flown, "csv": run.to_csv()}))
"""


def fly(cpus, runs, busy, constant):
    child = subprocess.run([sys.executable, "-c", CHILD, json.dumps([cpus, runs, busy, constant])],
                           capture_output=True, text=True, check=True,
                           env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    return json.loads(child.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--cpus", type=int, default=len(os.sched_getaffinity(0)), help="the many CPUs' count")
    parser.add_argument("--busy", action="store_true", help="a second Python thread spins while the run flies")
    parser.add_argument("--constant", action="store_true", help="also fly the constant wind, with no Python call")
    parser.add_argument("--rounds", type=int, default=1, help="turns of the 1-CPU and the many-CPU runs")
    args = parser.parse_args()

    winds = [False, True] if args.constant else [False]
    tables = {}
    for _ in range(args.rounds):
        for constant in winds:
            for cpus in (1, args.cpus):
                flown = fly(cpus, args.runs, args.busy, constant)
                load = os.getloadavg()[0]
                wind = "constant wind" if constant else "Python wind function"
                print(f"{wind}, {args.runs} runs{', a busy thread' if args.busy else ''}, {cpus} CPU(s): "
                      f"{flown['wall_s']:.2f} s wall-clock, {flown['cpu_s']:.2f} s CPU, {flown['flown']} flown "
                      f"(load average {load:.1f})")
                tables.setdefault(constant, set()).add(flown["csv"])
    # A function whose answer depends on its arguments alone flies the same table on any CPUs.
    for constant, seen in tables.items():
        if len(seen) != 1:
            print(f"the {'constant' if constant else 'function'} wind's tables differ between runs")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
