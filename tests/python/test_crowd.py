"""The crowd repartition: the same results as the C interface, bulk input and output, the
association file, threads, and memory over many runs."""

import gc
import logging
import sys
import threading
import time

import numpy as np
import pytest

import mvlcore
from conftest import EXAMPLES, edited, hero

TOWNSFOLK = EXAMPLES / "characters" / "townsfolk.mchr"
SOLDIER = EXAMPLES / "characters" / "soldier.bin"


@pytest.fixture(autouse=True)
def quiet_library():
    """The example characters warn for every entity (a simulation value they name is missing);
    the tests that look at messages raise the level themselves."""
    mvlcore.set_log_level(logging.ERROR)
    yield
    mvlcore.set_log_level(logging.INFO)


def mixed_entities(n):
    """n entities over both example characters and every rendering type, -1 included."""
    rng = np.random.default_rng(7)
    characters = rng.integers(0, 2, n, dtype=np.int32)
    types = np.where(characters == 0, rng.integers(-1, 3, n), rng.integers(-1, 2, n))
    return characters, types.astype(np.int32)


def crowd_of(characters, types, seed):
    crowd = mvlcore.Crowd(seed=seed)
    assert crowd.add_character(TOWNSFOLK) == 0
    assert crowd.add_character(SOLDIER) == 1
    crowd.add_entities(characters, types)
    crowd.compute()
    return crowd


def python_results(crowd, attributes):
    per_entity = []
    for e in range(crowd.result_count):
        values = tuple(crowd.shader_value(e, name) for name in attributes)
        per_entity.append((crowd.mesh_names(e), crowd.geometry_file(e), values))
    return per_entity


def attributes_of(crowd):
    return sorted(set(crowd.shader_attribute_names(0)) | set(crowd.shader_attribute_names(1)))


def test_results_equal_those_of_the_c_interface(c_interface):
    characters, types = mixed_entities(600)
    crowd = crowd_of(characters, types, seed=2016)
    attributes = attributes_of(crowd) + ["no such attribute"]
    expected = c_interface.crowd([TOWNSFOLK, SOLDIER], list(zip(characters.tolist(),
                                                                 types.tolist())),
                                 2016, attributes)
    got = python_results(crowd, attributes)
    assert got == expected
    # The bulk forms hold the same values.
    offsets, meshes = crowd.mesh_assets()
    names = [crowd.mesh_asset_names(c) for c in range(2)]
    for e, (mesh_names, _, values) in enumerate(expected):
        chosen = meshes[offsets[e]:offsets[e + 1]]
        assert tuple(names[characters[e]][m] for m in chosen) == mesh_names
    for k, name in enumerate(attributes):
        column = [values[k] for _, _, values in expected]
        bulk = crowd.shader_values(name)
        assert bulk.dtype == np.float32 and bulk.shape == (600,)
        assert [None if np.isnan(v) else float(v) for v in bulk] == column


def test_the_seed_changes_the_shader_values_only():
    characters, types = mixed_entities(50)
    a, b = crowd_of(characters, types, 1), crowd_of(characters, types, 2)
    assert all(np.array_equal(x, y) for x, y in zip(a.mesh_assets(), b.mesh_assets()))
    assert [a.shader_texts(e) for e in range(50)] != [b.shader_texts(e) for e in range(50)]
    assert a.seed == 1 and mvlcore.Crowd(seed=-1).seed == 2**32 - 1


def test_entities_are_checked_before_any_is_added():
    crowd = mvlcore.Crowd()
    crowd.add_character(TOWNSFOLK)
    assert list(crowd.add_entities([0, 0, 0], 1)) == [0, 1, 2]  # a single value is repeated
    cases = [
        (lambda: crowd.add_entities([0, 1], [0, 0]), "entry 1: character 1 is not"),
        (lambda: crowd.add_entities([0, 0], [2, 3]), "entry 1: rendering type 3 is not below"),
        (lambda: crowd.add_entity(0, 3), "rendering type 3"),
        (lambda: crowd.add_entities([0, 0, 0], [0, 0]), "differ in length"),
        (lambda: crowd.add_entities([[0]], [0]), "one-dimensional"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError, match=message):
            call()
    assert crowd.entity_count == 3
    assert crowd.add_entity(0, -1) == 3


def test_queries_of_entities_without_results():
    crowd = mvlcore.Crowd()
    crowd.add_character(TOWNSFOLK)
    crowd.add_entity(0, 0)
    with pytest.raises(IndexError):
        crowd.mesh_names(0)  # not computed yet
    crowd.compute()
    assert crowd.geometry_file(5) is None and crowd.shader_value(5, "hueShift") is None
    with pytest.raises(IndexError):
        crowd.shader_texts(1)
    with pytest.raises(IndexError):
        crowd.rendering_type_names(1)
    offsets, meshes = mvlcore.Crowd().mesh_assets()
    assert list(offsets) == [0] and len(meshes) == 0


def test_a_character_that_does_not_load_raises_its_error(tmp_path):
    crowd = mvlcore.Crowd()
    with pytest.raises(mvlcore.FileAccessError):
        crowd.add_character(tmp_path / "nowhere.chr")
    bad = edited(tmp_path, hero(6, "mchr"), "v9.mchr", 'Version="6"', 'Version="9"')
    with pytest.raises(mvlcore.UnsupportedVersionError):
        crowd.add_character(bad)
    assert crowd.character_count == 0
    assert crowd.add_character(TOWNSFOLK) == crowd.add_character(TOWNSFOLK) == 0
    assert crowd.character_files == (str(TOWNSFOLK),)


def test_refresh_keeps_the_index_and_reports_a_file_gone(tmp_path):
    path = tmp_path / "hero.chr"
    path.write_bytes(hero(6, "chr").read_bytes())
    crowd = mvlcore.Crowd()
    c = crowd.add_character(path)
    crowd.refresh_character(c)
    path.unlink()
    with pytest.raises(mvlcore.FileAccessError):
        crowd.refresh_character(c)
    with pytest.raises(IndexError):
        crowd.refresh_character(4)
    with pytest.raises(ValueError):
        crowd.add_entity(c, 0)  # unusable until a refresh works


def test_association_file_gives_entities_and_seed(c_interface, tmp_path):
    crowd = mvlcore.Crowd()
    crowd.add_character(TOWNSFOLK)
    crowd.add_character(SOLDIER)
    positions = crowd.load_associations(EXAMPLES / "crowd.xml")
    assert crowd.seed == 2016 and len(positions) == 240
    skipped = np.flatnonzero(positions < 0)
    assert len(skipped) == 2  # the two entries with a negative entity identifier
    assert list(positions[positions >= 0]) == list(range(238))
    crowd.compute()
    characters = crowd.entity_characters()
    assert len(characters) == 238


@pytest.mark.parametrize("content, error", [
    (None, mvlcore.FileAccessError),
    ("not xml at all", mvlcore.DamagedFileError),
])
def test_unreadable_association_files(tmp_path, content, error):
    path = tmp_path / "crowd.xml"
    if content is not None:
        path.write_text(content)
    crowd = mvlcore.Crowd()
    with pytest.raises(error, match="asset-association file"):
        crowd.load_associations(path)


def test_association_entries_that_name_no_character_add_nothing():
    crowd = mvlcore.Crowd()
    crowd.add_character(TOWNSFOLK)  # the file also names character 1
    with pytest.raises(ValueError, match="file entry"):
        crowd.load_associations(EXAMPLES / "crowd.xml")
    assert crowd.entity_count == 0


def test_two_threads_computing_two_crowds_get_what_each_gets_alone():
    inputs = [mixed_entities(20000), (np.zeros(15000, np.int32), np.full(15000, 1, np.int32))]
    seeds = [11, 12]

    def run(k):
        crowd = crowd_of(*inputs[k], seeds[k])
        return crowd.mesh_assets(), [crowd.shader_texts(e) for e in range(0, 15000, 7)]

    alone = [run(0), run(1)]
    for _ in range(3):
        together = [None, None]
        threads = [threading.Thread(target=lambda k=k: together.__setitem__(k, run(k)))
                   for k in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for k in range(2):
            (offsets, meshes), texts = together[k]
            assert np.array_equal(offsets, alone[k][0][0])
            assert np.array_equal(meshes, alone[k][0][1])
            assert texts == alone[k][1]


def test_the_interpreter_lock_is_released_while_a_crowd_computes():
    characters, types = mixed_entities(300000)
    crowd = mvlcore.Crowd()
    crowd.add_character(TOWNSFOLK)
    crowd.add_character(SOLDIER)
    crowd.add_entities(characters, types)
    started, done = threading.Event(), threading.Event()

    def compute():
        started.set()
        crowd.compute()
        done.set()

    # With a long switch interval the computing thread keeps the lock unless the call releases
    # it, so this thread runs during the computation only if the call let it go (it sleeps to
    # hand the lock back once the call returns).
    interval = sys.getswitchinterval()
    sys.setswitchinterval(100.0)
    try:
        worker = threading.Thread(target=compute)
        worker.start()
        started.wait()
        steps = 0
        while not done.is_set():
            steps += 1
            time.sleep(0)
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert steps > 0


def test_many_loads_and_repartitions_leak_nothing():
    characters, types = mixed_entities(2000)

    def work():
        for path in (TOWNSFOLK, SOLDIER, hero(4, "mchr"), hero(0, "chr")):
            c = mvlcore.Character.load(path)
            c.asset_groups, c.mapping.limbs, c.skeleton
        crowd = crowd_of(characters, types, 3)
        crowd.mesh_assets(), crowd.shader_values("hueShift"), crowd.mesh_names(0)

    for _ in range(20):  # caches and free lists settle
        work()
    # The interpreter's own allocations make the heap jump now and then; a leak makes it grow in
    # every window. One leaked character or crowd per round is over 50 kilobytes per window.
    growth = []
    for _ in range(3):
        gc.collect()
        before = mvlcore.memory_statistics()
        for _ in range(60):
            work()
        gc.collect()
        after = mvlcore.memory_statistics()
        assert after["allocator_bytes"] == before["allocator_bytes"]
        assert after["allocator_blocks"] == before["allocator_blocks"]
        growth.append(after["heap_bytes"] - before["heap_bytes"])
    assert min(growth) < 32 * 1024, growth
