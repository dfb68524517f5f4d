# The package: the compiled planner (_kalvo) and the record types its results come as.
import numpy as _np

from kalvo import _kalvo
from kalvo._kalvo import (
    Filter,
    LevelTable,
    Plan,
    Refused,
    SweepResult,
    __version__,
    clean_inputs,
    crossings,
    if_search,
    responses,
    segments,
    sweep,
    tune,
    windows,
)

__doc__ = _kalvo.__doc__

__all__ = [
    "Filter", "LevelTable", "Plan", "Records", "Refused", "SweepResult", "TuneResult", "__version__",
    "clean_inputs", "crossings", "if_search", "responses", "segments", "sweep", "tune", "windows",
]


class Records(_np.ndarray):
    """Rows with named fields: a numpy structured array (r["fin_min"], r[0], len(r))."""

    def to_pandas(self):
        """The rows as a pandas DataFrame (needs pandas, which kalvo does not depend on)."""
        pandas = _pandas()
        return pandas.DataFrame({name: _np.asarray(self[name]) for name in self.dtype.names})


class TuneResult:
    """A tuned receiver's plan: responses, birdies and spur-free ranges, each Records."""

    __slots__ = ("responses", "birdies", "ranges")

    def __init__(self, responses, birdies, ranges):
        object.__setattr__(self, "responses", responses)
        object.__setattr__(self, "birdies", birdies)
        object.__setattr__(self, "ranges", ranges)

    def __setattr__(self, name, value):
        raise AttributeError("a TuneResult cannot be changed")

    def to_pandas(self):
        """The three tables as pandas DataFrames, by name (needs pandas)."""
        return {name: getattr(self, name).to_pandas() for name in self.__slots__}

    def __repr__(self):
        return "TuneResult(%d responses, %d birdies, %d ranges)" % (
            len(self.responses), len(self.birdies), len(self.ranges))


def _pandas():
    try:
        import pandas
    except ImportError as e:
        raise ImportError("to_pandas() needs pandas (Debian: python3-pandas); kalvo works without it") from e
    return pandas
