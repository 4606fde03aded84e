"""The library's log in Python logging, and the library's lifetime around the interpreter."""

import logging
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import mvlcore
from conftest import EXAMPLES, hero


@pytest.fixture
def level():
    yield mvlcore.set_log_level
    mvlcore.set_log_level(logging.INFO)


def test_a_failed_load_logs_to_the_mvlcore_logger(caplog, tmp_path):
    missing = tmp_path / "gone.chr"
    with caplog.at_level(logging.DEBUG, logger="mvlcore"):
        with pytest.raises(mvlcore.FileAccessError):
            mvlcore.Character.load(missing)
    records = [r for r in caplog.records if r.name == "mvlcore"]
    assert records and all(r.levelno == logging.ERROR for r in records)
    assert str(missing) in records[0].getMessage()
    assert records[0].pathname.endswith(".cpp") and records[0].lineno > 0


def crowd_warning_for_every_entity(count):
    """A crowd whose entities all use the default rendering type (-1), which the repartition
    reports once per entity."""
    crowd = mvlcore.Crowd()
    crowd.add_character(hero(6, "chr"))
    crowd.add_entities(np.zeros(count, np.int32), -1)
    crowd.compute()


def test_the_level_decides_what_the_library_builds(caplog, level):
    with caplog.at_level(logging.DEBUG, logger="mvlcore"):
        crowd_warning_for_every_entity(3)
        warned = [r for r in caplog.records if r.levelno == logging.WARNING]
        assert len(warned) == 3 and "invalid rendering type" in warned[0].getMessage()
        caplog.clear()
        level(logging.ERROR)
        assert mvlcore.get_log_level() == logging.ERROR
        crowd_warning_for_every_entity(3)
        assert not caplog.records


def test_python_levels_filter_what_reaches_handlers(caplog):
    with caplog.at_level(logging.ERROR, logger="mvlcore"):
        crowd_warning_for_every_entity(3)
    assert not caplog.records


def test_a_flood_of_lines_is_cut_and_reported(caplog):
    with caplog.at_level(logging.WARNING, logger="mvlcore"):
        crowd_warning_for_every_entity(10500)
    messages = [r.getMessage() for r in caplog.records]
    assert len(messages) == 10001
    assert "500 further library messages were dropped" in messages[-1]


def run_python(code):
    env = dict(os.environ)
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                            capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout, result.stderr


def test_objects_alive_at_exit_keep_the_library_until_they_go():
    code, out, err = run_python(f"""
        import logging, mvlcore
        logging.basicConfig(level=logging.INFO)
        kept = mvlcore.Character.load({str(EXAMPLES / 'characters' / 'soldier.bin')!r})
        crowd = mvlcore.Crowd()
        crowd.add_character({str(EXAMPLES / 'characters' / 'townsfolk.mchr')!r})
        mapping = kept.mapping
        print(kept.name, len(mapping.skeleton))
        """)
    assert code == 0, err
    assert out.split()[0] == "soldier"
    assert "Error" not in err and "assert" not in err
