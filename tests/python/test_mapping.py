"""Mappings: every version in both forms, the check, saving, and the failures."""

import pytest

import mvlcore
from conftest import MAPPINGS, edited, hero, patched, without_skeleton


def summary(m):
    return (
        [(b.name, b.father, b.position, b.orientation) for b in m.skeleton.bones],
        m.pelvis, m.up_axis, m.front_axis, m.ik_excluded_bones,
        [(p.type, p.auxiliary, p.extension, p.coronal_location, p.transverse_location,
          p.sagittal_location, p.auxiliary_ik_normal_plane, p.extension_ik_normal_plane)
         for p in m.spines + m.limbs + m.effectors],
        m.spine_names, m.limb_names, m.effector_names,
    )


@pytest.mark.parametrize("version", range(7))
def test_every_version_loads_alike_from_both_forms(version):
    binary = mvlcore.Mapping.load(MAPPINGS / f"mappingV{version}.bin")
    xml = mvlcore.Mapping.load(MAPPINGS / f"mappingV{version}.xml")
    assert summary(binary) == summary(xml)
    assert len(binary.skeleton) == 11 and len(binary.limbs) == 4 and len(binary.spines) == 1
    assert binary.skeleton.bones[binary.pelvis].name == "pelvis"
    assert binary.check() and binary.check().text == ""
    assert binary.editable


def test_limbs_read_as_parts_of_the_skeleton():
    m = mvlcore.Mapping.load(MAPPINGS / "mappingV6.bin")
    names = [b.name for b in m.skeleton.bones]
    ends = [(names[p.extension[0]], names[p.extension[1]]) for p in m.limbs]
    assert ("armL", "handL") in ends and ("thighR", "footR") in ends
    assert m.up_axis == pytest.approx((0.0, 1.0, 0.0))  # stored (0, 2, 0), normalised
    assert m.ik_excluded_bones == (3,)


@pytest.mark.parametrize("suffix, format, xml", [("xml", None, True), ("bin", None, False),
                                                 ("data", "xml", True), ("xml", "binary", False)])
def test_round_trip(tmp_path, suffix, format, xml):
    original = mvlcore.Mapping.load(MAPPINGS / "mappingV3.xml")
    path = tmp_path / f"saved.{suffix}"
    original.save(path, format=format)
    assert path.read_bytes().startswith(b"<") == xml
    assert summary(mvlcore.Mapping.load(path)) == summary(original)


def test_a_characters_mapping_is_copied_to_be_saved(tmp_path):
    character = mvlcore.Character.load(hero(6, "chr"))
    copy = character.mapping.copy()
    assert copy.editable and summary(copy) == summary(character.mapping)
    copy.save(tmp_path / "hero.xml")
    assert summary(mvlcore.Mapping.load(tmp_path / "hero.xml")) == summary(copy)


def test_check_reports_a_missing_pelvis(tmp_path):
    path = edited(tmp_path, MAPPINGS / "mappingV6.xml", "nopelvis.xml",
                  '<pelvisBoneIndex value="0"/>', '<pelvisBoneIndex value="-1"/>')
    check = mvlcore.Mapping.load(path).check()
    assert not check and not check.valid
    assert check.text == "No pelvis bone; "


def damaged(tmp_path, kind):
    source = MAPPINGS / "mappingV6.xml"
    if kind == "missing":
        return tmp_path / "nowhere.bin"
    if kind == "version 7 binary":
        return patched(tmp_path, MAPPINGS / "mappingV6.bin", "v7.bin", 0,
                       (7).to_bytes(4, "little"))
    if kind == "truncated":
        return patched(tmp_path, MAPPINGS / "mappingV6.bin", "cut.bin", 300, None)
    if kind == "no skeleton":
        return without_skeleton(tmp_path, source, "noskeleton.xml")
    if kind == "bad bone index":
        return edited(tmp_path, source, "bad.xml", '<specificBoneIndex value="10"/>',
                      '<specificBoneIndex value="12"/>')
    raise AssertionError(kind)


@pytest.mark.parametrize("kind, error, code, words", [
    ("missing", mvlcore.FileAccessError, 1, "does not exist"),
    ("version 7 binary", mvlcore.UnsupportedVersionError, 2, "unsupported file version 7"),
    ("truncated", mvlcore.DamagedFileError, 2, "damaged"),
    ("no skeleton", mvlcore.MissingSkeletonError, 3, "no skeleton"),
    ("bad bone index", mvlcore.InvalidSkeletonError, 4, "invalid"),
])
def test_damaged_files_raise_the_exception_of_their_problem(tmp_path, kind, error, code, words):
    path = damaged(tmp_path, kind)
    with pytest.raises(error) as raised:
        mvlcore.Mapping.load(path)
    assert type(raised.value) is error
    assert raised.value.code == code
    assert str(path) in str(raised.value) and words in str(raised.value)
    assert "mapping file" in str(raised.value)
