import importlib.util

from paths import REPO

spec = importlib.util.spec_from_file_location("readme_example", REPO / "scripts" / "readme_example.py")
readme_example = importlib.util.module_from_spec(spec)
spec.loader.exec_module(readme_example)


def test_readme_blocks_run(tmp_path, capsys):
    blocks = readme_example.python_blocks(readme_example.README.read_text(encoding="utf-8"))
    assert len(blocks) >= 2 and "MonteCarlo(" in "".join(blocks)
    readme_example.run_in(tmp_path)
    printed = capsys.readouterr().out.splitlines()
    assert printed[0].startswith("apogee ") and "flights flew" in printed[1]
    drag_hack = "tests/fixtures/ork/Base drag hack (short-wide).ork"
    assert printed[2:] == [
        f"{drag_hack}: name one of the file's 3 motor configurations: 3395a1eb-40f9-475e-beb5-ae1d46ea1b4e, "
        f"8c7cc3ca-4560-49c7-878b-5cefc81319ef, 2d02768e-0dbe-40cd-98d8-7de14669b911",
        f"{drag_hack}: configuration 8c7cc3ca-4560-49c7-878b-5cefc81319ef doesn't fly as written: no thrust curve "
        f"for D12: no embedded curve, and no motor of that manufacturer and designation in the bundled catalog",
        "c5-stack",
        "the stages fly as one stack: no stage drops away, a motor lit by another's burnout lights on the whole "
        "stack, and one lit by a separation never lights",
    ]
    assert not (tmp_path / "tests").exists()
    csv = (tmp_path / "monte_carlo.csv").read_bytes()
    assert csv.startswith(b"index,outcome,failed_at,reason,") and csv.count(b"\r\n") == 201
