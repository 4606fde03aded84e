"""Crowd characters, converter mappings and the render-time asset repartition of the mvlCore
library, for pipeline tools.

The library starts when the package is imported. Its log reaches the loggers "mvlcore" and
"mvlcore.legacy" of Python's logging module when each call returns. File failures raise
subclasses of Error naming the file and the problem."""

import os
from typing import Callable, Literal, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, os.PathLike[str]]
_Format = Optional[Literal["xml", "binary"]]
_Vector3 = Tuple[float, float, float]
_Quaternion = Tuple[float, float, float, float]
_Ints = Union[int, npt.ArrayLike]
_Progress = Optional[Callable[[float], object]]

__library_version__: str

class Error(Exception):
    """A file the library could not read or write."""

    path: str
    """The file."""
    code: int
    """The library's failure code: 1 missing or unwritable, 2 unsupported version or damaged
    content, 3 bad magic (characters) or no skeleton (mappings), 4 invalid skeleton."""
    version: Optional[int]
    """The file version read before the failure, if any."""

class FileAccessError(Error):
    """The file does not exist or cannot be read, or cannot be written."""

class UnsupportedVersionError(Error):
    """The file holds a version this library does not read (0 to 6 are read)."""

class DamagedFileError(Error):
    """The file's content is damaged or not what its kind holds."""

class BadMagicError(Error):
    """A binary character file that does not start with the character magic."""

class InvalidSkeletonError(Error):
    """The skeleton description is missing or invalid (the library logs why)."""

class MissingSkeletonError(InvalidSkeletonError):
    """The file holds no skeleton description."""

def set_log_level(level: int) -> None:
    """Sets the lowest logging level at which the library builds messages at all (logging.INFO
    by default); above logging.ERROR the library is silent."""

def get_log_level() -> int:
    """The level set by set_log_level."""

def flush_log() -> None:
    """Forwards the messages logged by threads outside Python since the last call."""

def memory_statistics() -> dict[str, int]:
    """'allocator_bytes' and 'allocator_blocks' of the library's default allocator, and
    'heap_bytes', the C heap in use by the process."""

class AssetUnit:
    """A child of an asset group or an excluded unit: a nested group or a mesh asset."""

    @property
    def mesh(self) -> int:
        """Index into Character.mesh_assets, or -1."""
    @property
    def group(self) -> int:
        """Index into Character.asset_groups, or -1 (a group wins over a mesh)."""
    @property
    def is_group(self) -> bool: ...
    @property
    def is_mesh(self) -> bool: ...

class AssetGroup:
    """A group whose children are drawn by weight for each entity."""

    @property
    def name(self) -> str: ...
    @property
    def children(self) -> Tuple[AssetUnit, ...]: ...
    @property
    def weights(self) -> Tuple[float, ...]:
        """One drawing weight per child (empty: every child is taken)."""
    @property
    def excluded(self) -> Tuple[AssetUnit, ...]:
        """Units excluded for an entity once this group is chosen for it."""

class MeshAsset:
    """A mesh as the renderer procedural receives it."""

    @property
    def name(self) -> str: ...
    @property
    def shading_groups(self) -> Tuple[int, ...]:
        """Indices into Character.shading_groups."""
    @property
    def excluded(self) -> Tuple[AssetUnit, ...]:
        """Units excluded for an entity once this mesh is chosen for it."""

class GeometryAsset:
    """A geometry file and its bounding box."""

    @property
    def filename(self) -> str: ...
    @property
    def half_extents(self) -> _Vector3: ...

class ShaderAsset:
    """A shader and its free-text category."""

    @property
    def name(self) -> str: ...
    @property
    def category(self) -> str: ...

class ShaderAttribute:
    """A per-entity shader value: its type, its random range, a file name or a simulation
    value's name."""

    INTEGER: int
    FLOAT: int
    FILE_NAME: int
    VECTOR: int
    @property
    def name(self) -> str: ...
    @property
    def type(self) -> int:
        """INTEGER, FLOAT, FILE_NAME or VECTOR (other values are kept as read)."""
    @property
    def min_value(self) -> str:
        """Text in the type's notation ('(x,y,z)' for vectors)."""
    @property
    def max_value(self) -> str: ...
    @property
    def file_name(self) -> str: ...
    @property
    def use_random_value(self) -> bool: ...
    @property
    def pp_attr(self) -> str:
        """Name of the per-entity simulation value that feeds it, when not random."""

class ShadingGroup:
    """The shaders and shader attributes a mesh uses."""

    @property
    def name(self) -> str: ...
    @property
    def shader_assets(self) -> Tuple[int, ...]: ...
    @property
    def shader_attributes(self) -> Tuple[int, ...]: ...

class WeightOverride:
    """Weights that replace those of one asset group."""

    @property
    def group(self) -> int: ...
    @property
    def weights(self) -> Tuple[float, ...]: ...

class RenderingType:
    """A named variant of a character that overrides group weights."""

    @property
    def name(self) -> str: ...
    @property
    def parent(self) -> int:
        """Index of the rendering type it inherits overrides from, or -1."""
    @property
    def weight_overrides(self) -> Tuple[WeightOverride, ...]: ...

class Bone:
    """One bone of a skeleton, as it was when it was read."""

    index: int
    father: int
    """The father's index, or -1 for the root."""
    @property
    def name(self) -> str: ...
    @property
    def children(self) -> Tuple[int, ...]: ...
    @property
    def position(self) -> _Vector3:
        """Rest position relative to the father (world position for the root)."""
    @property
    def orientation(self) -> _Quaternion:
        """Rest orientation relative to the father, (x, y, z, w)."""
    @property
    def world_position(self) -> _Vector3: ...
    @property
    def world_orientation(self) -> _Quaternion: ...

class Skeleton:
    """A skeleton description in its rest pose, as it was when read."""

    root: int
    @property
    def name(self) -> str: ...
    @property
    def bones(self) -> Tuple[Bone, ...]:
        """Bone i at position i."""
    def find(self, name: str) -> int:
        """Index of the first bone of that name, or -1."""
    def __len__(self) -> int: ...

class MappingPart:
    """A spine, limb or effector: type, place on the body and two bone chains, each (first
    bone, last bone) by bone index, -1 for none."""

    OTHER_APPENDAGE: int
    SPINE: int
    ARM: int
    LEG: int
    @property
    def type(self) -> int: ...
    @property
    def auxiliary(self) -> Tuple[int, int]: ...
    @property
    def extension(self) -> Tuple[int, int]: ...
    @property
    def coronal_location(self) -> int:
        """0 front, 1 back, 2 centre, 3 unset."""
    @property
    def transverse_location(self) -> int:
        """0 upper, 1 lower, 2 middle, 3 unset."""
    @property
    def sagittal_location(self) -> int:
        """0 right, 1 centre, 2 left, 3 unset."""
    @property
    def auxiliary_ik_normal_plane(self) -> _Vector3: ...
    @property
    def extension_ik_normal_plane(self) -> _Vector3: ...

class MappingCheck:
    """The result of Mapping.check(): true when the mapping is usable."""

    valid: bool
    @property
    def text(self) -> str:
        """The library's messages, empty for a valid mapping."""
    def __bool__(self) -> bool: ...

class Mapping:
    """How a character's skeleton maps onto the generic skeleton."""

    @staticmethod
    def load(path: _Path, format: _Format = None, *, progress: _Progress = None) -> Mapping:
        """Loads a mapping file of any version 0 to 6 (XML when the file starts with '<').

        progress receives the fraction done, a float rising from 0 to 1."""
    def save(self, path: _Path, format: _Format = None) -> None:
        """Writes the current version (XML for the extension .xml)."""
    def copy(self) -> Mapping:
        """A mapping of its own with the same content."""
    def check(self) -> MappingCheck:
        """Checks that there is a pelvis and that no chain starts or ends at it."""
    def compute_automatic_mapping(self, bend_factor: float = 0.5, straight_angle: float = 0.17,
                                  *, progress: _Progress = None) -> None:
        """Rebuilds the parts from the skeleton's shape and the axes (the lock is released).

        progress receives the fraction done and must not use this mapping. Raises ValueError,
        changing nothing, without a valid skeleton with symmetric branches, and for a
        character's mapping."""
    def auto_configure_ragdoll(self, reset: bool = True) -> None:
        """Derives the ragdoll's rigid bodies, sizes and (with reset) joint limits from the parts.

        Raises ValueError, changing nothing, without skeleton or pelvis, and for a character's
        mapping."""
    @property
    def rigid_bodies(self) -> Tuple[int, ...]:
        """Bone indices of the ragdoll's rigid bodies: pelvis, spines, limbs, effectors."""
    @property
    def editable(self) -> bool:
        """False for a character's mapping."""
    @property
    def skeleton(self) -> Skeleton: ...
    @property
    def pelvis(self) -> int: ...
    @property
    def up_axis(self) -> _Vector3: ...
    @property
    def front_axis(self) -> _Vector3: ...
    @property
    def spines(self) -> Tuple[MappingPart, ...]: ...
    @property
    def limbs(self) -> Tuple[MappingPart, ...]: ...
    @property
    def effectors(self) -> Tuple[MappingPart, ...]: ...
    @property
    def spine_names(self) -> Tuple[str, ...]: ...
    @property
    def limb_names(self) -> Tuple[str, ...]: ...
    @property
    def effector_names(self) -> Tuple[str, ...]: ...
    @property
    def ik_excluded_bones(self) -> Tuple[int, ...]: ...

class Character:
    """A crowd character: its assets, the mapping of its skeleton and its files."""

    CURRENT_VERSION: int
    WRITABLE_VERSIONS: Tuple[int, ...]
    @staticmethod
    def load(path: _Path, format: _Format = None, *, progress: _Progress = None) -> Character:
        """Loads a character file of any version 0 to 6 (XML for the extension .mchr).

        progress receives the fraction done, a float rising from 0 to 1."""
    def save(self, path: _Path, version: int = 6, format: _Format = None) -> None:
        """Writes version 3, 4, 5 or 6."""
    @property
    def file_version(self) -> int:
        """The version of the file it was loaded from."""
    @property
    def name(self) -> str: ...
    @property
    def main_asset_groups(self) -> Tuple[int, ...]: ...
    @property
    def asset_groups(self) -> Tuple[AssetGroup, ...]: ...
    @property
    def mesh_assets(self) -> Tuple[MeshAsset, ...]: ...
    @property
    def geometry_assets(self) -> Tuple[GeometryAsset, ...]: ...
    @property
    def shading_groups(self) -> Tuple[ShadingGroup, ...]: ...
    @property
    def shader_assets(self) -> Tuple[ShaderAsset, ...]: ...
    @property
    def shader_attributes(self) -> Tuple[ShaderAttribute, ...]: ...
    @property
    def rendering_types(self) -> Tuple[RenderingType, ...]: ...
    @property
    def skeleton(self) -> Skeleton: ...
    @property
    def mapping(self) -> Mapping:
        """The character's converter mapping (read-only)."""

class Crowd:
    """The render-time repartition of a crowd, with the results of the C interface's holder."""

    seed: int
    """Seed of the random shader values (32 bits, read back unsigned)."""
    def __init__(self, seed: int = 0) -> None: ...
    def add_character(self, path: _Path) -> int:
        """Loads a character file; the same path again gives the same index."""
    def refresh_character(self, character: int) -> None:
        """Reloads character c from its file."""
    @property
    def character_count(self) -> int: ...
    @property
    def character_files(self) -> Tuple[str, ...]: ...
    def rendering_type_names(self, character: int) -> Tuple[str, ...]: ...
    def mesh_asset_names(self, character: int) -> Tuple[str, ...]: ...
    def shader_attribute_names(self, character: int) -> Tuple[str, ...]: ...
    def add_entity(self, character: int, rendering_type: int) -> int:
        """Appends one entity (rendering type -1: the default) and returns its index."""
    def add_entities(self, characters: _Ints,
                     rendering_types: _Ints) -> npt.NDArray[np.int32]:
        """Appends one entity per entry (a single value is repeated); their indices."""
    def load_associations(self, path: _Path) -> npt.NDArray[np.int32]:
        """Appends the entities of an asset-association file and takes its seed; per file entry
        its entity index, or -1 for an entry left out."""
    def clear_entities(self) -> None: ...
    @property
    def entity_count(self) -> int: ...
    def compute(self) -> None:
        """Runs the repartition and the shader values, without the interpreter lock."""
    @property
    def result_count(self) -> int: ...
    def mesh_assets(self) -> Tuple[npt.NDArray[np.int64], npt.NDArray[np.int32]]:
        """(offsets, meshes): entity e's mesh indices are meshes[offsets[e]:offsets[e + 1]]."""
    def entity_characters(self) -> npt.NDArray[np.int32]: ...
    def mesh_names(self, entity: int) -> Tuple[str, ...]: ...
    def geometry_file(self, entity: int) -> Optional[str]: ...
    def shader_texts(self, entity: int) -> Tuple[str, ...]: ...
    def shader_value(self, entity: int, name: str) -> Optional[float]: ...
    def shader_values(self, name: str) -> npt.NDArray[np.float32]:
        """Every entity's value as float32, NaN where shader_value gives None."""
