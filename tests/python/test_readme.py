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
    csv = (tmp_path / "monte_carlo.csv").read_bytes()
    assert csv.startswith(b"index,outcome,failed_at,reason,") and csv.count(b"\r\n") == 201
