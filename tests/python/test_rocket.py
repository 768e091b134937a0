import json
import math

import pytest

import kelvara.qel as q

H54 = q.Motor.from_catalog("h54")
NO_SHAPE = ('`: "conical", "ogive", "elliptical", "power_series", "parabolic_series" or "haack"')
CHUTE = "a parachute takes diameter_m (and optionally canopy and drag_coefficient) or cd_s_m2 alone"
FINS = dict(root_chord_m=0.1, tip_chord_m=0.05, span_m=0.06, sweep_m=0.03, thickness_m=0.003,
            material="birch_plywood")


def trigger_message(text):
    return (f'trigger `{text}`: "apogee", "altitude" with altitude_m, "time" with time_s, or "motor_delay" '
            f'with an optional motor, and nothing else')


def airframe(name="Alpha"):
    return q.Rocket(name, 0.054).add_nose("ogive", 0.25, "abs").add_tube(0.8, 0.0015, "blue_tube")


def finned():
    return airframe().add_fins(3, **FINS).add_motor_tube(0.2, 0.029, 0.001, "kraft_phenolic")


def flying():
    return finned().set_motor(H54)


def components(rocket):
    """Every component of the design, by id, children included."""
    found = {}

    def walk(items):
        for c in items:
            found[c["id"]] = c
            walk(c.get("children", []))

    for stage in json.loads(rocket.design_json())["stages"]:
        walk(stage["components"])
    return found


def part(component):
    """The part's own fields, under its kind's key."""
    (fields,) = component["part"].values()
    return fields


def raises(call, message, exception=None):
    with pytest.raises(exception or q.QelError) as raised:
        call()
    assert str(raised.value) == message


# ---------------------------------------------------------------------------------------------
# Construction and the builder methods


@pytest.mark.parametrize("diameter, shown", [(0.0, "0"), (-1.0, "-1"), (math.inf, "inf"), (math.nan, "NaN")])
def test_constructor_refuses_a_diameter_out_of_domain(diameter, shown):
    raises(lambda: q.Rocket("A", diameter), f"rocket diameter, m is {shown}, outside its domain")


@pytest.mark.parametrize("shape", ["HAACK", " haack "])
def test_haack_keyword_makes_a_von_karman_nose(shape):
    nose = components(q.Rocket("A", 0.054).add_nose(shape, 0.25, "abs"))["nose"]
    assert part(nose)["shape"] == {"kind": "haack", "parameter": 0.0}


def test_ogive_without_a_parameter_is_tangent():
    nose = components(q.Rocket("A", 0.054).add_nose("ogive", 0.25, "abs"))["nose"]
    assert part(nose)["shape"] == {"kind": "ogive", "radius_ratio": 1.0}


REFUSED_BY_THIS_LAYER = [
    ("unknown shape", lambda r: r.add_transition(0.1, 0.04, 0.001, "abs", shape="Von Karman"),
     "no nose shape `Von Karman" + NO_SHAPE),
    ("series needs", lambda r: q.Rocket("B", 0.05).add_nose("Power Series", 0.2, "abs"),
     "a power_series shape needs its parameter"),
    ("conical takes none", lambda r: q.Rocket("B", 0.05).add_nose("conical", 0.2, "abs", parameter=0.5),
     "a conical shape takes no parameter"),
    ("capped alone", lambda r: q.Rocket("B", 0.05).add_nose("conical", 0.2, "abs", capped_shoulder=True),
     "a shoulder needs both shoulder_length_m and shoulder_wall_m"),
    ("shoulder wall alone", lambda r: q.Rocket("B", 0.05).add_nose("conical", 0.2, "abs", shoulder_wall_m=0.002),
     "a shoulder needs both shoulder_length_m and shoulder_wall_m"),
    ("transition parameter", lambda r: r.add_transition(0.1, 0.04, 0.001, "abs", parameter=0.5),
     "a transition's parameter needs its shape"),
    ("packed alone", lambda r: r.add_mass(0.05, packed_length_m=0.04),
     "a packed mass needs both packed_length_m and packed_diameter_m"),
    ("offset alone", lambda r: r.add_fins(3, offset_m=0.01, **FINS), "an offset_m needs its position"),
    ("cross-section", lambda r: r.add_fins(3, cross_section="ROUNDED-X", **FINS),
     "no fin cross-section `ROUNDED-X`"),
    ("position", lambda r: r.add_mass(0.05, position="side"),
     'no position `side`: "top", "middle", "bottom" or "after"'),
    ("canopy", lambda r: r.add_parachute("Main", diameter_m=1.0, canopy="ring sail"), "no canopy type `ring sail`"),
    ("chute with canopy and area", lambda r: r.add_parachute("Main", cd_s_m2=0.5, canopy="cross"), CHUTE),
    ("chute without drag", lambda r: r.add_parachute("Main"), CHUTE),
    ("chute with both", lambda r: r.add_parachute("Main", diameter_m=1.0, cd_s_m2=0.5), CHUTE),
    ("altitude without height", lambda r: r.add_parachute("Main", cd_s_m2=0.5, trigger="altitude"),
     trigger_message("altitude")),
    ("apogee with time", lambda r: r.add_parachute("Main", cd_s_m2=0.5, time_s=3.0), trigger_message("apogee")),
    ("drag before trigger", lambda r: r.add_parachute("Main", trigger="never"), CHUTE),
    # The facade's own messages come through whole.
    ("material", lambda r: r.add_tube(0.3, 0.001, "unobtainium"),
     "no built-in material `unobtainium` (`qel_design::materials` lists them)"),
    ("nose order", lambda r: r.add_nose("ogive", 0.2, "abs"), "the nose goes first, before any other body part"),
    ("motor before tube", lambda r: r.set_motor(H54), "a motor needs a motor tube to go in"),
    ("domain", lambda r: r.add_tube(-0.3, 0.001, "abs"), "tube length, m is -0.3, outside its domain"),
    ("fins on a nose", lambda r: q.Rocket("B", 0.05).add_nose("conical", 0.2, "abs").add_fins(3, **FINS),
     "fins, a motor tube and masses go on a body tube: add one first"),
]


@pytest.mark.parametrize("name, call, message", REFUSED_BY_THIS_LAYER, ids=[c[0] for c in REFUSED_BY_THIS_LAYER])
def test_refusals_leave_the_rocket_unchanged(name, call, message):
    rocket = airframe()
    before = rocket.design_json()
    raises(lambda: call(rocket), message)
    assert rocket.design_json() == before
    # Later calls go on as if nothing had happened.
    assert rocket.add_fins(4, **FINS) is rocket
    assert part(components(rocket)["fins"])["count"] == 4


def test_every_builder_returns_the_same_object():
    rocket = q.Rocket("Alpha", 0.054)
    assert rocket.add_nose("ogive", 0.25, "abs") is rocket
    assert rocket.add_tube(0.8, 0.0015, "blue_tube") is rocket
    assert rocket.add_fins(3, **FINS) is rocket
    assert rocket.add_motor_tube(0.2, 0.029, 0.001, "kraft_phenolic") is rocket
    assert rocket.add_mass(0.05) is rocket
    assert rocket.add_transition(0.1, 0.04, 0.001, "abs") is rocket
    assert rocket.set_motor(H54) is rocket
    assert rocket.add_parachute("Main", diameter_m=1.0) is rocket


def test_values_reach_the_design_unchanged():
    rocket = (q.Rocket("Alpha", 0.054)
              .add_nose("ogive", 0.2500000000000001, "abs", wall_m=0.002, shoulder_length_m=0.05,
                        shoulder_wall_m=0.0015, capped_shoulder=True, name="Tip")
              .add_tube(0.8, 0.0015, "blue_tube")
              .add_fins(3, cant_deg=90, position="Bottom", offset_m=-0.01, name="Can", **FINS)
              .add_motor_tube(0.2, 0.029, 0.001, "kraft_phenolic", overhang_m=0.01)
              .add_mass(0.05, position="middle", packed_length_m=0.04, packed_diameter_m=0.03)
              .add_transition(0.1, 0.03, -1.0, "abs", shape="haack", parameter=0.3333333333333333, solid=True))
    parts = components(rocket)
    assert list(parts) == ["nose", "tube", "fins", "motor-tube", "mass", "transition"]
    nose = parts["nose"]
    assert nose["name"] == "Tip"
    assert part(nose)["length_m"] == 0.2500000000000001
    assert part(nose)["shoulder"]["capped"] is True
    assert part(nose)["material"]["name"] == "ABS"
    fins = parts["fins"]
    assert fins["name"] == "Can"
    assert part(fins)["count"] == 3
    assert part(fins)["cant_rad"] == 1.5707963267948966
    assert part(fins)["material"]["name"] == "Birch plywood"
    assert fins["position"] == {"from": "bottom", "aft_offset_m": -0.01}
    assert part(parts["tube"])["length_m"] == 0.8
    assert part(parts["tube"])["material"]["name"].startswith("Blue Tube")
    assert parts["mass"]["position"] == {"from": "middle", "aft_offset_m": 0.0}
    assert part(parts["transition"])["shape"] == {"kind": "haack", "parameter": 0.3333333333333333}


def test_fins_without_a_position_sit_flush_with_the_tube_bottom():
    assert components(airframe().add_fins(3, **FINS))["fins"]["position"] == {"from": "bottom", "aft_offset_m": 0.0}
    assert part(components(airframe().add_fins(3, cross_section="Rounded ", **FINS))["fins"])["cross_section"] == \
        "rounded"


def test_argument_types_are_the_binding_layers():
    rocket = airframe()
    before = rocket.design_json()
    with pytest.raises(OverflowError):
        rocket.add_fins(-1, **FINS)
    with pytest.raises(OverflowError):
        rocket.add_fins(2 ** 32, **FINS)
    with pytest.raises(OverflowError):
        rocket.add_parachute("Main", cd_s_m2=0.5, trigger="motor_delay", motor=-1)
    with pytest.raises(OverflowError):
        rocket.add_parachute("Main", cd_s_m2=0.5, released_by=-1)
    with pytest.raises(TypeError, match=r"^Rocket\.add_mass\(\) argument 'position' must be str, not NoneType$"):
        rocket.add_mass(0.05, position=None)
    with pytest.raises(TypeError, match=r"^Rocket\.add_fins\(\) argument 'count' must be an int, not float$"):
        rocket.add_fins(3.0, **FINS)
    with pytest.raises(TypeError, match=r"argument 'capped_shoulder' must be bool, not int$"):
        q.Rocket("B", 0.05).add_nose("conical", 0.2, "abs", capped_shoulder=1)
    with pytest.raises(TypeError, match="solid"):
        rocket.add_transition(0.1, 0.04, 0.001, "abs", solid="yes")
    with pytest.raises(TypeError, match=r"missing required keyword-only argument: 'span_m'"):
        rocket.add_fins(3, root_chord_m=0.1, tip_chord_m=0.05, sweep_m=0.0, thickness_m=0.003, material="abs")
    with pytest.raises(TypeError):
        rocket.add_fins(3, 0.1, 0.05, 0.06, 0.03, 0.003, "abs")
    with pytest.raises(TypeError, match=r"^Rocket\.set_motor\(\) argument 'motor' must be a Motor, not str$"):
        rocket.set_motor("h54")
    with pytest.raises(TypeError):
        rocket.add_tube(0.3, 0.001, "abs", 0.05)  # diameter_m is keyword only
    assert rocket.design_json() == before


def test_one_motor_flies_in_two_rockets():
    motor = q.Motor.from_catalog("h54", delay_s=6.0)
    first = finned().set_motor(motor)
    second = finned().set_motor(motor)
    assert first.configuration == second.configuration == motor.designation
    assert first.mass_properties() == second.mass_properties()
    assert motor.delay_s == 6.0
    # A second motor replaces the first.
    first.set_motor(q.Motor.from_catalog("168H54-10A"))
    assert len(json.loads(first.design_json())["configurations"]) == 1


def test_parachutes_go_on_any_rocket_and_keep_no_design():
    rocket = flying()
    before = rocket.design_json()
    rocket.add_parachute("Drogue", cd_s_m2=0.3, trigger="Motor Delay")
    rocket.add_parachute("Main", diameter_m=1.2, canopy="Hemispherical", trigger="altitude", altitude_m=300,
                         released_by=None, lag_s=0.5)
    rocket.add_parachute("Cut", drag_coefficient=0.6, diameter_m=0.5, released_by=0)
    assert rocket.design_json() == before


# ---------------------------------------------------------------------------------------------
# Queries


NO_MOTOR = "the rocket has no motor; give it one with `Rocket::set_motor`"


@pytest.mark.parametrize("query", ["mass_properties", "static_margin_cal", "margin"])
def test_queries_need_a_motor(query):
    raises(lambda: getattr(finned(), query)(), NO_MOTOR)


def test_mass_properties_shape_and_domain():
    rocket = flying()
    properties = rocket.mass_properties()
    assert list(properties) == ["mass_kg", "cg_m", "inertia_kg_m2"]
    assert type(properties["mass_kg"]) is float
    assert len(properties["cg_m"]) == 3 and all(type(v) is float for v in properties["cg_m"])
    assert len(properties["inertia_kg_m2"]) == 3
    assert all(len(row) == 3 and all(type(v) is float for v in row) for row in properties["inertia_kg_m2"])
    assert properties["cg_m"][2] < 0  # aft of the nose tip
    assert rocket.mass_properties(time_s=0.0) == properties and rocket.mass_properties() is not properties
    raises(lambda: rocket.mass_properties(-1.0), "time, s is -1, outside its domain")
    raises(lambda: rocket.margin(math.nan), "time, s is NaN, outside its domain")


def test_burnout_loses_the_propellant():
    rocket = flying()
    burnt = rocket.mass_properties(100.0)["mass_kg"]
    assert (rocket.mass_properties(0)["mass_kg"] - burnt) == pytest.approx(H54.propellant_mass_kg, rel=1e-12)


def test_a_mass_at_the_top_raises_the_margin():
    plain = flying().static_margin_cal()
    weighted = flying().add_mass(0.05, position="top").static_margin_cal()
    assert type(plain) is float and weighted > plain


def test_margin_picture():
    picture = flying().margin(0.0, 0.5)
    assert list(picture) == ["mach", "angle_of_attack_rad", "roll_rad", "normal_force_slope_per_rad",
                             "slope_magnitude_sum_per_rad", "pitch_moment_slope_per_rad", "cp_station_m",
                             "margin_cal"]
    assert picture["mach"] == 0.5
    assert picture["margin_cal"] == flying().static_margin_cal(0.0, 0.5)


def test_a_rocket_with_no_normal_force_has_no_margin():
    rocket = (q.Rocket("Stub", 0.054).add_tube(0.8, 0.0015, "blue_tube")
              .add_motor_tube(0.2, 0.029, 0.001, "kraft_phenolic").set_motor(H54))
    assert rocket.static_margin_cal() is None
    picture = rocket.margin()
    assert len(picture) == 8
    assert picture["cp_station_m"] is None and picture["margin_cal"] is None


def test_attributes():
    rocket = finned()
    assert rocket.name == "Alpha"
    assert rocket.configuration is None
    assert rocket.notes == [] and rocket.notes is not rocket.notes
    rocket.set_motor(H54)
    assert rocket.configuration == H54.designation
    with pytest.raises(AttributeError):
        rocket.name = "Beta"


@pytest.mark.parametrize("name, shown", [("Alpha", 'Rocket("Alpha")'), ('Say "hi"', 'Rocket("Say \\"hi\\"")'),
                                         ("a\\b\n", 'Rocket("a\\\\b\\n")')])
def test_repr(name, shown):
    assert repr(q.Rocket(name, 0.05)) == shown


def test_design_json_of_a_new_rocket():
    text = q.Rocket("Alpha", 0.054).design_json()
    design = json.loads(text)
    assert list(design) == ["name", "stages", "reference_diameter", "configurations"]
    assert design["configurations"] == []
    assert text.startswith('{\n  "name": "Alpha",\n  "stages": [')
    assert not text.endswith("\n")


# ---------------------------------------------------------------------------------------------
# Access


class Reentrant:
    """A number whose conversion calls back into the rocket it is given to."""

    def __init__(self, rocket, call):
        self.rocket, self.call, self.raised = rocket, call, None

    def __float__(self):
        try:
            self.call(self.rocket)
        except RuntimeError as error:
            self.raised = error
        return 0.1


@pytest.mark.parametrize("inner", [
    lambda r: r.add_tube(0.3, 0.001, "abs"),
    lambda r: r.design_json(),
    lambda r: r.name,
    lambda r: repr(r),
])
def test_a_builder_refuses_calls_that_reenter_it(inner):
    rocket = airframe()
    before = rocket.design_json()
    reentrant = Reentrant(rocket, inner)
    rocket.add_fins(3, root_chord_m=reentrant, **{k: v for k, v in FINS.items() if k != "root_chord_m"})
    assert str(reentrant.raised) == "the rocket is in use by another call"
    # The outer call went on; the inner one changed nothing.
    assert list(components(rocket)) == ["nose", "tube", "fins"]
    rocket.add_mass(0.01)


def test_queries_share_the_rocket():
    rocket = flying()
    inner = Reentrant(rocket, lambda r: r.mass_properties())
    rocket.mass_properties(inner)
    assert inner.raised is None
    builder = Reentrant(rocket, lambda r: r.add_mass(0.01))
    rocket.mass_properties(builder)
    assert str(builder.raised) == "the rocket is in use by another call"
    assert "mass" not in components(rocket)


def test_an_exception_from_a_conversion_leaves_the_rocket_usable():
    class Broken:
        def __float__(self):
            raise ZeroDivisionError("nope")

    rocket = airframe()
    with pytest.raises(ZeroDivisionError):
        rocket.add_mass(Broken())
    assert rocket.add_mass(0.01) is rocket
