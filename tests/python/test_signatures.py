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
    "Rocket": "(name, diameter_m)",
    "Rocket.from_file": "(path, configuration=None, *, recovery=False)",
    "Rocket.add_nose": "(self, /, shape, length_m, material, *, wall_m=None, parameter=None, "
                       "shoulder_length_m=None, shoulder_wall_m=None, capped_shoulder=False, name=None)",
    "Rocket.add_tube": "(self, /, length_m, wall_m, material, *, diameter_m=None, name=None)",
    "Rocket.add_transition": "(self, /, length_m, aft_diameter_m, wall_m, material, *, shape=None, "
                             "parameter=None, solid=False, name=None)",
    "Rocket.add_fins": "(self, /, count, *, root_chord_m, tip_chord_m, span_m, sweep_m, thickness_m, material, "
                       "cross_section='square', cant_deg=0.0, position=None, offset_m=0.0, name=None)",
    "Rocket.add_motor_tube": "(self, /, length_m, inner_diameter_m, wall_m, material, *, overhang_m=0.0, "
                             "position=None, offset_m=0.0, name=None)",
    "Rocket.add_mass": "(self, /, mass_kg, *, position='top', offset_m=0.0, packed_length_m=None, "
                       "packed_diameter_m=None, name=None)",
    "Rocket.set_motor": "(self, /, motor)",
    "Rocket.add_parachute": "(self, /, name, *, diameter_m=None, canopy=None, drag_coefficient=None, "
                            "cd_s_m2=None, trigger='apogee', altitude_m=None, time_s=None, motor=None, lag_s=0.0, "
                            "released_by=None)",
    "Rocket.mass_properties": "(self, /, time_s=0.0)",
    "Rocket.static_margin_cal": "(self, /, time_s=0.0, mach=0.3)",
    "Rocket.margin": "(self, /, time_s=0.0, mach=0.3)",
    "Rocket.design_json": "(self, /)",
    "Flight": "(rocket, environment, rail_length_m, *, inclination_deg=90.0, heading_deg=0.0, interval_s=None, "
              "drag_table=None, drag=None)",
    "Flight.keys": "(self, /)",
    "Flight.to_json": "(self, /)",
    "MonteCarlo": "(rocket, environment, rail_length_m, *, runs=100, seed=0, inclination_deg=90.0, heading_deg=0.0, "
                  "drag_table=None, drag=None, mass_sd_fraction=0.0, cg_sd_m=0.0, drag_sd_fraction=0.0, "
                  "impulse_sd_fraction=0.0, burn_time_sd_fraction=0.0, delay_sd_s=0.0, wind_sd_fraction=0.0, "
                  "wind_from_sd_deg=0.0, inclination_sd_deg=0.0, heading_sd_deg=0.0, deployment_lag_sd_s=0.0)",
    "MonteCarlo.keys": "(self, /)",
    "MonteCarlo.to_csv": "(self, /)",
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
    for cls in (q.Motor, q.DragTable, q.Rocket):
        for member, attribute in vars(cls).items():
            if isinstance(attribute, type(q.Motor.designation)):
                assert attribute.__doc__ and "\n" not in attribute.__doc__.strip(), member


def test_classes_are_registered_in_order():
    from kelvara.qel import _qel

    order = ["Environment", "Motor", "Rocket", "DragTable", "Flight", "MonteCarlo"]
    names = [n for n in vars(_qel) if n in order]
    assert names == order
    for name in names:
        assert getattr(_qel, name).__module__ == "kelvara.qel"
        assert getattr(_qel, name).__qualname__ == name
