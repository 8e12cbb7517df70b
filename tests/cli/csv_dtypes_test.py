"""Every csv file flowvantage-cli writes, read by pandas as an analyst would: the right dtypes,
NaN where a figure has no sample, and the same figures as the run report.

Run as: python3 csv_dtypes_test.py FLOWVANTAGE-CLI EXAMPLES-DIR SCRATCH-DIR
"""
import json
import math
import os
import shutil
import subprocess
import sys

import pandas as pd

CLI, EXAMPLES, WORK = sys.argv[1:4]
FIGURES = ["count", "mean", "min", "max", "median", "p25", "p75"]
HISTOGRAMS = ["clock_at_exit", "age_at_arrival", "age_at_exit", "time_in_node", "time_to_exit"]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(*args):
    result = subprocess.run([CLI, *args, "--work-dir", WORK], capture_output=True, text=True)
    return result


def read(path):
    # "round_trip" reads each real as the double it was written from.
    return pd.read_csv(path, float_precision="round_trip")


def dtypes(frame, expected, name):
    for column, kind in expected.items():
        if frame.empty and column in frame.columns:
            continue  # a header alone tells no types
        check(column in frame.columns, f"{name}: no column {column}")
        if column in frame.columns:
            check(frame[column].dtype.kind == kind,
                  f"{name}: {column} is {frame[column].dtype}, not of kind {kind}")


def run_csvs(example, extra, tag):
    out = os.path.join(WORK, tag)
    os.makedirs(out)
    report = os.path.join(out, "report.json")
    result = run("run", os.path.join(EXAMPLES, example), "--csv", out, "--json", report, *extra)
    check(result.returncode in (0, 5), f"{tag}: status {result.returncode}: {result.stderr}")
    with open(report) as f:
        rep = json.load(f)

    blocks = read(os.path.join(out, "blocks.csv"))
    expected = {"position": "i", "kind": "O", "name": "O", "completed": "i", "busy_ticks": "i",
                "work_time": "f", "resource_wait_time": "f", "input_queue": "i",
                "time_unit": "O"}
    for h in HISTOGRAMS:
        expected[h + "_count"] = "i"
        for figure in FIGURES[1:]:
            expected[f"{h}_{figure}"] = "f"
    dtypes(blocks, expected, f"{tag} blocks.csv")
    check(len(blocks) == len(rep["blocks"]), f"{tag}: blocks.csv has {len(blocks)} rows")
    check((blocks["time_unit"] == rep["time_unit"]).all(), f"{tag}: blocks.csv time_unit")
    for (_, row), b in zip(blocks.iterrows(), rep["blocks"]):
        for h in HISTOGRAMS:
            counted = row[h + "_count"]
            check(counted == b["histograms"][h]["count"], f"{tag}: {b['name']} {h} count")
            for figure in FIGURES[1:]:
                value = row[f"{h}_{figure}"]
                in_json = b["histograms"][h][figure]
                if counted == 0:
                    check(math.isnan(value), f"{tag}: {b['name']} {h}_{figure} is {value}, no NaN")
                    check(in_json is None, f"{tag}: {b['name']} {h}.{figure} not null in JSON")
                else:
                    check(value == in_json, f"{tag}: {b['name']} {h}_{figure} {value} != {in_json}")

    resources = read(os.path.join(out, "resources.csv"))
    dtypes(resources, {"resource": "O", "time_block": "i", "start": "i", "end": "i",
                       "used": "i", "available": "i", "time_unit": "O"}, f"{tag} resources.csv")
    summary = read(os.path.join(out, "resources_summary.csv"))
    dtypes(summary, {"resource": "O", "kind": "O", "total": "i", "current": "i", "in_use": "i",
                     "percent_busy": "f", "time_unit": "O"}, f"{tag} resources_summary.csv")
    check(len(summary) == len(rep["pool"]), f"{tag}: resources_summary.csv rows")
    for (_, row), pool in zip(summary.iterrows(), rep["pool"]):
        cells = resources[resources["resource"] == row["resource"]]
        available = cells["available"].sum()
        if available == 0:
            check(math.isnan(row["percent_busy"]), f"{tag}: {row['resource']} percent_busy")
            check(pool["percent_busy"] is None, f"{tag}: {row['resource']} JSON percent_busy")
        else:
            share = 100.0 * cells["used"].sum() / available
            check(abs(row["percent_busy"] - share) < 1e-9, f"{tag}: {row['resource']} busy")
            check(row["percent_busy"] == pool["percent_busy"], f"{tag}: JSON percent_busy")
    return blocks


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
full = run_csvs("workshop.FVG", [], "workshop")
# Five ticks: most histograms have counted nothing, so whole columns are NaN and still reals.
short = run_csvs("workshop.FVG", ["--max-ticks", "5"], "short")
check(short["time_in_node_mean"].isna().any(), "the short run has no empty histogram")
run_csvs("shop.FVG", [], "shop")  # a model without resources: header-only resource tables

def experiment_csvs():
    out = os.path.join(WORK, "experiment")
    os.makedirs(out)
    report = os.path.join(out, "experiment.json")
    result = subprocess.run([CLI, "experiment", os.path.join(EXAMPLES, "workshop.FVG"),
                             "--replications", "3", "--set", "Inspection.mean=8",
                             "--sweep", "Repair.mean=20,30", "--csv", out, "--json", report],
                            capture_output=True, text=True)
    check(result.returncode == 0, f"experiment: status {result.returncode}: {result.stderr}")
    with open(report) as f:
        rep = json.load(f)
    # One column per field the sets and sweeps give, numbers as numbers.
    settings = {"Inspection.mean": "i", "Repair.mean": "i"}
    summary = read(os.path.join(out, "summary.csv"))
    dtypes(summary, {"scenario": "i", **settings, "position": "i", "kind": "O", "name": "O",
                     "figure": "O", "n": "i", "mean": "f", "sd": "f", "ci_low": "f",
                     "ci_high": "f", "half_width": "f", "min": "f", "max": "f",
                     "time_unit": "O"}, "summary.csv")
    check(sorted(summary["Repair.mean"].unique()) == [20, 30], "summary.csv: Repair.mean")
    # A figure that no replication had a sample of: n is 0 and every figure NaN.
    empty = summary[summary["n"] == 0]
    check(len(empty) > 0, "summary.csv: no figure without a sample (an end point's time_to_exit)")
    check(empty["mean"].isna().all() and empty["min"].isna().all(), "summary.csv: NaN at n 0")
    check(summary[summary["n"] >= 2]["mean"].notna().all(), "summary.csv: a mean missing")
    check(set(summary["kind"]) >= {"Stop", "Process", "normal", "consumable"},
          f"summary.csv kinds {set(summary['kind'])}")
    replications = read(os.path.join(out, "replications.csv"))
    dtypes(replications, {"scenario": "i", "replication": "i", "seed": "i", **settings,
                          "position": "i", "kind": "O", "name": "O", "figure": "O",
                          "value": "f", "time_unit": "O"}, "replications.csv")
    # n counts the replications that had a sample.
    counted = replications.groupby(["scenario", "position", "kind", "figure"])["value"].count()
    for _, row in summary.iterrows():
        key = (row["scenario"], row["position"], row["kind"], row["figure"])
        check(counted[key] == row["n"], f"summary.csv: n of {key}")
    # The JSON says the same: settings as an object, null where there is no sample.
    check(rep["time_unit"] == "Minutes", "experiment JSON time_unit")
    check(rep["scenarios"][1]["settings"] == {"Inspection.mean": 8, "Repair.mean": 30},
          f"experiment JSON settings {rep['scenarios'][1]['settings']}")
    stores = rep["scenarios"][0]["blocks"][0]
    check(stores["figures"]["time_to_exit_mean"]["n"] == 0 and
          stores["figures"]["time_to_exit_mean"]["mean"] is None, "experiment JSON null mean")
    check(all("kind" in r for r in rep["scenarios"][0]["resources"]), "experiment resources kind")


experiment_csvs()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("every csv file reads with its dtypes")
