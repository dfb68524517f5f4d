# The package: the compiled planner (_kalvo) and the record types its results come as.
import numpy as _np

from kalvo import _kalvo
from kalvo._kalvo import (
    Filter,
    LevelTable,
    Plan,
    Refused,
    Tuning,
    SweepResult,
    __version__,
    clean_inputs,
    crossings,
    dac_images,
    emissions,
    fold,
    adc,
    boundary_channels,
    clock_zones,
    identify,
    if_map,
    leaks,
    if_search,
    responses,
    sample_rate_map,
    segments,
    sweep,
    tune,
    windows,
)

__doc__ = _kalvo.__doc__

__all__ = [
    "ChainRecords", "EmissionsResult", "Filter", "LevelTable", "Plan", "Records", "Refused", "SweepResult", "TuneResult", "Tuning",
    "__version__", "clean_inputs", "crossings", "emissions", "identify", "if_map", "leaks", "boundary_channels", "clock_zones", "fold", "adc", "dac_images",
    "sample_rate_map", "if_search", "responses", "segments", "sweep", "tune", "windows",
]


class Records(_np.ndarray):
    """Rows with named fields: a numpy structured array (r["fin_min"], r[0], len(r))."""

    def to_pandas(self):
        """The rows as a pandas DataFrame (needs pandas, which kalvo does not depend on)."""
        pandas = _pandas()
        return pandas.DataFrame({name: _np.asarray(self[name]) for name in self.dtype.names})

    def _repr_html_(self):
        """The rows as an HTML table, as a notebook shows them (the first 500)."""
        return _html_table(self, 500)


class ChainRecords(Records):
    """A chain's rows, its paths then its clocks' responses (as the command line's CSV), with what the command
    line says beside them: the paths looked at, the limit, and those that count but were left out past it
    (their strongest suppression NaN where unknown), and the clock responses left out."""

    candidate_paths = 0
    path_limit = 0
    left_out = 0
    left_out_strongest = float("nan")
    clock_responses_left_out = 0


class _Tables:
    """A result of several tables, each Records, by the names in __slots__; it cannot be changed."""

    __slots__ = ()

    def __init__(self, *tables):
        for name, table in zip(self.__slots__, tables):
            object.__setattr__(self, name, table)

    def __setattr__(self, name, value):
        raise AttributeError("a %s cannot be changed" % type(self).__name__)

    def to_pandas(self):
        """The tables as pandas DataFrames, by name (needs pandas)."""
        return {name: getattr(self, name).to_pandas() for name in self.__slots__}

    def _repr_html_(self):
        return "".join("<h4>%s</h4>%s" % (name, _html_table(getattr(self, name), 500)) for name in self.__slots__)

    def __repr__(self):
        return "%s(%s)" % (type(self).__name__,
                           ", ".join("%d %s" % (len(getattr(self, name)), name) for name in self.__slots__))


class TuneResult(_Tables):
    """A tuned receiver's plan: responses, birdies and spur-free ranges, each Records."""

    __slots__ = ("responses", "birdies", "ranges")


class EmissionsResult(_Tables):
    """A transmitter's plan: its emissions, the least margin first, and the compliant tuned ranges."""

    __slots__ = ("emissions", "ranges")


def _plan_html(self):
    """A plan in a notebook: the parts it answers for, then every input it gives."""
    import html
    import json

    def flatten(value, path, rows):
        if isinstance(value, dict):
            for key, item in value.items():
                flatten(item, path + "." + key if path else key, rows)
        elif isinstance(value, list) and value and isinstance(value[0], (dict, list)):
            for k, item in enumerate(value):
                flatten(item, "%s[%d]" % (path, k), rows)
        else:
            rows.append((path, json.dumps(value)))
        return rows

    rows = flatten(json.loads(self.to_json()), "", [])
    cells = "".join("<tr><td>%s</td><td>%s</td></tr>" % (html.escape(p), html.escape(v)) for p, v in rows)
    parts = ", ".join(self.parts) or "none"
    return "<p>Parts: %s</p><table><tr><th>input</th><th>value</th></tr>%s</table>" % (html.escape(parts), cells)


Plan._repr_html_ = _plan_html


def _html_table(records, most):
    import html

    def cell(value):
        if isinstance(value, float):
            return "" if value != value else repr(value)
        return html.escape(str(value))

    names = records.dtype.names
    rows = ["<tr>%s</tr>" % "".join("<th>%s</th>" % html.escape(n) for n in names)]
    for row in records[:most]:
        rows.append("<tr>%s</tr>" % "".join("<td>%s</td>" % cell(row[n].item() if hasattr(row[n], "item")
                                                                  else row[n]) for n in names))
    more = len(records) - most
    tail = "<p>%d more rows</p>" % more if more > 0 else ""
    return "<table>%s</table>%s" % ("".join(rows), tail)


def _pandas():
    try:
        import pandas
    except ImportError as e:
        raise ImportError("to_pandas() needs pandas (Debian: python3-pandas); kalvo works without it") from e
    return pandas
