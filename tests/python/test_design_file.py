"""Rocket.from_file: QEL designs, OpenRocket files and rockets' JSON, the configuration flown, the
file's recovery devices and the notes of reading."""

import io
import json
import random
import re
import zipfile

import pytest

import kelvara.qel as q
from paths import FIXTURES

ORK = FIXTURES / "ork"
ORK_FILES = sorted(ORK.glob("*.ork"))
FULL = FIXTURES / "qel" / "full.qel"
FULL_01 = FIXTURES / "qel" / "full-0.1.qel"
ALL_KINDS = FIXTURES / "rocket" / "all_kinds.json"

KINDS = "a design is an QEL design (.qel, .qelz), an OpenRocket .ork file or a rocket's JSON (.json)"
STACK = ("the stages fly as one stack: no stage drops away, a motor lit by another's burnout lights on the whole "
         "stack, and one lit by a separation never lights")
AIRFRAME = "the airframe is not flown as written: fins"
NONE_STORED = "the file stores no recovery device, so none flies"
JSON_NOTE = "a rocket's JSON stores no recovery device, so none of the file's flies"


def not_flown(count):
    return (f"the file's {count} recovery device(s) are not flown, as recovery=True would fly them; the parachutes "
            f"added with add_parachute are")


def raises(call, message, exception=None):
    with pytest.raises(exception or q.QelError) as raised:
        call()
    assert str(raised.value) == message


def document(base=FULL, staging=None, devices=None):
    """A design document from a fixture: its default configuration's staging replaced (none by
    default, so that it flies in one piece), and its recovery devices when given."""
    doc = json.loads(base.read_text(encoding="utf-8"))
    doc["motors"]["configurations"][0]["staging"] = staging
    if devices is not None:
        doc["recovery"]["devices"] = devices
    return doc


def written(tmp_path, name, content):
    path = tmp_path / name
    if isinstance(content, bytes):
        path.write_bytes(content)
    else:
        path.write_text(content if isinstance(content, str) else json.dumps(content), encoding="utf-8")
    return path


# ---------------------------------------------------------------------------------------------
# The reader by the extension


def test_the_extension_in_any_case_chooses_the_reader(tmp_path):
    lower = simple_ork(tmp_path)
    upper = written(tmp_path, "DESIGN.ORK", lower.read_bytes())
    read = q.Rocket.from_file(upper)
    same = q.Rocket.from_file(lower)
    assert (read.configuration, read.notes, read.design_json()) == (same.configuration, same.notes,
                                                                    same.design_json())


@pytest.mark.parametrize("name", ["design", "design.qelx", "design.qel.bak"])
def test_a_name_without_a_design_extension_is_refused_after_the_read(tmp_path, name):
    path = written(tmp_path, name, document())
    raises(lambda: q.Rocket.from_file(path), f"{path}: {KINDS}")


@pytest.mark.parametrize("name", ["missing.ork", "missing", "missing.qelx"])
def test_a_missing_file_gives_the_read_error_whatever_its_name(tmp_path, name):
    path = tmp_path / name
    raises(lambda: q.Rocket.from_file(str(path)), f"{path}: No such file or directory")


@pytest.mark.parametrize("call, exception", [
    (lambda: q.Rocket.from_file(3), TypeError),
    (lambda: q.Rocket.from_file(FULL, 3), TypeError),
    (lambda: q.Rocket.from_file(FULL, recovery=1), TypeError),
    (lambda: q.Rocket.from_file(FULL, None, True), TypeError),
])
def test_arguments_of_the_wrong_type_are_refused(call, exception):
    with pytest.raises(exception):
        call()


# ---------------------------------------------------------------------------------------------
# A rocket's JSON


def all_kinds(tmp_path, configurations=None):
    doc = json.loads(ALL_KINDS.read_text(encoding="utf-8"))
    if configurations is not None:
        doc["configurations"] = configurations
    return written(tmp_path, "rocket.json", doc)


def test_a_rockets_json_names_its_configuration_unless_it_has_only_one(tmp_path):
    path = all_kinds(tmp_path)
    raises(lambda: q.Rocket.from_file(path), f"{path}: name one of the design's 2 configurations: k828, sides")
    empty = all_kinds(tmp_path, configurations=[])
    raises(lambda: q.Rocket.from_file(empty), f"{empty}: name one of the design's 0 configurations: ")
    raises(lambda: q.Rocket.from_file(path, "x"), "the design has no configuration `x`")


def test_a_rockets_json_flies_no_recovery_from_the_file(tmp_path):
    path = all_kinds(tmp_path)
    rocket = q.Rocket.from_file(path, "sides", recovery=True)
    assert rocket.configuration == "sides"
    assert rocket.notes == [JSON_NOTE, STACK]
    assert q.Rocket.from_file(path, "sides").notes == [STACK]


def test_design_json_reads_back_the_same(tmp_path):
    rocket = q.Rocket.from_file(written(tmp_path, "full.qel", document()))
    path = written(tmp_path, "again.json", rocket.design_json())
    again = q.Rocket.from_file(path, rocket.configuration)
    assert again.design_json() == rocket.design_json()
    assert again.configuration == rocket.configuration == "k828"


# ---------------------------------------------------------------------------------------------
# The configuration flown


def test_a_configuration_that_does_not_fly_as_written_is_refused():
    path = ORK / "A simple model rocket.ork"
    raises(lambda: q.Rocket.from_file(path),
           f"{path}: configuration e1dc7488-77c0-403a-b54f-c01db07aba2f doesn't fly as written: no thrust curve for "
           f"C6: no embedded curve, and no motor of that manufacturer and designation in the bundled catalog")


def test_without_a_default_an_ork_file_of_several_configurations_needs_one_named(tmp_path):
    text = (ORK / "asimple.ork").read_text(encoding="utf-8")
    assert text.count(' default="true"') == 1
    path = written(tmp_path, "asimple.ork", text.replace(' default="true"', ""))
    raises(lambda: q.Rocket.from_file(path),
           f"{path}: name one of the file's 5 motor configurations: da326836-0959-4c94-bcd5-49dee07235a4, "
           f"05896b5a-71a7-48ac-b7ae-eadeb267975b, b13e8ca2-f54d-4ca8-9b23-06c6c9eb237a, "
           f"e1dc7488-77c0-403a-b54f-c01db07aba2f, 5d9a2765-395d-4d9c-9678-38eed0988c72")


def test_a_configuration_that_separates_is_refused(tmp_path):
    staging = {"after_stage": 1, "trigger": {"time": {"time_s": 4.25}}, "time_s": 4.25}
    path = written(tmp_path, "staged.qel", document(staging=staging))
    raises(lambda: q.Rocket.from_file(path),
           f"{path}: configuration k828 separates: stage 2 drops away at 4.250 s, which the Python package doesn't "
           f"fly yet; the C++ library does, as its example ork_two_stage shows")


def test_an_unknown_kept_configuration_lists_the_kept_ones(tmp_path):
    path = written(tmp_path, "full.qel", document())
    raises(lambda: q.Rocket.from_file(path, "sides"),
           f"{path}: the file has no motor configuration `sides`; its configurations: k828, supplied")


def test_a_design_without_kept_motors_flies_its_trees_configuration(tmp_path):
    doc = document()
    doc["motors"]["configurations"] = []
    doc["rocket"]["configurations"] = doc["rocket"]["configurations"][:1]
    path = written(tmp_path, "plain.qel", doc)
    rocket = q.Rocket.from_file(path)
    assert rocket.configuration == "k828"
    assert rocket.notes == [AIRFRAME, not_flown(1), STACK]
    doc["rocket"]["configurations"] = []
    path = written(tmp_path, "nothing.qel", doc)
    raises(lambda: q.Rocket.from_file(path), f"{path}: the file has no motor configuration")


# ---------------------------------------------------------------------------------------------
# Notes and the file's recovery devices


def test_a_version_0_1_design_notes_its_version(tmp_path):
    path = written(tmp_path, "old.qel", document(base=FULL_01))
    assert q.Rocket.from_file(path).notes == [
        "the design is version 0.1 of the QEL design format, read as version 0.2", AIRFRAME, not_flown(1), STACK]


def test_a_containers_attachments_are_noted_first(tmp_path):
    packed = io.BytesIO()
    with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("design.qel", json.dumps(document()))
        archive.writestr("notes/log.txt", "flown twice")
        archive.writestr("photo.bin", bytes(range(256)))
    path = written(tmp_path, "packed.qelz", packed.getvalue())
    assert q.Rocket.from_file(path).notes == [
        "the container's 2 attachment(s) are not read", AIRFRAME, not_flown(1), STACK]


def test_recovery_with_no_device_in_the_file(tmp_path):
    # full.qel's design can't be assembled: with no device to map, it isn't.
    path = written(tmp_path, "bare.qel", document(devices=[]))
    assert q.Rocket.from_file(path, recovery=True).notes == [AIRFRAME, STACK, NONE_STORED]
    assert q.Rocket.from_file(path).notes == [AIRFRAME, STACK]


SIMPLE = ORK / "A simple model rocket.ork"
SIMPLE_C6 = "c8743ef3fa99e14a89885cbe0ead47b2"  # the digest of the C6 in its default configuration


def simple_ork(tmp_path, chutes=None, comment=False):
    """"A simple model rocket.ork" made to fly: the motors/ fixture's E18 curve stored under its
    C6's digest. Its one parachute is replaced by `chutes` (name, deployevent, deploydelay), and
    an XML comment is put in its `rocket` element when asked."""
    with zipfile.ZipFile(SIMPLE) as source:
        text = source.read("rocket.ork").decode("utf-8")
    chute = re.search(r"<parachute>.*?</parachute>", text, re.S).group(0)
    if chutes is not None:
        made = []
        for k, (name, event, delay_s) in enumerate(chutes):
            made.append(chute.replace("<name>Parachute</name>", f"<name>{name}</name>")
                        .replace("99a9ba6b-15ea-4c14-8ddc-a2b95453ff5c", f"chute-{k}")
                        .replace("<deployevent>ejection</deployevent>", f"<deployevent>{event}</deployevent>")
                        .replace("<deploydelay>0.0</deploydelay>", f"<deploydelay>{delay_s}</deploydelay>"))
        text = text.replace(chute, "\n".join(made))
    if comment:
        text = text.replace("<rocket>", "<rocket><!-- flown twice -->", 1)
    packed = io.BytesIO()
    with zipfile.ZipFile(packed, "w") as archive:
        archive.writestr("rocket.ork", text)
        archive.writestr(f"thrustcurves/{SIMPLE_C6}.rse",
                         (FIXTURES / "motors" / "rse_motor_example_file.rse").read_bytes())
    return written(tmp_path, "simple.ork", packed.getvalue())


def curve_warnings(at):
    return [f"{at}: the embedded curve its digest names is for `E18`, and the motor says `C6`; the curve was used",
            f"{at}: C6 is 18 by 70 mm in the design and 24 by 70 mm in its embedded curve; the design's size places "
            f"it, and the curve's gives its mass"] * 3  # three configurations hold that C6


THREE = [("Drogue", "apogee", 0.0), ("Main", "launch", 1.5), ("Late", "launch", 0.5)]


def test_an_ork_file_notes_the_read_steps_warnings_then_the_design_steps(tmp_path):
    path = simple_ork(tmp_path, THREE, comment=True)
    warnings = (["openrocket/rocket: an XML comment was dropped; `.ork` carries no meaning in comments"]
                + curve_warnings("openrocket/rocket/stage[0]/bodytube[1]/innertube[9]"))
    rocket = q.Rocket.from_file(path)
    assert rocket.notes == warnings + [not_flown(3)]
    assert rocket.configuration == "e1dc7488-77c0-403a-b54f-c01db07aba2f"
    assert q.Rocket.from_file(path, recovery=True).notes == warnings


def deployments(rocket):
    flight = q.Flight(rocket, q.Environment(32.99, -106.97, 1400.0), 1.0)
    return [(e["index"], round(e["time_s"], 3)) for e in flight.events if e["kind"] == "deployment"]


def test_the_files_devices_fly_only_when_asked_and_come_before_added_ones(tmp_path):
    path = simple_ork(tmp_path, THREE)
    added = dict(cd_s_m2=0.1, trigger="time", time_s=0.25)
    assert deployments(q.Rocket.from_file(path).add_parachute("Added", **added)) == [(0, 0.25)]
    flown = deployments(q.Rocket.from_file(path, recovery=True).add_parachute("Added", **added))
    assert flown[:3] == [(3, 0.25), (2, 0.5), (1, 1.5)]
    assert [index for index, _ in flown] == [3, 2, 1, 0]  # the drogue last, at apogee


def test_a_device_that_never_opens_is_noted(tmp_path):
    path = simple_ork(tmp_path, [("Drogue", "never", 0.0), ("Main", "apogee", 1.5)])
    notes = q.Rocket.from_file(path, recovery=True).notes
    assert notes == curve_warnings("openrocket/rocket/stage[0]/bodytube[1]/innertube[8]") + [
        "`Drogue` never opens: the file sets it to never"]


def test_recovery_that_cant_be_flown_refuses_the_file(tmp_path):
    path = simple_ork(tmp_path, [("Drogue", "lowerstageseparation", 0.0)])
    raises(lambda: q.Rocket.from_file(path, recovery=True),
           f"{path}: the file's recovery can't be flown: `Drogue` deploys at the lower stage's separation, which QEL "
           f"Sim flies only when that stage drops away with nothing ahead of it left to burn")
    assert q.Rocket.from_file(path).notes[-1] == not_flown(1)


def test_a_rocket_read_takes_parachutes_but_no_parts(tmp_path):
    rocket = q.Rocket.from_file(written(tmp_path, "full.qel", document()))
    raises(lambda: rocket.add_tube(0.5, 0.001, "blue_tube"), "parts can't be added to a rocket read from a design")
    assert rocket.configuration == "k828"


# ---------------------------------------------------------------------------------------------
# Every shared OpenRocket file, and mutated inputs

ORK_FORMS = [
    r"the file has no motor configuration",
    r"name one of the file's \d+ motor configurations: .*",
    r"configuration \S+ separates: stage \d+ drops away at \d+\.\d{3} s, which the Python package doesn't fly yet; "
    r"the C\+\+ library does, as its example ork_two_stage shows",
    r"configuration \S+ doesn't fly as written: .+",
]


@pytest.mark.parametrize("path", ORK_FILES, ids=lambda p: p.name)
def test_every_ork_file_gives_a_rocket_or_a_known_refusal(path):
    try:
        rocket = q.Rocket.from_file(path)
    except q.QelError as error:
        message = str(error)
        assert message.startswith(f"{path}: ")
        assert any(re.fullmatch(form, message[len(f"{path}: "):], re.S) for form in ORK_FORMS), message
    else:
        assert rocket.configuration
        assert all(isinstance(note, str) and note for note in rocket.notes)


DESIGN_FIXTURES = ORK_FILES + sorted((FIXTURES / "qel").glob("*.qel")) + sorted((FIXTURES / "qelz").glob("*.qelz")) \
    + sorted((FIXTURES / "rocket").glob("*.json"))


@pytest.mark.parametrize("path", DESIGN_FIXTURES, ids=lambda p: p.name)
def test_flipped_bytes_give_a_rocket_or_an_error(tmp_path, path):
    original = path.read_bytes()
    chance = random.Random(f"{path.name}:54")
    target = tmp_path / path.name
    for variant in range(200):
        data = bytearray(original)
        for _ in range(chance.randint(1, 4)):
            data[chance.randrange(len(data))] ^= chance.randint(1, 255)
        target.write_bytes(bytes(data))
        try:
            q.Rocket.from_file(target, recovery=variant % 2 == 1)
        except (q.QelError, MemoryError):
            pass
