// Experiments: one model run many times with independent seeds, optionally after a warm-up, for
// every scenario of a sweep of its settings, each figure of the run report summarised by its mean,
// standard deviation, Student-t confidence interval, minimum, maximum and count.
//
// A replication is one fresh run in a session of its own (tSession on its own document, loaded
// from the model's bytes), so replications share nothing and may run on any number of worker
// threads or machines; the summary is computed from the replications in
// the order of their numbers, so it does not depend on how many ran at once or which finished
// first. The same definition can be cut into self-contained tasks (plan), executed one by one
// anywhere (run-task) and summarised from their result files (merge) to the same result.
//
// Seeds: replication r (1, 2, ...) of an experiment with base seed S runs with the seed
// ReplicationSeed(S, r), the same in every scenario (common random numbers, so that scenarios
// are compared on the same stream of chance). `flowvantage-cli run MODEL --seed ReplicationSeed(
// S, r)` repeats replication r of the base scenario to the last bit.

#pragma once

#include "session/experiment_chunks.h"
#include "session/experiment_compare.h"
#include "session/experiment_figures.h"
#include "session/experiment_file.h"
#include "session/experiment_output.h"
#include "session/experiment_plan.h"
#include "session/experiment_runner.h"
#include "session/experiment_series.h"
#include "session/experiment_settings.h"
#include "session/experiment_stats.h"
