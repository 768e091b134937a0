"""The readers that take a path read regular files only: a FIFO or a device is refused before it is
opened for reading, and a link is followed to what it names."""

import os
import subprocess
import sys
import textwrap

import pytest

import kelvara.qel as q
from paths import DRAG, ENG_FILES

# Each refusal is asked for in a child process bounded in time and memory, so that a reader that
# waits on a FIFO, or reads a device without end, fails its test instead of hanging the run or
# exhausting the machine.
CHILD = textwrap.dedent("""
    import resource
    import sys

    import kelvara.qel as q

    limit = 3 << 30
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    reader, path = sys.argv[1:]
    call = {"Rocket.from_file": q.Rocket.from_file, "Motor.from_file": q.Motor.from_file,
            "DragTable.from_csv": q.DragTable.from_csv}[reader]
    try:
        call(path)
    except q.QelError as error:
        print(error)
    else:
        print("(read)")
""")

# Each reader with a name it takes by its extension.
READERS = [("Rocket.from_file", "design.ork"), ("Motor.from_file", "motor.eng"), ("DragTable.from_csv", "drag.csv")]


def outcome_in_a_child(reader, path):
    child = subprocess.run([sys.executable, "-c", CHILD, reader, str(path)], capture_output=True, text=True,
                           timeout=120)
    assert child.returncode == 0, child.stderr
    return child.stdout.rstrip("\n")


@pytest.mark.parametrize("reader, name", READERS)
def test_a_fifo_without_a_writer_is_refused(tmp_path, reader, name):
    fifo = tmp_path / name
    os.mkfifo(fifo)
    assert outcome_in_a_child(reader, fifo) == f"{fifo}: not a regular file"


@pytest.mark.parametrize("reader, name", READERS)
def test_a_character_device_is_refused_also_through_a_link(tmp_path, reader, name):
    assert outcome_in_a_child(reader, "/dev/zero") == "/dev/zero: not a regular file"
    link = tmp_path / name
    link.symlink_to("/dev/zero")
    assert outcome_in_a_child(reader, link) == f"{link}: not a regular file"


def test_a_link_to_a_regular_file_reads_it(tmp_path):
    eng = tmp_path / "motor.eng"
    eng.symlink_to(ENG_FILES[0])
    linked, direct = q.Motor.from_file(eng), q.Motor.from_file(ENG_FILES[0])
    assert (linked.designation, linked.total_impulse_ns) == (direct.designation, direct.total_impulse_ns)
    csv = tmp_path / "drag.csv"
    csv.symlink_to(DRAG / "calisto_power_off.csv")
    assert q.DragTable.from_csv(csv).cd0(0.5) == q.DragTable.from_csv(DRAG / "calisto_power_off.csv").cd0(0.5)
