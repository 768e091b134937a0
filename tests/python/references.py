"""What a flight or a run keeps of the Python functions it was given: nothing, once it is made."""

import gc
import sys
import weakref


def assert_no_references_left(fly):
    """`fly(drag)` makes a flight or a run with the drag function `drag`."""

    def drag(mach, thrusting):
        return 0.5

    before = sys.getrefcount(drag)
    fly(drag)
    assert sys.getrefcount(drag) == before

    class Custom(Exception):
        pass

    def failing(mach, thrusting):
        raise Custom()

    before = sys.getrefcount(failing)
    ref = None
    try:
        fly(failing)
    except Custom as e:
        ref = weakref.ref(e)
    assert sys.getrefcount(failing) == before
    gc.collect()
    assert ref is not None and ref() is None
