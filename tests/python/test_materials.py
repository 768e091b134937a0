import pytest

import kelvara.qel as q
from kelvara.qel import _qel


def test_materials_lists_the_table_ids_in_order():
    ids = _qel.materials()
    assert len(ids) == 49
    assert len(set(ids)) == 49
    assert all(type(i) is str for i in ids)
    assert ids[0] == "cardboard"
    assert ids[32] == "paper_bulk"
    assert ids[38] == "paper"
    assert ids[-1] == "kevlar_thread"
    assert ids == [
        "cardboard", "kraft_phenolic", "blue_tube", "quantum_tube", "fiberglass_g10",
        "fiberglass_filament_wound", "carbon_fiber", "aluminum_6061", "aluminum_7075", "steel",
        "titanium_6al4v", "brass", "balsa", "basswood", "birch", "spruce", "pine", "maple", "oak",
        "birch_plywood", "pla", "abs", "petg", "nylon", "polycarbonate", "acrylic", "acetal",
        "polystyrene", "pvc", "hdpe", "epoxy", "depron", "paper_bulk", "ripstop_nylon",
        "ripstop_nylon_heavy", "silnylon", "mylar", "polyethylene_film", "paper", "nomex_cloth",
        "nylon_cord_type_i", "paracord_type_iii", "tubular_nylon_half_inch",
        "tubular_nylon_9_16_inch", "tubular_nylon_1_inch", "kevlar_cord_eighth_inch",
        "kevlar_cord_quarter_inch", "elastic_cord_quarter_inch", "kevlar_thread",
    ]


def test_every_call_makes_a_new_list():
    first = _qel.materials()
    second = _qel.materials()
    assert first == second
    assert first is not second
    first.clear()
    assert len(_qel.materials()) == 49


def test_signature_and_docstring():
    assert _qel.materials.__text_signature__ == "()"
    doc = _qel.materials.__doc__
    for example in ('"abs"', '"kraft_phenolic"', '"birch_plywood"', "Rocket",
                    "qel_design::materials"):
        assert example in doc


def test_takes_no_arguments():
    with pytest.raises(TypeError):
        _qel.materials(1)
    with pytest.raises(TypeError):
        _qel.materials(kind="bulk")


def test_reexported_by_the_package():
    assert q.materials() == _qel.materials()
