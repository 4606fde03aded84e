"""Characters: loading every version in both forms, the views, saving and the failures."""

import pytest

import mvlcore
from conftest import EXAMPLES, edited, hero, patched, without_skeleton


def summary(c):
    """Everything the views show, as plain values."""
    return (
        c.name,
        c.main_asset_groups,
        [(g.name, [(u.mesh, u.group) for u in g.children], g.weights,
          [(u.mesh, u.group) for u in g.excluded]) for g in c.asset_groups],
        [(m.name, m.shading_groups, [(u.mesh, u.group) for u in m.excluded])
         for m in c.mesh_assets],
        [(g.filename, g.half_extents) for g in c.geometry_assets],
        [(g.name, g.shader_assets, g.shader_attributes) for g in c.shading_groups],
        [(a.name, a.category) for a in c.shader_assets],
        [(a.name, a.type, a.min_value, a.max_value, a.file_name, a.use_random_value, a.pp_attr)
         for a in c.shader_attributes],
        [(t.name, t.parent, [(o.group, o.weights) for o in t.weight_overrides])
         for t in c.rendering_types],
        [(b.name, b.index, b.father, b.children, b.position, b.orientation)
         for b in c.skeleton.bones],
    )


@pytest.mark.parametrize("version", range(7))
def test_every_version_loads_alike_from_both_forms(version):
    binary = mvlcore.Character.load(hero(version, "chr"))
    xml = mvlcore.Character.load(hero(version, "mchr"))
    assert binary.file_version == xml.file_version == version
    assert summary(binary) == summary(xml)
    assert binary.mesh_assets and len(binary.skeleton) > 0


@pytest.mark.parametrize("name, version", [("townsfolk.mchr", 6), ("soldier.bin", 6),
                                           ("townsfolk_v5.bin", 5)])
def test_example_characters_load_and_convert_to_the_other_form(tmp_path, name, version):
    c = mvlcore.Character.load(EXAMPLES / "characters" / name)
    assert c.file_version == version
    other = tmp_path / ("copy.chr" if name.endswith(".mchr") else "copy.mchr")
    c.save(other)
    copy = mvlcore.Character.load(other)
    assert copy.file_version == 6
    assert summary(copy) == summary(c)


def test_views_show_the_records_of_the_file():
    c = mvlcore.Character.load(hero(6, "mchr"))
    assert c.name == "hero"
    assert c.main_asset_groups == (0, 1)
    heads = c.asset_groups[0]
    assert heads.name == "heads"
    assert [(u.group, u.mesh, u.is_group, u.is_mesh) for u in heads.children] == [
        (2, -1, True, False), (-1, 1, False, True)]
    assert heads.weights == (30.0, 70.0)
    assert c.asset_groups[2].excluded == (c.asset_groups[2].excluded[0],)
    assert c.asset_groups[2].excluded[0].group == 3
    assert [m.name for m in c.mesh_assets] == ["hatA", "hatB", "torso", "legs"]
    assert c.mesh_assets[2].shading_groups == (0, 1)
    assert (c.geometry_assets[0].filename, c.geometry_assets[0].half_extents) == (
        "/data/hero/body.abc", (1.0, 2.0, 0.5))
    assert [(t.name, t.parent) for t in c.rendering_types] == [("base", -1), ("child", 0)]
    assert [a.type for a in c.shader_attributes] == [mvlcore.ShaderAttribute.FLOAT,
                                                     mvlcore.ShaderAttribute.FILE_NAME]
    bones = c.skeleton.bones
    assert [(b.name, b.index, b.father, b.children) for b in bones] == [
        ("bone0", 0, -1, (1,)), ("bone1", 1, 0, (2,)), ("bone2", 2, 1, ())]
    assert bones[0].position == (0.0, 0.0, 1.0)
    assert bones[2].orientation == (0.0, 0.0, 0.0, 1.0)
    assert bones[2].world_position == pytest.approx((0.0, 0.0, 1.2))
    assert c.skeleton.find("bone1") == 1 and c.skeleton.find("nobody") == -1
    assert c.mapping.pelvis == 0 and not c.mapping.editable


def test_views_are_copies_that_outlive_the_character():
    c = mvlcore.Character.load(hero(6, "chr"))
    groups, mapping = c.asset_groups, c.mapping
    del c
    assert mapping.skeleton.bones[1].name == "bone1"  # the mapping keeps the character alive
    del mapping
    assert groups[0].name == "heads" and groups[0].weights == (30.0, 70.0)


@pytest.mark.parametrize("version", [3, 4, 5, 6])
@pytest.mark.parametrize("suffix", ["chr", "mchr"])
def test_round_trip_through_every_writable_version(tmp_path, version, suffix):
    original = mvlcore.Character.load(hero(6, "mchr"))
    path = tmp_path / f"saved.{suffix}"
    original.save(path, version=version)
    copy = mvlcore.Character.load(path)
    assert copy.file_version == version
    if version >= 5:
        kept = summary(original)
        if version == 5:  # version 5 has no rendering-type parents
            types = [(name, -1, overrides) for name, _, overrides in kept[8]]
            kept = kept[:8] + (types,) + kept[9:]
        assert summary(copy) == kept
    else:
        assert copy.name == original.name
        assert summary(copy)[9] == summary(original)[9]
        assert {m.name for m in copy.mesh_assets} == {m.name for m in original.mesh_assets}


def test_format_argument_overrides_the_extension(tmp_path):
    c = mvlcore.Character.load(hero(6, "mchr"))
    path = tmp_path / "hero.data"
    c.save(path, format="xml")
    assert path.read_bytes().startswith(b"<")
    assert mvlcore.Character.load(path, format="xml").name == "hero"
    with pytest.raises(mvlcore.Error):
        mvlcore.Character.load(path)  # read as binary by its extension


@pytest.mark.parametrize("call, message", [
    (lambda c, p: c.save(p / "a.chr", version=2), "versions 3 to 6"),
    (lambda c, p: c.save(p / "a.chr", version=7), "versions 3 to 6"),
    (lambda c, p: c.save(p / "a.chr", format="json"), "format"),
    (lambda c, p: mvlcore.Character.load(hero(6, "chr"), format="text"), "format"),
])
def test_bad_arguments_raise_value_error(tmp_path, call, message):
    c = mvlcore.Character.load(hero(6, "chr"))
    with pytest.raises(ValueError, match=message):
        call(c, tmp_path)


def test_unwritable_file_raises_file_access_error(tmp_path):
    c = mvlcore.Character.load(hero(6, "chr"))
    target = tmp_path / "missing" / "hero.chr"
    with pytest.raises(mvlcore.FileAccessError) as raised:
        c.save(target)
    assert str(target) in str(raised.value) and "cannot be written" in str(raised.value)
    assert raised.value.code == 1


def damaged(tmp_path, kind):
    """A damaged character file of the given kind."""
    if kind == "missing":
        return tmp_path / "nowhere.chr"
    if kind == "bad magic":
        return patched(tmp_path, hero(6, "chr"), "magic.chr", 0, b"\x00\x00")
    if kind == "version 7 binary":
        return patched(tmp_path, hero(6, "chr"), "v7.chr", 2, (7).to_bytes(4, "little"))
    if kind == "version 7 xml":
        return edited(tmp_path, hero(6, "mchr"), "v7.mchr", 'Version="6"', 'Version="7"')
    if kind == "truncated":
        return patched(tmp_path, hero(6, "chr"), "cut.chr", 600, None)
    if kind == "not xml":
        path = tmp_path / "text.mchr"
        path.write_text("<XMLSerialization Version=\"6\"><morvelObject")
        return path
    if kind == "no skeleton":
        return without_skeleton(tmp_path, hero(6, "mchr"), "noskeleton.mchr")
    if kind == "bad bone index":
        return edited(tmp_path, hero(6, "mchr"), "badbone.mchr",
                      '<specificBoneIndex value="2"/>', '<specificBoneIndex value="9"/>')
    raise AssertionError(kind)


@pytest.mark.parametrize("kind, error, code, version, words", [
    ("missing", mvlcore.FileAccessError, 1, None, "does not exist"),
    ("bad magic", mvlcore.BadMagicError, 3, None, "bad magic"),
    ("version 7 binary", mvlcore.UnsupportedVersionError, 2, 7, "unsupported file version 7"),
    ("version 7 xml", mvlcore.UnsupportedVersionError, 2, 7, "unsupported file version 7"),
    ("truncated", mvlcore.DamagedFileError, 2, 6, "damaged"),
    ("not xml", mvlcore.DamagedFileError, 2, None, "damaged"),
    ("no skeleton", mvlcore.MissingSkeletonError, 4, 6, "no skeleton"),
    ("bad bone index", mvlcore.InvalidSkeletonError, 4, 6, "skeleton description is invalid"),
])
def test_damaged_files_raise_the_exception_of_their_problem(tmp_path, kind, error, code, version,
                                                            words):
    path = damaged(tmp_path, kind)
    with pytest.raises(error) as raised:
        mvlcore.Character.load(path)
    e = raised.value
    assert isinstance(e, mvlcore.Error)
    assert (e.code, e.version, e.path) == (code, version, str(path))
    assert str(path) in str(e) and words in str(e)
    if error is not mvlcore.MissingSkeletonError:
        assert type(e) is error
