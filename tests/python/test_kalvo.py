"""The Python module against the command line: the same numbers, the same refusals, arrays without copies."""
import ast
import csv
import gc
import json
import math
import os
import pathlib
import subprocess

import numpy as np
import pytest

import kalvo

BIN = os.environ.get("KALVO_BIN", "")


def tool(name, *args):
    run = subprocess.run([os.path.join(BIN, name), *map(str, args)], capture_output=True, text=True)
    return run.returncode, run.stdout, run.stderr


def same(value, expected):
    """A record's field equals a JSON value exactly, NaN standing for null."""
    value = value.item() if hasattr(value, "item") else value
    if expected is None:
        return isinstance(value, float) and math.isnan(value)
    return value == expected


@pytest.fixture
def table_file(tmp_path):
    path = tmp_path / "mixer.txt"
    path.write_text("Pin_ref = -10\n99 40 50\n20 0 30\n50 60 74\n")
    return str(path)


SEGMENT_CASES = [
    ({"lo": 44, "fin_min": 26, "fin_max": 40, "mx": 3, "nx": 3}, []),
    ({"lo": 500, "fin_min": 501, "fin_max": 999, "mx": 9, "nx": 9, "up": True}, ["--up"]),
    # One edge alone, the other the wanted band's, as the command line takes it.
    ({"lo": 44, "fin_min": 26, "fin_max": 40, "mx": 3, "nx": 3, "out_min": 10}, ["--out-min", 10]),
    ({"lo": 1800, "fin_min": 2000, "fin_max": 2050, "mx": 2, "nx": 2, "with_feedthrough": True,
      "out_min": 100, "out_max": 400}, ["--with-feedthrough", "--out-min", 100, "--out-max", 400]),
    ({"lo": 1800, "fin_min": 2000, "fin_max": 2050, "mx": 2, "nx": 2, "levels": "TABLE", "drive": -4,
      "floor": 70, "unknown": "ignore", "out_filter": "bandpass:butterworth:order=3:f1=150:f2=300",
      "out_min": 100, "out_max": 400},
     ["--levels", "TABLE", "--drive", -4, "--floor", 70, "--unknown", "ignore", "--out-filter",
      "bandpass:butterworth:order=3:f1=150:f2=300", "--out-min", 100, "--out-max", 400]),
]


@pytest.mark.parametrize("kwargs,extra", SEGMENT_CASES)
def test_segments_equal_the_command_lines_json(kwargs, extra, table_file):
    kwargs = {k: (table_file if v == "TABLE" else v) for k, v in kwargs.items()}
    extra = [table_file if v == "TABLE" else v for v in extra]
    code, out, err = tool("kalvo-spurs", "--lo", kwargs["lo"], "--in-min", kwargs["fin_min"], "--in-max",
                          kwargs["fin_max"], "--mx", kwargs["mx"], "--nx", kwargs["nx"], "--format", "json", *extra)
    assert code == 0, err
    expected = json.loads(out)["segments"]
    rows = kalvo.segments(**kwargs)
    assert len(rows) == len(expected) > 0
    for row, want in zip(rows, expected):
        for field in ("m", "n", "fin_min", "fin_max", "fout_min", "fout_max", "suppression", "counted", "wanted"):
            assert same(row[field].item(), want[field]), (field, row, want)


def test_windows_inputs_crossings_and_if_search_equal_the_command_line():
    args = ["--lo", 44, "--in-min", 26, "--in-max", 40, "--mx", 3, "--nx", 3, "--bandwidth", 0.5]
    code, out, err = tool("kalvo-spurs", *args, "--format", "json")
    assert code == 0, err
    doc = json.loads(out)
    plan = dict(lo=44, fin_min=26, fin_max=40, mx=3, nx=3)
    checks = [
        (kalvo.windows(**plan, bandwidth=0.5), doc["windows"], ("centre_min", "centre_max")),
        (kalvo.clean_inputs(**plan), doc["clean_inputs"], ("fin_min", "fin_max")),
        (kalvo.crossings(**plan, bandwidth=0.5), doc["crossings"], ("m", "n", "fin_min", "fin_max")),
    ]
    code, out, err = tool("kalvo-ifsearch", "--band", "88,108,0.2,high", "--band", "430,440,0.025,low",
                          "--if-min", 1, "--if-max", 300, "--order", 3, "--format", "json")
    assert code == 0, err
    zones = kalvo.if_search([dict(min=88, max=108, bandwidth=0.2, side="high"),
                             dict(min=430, max=440, bandwidth=0.025, side="low")], 1, 300, order=3)
    checks.append((zones, json.loads(out)["zones"], ("if_min", "if_max")))
    for rows, expected, fields in checks:
        assert len(rows) == len(expected)
        for row, want in zip(rows, expected):
            for field in fields:
                assert row[field].item() == want[field]


def test_plan_runs_as_kalvo_plan_run_and_saves_identical(tmp_path):
    (tmp_path / "m1.txt").write_text("Pin_ref = -10\n99 99\n99 0\n15\n")
    text = json.dumps({
        "kalvo_plan": 1, "input": {"min": 2000, "max": 2050, "drive_dbm": -10},
        "stages": [{"lo": 3050, "wanted": [1, 1], "mx": 2, "nx": 2, "levels": "m1.txt"},
                   {"lo": 25500, "wanted": [1, 1], "mx": 1, "nx": 1,
                    "filter": "bandpass:ideal:f1=30000:f2=31000:floor=0.7"}],
        "output": {"min": 29000, "max": 31000}, "unknown": "ignore"})
    path = tmp_path / "chain.json"
    path.write_text(text)
    code, out, err = tool("kalvo-plan", "run", path, "--format", "json")
    assert code == 0, err
    expected = json.loads(out)["paths"]
    plan = kalvo.Plan.open(str(path))
    rows = plan.run()
    assert [r["path"] for r in rows] == ["(1,1)>(1,1)", "(2,0)>(1,1)"]
    for row, want in zip(rows, expected):
        for field in ("fin_min", "fin_max", "fout_min", "fout_max", "suppression", "worst_fin", "inverted"):
            assert row[field].item() == want[field]
    plan.save(str(tmp_path / "again.json"))
    assert kalvo.Plan.open(str(tmp_path / "again.json")) == plan
    with pytest.raises(ValueError, match=r"chain.json: stages\[0\].mx: expected a whole number"):
        path.write_text(text.replace('"mx": 2', '"mx": 12'))
        kalvo.Plan.open(str(path))


REFUSALS = [
    (lambda: kalvo.segments(44, 40, 26, 3, 3), ValueError,
     ["--lo", 44, "--in-min", 40, "--in-max", 26, "--mx", 3, "--nx", 3, "--format", "segments"]),
    (lambda: kalvo.segments(44, 26, 40, 10, 12), ValueError,
     ["--lo", 44, "--in-min", 26, "--in-max", 40, "--mx", 10, "--nx", 12, "--format", "segments"]),
    (lambda: kalvo.segments(1e308, 26, 40, 9, 9), kalvo.Refused,
     ["--lo", 1e308, "--in-min", 26, "--in-max", 40, "--mx", 9, "--nx", 9, "--format", "segments"]),
    (lambda: kalvo.segments(44, 26, 40, 3, 3, out_min=10, out_max=5), ValueError,
     ["--lo", 44, "--in-min", 26, "--in-max", 40, "--mx", 3, "--nx", 3, "--format", "segments", "--out-min", 10,
      "--out-max", 5]),
    (lambda: kalvo.sweep(1e300, 1e300, 1e300 + 1e286, 1, 1), kalvo.Refused,
     ["--lo", 1e300, "--in-min", 1e300, "--in-max", 1e300 + 1e286, "--mx", 1, "--nx", 1]),
]


# The command line's options and the arguments Python names in their place.
ARGUMENTS = {"--in-min": "fin_min", "--in-max": "fin_max", "--out-min": "out_min", "--out-max": "out_max",
             "--bandwidth": "bandwidth", "--span": "span", "--drive": "drive"}


@pytest.mark.parametrize("call,kind,args", REFUSALS)
def test_refusals_raise_with_the_command_lines_message(call, kind, args):
    """The command line's words, each input named as Python names it."""
    code, out, err = tool("kalvo-spurs", *args)
    assert code == (3 if kind is kalvo.Refused else 2)
    message = "\n".join(line.split(": ", 1)[1] for line in err.strip().splitlines())
    for option, argument in ARGUMENTS.items():
        message = message.replace(option, argument)
    with pytest.raises(kind) as raised:
        call()
    assert str(raised.value) == message
    assert "--" not in str(raised.value)


def test_bad_values_and_files_raise_naming_them(tmp_path):
    with pytest.raises(ValueError, match="unknown must be 'count' or 'ignore'"):
        kalvo.segments(44, 26, 40, 3, 3, unknown="maybe")
    with pytest.raises(OSError) as missing:
        kalvo.LevelTable.read(str(tmp_path / "none.txt"))
    assert missing.value.filename == str(tmp_path / "none.txt")
    bad = tmp_path / "bad.txt"
    bad.write_text("99 40\n20 x1\n")
    with pytest.raises(ValueError, match="bad.txt: line 2, column 4"):
        kalvo.LevelTable.read(str(bad))
    with pytest.raises(ValueError, match="needs order=N"):
        kalvo.Filter("lowpass:butterworth:fc=1")
    with pytest.raises(OSError) as no_file:
        kalvo.Filter(str(tmp_path / "none.s2p"))
    assert no_file.value.filename == str(tmp_path / "none.s2p")
    broken = tmp_path / "broken.s2p"
    broken.write_text("# MHz S DB R 50\n100 0 0 -1 0 0 0 0 0\n90 0 0 -1 0 0 0 0 0\n")
    with pytest.raises(ValueError, match="broken.s2p: line 3: the frequencies do not increase"):
        kalvo.Filter(str(broken))
    with pytest.raises(ValueError, match="give order, or mx and nx"):
        kalvo.tune((88, 108), 10.7, 0.2, "high")


def test_sweep_arrays_are_the_engines_memory_and_outlive_the_result():
    result = kalvo.sweep(500, 501, 999, 9, 9)
    fin, fout = result.fin, result.fout
    assert fin.ctypes.data == result._address(0) and fout.ctypes.data == result._address(1)
    assert result.fin.ctypes.data == fin.ctypes.data  # no copy on a second look either
    assert not fin.flags.owndata and not fin.flags.writeable
    total = float(fin.sum())
    lines = result.lines
    assert len(result) == fin.size == int(lines["point_count"].sum())
    assert list(result.m[: lines["point_count"][0]]) == [lines["m"][0]] * int(lines["point_count"][0])
    del result
    gc.collect()
    kalvo.sweep(500, 501, 999, 9, 9)  # memory that could take the freed arrays' place
    assert float(fin.sum()) == total and fout.size == fin.size


def test_level_table_round_trip_and_drive_scaling(tmp_path):
    table = kalvo.LevelTable([[99, 26], [24, 0, 35], [15, None, 70]], pin_ref=-10)
    assert table.rows[2] == [15, None, 70]
    assert table.level(2, 0) == 15 and table.level(-2, 0, drive=-4) == 9 and table.level(2, 1) is None
    path = str(tmp_path / "t.txt")
    kalvo.LevelTable([[99, 26], [24, 0, 35]], pin_ref=-10).write(path)
    assert kalvo.LevelTable.read(path) == kalvo.LevelTable([[99, 26], [24, 0, 35]], pin_ref=-10)


def test_filters_take_numbers_and_arrays_and_records_go_to_pandas():
    f = kalvo.Filter("lowpass:butterworth:order=5:fc=100")
    assert f.attenuation(100) == pytest.approx(3.0102999566398121, abs=1e-12)
    assert f.attenuation(np.array([[100.0, 200.0]])).shape == (1, 2)
    rows = kalvo.segments(44, 26, 40, 3, 3)
    try:
        import pandas  # noqa: F401
    except ImportError:
        with pytest.raises(ImportError, match="needs pandas"):
            rows.to_pandas()
    else:
        assert list(rows.to_pandas()["m"]) == list(rows["m"])


REFUSED_ARGUMENTS = [
    (lambda: kalvo.segments(44, 26, 40, 2.5, 3), ValueError, "mx must be a whole number from 0 to 9"),
    (lambda: kalvo.segments(44, 26, 40, 3, -5), ValueError, "nx must be a whole number from 0 to 9"),
    (lambda: kalvo.segments(0, 26, 40, 3, 3), ValueError, "the LO must be above 0, not 0"),
    (lambda: kalvo.segments(44, 26, 40, 3, 3, floor=math.nan), ValueError, "floor must be a finite number"),
    (lambda: kalvo.responses(44, 26, 40, 3, 3, span=(math.nan, 100)), ValueError, "span must be a finite"),
    (lambda: kalvo.responses(44, 26, 40, 3, 3, sensitivity=math.nan), ValueError, "sensitivity must be"),
    (lambda: kalvo.LevelTable([[99, 0]], pin_ref=math.nan), ValueError, "pin_ref must be a finite number"),
    (lambda: kalvo.LevelTable([[99, 0], [20]], pin_ref=-10).level(2, 0, drive=math.inf), ValueError,
     "drive must be a finite number"),
    (lambda: kalvo.Filter("lowpass:butterworth:order=3:fc=1").attenuation(None), TypeError,
     "f must be a number or an array of numbers"),
    (lambda: kalvo.Filter("lowpass:butterworth:order=3:fc=1").attenuation("100"), TypeError,
     "f must be a number or an array of numbers"),
    (lambda: kalvo.LevelTable([[99, 0]]).text(separator="5"), ValueError, "separator must be"),
    (lambda: kalvo.LevelTable.read("a\0b"), ValueError, "must not contain a NUL"),
    (lambda: kalvo.Plan.open(3), TypeError, "path must be a str or os.PathLike"),
    (lambda: kalvo.if_search([dict(min=88, max=108, bandwidth=0.2, side="high")], 300, 1), ValueError,
     "^if_min is above if_max$"),
    (lambda: kalvo.tune((88, 108), 10.7, 0.2, "high", order=10), ValueError,
     "^order must be a whole number from 0 to 9$"),
]


# A call that takes each whole-number argument, the others sound.
WHOLE_ARGUMENT_CALLS = {
    "mx": lambda v: kalvo.segments(44, 26, 40, v, 3),
    "nx": lambda v: kalvo.segments(44, 26, 40, 3, v),
    "order": lambda v: kalvo.tune((88, 108), 10.7, 0.2, "high", order=v),
}


def test_every_declared_input_is_an_argument_and_refused_by_its_rule():
    stub = ast.parse((pathlib.Path(kalvo.__file__).parent / "__init__.pyi").read_text())
    arguments = {a.arg for node in ast.walk(stub) if isinstance(node, ast.FunctionDef)
                 for a in node.args.args + node.args.kwonlyargs}
    for field in kalvo._kalvo._fields():
        assert field["argument"] in arguments, field
        if not field["whole"]:
            continue
        call = WHOLE_ARGUMENT_CALLS[field["argument"]]
        for bad in (2.5, -1, 10):
            with pytest.raises(ValueError) as refused:
                call(bad)
            # Past the top the plan's own words may speak ("Mx exceded max range"); below it, the rule's.
            if bad != 10:
                assert str(refused.value) == field["argument"] + " must be " + field["rule"]


@pytest.mark.parametrize("call,error,words", REFUSED_ARGUMENTS)
def test_values_the_command_line_refuses_are_refused_naming_the_argument(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_saves_never_follow_a_planted_link_and_keep_the_files_mode(tmp_path):
    victim = tmp_path / "victim"
    victim.write_text("keep me")
    target = tmp_path / "table.txt"
    target.write_text("old")
    os.chmod(target, 0o600)
    # The old writer used a fixed name beside the target; plant a link at every such name.
    for name in ("table.txt.kalvo-new", ".table.txt.kalvo-new"):
        os.symlink(victim, tmp_path / name)
    table = kalvo.LevelTable([[99, 0], [20]], pin_ref=-10)
    table.write(target)  # os.PathLike
    assert victim.read_text() == "keep me"
    assert os.stat(target).st_mode & 0o777 == 0o600
    assert kalvo.LevelTable.read(target) == table
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(
        ["victim", "table.txt", "table.txt.kalvo-new", ".table.txt.kalvo-new"])


def test_results_and_tables_pickle_and_equal_results_are_equal_bytes():
    import pickle
    table = kalvo.LevelTable([[99, 0, None], [20, 30]], pin_ref=-10)
    assert pickle.loads(pickle.dumps(table)) == table
    a = kalvo.segments(44, 26, 40, 3, 3)
    b = kalvo.segments(44, 26, 40, 3, 3)
    assert a.tobytes() == b.tobytes()
    assert pickle.loads(pickle.dumps(a)).tobytes() == a.tobytes()
    plan = kalvo.Plan.from_json(json.dumps({"kalvo_plan": 1, "input": {"min": 1, "max": 2},
                                            "stages": [{"lo": 100, "wanted": [1, -1], "mx": 1, "nx": 1}]}))
    assert pickle.loads(pickle.dumps(plan)) == plan


@pytest.mark.parametrize("call", [
    lambda plan, tmp_path: plan.run(),
    # Under the paths a search refuses by its count (three mixers of order 9 are refused at once), but minutes
    # of work with a filter on the way.
    lambda plan, tmp_path: kalvo.Plan.from_json(json.dumps({
        "kalvo_plan": 1, "input": {"min": 2000, "max": 2050},
        "stages": [{"lo": 3050, "wanted": [1, 1], "mx": 6, "nx": 6,
                    "filter": "bandpass:butterworth:order=3:f1=5000:f2=5200"},
                   {"lo": 25500, "wanted": [1, 1], "mx": 6, "nx": 6},
                   {"lo": 30000, "wanted": [1, -1], "mx": 6, "nx": 6}],
        "output": {"min": 1, "max": 1e9}})).search(3000, 3100),
    lambda plan, tmp_path: plan.report(tmp_path / "r.html"),
    lambda plan, tmp_path: plan.diff(plan),
    lambda plan, tmp_path: plan.__setitem__("chain.stages[0].lo", 3051),
], ids=["run", "search", "report", "diff", "edit"])
def test_a_long_plan_honours_ctrl_c(tmp_path, call):
    # Three mixers of order 9 without tables: millions of paths, stopped by SIGINT within moments, whichever
    # call plans them.
    import signal
    import threading
    import time
    stage = {"wanted": [1, 1], "mx": 9, "nx": 9}
    plan = kalvo.Plan.from_json(json.dumps({
        "kalvo_plan": 1, "input": {"min": 2000, "max": 2050},
        "stages": [dict(stage, lo=3050), dict(stage, lo=25500), dict(stage, lo=30000, wanted=[1, -1])],
        "output": {"min": 1, "max": 1e9}}))
    timer = threading.Timer(0.05, lambda: os.kill(os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            for _ in range(1000):
                call(plan, tmp_path)
    finally:
        timer.cancel()
    assert time.monotonic() - start < 5


def test_the_readmes_example_runs_as_written(monkeypatch, tmp_path):
    # It once opened a plan file that existed nowhere. matplotlib is optional: a stand-in takes the calls.
    # What it writes goes to a scratch folder.
    monkeypatch.chdir(tmp_path)
    import sys
    import types
    readme = open(os.path.join(os.path.dirname(__file__), "..", "..", "README.md")).read()
    code = readme.split("```python\n", 1)[1].split("```", 1)[0]
    pyplot = types.SimpleNamespace(**{name: (lambda *a, **k: None)
                                      for name in ("plot", "xlabel", "ylabel", "legend", "show")})
    matplotlib = types.ModuleType("matplotlib")
    matplotlib.pyplot = pyplot
    monkeypatch.setitem(sys.modules, "matplotlib", matplotlib)
    monkeypatch.setitem(sys.modules, "matplotlib.pyplot", pyplot)
    scope = {}
    exec(compile(code, "README.md", "exec"), scope)
    assert len(scope["paths"]) > 1 and len(scope["rows"]) > 0
    assert (tmp_path / "receiver.html").read_text().startswith("<!DOCTYPE html>")


def test_responses_tuning_and_paths_equal_the_command_line_with_fixed_types(tmp_path):
    """Built from the plan's values, not from a report: the tools' numbers, and the same columns and types
    whether a result has rows or none."""
    code, out, err = tool("kalvo-plan", "responses", "--lo", 1800, "--in-min", 2000, "--in-max", 2050, "--mx", 2,
                          "--nx", 2, "--sensitivity", -100, "--format", "json")
    assert code == 0, err
    rows = kalvo.responses(1800, 2000, 2050, 2, 2, sensitivity=-100)
    expected = json.loads(out)["responses"]
    assert len(rows) == len(expected) > 0
    for row, want in zip(rows, expected):
        for field in ("m", "n", "fin_min", "fin_max", "fout_min", "fout_max", "suppression", "margin_db", "name",
                      "inverted"):
            assert same(row[field], want[field]), (field, row, want)
    code, out, err = tool("kalvo-plan", "tune", "--band", "88,108", "--if", 10.7, "--bandwidth", 0.2, "--side",
                          "high", "--order", 5, "--format", "json")
    assert code == 0, err
    tuned = kalvo.tune((88, 108), 10.7, 0.2, "high", order=5)
    doc = json.loads(out)
    for records, key, fields in ((tuned.responses, "responses", ("m", "n", "ft_min", "ft_max", "low_at_ft_min",
                                                                  "suppression", "name")),
                                 (tuned.birdies, "birdies", ("m", "n", "ft_min", "ft_max", "ft_exact")),
                                 (tuned.ranges, "ranges", ("ft_min", "ft_max"))):
        assert len(records) == len(doc[key]), key
        for row, want in zip(records, doc[key]):
            for field in fields:
                assert same(row[field], want[field]), (key, field, row, want)
    assert len(tuned.responses) > 0
    # Nothing found: the columns and their types stay.
    empty = kalvo.responses(1800, 2000, 2050, 2, 2, span=(1, 2))
    assert len(empty) == 0 and empty.dtype == rows.dtype
    nothing = kalvo.tune((88, 108), 10.7, 0.2, "high", order=1)
    assert nothing.birdies.dtype == tuned.birdies.dtype
    plan = kalvo.Plan.from_json(json.dumps({"kalvo_plan": 1, "input": {"min": 2000, "max": 2050},
                                            "stages": [{"lo": 1800, "wanted": [1, -1], "mx": 1, "nx": 1}],
                                            "output": {"min": 200, "max": 250}}), str(tmp_path))
    paths = plan.run()
    assert paths.dtype["fin_min"] == np.float64 and paths.dtype["wanted"] == np.bool_
    assert paths[0]["stages"] == [
        {"term": "(1,-1)", "m": 1, "n": -1, "f_min": 200.0, "f_max": 250.0, "filter_min_db": None}]


def test_the_if_map_is_the_command_lines():
    code, out, err = tool("kalvo-plan", "ifmap", "--band", "40,100", "--bandwidth", 2, "--side", "low", "--order", 1,
                          "--if-min", 20, "--if-max", 35)
    assert code == 0, err
    rows = kalvo.if_map((40, 100), 2, "low", 20, 35, order=1)
    expected = csv_rows(out)
    assert len(rows) == len(expected) == 2
    for row, line in zip(rows, expected):
        assert (row["if_min"], row["if_max"], row["margin_db"], row["worst_ft"]) == tuple(map(float, line[:4]))
        assert str(row["limited_by"]) == line[4]
    with pytest.raises(ValueError, match="^if_min is above if_max$"):
        kalvo.if_map((40, 100), 2, "low", 35, 20, order=1)


def test_emissions_are_the_command_lines_and_refuse_bad_limits(tmp_path):
    table = tmp_path / "levels.txt"
    cells = {(1, 1): "0", (2, 1): "40"}  # every other cell negligible
    table.write_text("".join("\t".join(cells.get((i, j), "99") for j in range(6)) + "\n" for i in range(6)))
    lowpass = "lowpass:chebyshev:order=5:fc=32:ripple=0.5"
    code, out, err = tool("kalvo-plan", "emissions", "--band", "28,29.7", "--if", 45, "--side", "high", "--order", 5,
                          "--levels", table, "--out-filter", lowpass, "--power", 5, "--limit", "43+10log(P)")
    assert code == 0, err
    result = kalvo.emissions((28, 29.7), 45, "high", power=5, order=5, levels=str(table), out_filter=lowpass,
                             limit="43+10log(P)")
    rows = result.emissions
    expected = csv_rows(out)
    assert len(rows) == len(expected) == 3
    for row, line in zip(rows, expected):
        assert (int(row["m"]), int(row["n"])) == (int(line[0]), int(line[1]))
        assert (row["fout_min"], row["margin_db"]) == (float(line[2]), float(line[8]))
        assert str(row["name"]) == line[9]
    assert abs(rows[0]["limit_dbm"] + 13.00) < 5e-3
    assert len(result.ranges) == 0
    refusals = [
        (dict(power=0, limit=43), "power must be above 0 W"),
        (dict(power=5, limit="forty"), "limit needs dB below the carrier"),
        (dict(power=5, limit=43, limit_dbm=-13), "give limit, limit_dbm or limit_mask, one of them"),
        (dict(power=5, limit=43, rbw=0), "the reference bandwidth must be above 0"),
    ]
    for extra, message in refusals:
        with pytest.raises(ValueError, match=message):
            kalvo.emissions((28, 29.7), 45, "high", order=5, **extra)


def test_identify_is_the_command_lines_and_refuses_as_it_does():
    code, out, err = tool("kalvo-plan", "identify", "--if", 45, "--side", "high", "--spur", "17.000@28.000",
                          "--spur", "16.850@28.150", "--tolerance", 0.005)
    assert code == 0, err
    rows = kalvo.identify([(17.000, 28.000), (16.850, 28.150)], if_centre=45, side="high", tolerance=0.005)
    assert [(int(r["m"]), int(r["n"]), str(r["name"])) for r in rows] == [(2, -1, "2IF-LO")]
    assert csv_rows(out) == [["2", "-1", "3", "", "2IF-LO"]]
    chain = kalvo.identify([(32550.5, 2000.25)], los=[3050, 25500], order=3)
    assert chain.dtype.names == ("m", "n1", "n2", "order", "predicted_db", "name")
    assert str(chain[0]["name"]) == "2f+LO1+LO2"
    with pytest.raises(ValueError, match="tolerance must be 0 or more"):
        kalvo.identify([(17, 28)], if_centre=45, side="high", tolerance=-1)
    with pytest.raises(ValueError, match="give if_centre and side, or los"):
        kalvo.identify([(17, 28)])


def test_oscillators_are_the_command_lines():
    rows = kalvo.leaks(3.125, 4, [(5, 30)], (14.0, 14.5), (1.5, 2.0))
    assert [(int(r["k"]), int(r["m"]), int(r["n"]), float(r["fin_max"]), bool(r["inverted"])) for r in rows] == [
        (5, -1, 1, 14.125, True)]
    channels = kalvo.boundary_channels((2400, 2483.5), 200, "high", 50, 0.5)
    assert [(c["ft_min"], c["ft_max"]) for c in channels] == [(2400, 2400.5), (2449.5, 2450.5)]
    code, out, err = tool("kalvo-plan", "clock", "--range", "20,30", "--harmonics", 10, "--keep-out", "87.9,108.1")
    assert code == 0, err
    zones = kalvo.clock_zones((20, 30), 10, [(87.9, 108.1)])
    assert [[repr(z["clock_min"]), repr(z["clock_max"]), str(z["below"]), str(z["above"])] for z in zones] == [
        [repr(float(a)), repr(float(b)), c, d] for a, b, c, d in csv_rows(out)]
    with pytest.raises(ValueError, match="factor must be a whole number from 1 to 9"):
        kalvo.leaks(3.125, 4.5, [(5, 30)], (14.0, 14.5), (1.5, 2.0))
    with pytest.raises(ValueError, match="must lie above 0"):
        kalvo.boundary_channels((2400, 2483.5), 200, "high", 0, 0.5)


def test_converters_are_the_command_lines():
    assert kalvo.fold((2250, 2550), 3000) == (450, 750)
    folds = kalvo.adc((750, 850), 3000, [70, 65, None, 75], order=5)
    assert [(int(f["k"]), f["fin_min"], f["fin_max"]) for f in folds if f["fin_min"] == f["fin_min"]] == [
        (3, 750, 750), (5, 750, 770)]
    assert folds["level_db"][2] != folds["level_db"][2]  # HD4 unknown
    image = kalvo.dac_images(50.1, 122.88, images=1)[0]
    assert abs(image["db"] - 3.243) < 5e-3
    code, out, err = tool("kalvo-plan", "fsmap", "--band", "750,850", "--fs-min", 1800, "--fs-max", 4000,
                          "--harmonics", "70,65,80,75", "--order", 5)
    assert code == 0, err
    pieces = kalvo.sample_rate_map((750, 850), 1800, 4000, harmonics=[70, 65, 80, 75], order=5)
    assert [[repr(float(p["fs_min"])), repr(float(p["fs_max"])), repr(float(p["margin_db"])), str(p["limited_by"])]
            for p in pieces] == [[repr(float(a)), repr(float(b)), repr(float(m)), w] for a, b, m, w in csv_rows(out)]
    with pytest.raises(ValueError, match="sample rate must lie above 0"):
        kalvo.fold((1, 2), 0)


def csv_rows(text):
    return [line.split(",") for line in text.strip().splitlines()[1:]]


DESIGN = """{"kalvo_plan": 2,
  "mixer": {"lo": 1000, "in_min": 1100, "in_max": 1200, "mx": 3, "nx": 3},
  "levels": {"table": {"rows": [[99, 26, 35, 39], [24, 0, 35, 15], [73, 40, 74, 70], [67, 64, 69, 50]]}},
  "responses": {"sensitivity_dbm": -110, "span": [1, 5000]},
  "tuning": {"band": [40, 100], "if": 30, "bandwidth": 2, "side": "low", "order": 1}}"""


def test_a_design_runs_each_part_as_the_command_line_does_and_diffs(tmp_path):
    path = tmp_path / "design.json"
    path.write_text(DESIGN)
    plan = kalvo.Plan.open(path)
    assert plan.parts == ["responses", "tuning"]
    with pytest.raises(ValueError, match="name the part to plan"):
        plan.run()
    tuned = plan.run("tuning")
    code, out, err = tool("kalvo-plan", "run", path, "--part", "tuning", "--format", "json")
    assert code == 0, err
    expected = json.loads(out)
    assert len(tuned.responses) == len(expected["responses"])
    assert [str(n) for n in tuned.responses["name"]] == [r["name"] for r in expected["responses"]]
    responses = plan.run("responses")
    code, out, err = tool("kalvo-plan", "run", path, "--part", "responses", "--format", "json")
    assert len(responses) == len(json.loads(out)["responses"])
    # Saved and opened again, the design is the same; a changed cell moves its responses.
    plan.save(tmp_path / "again.json")
    again = kalvo.Plan.open(tmp_path / "again.json")
    assert again == plan
    assert again.diff(plan)["same"]
    changed = kalvo.Plan.from_json(DESIGN.replace("[73, 40,", "[73, 45,"))
    diff = plan.diff(changed)
    assert not diff["same"]
    assert list(diff["inputs"]["path"]) == ["levels.table.rows[2][1]"]
    # Numbers as numbers, as the command line's JSON gives them.
    assert (diff["inputs"]["before"][0], diff["inputs"]["after"][0]) == (40, 45)
    assert set(diff["results"]["kind"]) == {"moves"}
    assert "<table>" in responses._repr_html_() and "<h4>birdies</h4>" in tuned._repr_html_()
    assert "<td>tuning.if</td>" in plan._repr_html_() and "Parts: responses, tuning" in plan._repr_html_()
    # Edited as the planner edits it, refused as the planner refuses it, then saved and run again.
    plan.tuning.if_ = 31
    plan.tuning.order = 2
    assert (plan.tuning.if_, plan.tuning.order) == (31, 2)
    for name, value, words in (("order", 10, "order must be a whole number from 0 to 9"),
                               ("order", 2.5, "order must be a whole number from 0 to 9"),
                               ("bandwidth", -1, "bandwidth must be at least 0"),
                               ("if_", math.nan, "if_ must be a finite number"),
                               ("side", "up", "side must be 'low', 'high' or 'sum'")):
        with pytest.raises(ValueError, match=words):
            setattr(plan.tuning, name, value)
    assert plan.tuning.order == 2
    # Any part is edited by its path in the file, and refused where the file or the plan would refuse it.
    assert plan["levels.table.rows[2][1]"] == 40
    plan["responses.sensitivity_dbm"] = -105
    plan["levels.table.rows[2][1]"] = 45
    assert list(plan.diff(kalvo.Plan.open(path))["inputs"]["path"]) == [
        "levels.table.rows[2][1]", "responses.sensitivity_dbm", "tuning.if", "tuning.mx", "tuning.nx"]
    for where, value, words in (("mixer.mx", 10, "mixer.mx"), ("responses.sensitivity_dbm", "-100", "expected a number"),
                                ("levels.floor", math.inf, "not JSON"), ("responses.colour", 1, "unknown key")):
        with pytest.raises(ValueError, match=words):
            plan[where] = value
    with pytest.raises(KeyError):
        plan["filters.preselector"]
    assert plan["responses.sensitivity_dbm"] == -105
    plan.save(tmp_path / "edited.json")
    code, out, err = tool("kalvo-plan", "run", tmp_path / "edited.json", "--part", "tuning", "--format", "json")
    assert code == 0, err
    assert json.loads(out)["if"]["centre"] == 31
    assert kalvo.Plan.from_json('{"kalvo_plan": 2}').tuning is None
    # The report is the command line's, but for the date line.
    kalvo.Plan.open(path).report(tmp_path / "python.html", title="design.json")
    code, out, err = tool("kalvo-plan", "report", path, "-o", tmp_path / "tool.html")
    assert code == 0, err
    strip = lambda page: "\n".join(line for line in page.splitlines() if not line.endswith(" UTC</p>"))
    assert strip((tmp_path / "python.html").read_text()) == strip((tmp_path / "tool.html").read_text())


def test_a_chains_lo_search_is_the_command_lines(tmp_path):
    (tmp_path / "first.txt").write_text("99 99\n99 0\n30 99\n")
    (tmp_path / "second.txt").write_text("99 99\n99 0\n")
    path = tmp_path / "two.json"
    path.write_text(json.dumps({"kalvo_plan": 1, "input": {"min": 2000, "max": 2050}, "unknown": "ignore",
                                "stages": [{"lo": 2000, "wanted": [1, 1], "mx": 2, "nx": 2, "levels": "first.txt"},
                                           {"lo": 26550, "wanted": [1, 1], "mx": 2, "nx": 2,
                                            "levels": "second.txt"}]}))
    plan = kalvo.Plan.open(path)
    for ranked, extra in ((False, ()), (True, ("--format", "ranked", "--lo-step", "100"))):
        code, out, err = tool("kalvo-plan", "search", path, "--lo-min", 1000, "--lo-max", 3000, *extra)
        assert code == 0, err
        rows = plan.search(1000, 3000, ranked=ranked, lo_step=100 if ranked else None)
        expected = list(csv.reader(out.strip().splitlines()[1:]))
        assert len(rows) == len(expected) == 3
        for row, line in zip(rows, expected):
            values = line[1:] if ranked else line
            assert (row["lo_min"], row["lo_max"], row["margin_db"]) == tuple(map(float, values[:3]))
            assert str(row["limited_by"]) == values[3]
            if ranked:
                assert row["lo_pick"] == float(values[4])
    for call, words in ((lambda: plan.search(3000, 1000), "lo_min is above lo_max"),
                        (lambda: plan.search(1000, 3000, stage=2), "no later stage"),
                        (lambda: kalvo.Plan.from_json('{"kalvo_plan": 2}').search(1, 2), "no chain")):
        with pytest.raises((ValueError, kalvo.Refused), match=words):
            call()


def test_a_chains_converter_stages_are_read_edited_and_searched(tmp_path):
    path = tmp_path / "sampled.json"
    path.write_text(json.dumps({"kalvo_plan": 1, "input": {"min": 1100, "max": 1150},
                                "stages": [{"lo": 1000, "wanted": [1, -1], "mx": 2, "nx": 2,
                                            "levels": {"rows": [[99, 99, 99], [99, 0, 99], [99, 99, 40]]}},
                                           {"kind": "adc", "fs": 400, "harmonics": [70, 65]}]}))
    plan = kalvo.Plan.open(path)
    assert plan["chain.stages[1].kind"] == "adc"
    paths = {str(row["path"]): row for row in plan.run("chain")}
    assert paths["(2,-2)>1fs-F"]["fin_min"] == 1125
    # A stage's kind and keys are edited as the file's; a key a converter has not is refused.
    plan["chain.stages[1].fs"] = 500
    assert "(2,-2)>1fs-F" not in {str(row["path"]) for row in plan.run("chain")}
    with pytest.raises(ValueError, match="interleave"):
        plan["chain.stages[1].interleave"] = 3
    code, out, err = tool("kalvo-plan", "search", path, "--vary", "fs", "--stage", 2, "--min", 310, "--max", 600)
    assert code == 0, err
    rows = kalvo.Plan.open(path).search_fs(310, 600, stage=2)
    expected = list(csv.reader(out.strip().splitlines()[1:]))
    assert [(r["fs_min"], r["fs_max"], r["margin_db"], str(r["limited_by"])) for r in rows] == \
        [(float(a), float(b), float(m), by) for a, b, m, by in expected]
    with pytest.raises((ValueError, kalvo.Refused), match="no ADC"):
        kalvo.Plan.open(path).search_fs(310, 600, stage=1)


def test_a_chains_clock_is_searched_as_the_command_line_searches_it(tmp_path):
    path = tmp_path / "fm.json"
    path.write_text(json.dumps({"kalvo_plan": 1, "input": {"min": 87.9, "max": 108.1}, "unknown": "ignore",
                                "stages": [{"lo": 1000, "wanted": [-1, 1], "mx": 1, "nx": 1}],
                                "clocks": [{"name": "ref", "f": 25, "harmonics_dbc": [50] * 10}]}))
    code, out, err = tool("kalvo-plan", "search", path, "--vary", "clock", "--min", 20, "--max", 30)
    assert code == 0, err
    rows = kalvo.Plan.open(path).search_clock(20, 30)
    expected = list(csv.reader(out.strip().splitlines()[1:]))
    assert [(r["clock_min"], r["clock_max"], r["margin_db"], str(r["limited_by"])) for r in rows] == \
        [(float(a), float(b), float(m), by) for a, b, m, by in expected]
    best = kalvo.Plan.open(path).search_clock(20, 30, ranked=True, top=1)
    assert best[0]["clock_pick"] > 27
    with pytest.raises((ValueError, kalvo.Refused), match="no clock 2"):
        kalvo.Plan.open(path).search_clock(20, 30, clock=2)


def test_a_tuning_handle_keeps_its_plan_alive():
    # The handle once held a bare pointer: the plan freed under it was read and written.
    tuning = kalvo.Plan.from_json('{"kalvo_plan": 2, "tuning": {"band": [88, 108], "if": 10.7, '
                                  '"bandwidth": 0.2, "side": "high", "order": 3}}').tuning
    gc.collect()
    tuning.if_ = 21.4
    assert tuning.if_ == 21.4
    assert tuning.band == (88, 108)


@pytest.mark.parametrize("call, words", [
    (lambda: kalvo.identify([(95.3, 100)], if_centre=10.7, levels=3), "levels must be"),
    (lambda: kalvo.leaks(3125, 4, [(5, 30)], (1, 2), (1, 2), levels=[[1, "a"]]), "levels must be"),
    (lambda: kalvo.if_map((88, 108), 0.2, "high", 1, 30, order=3, levels=3.5), "levels must be"),
    (lambda: kalvo.emissions((28, 29.7), 45, "high", power_dbm=37, order=5, limit=43, out_filter=5),
     "out_filter must be"),
])
def test_an_argument_of_the_wrong_type_is_a_type_error_naming_it(call, words):
    with pytest.raises(TypeError, match=words):
        call()


def test_hostile_numbers_are_refused_not_printed_as_infinite_and_dash_is_the_output(capsys):
    with pytest.raises(kalvo.Refused, match="too large to calculate with"):
        kalvo.emissions((28, 29.7), 45, "high", power_dbm=3200, order=5, limit="43+10log(P)")
    with pytest.raises(kalvo.Refused, match="2\\^53"):
        kalvo.boundary_channels((88, 108), 1e19, "high", 1, 0.1)
    plan = kalvo.Plan.from_json('{"kalvo_plan": 2}')
    plan.save("-")
    assert json.loads(capsys.readouterr().out)["kalvo_plan"] == 2
    assert not os.path.exists("-")


def test_a_chain_in_python_has_every_row_and_count_the_command_line_gives(tmp_path):
    # Python once dropped the clock responses and the word on paths left out past the limit.
    path = tmp_path / "fm.json"
    path.write_text(json.dumps({
        "kalvo_plan": 1, "input": {"min": 87.9, "max": 108.1},
        "stages": [{"lo": 1000, "wanted": [-1, 1], "mx": 3, "nx": 3}], "path_limit": 2,
        "output": {"min": 800, "max": 1200},
        "clocks": [{"name": "ref", "f": 25, "harmonics_dbc": [50] * 10}]}))
    code, out, err = tool("kalvo-plan", "run", path, "--format", "json")
    assert code == 0, err
    cli = json.loads(out)
    rows = kalvo.Plan.open(path).run("chain")
    assert isinstance(rows, kalvo.ChainRecords)
    assert list(rows["path"]) == [p["path"] for p in cli["paths"]] + [c["response"] for c in cli["clock_responses"]]
    assert [r.item() for r in rows["fout_min"]] == [p["fout_min"] for p in cli["paths"]] + [
        c["fout"] for c in cli["clock_responses"]]
    assert (rows.candidate_paths, rows.path_limit, rows.left_out, rows.clock_responses_left_out) == (
        cli["candidate_paths"], cli["path_limit"], cli["left_out"]["paths"], cli["clock_responses_left_out"])
    assert rows.left_out > 0 and "more paths count" in err
