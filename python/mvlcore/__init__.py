"""Crowd characters, converter mappings and the render-time asset repartition of the mvlCore
library, for pipeline tools.

The library starts when the package is imported and stops after the interpreter's exit handlers
have run and the last object of the package is gone. Its log reaches Python's ``logging`` through
the loggers ``"mvlcore"`` and ``"mvlcore.legacy"``; the messages of a call are forwarded when the
call returns. File failures raise subclasses of :class:`mvlcore.Error` naming the file and the
problem.

    import mvlcore
    hero = mvlcore.Character.load("hero.mchr")
    print(hero.name, hero.file_version, [m.name for m in hero.mesh_assets])
"""

from ._mvlcore import *  # noqa: F401,F403
from ._mvlcore import __library_version__  # noqa: F401
