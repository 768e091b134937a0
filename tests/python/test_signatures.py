import inspect

import pytest

import kelvara.qel as q


def public_callables():
    """Every class, method and function of the module, with the name it is shown under."""
    found = []
    for name in q.__all__:
        value = getattr(q, name)
        if inspect.isclass(value) and issubclass(value, BaseException):
            continue
        if inspect.isclass(value):
            found.append((name, value))
            for member, attribute in vars(value).items():
                if member.startswith("_"):
                    continue
                bound = getattr(value, member)
                if callable(bound):
                    found.append((f"{name}.{member}", bound))
        elif callable(value):
            found.append((name, value))
    return found


SIGNATURES = {
    "materials": "()",
    "Environment": "(latitude_deg, longitude_deg, elevation_m, *, wind_speed_m_s=0.0, wind_from_deg=0.0, "
                   "gravity='ellipsoidal', wind=None)",
    "Motor.from_catalog": "(name, *, delay_s=None)",
    "Motor.from_eng": "(text, *, delay_s=None)",
    "Motor.from_rse": "(text, *, delay_s=None)",
    "Motor.from_file": "(path, *, delay_s=None)",
    "Motor.thrust_curve": "(self, /)",
    "DragTable": "(power_off, power_on=None, *, reference_diameter_m=None)",
    "DragTable.from_csv": "(power_off, power_on=None, *, reference_diameter_m=None)",
    "DragTable.cd0": "(self, /, mach, *, thrusting=False)",
}


def test_every_callable_is_listed():
    assert {name for name, _ in public_callables()} == set(SIGNATURES) | {"Motor"}


@pytest.mark.parametrize("name, value", public_callables(), ids=lambda v: v if isinstance(v, str) else "")
def test_signatures_are_read_from_the_docstrings(name, value):
    if name == "Motor":  # no constructor, no signature
        assert value.__text_signature__ is None
        return
    assert value.__text_signature__ is not None, name
    assert str(inspect.signature(value)) == SIGNATURES[name]
    # The docstring keeps only what follows the signature and its "--" line.
    assert value.__doc__ and not value.__doc__.startswith(name.split(".")[-1] + "(")


def test_properties_carry_short_docstrings():
    for cls in (q.Motor, q.DragTable):
        for member, attribute in vars(cls).items():
            if isinstance(attribute, type(q.Motor.designation)):
                assert attribute.__doc__ and "\n" not in attribute.__doc__.strip(), member


def test_classes_are_registered_in_order():
    from kelvara.qel import _qel

    names = [n for n in vars(_qel) if n in ("Environment", "Motor", "DragTable")]
    assert names == ["Environment", "Motor", "DragTable"]
    for name in names:
        assert getattr(_qel, name).__module__ == "kelvara.qel"
        assert getattr(_qel, name).__qualname__ == name
