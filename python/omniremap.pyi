# Types of the omniremap module, for type checkers and editors; installed
# beside the module. help(omniremap.convert) has what each argument means.
import os
from typing import Literal, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str
kinds: Tuple[str, ...]
formats: Tuple[str, ...]
alpha_formats: Tuple[str, ...]

# The dtypes taken in and given back.
Sample = Union[np.float32, np.float64, np.uint8, np.uint16]
Array = npt.NDArray[Sample]
# One picture (p, b, m, r and the kinds of one picture of cells), or six
# face arrays (c, u, i, cg).
Panorama = Union[Array, Sequence[Array]]
DTypeLike = Union[None, str, type, np.dtype]
Path = Union[str, "os.PathLike[str]"]
SourceKeywords = dict

def convert(
    src: Union[Panorama, Sequence[Tuple[Panorama, SourceKeywords]]],
    src_kind: str,
    dst_kind: str,
    size: Optional[int] = None,
    width: Optional[int] = None,
    height: Optional[int] = None,
    rotate: Optional[Tuple[float, float, float]] = None,
    weight: Optional[float] = None,
    *,
    threads: int = 0,
    keep_alpha: bool = True,
    filter: Optional[Literal["nearest", "bilinear", "bicubic", "lanczos"]] = None,
    samples: Optional[int] = None,
    aa: bool = False,
    dtype: DTypeLike = None,
    linear: Optional[bool] = None,
    yaw: float = 0.0,
    pitch: float = 0.0,
    roll: float = 0.0,
    flop: bool = False,
    disc: Optional[Tuple[float, float, float]] = None,
    fov: Union[None, float, Tuple[float, float]] = None,
    lens: Optional[Literal["equidistant", "equisolid", "stereographic", "orthographic"]] = None,
    dual: Optional[Literal["sbs", "tb"]] = None,
    look: Optional[Tuple[float, float, float]] = None,
    stereo: Optional[Literal["sbs", "tb"]] = None,
    in_fov: Union[None, float, Tuple[float, float]] = None,
    in_lens: Optional[Literal["equidistant", "equisolid", "stereographic", "orthographic"]] = None,
    in_dual: Optional[Literal["sbs", "tb"]] = None,
    in_stereo: Optional[Literal["sbs", "tb"]] = None,
    lens_disc: Union[None, Tuple[float, float, float], Tuple[Tuple[float, float, float], Tuple[float, float, float]]] = None,
) -> Union[Array, list[Array]]: ...

class Plan:
    """A conversion made once for the frames of a video (see help(omniremap.Plan))."""
    bytes: int
    precomputed: bool
    def __init__(
        self,
        src: Panorama,
        src_kind: str,
        dst_kind: str,
        size: Optional[int] = None,
        width: Optional[int] = None,
        height: Optional[int] = None,
        rotate: Optional[Tuple[float, float, float]] = None,
        weight: Optional[float] = None,
        max_bytes: Optional[int] = None,
        **options: object,
    ) -> None: ...
    def __call__(
        self, frame: Panorama, *, threads: Optional[int] = None, out: Optional[Union[Array, list[Array]]] = None
    ) -> Union[Array, list[Array]]: ...

def read(path_or_base: Path, kind: str, format: Optional[str] = None, *, dtype: DTypeLike = None) -> Union[Array, list[Array]]: ...

def write(
    path_or_base: Path,
    panorama: Panorama,
    kind: str,
    format: Optional[str] = None,
    linear: Optional[bool] = None,
    bits: Optional[int] = None,
    quality: Optional[int] = None,
) -> list[str]: ...

def lighting(
    path_or_base: Path,
    src: Panorama,
    src_kind: str,
    dst_kind: str,
    size: Optional[int] = None,
    width: Optional[int] = None,
    height: Optional[int] = None,
    rotate: Optional[Tuple[float, float, float]] = None,
    weight: Optional[float] = None,
    *,
    prefilter: Optional[Literal["ggx", "lambert", "phong"]] = None,
    phong_exponent: float = 1.0,
    mips: bool = False,
    irradiance: Optional[int] = None,
    sh: Optional[int] = None,
    brdf: Optional[int] = None,
    brdf_ms: bool = False,
    texels: Literal["rgba16f", "rgba32f", "rgb9e5", "rg11b10f", "rgba8srgb"] = "rgba16f",
    zstd: Optional[int] = None,
    format: Optional[str] = None,
    bits: Optional[int] = None,
    quality: Optional[int] = None,
    threads: int = 0,
    keep_alpha: bool = True,
    filter: Optional[Literal["nearest", "bilinear", "bicubic", "lanczos"]] = None,
    samples: Optional[int] = None,
    aa: bool = False,
    dtype: DTypeLike = None,
    linear: Optional[bool] = None,
    yaw: float = 0.0,
    pitch: float = 0.0,
    roll: float = 0.0,
    flop: bool = False,
    disc: Optional[Tuple[float, float, float]] = None,
    fov: Union[None, float, Tuple[float, float]] = None,
    lens: Optional[Literal["equidistant", "equisolid", "stereographic", "orthographic"]] = None,
    dual: Optional[Literal["sbs", "tb"]] = None,
    stereo: None = None,
    look: Optional[Tuple[float, float, float]] = None,
    in_fov: Union[None, float, Tuple[float, float]] = None,
    in_lens: Optional[Literal["equidistant", "equisolid", "stereographic", "orthographic"]] = None,
    in_dual: Optional[Literal["sbs", "tb"]] = None,
    in_stereo: None = None,
    lens_disc: Union[None, Tuple[float, float, float], Tuple[Tuple[float, float, float], Tuple[float, float, float]]] = None,
) -> list[str]: ...

def read_bytes(
    data: Union[bytes, bytearray, memoryview], kind: str, format: Optional[str] = None, *, dtype: DTypeLike = None
) -> Array: ...

def write_bytes(
    panorama: Panorama,
    kind: str,
    format: str,
    linear: Optional[bool] = None,
    bits: Optional[int] = None,
    quality: Optional[int] = None,
) -> bytes: ...

def file_names(base: Path, kind: str, format: str) -> list[str]: ...

def is_linear(array: np.ndarray) -> bool: ...

def set_memory_limit(bytes: Optional[int]) -> None: ...

def memory_limit() -> int: ...
