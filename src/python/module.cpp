// _flowvantage: the simulator inside Python. A model is a value: the bytes of its file as loaded
// and the settings made on it since; every run opens those bytes in a session of its own, as
// flowvantage-cli run opens the file, so two runs of one model share nothing and give what the
// command line gives. The package flowvantage (flowvantage/__init__.py) turns the texts made here
// (the run report's JSON, the csv tables, the event log) into dicts and DataFrames.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/json.h"
#include "cli/run_csv.h"
#include "cli/runner.h"
#include "cli/series.h"
#include "model/document.h"
#include "model/file_io.h"
#include "model/text.h"
#include "results/names.h"
#include "session/event_log.h"
#include "session/experiment_output.h"
#include "session/experiment_runner.h"
#include "session/experiment_settings.h"

namespace py = pybind11;

namespace fv::python {

namespace {

// A document and a headless run of it that writes no file (no diagnosis copies).
struct tQuietRun {
    explicit tQuietRun(cli::tRunSettings settings = {}) : Run(Doc, Quiet(std::move(settings))) {}
    // Static because it runs in the constructor's initialiser list, before Run exists. It takes
    // the settings by value, so the caller's own keep their RecoveryCopies.
    static cli::tRunSettings Quiet(cli::tRunSettings s) {
        s.RecoveryCopies = false;
        return s;
    }
    // Must stay declared before Run: members are built in declaration order, and Run's constructor
    // is handed Doc.
    tScreen Doc;
    cli::tHeadlessRun Run;
};

// Opening is const and works on a fresh document, so listing blocks or running leaves the model as
// it was. Copying it copies path, bytes and settings, after which the two models change
// independently.
class tModel {
public:
    std::string Path;
    // Read once by Load. A file edited on disk afterwards does not change what this model runs.
    std::vector<std::uint8_t> Bytes;
    // Holds at most one entry per target and field, in the order last set, because Set removes the
    // old entry before it appends.
    std::vector<tSetting> Settings;

    // The model as a run sees it: opened, then the settings made.
    std::unique_ptr<tQuietRun> Opened(cli::tRunSettings settings = {}) const {
        // On the heap, so the pair can be returned while Doc and Run stay at the addresses they
        // were built at.
        auto opened = std::make_unique<tQuietRun>(std::move(settings));
        Open(opened->Run);
        return opened;
    }
    // The settings go on after the bytes are opened, since they alter the loaded document, and in
    // stored order. The loader's notes are dropped.
    void Open(cli::tHeadlessRun &run) const {
        std::ostringstream notes;
        cli::OpenModel(run.Session, Path, &Bytes, notes);
        for (const tSetting &s : Settings)
            ApplySetting(run.Control.Doc, s);
    }
};

tModel Load(const std::string &path) {
    tModel m;
    m.Path = path;
    // The loader's own message for a file that is not there or not a model.
    {
        // This session only proves that the file opens; its scope ends before the bytes are read.
        tQuietRun check;
        std::ostringstream notes;
        cli::OpenModel(check.Run.Session, path, notes);
    }
    if (!ReadWholeFile(path, m.Bytes))
        throw cli::tFileError(cli::AsUtf8(path) + ": Cannot open input file");
    return m;
}

py::list Blocks(const tModel &m) {
    const auto opened = m.Opened();
    const tScreen &doc = opened->Doc;
    py::list out;
    for (int i = 0; i < doc.Count(); ++i)
        if (const tBlock *b = doc.At(i)->AsBlock()) {
            const tNode &n = b->Node();
            py::dict d;
            // The index among all the document's elements, not among the blocks listed. If element
            // 1 is no block, the list can run 0, 2.
            d["position"] = i;
            d["kind"] = NodeKindName(n.Kind);
            // pybind11 decodes a std::string as UTF-8 when it makes a Python str, so the model's
            // text is converted first.
            d["name"] = ModelTextToUtf8(b->Name);
            // Widening a single is exact and adds no decimals of its own making: a mean stored as
            // 0.1 reaches Python as 0.10000000149011612.
            d["mean"] = static_cast<double>(n.Mean);
            d["variance"] = static_cast<double>(n.Variance);
            out.append(d);
        }
    return out;
}

py::list Resources(const tModel &m) {
    const auto opened = m.Opened();
    const tScreen &doc = opened->Doc;
    py::list out;
    for (const tResource &r : doc.Pool.Items) {
        py::dict d;
        d["name"] = ModelTextToUtf8(r.Name);
        d["tokens"] = r.Total;
        d["kind"] = r.Consumable ? "consumable" : "normal";
        out.append(d);
    }
    return out;
}

void Set(tModel &m, const std::string &field, const std::string &value) {
    const tSetting s = ParseSetting(field + "=" + value);
    // A trial on a throwaway document that already has the earlier settings. If parsing or
    // applying throws, m.Settings is still untouched. The temporary lives until the call ends, so
    // Doc stays valid throughout.
    ApplySetting(m.Opened()->Doc, s, false);
    // The same field set again takes the new value.
    std::erase_if(m.Settings, [&](const tSetting &t) {
        return t.Target == s.Target && t.FieldName == s.FieldName;
    });
    // A field set again moves to the end: A=1, B=2, then A=3 leaves B=2, A=3.
    m.Settings.push_back(s);
}

std::vector<std::string> SettingTexts(const tModel &m) {
    std::vector<std::string> out;
    for (const tSetting &s : m.Settings)
        out.push_back(s.Text());
    return out;
}

std::string Text(const std::ostringstream &s) {
    return s.str();
}

py::dict Run(const tModel &m, std::optional<std::uint32_t> seed,
             std::optional<std::int64_t> maxTicks, bool noVariance, bool yes, bool events,
             bool series) {
    // Checked before the model is opened; the translator below turns this into a ValueError. No
    // limit given passes through as an empty optional.
    if (maxTicks && *maxTicks < 1)
        throw std::invalid_argument("max_ticks must be at least 1");
    cli::tRunSettings settings;
    settings.Model = m.Path;
    settings.Seed = seed;
    settings.NoVariance = noVariance;
    settings.Yes = yes;
    settings.Limits.MaxTicks = maxTicks;
    const auto opened = m.Opened(settings);
    tScreen &doc = opened->Doc;
    cli::tHeadlessRun &run = opened->Run;
    std::string log, report, failure;
    std::ostringstream blocks, resources, summary;
    std::string seriesText;
    int status = 0;
    {
        // Other Python threads can run during the simulation, so nothing in this block may touch a
        // Python object. Results collect in the C++ strings and streams declared above and become
        // Python values once the lock is held again.
        py::gil_scoped_release free;
        tEventLog eventLog(doc, tEventFormat::Csv, [&](std::span<const std::uint8_t> b) {
            log.append(reinterpret_cast<const char *>(b.data()), b.size());
            return true;
        });
        cli::tSeriesLog seriesLog(doc);
        tEventSinks sinks;
        if (events)
            sinks.Add(eventLog);
        if (series)
            sinks.Add(seriesLog);
        // Both logs are always constructed but attached only on request; with neither, the run
        // executes without listeners.
        status = sinks.Empty() ? run.Execute() : run.ExecuteListening(sinks);
        if (events)
            eventLog.Finish();
        if (series)
            seriesText = seriesLog.Finish();
        // The report and tables are taken from the same document after the run, so they show its
        // final state. A non-zero status raises nothing here; it is returned beside the failure
        // line.
        report = run.ReportJson();
        failure = run.FailureLine();
        WriteBlocksCsv(doc, blocks);
        WriteResourcesCsv(doc, resources);
        WriteResourcesSummaryCsv(doc, summary);
    }
    py::dict d;
    d["exit_status"] = status;
    d["report"] = report;
    d["failure"] = failure;
    d["blocks_csv"] = Text(blocks);
    d["resources_csv"] = Text(resources);
    d["resources_summary_csv"] = Text(summary);
    // None means the log was not asked for, which differs from an empty one. Both arms are cast to
    // py::object because the conditional needs one common type.
    d["events_csv"] = events ? py::object(py::str(log)) : py::object(py::none());
    d["series_csv"] = series ? py::object(py::str(seriesText)) : py::object(py::none());
    return d;
}

py::dict Experiment(const tModel &m, int replications, const std::vector<std::string> &sets,
                    const std::vector<std::string> &sweeps, std::optional<double> warmUp,
                    std::optional<int> jobs, std::uint32_t seed,
                    std::optional<std::int64_t> maxTicks, bool noVariance, bool yes) {
    tExperimentDefinition def;
    def.Model = m.Path;
    def.Seed = seed;
    def.Replications = replications;
    def.WarmUp = warmUp;
    def.MaxTicks = maxTicks;
    def.NoVariance = noVariance;
    def.Yes = yes;
    // The experiment gets the bytes and the settings as text rather than an opened document. The
    // model's own settings come first, then those of this call, with no merging of repeated fields
    // here.
    for (const tSetting &s : m.Settings)
        def.Sets.push_back(s.Text());
    def.Sets.insert(def.Sets.end(), sets.begin(), sets.end());
    def.Sweeps = sweeps;
    if (replications < 1)
        throw tExperimentError("replications must be at least 1");
    if (jobs && *jobs < 1)
        throw tExperimentError("jobs must be at least 1");
    const tExperiment experiment(def, m.Bytes);
    const tReplicationRows lines(experiment.Layout(), experiment.Scenarios());
    // The header goes in first; the callback below then appends each replication's rows in the
    // order it is called.
    std::string rows = lines.Header();
    tExperimentResult result;
    std::atomic<bool> cancel{false};
    {
        py::gil_scoped_release free;
        // hardware_concurrency may return 0 when the count is unknown, hence the floor of one
        // worker.
        const int workers =
            jobs ? *jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        // A Ctrl-C (or another signal a handler turns into an exception) stops the runs at their
        // next tick; the exception is raised once they have stopped.
        const auto progress = [&](const tExperimentProgress &) {
            // PyErr_CheckSignals needs the interpreter lock, which is held just for this check.
            // Non-zero means a handler raised, and that exception stays pending.
            py::gil_scoped_acquire held;
            if (PyErr_CheckSignals() != 0)
                cancel = true;
        };
        result = experiment.Run(workers, progress, &cancel,
                                [&](const tReplication &r) { lines.AddRows(r, rows); });
    }
    // error_already_set takes over the pending Python exception, so it is built only after the
    // lock is back. The partial results are discarded.
    if (cancel)
        throw py::error_already_set();
    py::dict d;
    d["summary_csv"] = ExperimentSummaryCsv(result);
    d["replications_csv"] = rows;
    d["exit_status"] = result.ExitStatus();
    return d;
}

} // namespace

PYBIND11_MODULE(_flowvantage, mod) {
    mod.doc() = "The Flowvantage simulator (the package flowvantage wraps it).";
    // Static so that the translator, a lambda without captures, can reach it. Being derived from
    // RuntimeError, it is also caught by code that expects that.
    static py::exception<std::runtime_error> error(mod, "Error", PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr p) {
        // An exception that matches none of these handlers leaves the translator, and pybind11
        // tries the ones registered before it.
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const std::invalid_argument &e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const std::bad_alloc &) {
            PyErr_SetString(PyExc_MemoryError, "out of memory");
        } catch (const std::runtime_error &e) {
            error(cli::AsUtf8(e.what()).c_str());
        }
    });
    // No constructor is bound, so Python gets a Model only from load or copy. The arguments of run
    // have no defaults; the caller must supply each one.
    py::class_<tModel>(mod, "Model")
        .def_readonly("path", &tModel::Path)
        .def("blocks", &Blocks)
        .def("resources", &Resources)
        .def("set", &Set)
        .def("settings", &SettingTexts)
        .def("copy", [](const tModel &m) { return tModel(m); })
        .def("run", &Run, py::arg("seed"), py::arg("max_ticks"), py::arg("no_variance"),
             py::arg("yes"), py::arg("events"), py::arg("series"));
    mod.def("load", &Load, py::arg("path"));
    mod.def("experiment", &Experiment, py::arg("model"), py::arg("replications"), py::arg("sets"),
            py::arg("sweeps"), py::arg("warm_up"), py::arg("jobs"), py::arg("seed"),
            py::arg("max_ticks"), py::arg("no_variance"), py::arg("yes"));
    mod.attr("__version__") = cli::VersionText();
}

} // namespace fv::python
