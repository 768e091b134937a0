"""Which configurations of an OpenRocket file the Python package flies: not one that separates,
nor one whose motors have no thrust curve."""

import pytest

import kelvara.qel as q
from paths import FIXTURES

ORK = FIXTURES / "ork"
CATALOG_TWO_STAGE = ORK / "Two stage catalog motors.ork"
SIMPLE = ORK / "A simple model rocket.ork"
STACK_NOTE = ("the stages fly as one stack: no stage drops away, a motor lit by another's burnout lights on "
              "the whole stack, and one lit by a separation never lights")
NO_A8 = ("no thrust curve for A8: no embedded curve, and no motor of that manufacturer and designation in the "
         "bundled catalog")


def separates(path, configuration):
    return (f"{path}: configuration {configuration} separates: stage 1 drops away at 4.250 s, which the Python "
            f"package doesn't fly yet; the C++ library does, as its example ork_two_stage shows")


@pytest.mark.parametrize("path, configuration, recovery, message", [
    # The file's default, as the configuration left out and named, with or without recovery.
    (CATALOG_TWO_STAGE, None, False, separates(CATALOG_TWO_STAGE, "c5-c5")),
    (CATALOG_TWO_STAGE, "c5-c5", True, separates(CATALOG_TWO_STAGE, "c5-c5")),
    (str(CATALOG_TWO_STAGE), "c5-c5", False, separates(CATALOG_TWO_STAGE, "c5-c5")),
    # A configuration named, whose motor no curve is found for.
    (SIMPLE, "da326836-0959-4c94-bcd5-49dee07235a4", True,
     f"{SIMPLE}: configuration da326836-0959-4c94-bcd5-49dee07235a4 doesn't fly as written: {NO_A8}"),
])
def test_a_configuration_that_does_not_fly_is_refused(path, configuration, recovery, message):
    with pytest.raises(q.QelError) as raised:
        q.Rocket.from_file(path, configuration, recovery=recovery)
    assert str(raised.value) == message


def test_the_same_stages_without_a_separation_fly_as_one_stack():
    rocket = q.Rocket.from_file(CATALOG_TWO_STAGE, "c5-stack")
    assert rocket.configuration == "c5-stack"
    assert rocket.notes == [STACK_NOTE]
    site = q.Environment(latitude_deg=32.99, longitude_deg=-106.97, elevation_m=1400.0)
    assert q.Flight(rocket, site, 1.0).apogee_m > 0
