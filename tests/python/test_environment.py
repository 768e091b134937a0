import gc
import math
import weakref

import pytest

import kelvara.qel as q


def calm(height_m):
    return (0.0, 0.0)


def test_a_site_alone_is_calm_with_ellipsoidal_gravity():
    environment = q.Environment(0, 0, 0)
    assert repr(environment) == "Environment(latitude_deg=0, longitude_deg=0, elevation_m=0)"
    assert q.Environment.__module__ == "kelvara.qel"


@pytest.mark.parametrize("args, shown", [
    ((32.990254, -106.974998, 1400.5),
     "Environment(latitude_deg=32.990254, longitude_deg=-106.974998, elevation_m=1400.5)"),
    # Through radians and back a last digit may move.
    ((28.5, 540, -10), "Environment(latitude_deg=28.500000000000004, longitude_deg=540, elevation_m=-10)"),
    ((90, 0.5, 0.25), "Environment(latitude_deg=90, longitude_deg=0.5, elevation_m=0.25)"),
])
def test_repr_shows_the_site(args, shown):
    assert repr(q.Environment(*args)) == shown


class Number:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class Index:
    def __index__(self):
        return 10


def test_numbers_are_taken_as_float_takes_them():
    assert repr(q.Environment(Number(45.0), Index(), True)) == \
        "Environment(latitude_deg=45, longitude_deg=10, elevation_m=1)"
    assert repr(q.Environment(latitude_deg=1, longitude_deg=2, elevation_m=3)) == \
        "Environment(latitude_deg=1, longitude_deg=2, elevation_m=3)"


REFUSED = [
    (dict(args=(91, 0, 0)), "geodetic latitude (rad) is outside its domain: 1.5882496193148399"),
    (dict(args=(float("nan"), 0, 0)), "geodetic latitude (rad) is outside its domain: NaN"),
    (dict(args=(0, float("inf"), 0)), "longitude (rad) is outside its domain: inf"),
    (dict(args=(0, 0, float("-inf"))), "ellipsoidal height (m) is outside its domain: -inf"),
    (dict(gravity="constant"),
     "no gravity `constant`: \"ellipsoidal\", \"vertical\" or \"vertical_taylor\""),
    (dict(gravity="flat"), "no gravity `flat`: \"ellipsoidal\", \"vertical\" or \"vertical_taylor\""),
    (dict(gravity=" Flat-Earth "),
     "no gravity ` Flat-Earth `: \"ellipsoidal\", \"vertical\" or \"vertical_taylor\""),
    (dict(wind=calm, wind_from_deg=90), "a wind function and a constant wind were both given; give one"),
    (dict(wind=calm, wind_speed_m_s=float("nan")),
     "a wind function and a constant wind were both given; give one"),
    (dict(wind=3), "`wind` must be a function, and is not callable"),
    # The callable test comes before the constant-wind test.
    (dict(wind="west", wind_speed_m_s=5), "`wind` must be a function, and is not callable"),
    (dict(wind_from_deg=float("inf")), "wind direction, degrees is inf, outside its domain"),
    # The site is checked before the gravity keyword.
    (dict(args=(91, 0, 0), gravity="flat"), "geodetic latitude (rad) is outside its domain: 1.5882496193148399"),
]


def make(args=(0, 0, 0), **kwargs):
    return q.Environment(*args, **kwargs)


@pytest.mark.parametrize("kwargs, message", REFUSED)
def test_refusals_are_qel_errors(kwargs, message):
    with pytest.raises(q.QelError) as raised:
        make(**kwargs)
    assert str(raised.value) == message


@pytest.fixture(scope="module")
def rocket():
    return (q.Rocket("Probe", 0.054).add_nose("ogive", 0.25, "abs").add_tube(0.8, 0.0015, "blue_tube")
            .add_fins(3, root_chord_m=0.1, tip_chord_m=0.05, span_m=0.06, sweep_m=0.03, thickness_m=0.003,
                      material="birch_plywood")
            .add_motor_tube(0.2, 0.029, 0.001, "kraft_phenolic").set_motor(q.Motor.from_catalog("h54")))


def flown(rocket, environment):
    """The whole flight in the environment as JSON: equal texts are the same physics to the last bit."""
    return q.Flight(rocket, environment, 2.0).to_json()


@pytest.fixture(scope="module")
def by_model(rocket):
    models = ("ellipsoidal", "vertical", "vertical_taylor")
    flights = {model: flown(rocket, make(gravity=model)) for model in models}
    # Each model flies a flight of its own, so a keyword that chose another would show.
    assert len(set(flights.values())) == 3
    return flights


@pytest.mark.parametrize("gravity, model", [
    (None, "ellipsoidal"),
    ("ellipsoidal", "ellipsoidal"),
    ("vertical", "vertical"),
    ("vertical_taylor", "vertical_taylor"),
    (" Vertical-Taylor ", "vertical_taylor"),
    ("VERTICAL", "vertical"),
    ("Ellipsoidal", "ellipsoidal"),
])
def test_gravity_keywords(rocket, by_model, gravity, model):
    environment = make() if gravity is None else make(gravity=gravity)
    assert flown(rocket, environment) == by_model[model]


def test_winds(rocket):
    still = flown(rocket, make())
    # A calm function, with a zero constant wind beside it, flies as no wind.
    assert flown(rocket, make(wind=calm)) == still
    assert flown(rocket, make(wind=calm, wind_speed_m_s=0.0, wind_from_deg=-0.0)) == still
    # A direction alone is a constant (calm) wind made through the facade, and is checked.
    assert flown(rocket, make(wind_from_deg=90)) == still
    # A constant wind is the air's velocity from its speed and direction, as a function giving
    # that velocity is.
    west = flown(rocket, make(wind=None, wind_speed_m_s=5, wind_from_deg=270))
    rad = 270 * (math.pi / 180)
    assert west != still
    assert flown(rocket, make(wind=lambda h: (-5 * math.sin(rad), -5 * math.cos(rad)))) == west
    # Any callable is a wind function, called for the air's velocity.
    blowing = flown(rocket, make(wind=lambda h: (1.0, 2.0)))
    assert blowing not in (still, west)

    def callable_of(velocity):
        return type("Callable", (), {"__call__": lambda self, h: velocity})()

    assert flown(rocket, make(wind=callable_of((1.0, 2.0)))) == blowing
    assert flown(rocket, make(wind=callable_of((0.0, 0.0)))) == still


@pytest.mark.parametrize("kwargs", [
    dict(args=("0", 0, 0)),
    dict(args=(0, 0)),
    dict(args=(0, 0, 0, 0)),
    dict(gravity=1),
    dict(gravity=None),
    dict(wind_speed_m_s=None),
    dict(wind_speed_m_s="5"),
    dict(altitude=3),
])
def test_wrong_arguments_are_type_errors(kwargs):
    with pytest.raises(TypeError):
        make(**kwargs)


def test_type_errors_name_the_argument():
    with pytest.raises(TypeError, match=r"^Environment\(\) argument 'wind_from_deg' must be a real number, "
                                        r"not str$"):
        make(wind_from_deg="north")
    with pytest.raises(TypeError, match=r"^Environment\(\) argument 'gravity' must be str, not int$"):
        make(gravity=1)


def test_an_exception_from_float_conversion_stands():
    class Broken:
        def __float__(self):
            raise ArithmeticError("no value")

    with pytest.raises(ArithmeticError, match="^no value$"):
        q.Environment(Broken(), 0, 0)


def test_the_cycle_collector_sees_the_wind_function():
    class Wind:
        def __call__(self, height_m):
            return (0.0, 0.0)

    wind = Wind()
    wind.environment = q.Environment(0, 0, 0, wind=wind)  # a cycle through the held function
    alive = weakref.ref(wind)
    del wind
    gc.collect()
    assert alive() is None


def test_environments_are_immutable():
    environment = q.Environment(0, 0, 0)
    with pytest.raises(AttributeError):
        environment.wind = calm
    with pytest.raises(TypeError):
        q.Environment.extra = 1
