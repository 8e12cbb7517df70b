"""Flowvantage, the work-flow simulator, from Python.

    m = flowvantage.load("shop.FVG")
    m.set("Till 1.mean", 4.0)
    r = m.run(seed=1)
    r.blocks            # a pandas DataFrame when pandas imports, else a list of dicts
    r.report()          # the run report, as flowvantage-cli run --json writes it
    s = flowvantage.experiment(m, replications=30, sweep={"Till 1.mean": [3, 4, 5]})

A model is a value: its file is read once by load(), and every run starts from what was read
and the settings made since, so runs of one model share nothing.  Results equal those of
flowvantage-cli to the last digit.  See docs/python.md.
"""

import csv
import io
import json
import numbers

from . import _flowvantage

__version__ = _flowvantage.__version__
Error = _flowvantage.Error

try:
    import pandas as _pandas
except ImportError:  # pragma: no cover - the tests run with pandas
    _pandas = None


class RunError(Error):
    """A run that was refused or reset: the message says why; .result holds what it left."""

    def __init__(self, message, result):
        super().__init__(message)
        self.result = result


def _table(text):
    """A csv text as the program wrote it: a DataFrame (reals read back exactly), else dicts."""
    if _pandas is not None:
        return _pandas.read_csv(io.StringIO(text), float_precision="round_trip",
                                keep_default_na=False, na_values=[""])
    rows = []
    for row in csv.DictReader(io.StringIO(text)):
        rows.append({k: _value(v) for k, v in row.items()})
    return rows


def _value(text):
    if text == "":
        return None
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return text


def _records(rows):
    return _pandas.DataFrame(rows) if _pandas is not None else rows


def _setting_text(value):
    """A setting's value as the command line would type it."""
    if isinstance(value, bool) or not isinstance(value, (numbers.Real, str)):
        raise TypeError("a setting's value is a number or a text, not %s" % type(value).__name__)
    if isinstance(value, str):
        return value
    if isinstance(value, numbers.Integral):
        return str(int(value))
    value = float(value)
    return str(int(value)) if value.is_integer() else repr(value)


class Result:
    """What one run left: its outcome, clock and tables."""

    def __init__(self, raw):
        self._raw = raw
        self._report = json.loads(raw["report"])
        self.outcome = self._report["outcome"]
        self.exit_status = raw["exit_status"]
        self.clock = self._report["clock"]
        self.seed = self._report["seed"]
        self.time_unit = self._report.get("time_unit")
        self.blocks = _table(raw["blocks_csv"])
        self.resources = _table(raw["resources_summary_csv"])
        self.resource_use = _table(raw["resources_csv"])
        rows = []
        for block in self._report["blocks"]:
            for name, figures in block["histograms"].items():
                row = {"position": block["position"], "kind": block["kind"],
                       "name": block["name"], "histogram": name}
                row.update({k: v for k, v in figures.items() if not isinstance(v, (list, dict))})
                rows.append(row)
        self.histograms = _records(rows)
        self.series = None if raw["series_csv"] is None else _table(raw["series_csv"])

    def report(self):
        """The run report as a dict: the JSON of flowvantage-cli run --json."""
        return json.loads(self._raw["report"])

    def events(self):
        """The event log (docs/event-log.md) of a run made with events=True."""
        if self._raw["events_csv"] is None:
            raise Error("no event log was recorded: run with events=True")
        return _table(self._raw["events_csv"])

    def __repr__(self):
        return "<flowvantage.Result outcome=%r clock=%r>" % (self.outcome, self.clock)


class Model:
    """A loaded model and the settings made on it."""

    def __init__(self, core):
        self._core = core

    @property
    def path(self):
        return self._core.path

    @property
    def blocks(self):
        """The blocks: position, kind, name, mean and variance of each."""
        return _records(self._core.blocks())

    @property
    def resources(self):
        """The pool: name, tokens and kind of each resource."""
        return _records(self._core.resources())

    @property
    def settings(self):
        """The settings made, as "TARGET.FIELD=VALUE" texts."""
        return self._core.settings()

    def set(self, field, value):
        """Sets "BLOCK.FIELD" or "RESOURCE.tokens" or "run.FIELD" as experiment --set does."""
        if not isinstance(field, str):
            raise TypeError("the field is a text such as \"Till 1.mean\"")
        self._core.set(field, _setting_text(value))
        return self

    def copy(self):
        return Model(self._core.copy())

    def run(self, seed=None, max_ticks=None, no_variance=False, yes=False, events=False,
            series=False):
        """Runs the model as flowvantage-cli run does; raises RunError when it is refused or reset.
        events=True records the event log (Result.events()), series=True the time series
        (Result.series), as run --events and --series write them."""
        if seed is not None and (isinstance(seed, bool) or not isinstance(seed, numbers.Integral)):
            raise TypeError("seed is a whole number from 0 to 4294967295")
        if seed is not None and not 0 <= seed <= 4294967295:
            raise ValueError("seed is a whole number from 0 to 4294967295")
        if max_ticks is not None and (isinstance(max_ticks, bool)
                                      or not isinstance(max_ticks, numbers.Integral)):
            raise TypeError("max_ticks is a whole number")
        result = Result(self._core.run(seed, max_ticks, bool(no_variance), bool(yes), bool(events),
                                       bool(series)))
        if result.outcome in ("refused", "reset", "fatal"):
            raise RunError(result._raw["failure"] or result.outcome, result)
        return result

    def __repr__(self):
        return "<flowvantage.Model %r>" % self.path


def load(path):
    """Loads a model file (.FVG); raises flowvantage.Error with the program's message."""
    if not isinstance(path, (str, bytes)) and not hasattr(path, "__fspath__"):
        raise TypeError("path is a file name")
    import os
    return Model(_flowvantage.load(os.fsdecode(os.fspath(path))))


class ExperimentResult:
    """The summary (one row per scenario and figure) and the replications (one row per
    replication and figure), as experiment writes summary.csv and replications.csv."""

    def __init__(self, raw):
        self.summary = _table(raw["summary_csv"])
        self.replications = _table(raw["replications_csv"])
        self.exit_status = raw["exit_status"]

    def __repr__(self):
        return "<flowvantage.ExperimentResult>"


def experiment(model, replications=30, sweep=None, set=None, warm_up=None, jobs=None, seed=1,
               max_ticks=None, no_variance=False, yes=False):
    """Replications of every scenario of the sweeps, on worker threads (the interpreter is free
    meanwhile), as flowvantage-cli experiment runs them."""
    if isinstance(model, (str, bytes)) or hasattr(model, "__fspath__"):
        model = load(model)
    if not isinstance(model, Model):
        raise TypeError("model is a flowvantage.Model or a file name")
    sets = ["%s=%s" % (k, _setting_text(v)) for k, v in (set or {}).items()]
    sweeps = []
    for field, values in (sweep or {}).items():
        if isinstance(values, (str, bytes)) or not hasattr(values, "__iter__"):
            raise TypeError("the values of a sweep are a list")
        sweeps.append("%s=%s" % (field, ",".join(_setting_text(v) for v in values)))
    return ExperimentResult(_flowvantage.experiment(
        model._core, int(replications), sets, sweeps,
        None if warm_up is None else float(warm_up), jobs, int(seed), max_ticks,
        bool(no_variance), bool(yes)))
