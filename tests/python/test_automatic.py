"""The automatic mapping and ragdoll on the Mapping object, and progress callbacks."""

import threading

import pytest

import mvlcore
from conftest import EXAMPLES, MAPPINGS, hero

EXAMPLE_CHARACTERS = sorted((EXAMPLES / "characters").iterdir())


def parts(m):
    return (
        m.pelvis, m.ik_excluded_bones,
        [(p.type, p.auxiliary, p.extension, p.coronal_location, p.transverse_location,
          p.sagittal_location, p.auxiliary_ik_normal_plane, p.extension_ik_normal_plane)
         for p in m.spines + m.limbs + m.effectors],
        m.spine_names, m.limb_names, m.effector_names,
    )


def automatic(path):
    mapping = mvlcore.Character.load(path).mapping.copy()
    mapping.compute_automatic_mapping()
    return mapping


def automatic_biped():
    mapping = mvlcore.Mapping.load(MAPPINGS / "bipedV6.bin")
    mapping.compute_automatic_mapping()
    return mapping


@pytest.mark.parametrize("make", [lambda p=p: automatic(p) for p in EXAMPLE_CHARACTERS] +
                         [automatic_biped],
                         ids=[p.name for p in EXAMPLE_CHARACTERS] + ["biped"])
def test_the_automatic_mapping_is_valid_and_deterministic(make):
    first = make()
    check = first.check()
    assert check and check.text == ""
    assert parts(make()) == parts(first)
    first.auto_configure_ragdoll()
    again = make()
    again.auto_configure_ragdoll()
    assert again.rigid_bodies == first.rigid_bodies
    assert first.pelvis == first.rigid_bodies[0]


def test_the_biped_gets_its_limbs_and_ragdoll():
    m = automatic_biped()
    names = [b.name for b in m.skeleton.bones]
    assert m.limb_names == ("LeftLeg", "RightLeg", "LeftArm", "RightArm", "neck")
    assert [names[i] for i in m.spines[0].extension] == ["spine1", "chest"]
    assert len(m.effectors) == 20 and names[m.pelvis] == "pelvis"
    m.auto_configure_ragdoll()
    assert [names[i] for i in m.rigid_bodies] == [
        "pelvis", "spine1", "chest", "thighL", "shinL", "footL", "thighR", "shinR", "footR",
        "upperArmL", "forearmL", "handL", "upperArmR", "forearmR", "handR", "neck", "head",
        "headEnd"]


def test_mappings_computed_on_several_threads_at_once_agree():
    results = [None] * 4

    def work(i):
        results[i] = parts(automatic_biped())

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == results[0] for r in results)


def test_refusals_raise_and_change_nothing():
    character = mvlcore.Character.load(hero(6, "chr"))
    with pytest.raises(ValueError, match="copy"):
        character.mapping.compute_automatic_mapping()
    with pytest.raises(ValueError, match="copy"):
        character.mapping.auto_configure_ragdoll()
    mapping = character.mapping.copy()
    with pytest.raises(ValueError, match="finite"):
        mapping.compute_automatic_mapping(float("nan"))
    assert parts(mapping) == parts(character.mapping)


@pytest.mark.parametrize("load", [
    lambda progress: mvlcore.Mapping.load(MAPPINGS / "mappingV0.bin", progress=progress),
    lambda progress: mvlcore.Character.load(hero(0, "mchr"), progress=progress),
    lambda progress: automatic_biped().compute_automatic_mapping(progress=progress),
], ids=["mapping", "character", "automatic mapping"])
def test_progress_rises_to_one(load):
    seen = []
    load(seen.append)
    assert seen[0] == 0.0 and seen[-1] == 1.0
    assert seen == sorted(seen) and len(set(seen)) == len(seen) > 2
    assert all(isinstance(v, float) for v in seen)


def test_a_raising_progress_callback_is_raised_after_the_call():
    calls = []

    def fail(value):
        calls.append(value)
        raise KeyError("stop")

    with pytest.raises(KeyError, match="stop"):
        mvlcore.Character.load(hero(0, "chr"), progress=fail)
    assert calls == [0.0]  # never called again once it raised
    with pytest.raises(TypeError):
        mvlcore.Mapping.load(MAPPINGS / "mappingV6.bin", progress=3)


def test_a_failed_load_reports_its_error_not_the_progress():
    seen = []
    with pytest.raises(mvlcore.FileAccessError):
        mvlcore.Character.load(hero(9, "chr"), progress=seen.append)
    assert seen == [0.0]
