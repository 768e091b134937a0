"""A motor or design file saved as UTF-16, as some editors save "Unicode" text, is refused as not UTF-8 at
any size: read as bytes it hides every "/>" and "</", and must not be taken for one nested too deep."""

import gzip
import io
import zipfile

import pytest

import kelvara.qel as q


def engine(points):
    """An engine of `points` points, one to a line, as RockSim writes them."""
    data = "\n".join(f'<eng-data t="{i}" f="{10 if i + 1 < points else 0}"/>' for i in range(points))
    return ('<engine-database>\n<engine code="E1" mfg="AT" dia="24" len="70" initWt="50" propWt="20">\n'
            f"<data>\n{data}\n</data>\n</engine>\n</engine-database>\n")


def design(levels):
    """A design whose elements nest `levels` deep: a chain of components, each beside a few properties."""
    return ('<?xml version="1.0" encoding="utf-8"?>\n<openrocket version="1.11" creator="test">\n'
            + "<name>part</name>\n<length>0.1</length>\n<flag/>\n<component>\n" * (levels - 1) + "text\n"
            + "</component>\n" * (levels - 1) + "</openrocket>\n")


def zipped(data):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("rocket.ork", data)
    return out.getvalue()


FORMS = [("utf-16-le", False), ("utf-16-le", True), ("utf-16-be", False), ("utf-16-be", True)]
RSE_UTF16 = ".rse line 1: not well-formed XML: a text saved as UTF-16; the text must be UTF-8"
ORK_UTF16 = "{path}: the design document is not UTF-8"


def saved(text, encoding, mark):
    return (("\ufeff" if mark else "") + text).encode(encoding)


def rse_cases():
    for points in (20, 200):
        for encoding, mark in FORMS:
            name = f"{points} points, {encoding}{' with its mark' if mark else ''}"
            data = saved(engine(points), encoding, mark)
            # The file reader checks UTF-8 first; a mark is no UTF-8 at its first byte.
            yield pytest.param("Motor.from_file", data, "{path}: invalid UTF-8 at byte 0" if mark else RSE_UTF16,
                               id=f"file, {name}")
            # Without a mark the bytes are UTF-8, so a text read without naming its encoding holds them.
            if not mark:
                yield pytest.param("Motor.from_rse", data, RSE_UTF16, id=f"text, {name}")


def ork_cases():
    for levels in (2, 30):
        for encoding, mark in FORMS:
            name = f"{levels} levels, {encoding}{' with its mark' if mark else ''}"
            data = saved(design(levels), encoding, mark)
            yield pytest.param("Rocket.from_file", data, ORK_UTF16, id=f"plain, {name}")
            yield pytest.param("Rocket.from_file", gzip.compress(data), ORK_UTF16, id=f"gzip, {name}")
            yield pytest.param("Rocket.from_file", zipped(data), ORK_UTF16, id=f"zip, {name}")


@pytest.mark.parametrize("reader, data, message", [*rse_cases(), *ork_cases()])
def test_a_utf16_file_is_refused_as_not_utf8_not_for_its_nesting(tmp_path, reader, data, message):
    path = tmp_path / ("design.ork" if reader == "Rocket.from_file" else "motor.rse")
    path.write_bytes(data)
    calls = {"Motor.from_file": lambda: q.Motor.from_file(path),
             "Motor.from_rse": lambda: q.Motor.from_rse(data.decode("utf-8")),
             "Rocket.from_file": lambda: q.Rocket.from_file(path)}
    with pytest.raises(q.QelError) as raised:
        calls[reader]()
    assert str(raised.value) == message.format(path=path)
