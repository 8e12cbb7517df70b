"""The Python module flowvantage: runs equal the command line's to the last digit, a model is a
value, bad input raises with the program's message, experiments free the interpreter."""

import json
import os
import subprocess
import threading
import time

import pandas
import pytest

import flowvantage

SOURCE = os.environ.get("FV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
CLI = os.environ.get("FV_CLI", "flowvantage-cli")
EXAMPLES = os.path.join(SOURCE, "examples")
MODELS = sorted(f for f in os.listdir(EXAMPLES) if f.endswith(".FVG"))


def example(name):
    return os.path.join(EXAMPLES, name)


def cli(*args, cwd=None):
    return subprocess.run([CLI, *args], capture_output=True, text=True, cwd=cwd)


@pytest.mark.parametrize("name", MODELS)
def test_a_run_reports_what_the_command_line_reports(name, tmp_path):
    model = example(name)
    done = cli("run", model, "--seed", "5", "--json", "-", "--work-dir", str(tmp_path))
    assert done.returncode in (0, 3, 4), done.stderr
    expected = json.loads(done.stdout)
    try:
        report = flowvantage.load(model).run(seed=5).report()
    except flowvantage.RunError as e:
        report = e.result.report()
    assert report == expected
    # The exact text too: the same doubles, not just equal after parsing.
    assert json.dumps(report, sort_keys=True) == json.dumps(expected, sort_keys=True)


def test_the_tables_are_the_command_lines_csv_files(tmp_path):
    model = example("workshop.FVG")
    assert cli("run", model, "--seed", "3", "--csv", str(tmp_path), "--work-dir",
               str(tmp_path)).returncode == 0
    r = flowvantage.load(model).run(seed=3)
    read = lambda f: pandas.read_csv(tmp_path / f, float_precision="round_trip")
    pandas.testing.assert_frame_equal(r.blocks, read("blocks.csv"))
    pandas.testing.assert_frame_equal(r.resources, read("resources_summary.csv"))
    pandas.testing.assert_frame_equal(r.resource_use, read("resources.csv"))
    assert set(r.histograms["histogram"]) == {"clock_at_exit", "age_at_arrival", "age_at_exit",
                                             "time_in_node", "time_to_exit"}


def test_the_event_log_is_the_command_lines(tmp_path):
    model = example("bus_loop.FVG")
    log = tmp_path / "events.csv"
    assert cli("run", model, "--seed", "2", "--events", str(log), "--work-dir",
               str(tmp_path)).returncode == 0
    events = flowvantage.load(model).run(seed=2, events=True).events()
    pandas.testing.assert_frame_equal(
        events, pandas.read_csv(log, float_precision="round_trip", keep_default_na=False,
                                na_values=[""]))
    assert {"created", "arrived", "left", "loaded", "unloaded"} <= set(events["kind"])
    with pytest.raises(flowvantage.Error, match="events=True"):
        flowvantage.load(model).run(seed=2).events()


def test_the_ocel_log_is_json_with_its_object_types(tmp_path):
    log = tmp_path / "events.json"
    assert cli("run", example("assembly_line.FVG"), "--seed", "1", "--events", str(log),
               "--events-format", "ocel", "--work-dir", str(tmp_path)).returncode == 0
    ocel = json.loads(log.read_text())
    assert [t["name"] for t in ocel["objectTypes"]] == ["transaction", "block", "resource"]
    ids = {o["id"] for o in ocel["objects"]}
    for e in ocel["events"]:
        for rel in e["relationships"]:
            assert rel["objectId"] in ids
    assert ocel["events"][0]["time"].startswith("1970-01-01T")


def test_a_model_is_a_value():
    m = flowvantage.load(example("shop.FVG"))
    first = m.run(seed=9).report()
    copy = m.copy()
    m.set("Till 1.mean", 8)
    changed = m.run(seed=9).report()
    assert m.run(seed=9).report() == changed, "two runs of one model are independent"
    assert copy.run(seed=9).report() == first, "a copy keeps what the model was"
    assert changed != first
    assert m.settings == ["Till 1.mean=8"]


def test_a_setting_is_the_experiments_setting(tmp_path):
    model = example("workshop.FVG")
    m = flowvantage.load(model)
    m.set("LIFT.tokens", 2)
    summary = flowvantage.experiment(m, replications=3, seed=4).summary
    done = cli("experiment", model, "--replications", "3", "--seed", "4", "--set",
               "LIFT.tokens=2", "--csv", str(tmp_path))
    assert done.returncode == 0, done.stderr
    expected = pandas.read_csv(tmp_path / "summary.csv", float_precision="round_trip")
    pandas.testing.assert_frame_equal(summary, expected)


def test_an_experiment_sweeps_as_the_command_line_does(tmp_path):
    model = example("workshop.FVG")
    result = flowvantage.experiment(model, replications=4, sweep={"MECHANIC.tokens": [1, 2]},
                                    warm_up=60, jobs=2, seed=7)
    done = cli("experiment", model, "--replications", "4", "--sweep", "MECHANIC.tokens=1,2",
               "--warm-up", "60", "--jobs", "2", "--seed", "7", "--csv", str(tmp_path))
    assert done.returncode == 0, done.stderr
    read = lambda f: pandas.read_csv(tmp_path / f, float_precision="round_trip")
    pandas.testing.assert_frame_equal(result.summary, read("summary.csv"))
    pandas.testing.assert_frame_equal(result.replications, read("replications.csv"))
    assert sorted(set(result.summary["MECHANIC.tokens"])) == [1, 2]


def test_an_experiment_frees_the_interpreter():
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    t = threading.Thread(target=count)
    t.start()
    before = len(ticks)
    flowvantage.experiment(example("office_day.FVG"), replications=40, jobs=2)
    during = len(ticks) - before
    stop.set()
    t.join()
    assert during > 0


def test_an_interrupt_stops_an_experiment():
    import _thread
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        flowvantage.experiment(example("bus_loop.FVG"), replications=100000, jobs=2)
    timer.cancel()
    assert time.monotonic() - started < 30


@pytest.mark.parametrize("call, error, message", [
    (lambda: flowvantage.load("/no/such/model.FVG"), flowvantage.Error, "Cannot open input file"),
    (lambda: flowvantage.load(os.path.join(SOURCE, "README.md")), flowvantage.Error, "README.md"),
    (lambda: flowvantage.load(example("shop.FVG")).set("No such block.mean", 1), flowvantage.Error,
     "No such block"),
    (lambda: flowvantage.load(example("shop.FVG")).set("Till 1.colour", 1), flowvantage.Error,
     "colour"),
    (lambda: flowvantage.load(example("shop.FVG")).set("Till 1.mean", [1]), TypeError, "number"),
    (lambda: flowvantage.load(example("shop.FVG")).set("Till 1.mean", -1), flowvantage.Error,
     "mean"),
    (lambda: flowvantage.load(example("shop.FVG")).run(seed=-1), ValueError, "seed"),
    (lambda: flowvantage.load(example("shop.FVG")).run(seed="1"), TypeError, "seed"),
    (lambda: flowvantage.experiment(example("shop.FVG"), sweep={"Till 1.mean": 3}), TypeError,
     "list"),
    (lambda: flowvantage.experiment(example("shop.FVG"), replications=0), flowvantage.Error,
     "replications"),
])
def test_bad_input_raises_with_the_programs_message(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_a_limited_run_says_so_and_a_reset_run_raises():
    m = flowvantage.load(example("shop.FVG"))
    r = m.run(seed=1, max_ticks=10)
    assert r.outcome == "limit" and r.exit_status == 5
    m.set("run.cycles", 1)
    m.set("Customers.start_count", 32767)
    m.set("Customers.mean", 0)
    with pytest.raises(flowvantage.RunError) as raised:
        m.run(seed=1)
    assert raised.value.result.outcome == "reset"
    assert str(raised.value)


def test_the_series_weigh_each_state_by_its_time(tmp_path):
    model = example("workshop.FVG")
    assert cli("run", model, "--seed", "1", "--series", str(tmp_path), "--csv", str(tmp_path),
               "--work-dir", str(tmp_path)).returncode == 0
    series = pandas.read_csv(tmp_path / "series.csv", float_precision="round_trip")
    pandas.testing.assert_frame_equal(flowvantage.load(model).run(seed=1, series=True).series,
                                      series)
    use = pandas.read_csv(tmp_path / "resources.csv", float_precision="round_trip")
    assert (series["value"] >= 0).all()
    per_block = series.groupby("time_block").size()
    assert per_block.nunique() == 1, "every time block has every series"
    assert list(per_block.index) == list(range(len(per_block)))
    report = flowvantage.load(model).run(seed=1).report()
    assert normal_count(report) > 0
    tick = report["clock_tick"]
    length = (series["end"] - series["start"]).iloc[0]
    normal = [p["name"] for p in report["pool"] if p["kind"] == "normal"]
    in_use = series[(series["series"] == "resource_in_use") & series["name"].isin(normal)]
    use = use[use["resource"].isin(normal)]
    # The usage table sums the tokens in use tick by tick over the last cycle's time blocks; the
    # series is their mean in time over every time block of the run.
    first = in_use["time_block"].max() + 1 - (use["time_block"].max() + 1)
    compared = 0
    for _, row in in_use[in_use["time_block"] >= first].iterrows():
        used = use[(use["resource"] == row["name"]) & (use["time_block"] == row["time_block"] - first)]
        assert abs(row["value"] * length / tick - used["used"].iloc[0]) <= 2 * report_tokens(
            report, row["name"])
        compared += 1
    assert compared == len(use)


def normal_count(report):
    return sum(p["kind"] == "normal" for p in report["pool"])


def report_tokens(report, name):
    return next(p["total"] for p in report["pool"] if p["name"] == name)
