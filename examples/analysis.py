#!/usr/bin/env python3
"""How many lifts does the workshop need?  Loads examples/workshop.FVG, sweeps the LIFT tokens
from 1 to 4 with 30 replications each, and plots the cars repaired and the time a car spends in
the workshop, with their 95% confidence intervals, to workshop_lifts.png.

    PYTHONPATH=build/python python3 examples/analysis.py [OUTPUT.png]
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")  # a file, no window
import matplotlib.pyplot as plt

import flowvantage

HERE = os.path.dirname(os.path.abspath(__file__))


def main(output):
    model = flowvantage.load(os.path.join(HERE, "workshop.FVG"))
    print(model.resources)
    lifts = [1, 2, 3, 4]
    result = flowvantage.experiment(model, replications=30, sweep={"LIFT.tokens": lifts},
                                    warm_up=480)
    s = result.summary
    done = s[(s["name"] == "Cars out") & (s["figure"] == "completed")]
    time = s[(s["name"] == "Cars in") & (s["figure"] == "time_to_exit_mean")]
    unit = s["time_unit"].iloc[0].lower()
    print(done[["LIFT.tokens", "n", "mean", "half_width"]].to_string(index=False))
    print(time[["LIFT.tokens", "n", "mean", "half_width"]].to_string(index=False))

    fig, (left, right) = plt.subplots(1, 2, figsize=(10, 4), constrained_layout=True)
    for axes, rows, title, label in (
            (left, done, "Cars repaired after the warm-up", "cars"),
            (right, time, "Time from arrival to leaving", unit)):
        axes.errorbar(rows["LIFT.tokens"], rows["mean"], yerr=rows["half_width"], fmt="o-",
                      capsize=4, color="tab:blue")
        axes.set_title(title)
        axes.set_xlabel("lifts (LIFT tokens)")
        axes.set_ylabel(label)
        axes.set_xticks(lifts)
        axes.grid(alpha=0.3)
    fig.suptitle("Workshop: 30 replications per scenario, mean and 95% confidence interval")
    fig.savefig(output, dpi=100)
    print("wrote", output)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "workshop_lifts.png")
