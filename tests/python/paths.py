"""Where the tests find the repository's data and the shared test fixtures."""

import pathlib

REPO = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = REPO / "tests" / "fixtures"
MOTORS = FIXTURES / "motors"
ENG_FILES = sorted(MOTORS.glob("*.eng"))
RSE_EXAMPLE = MOTORS / "rse_motor_example_file.rse"
CATALOG = REPO / "data" / "motor-catalog.json"
DRAG = FIXTURES / "drag"
