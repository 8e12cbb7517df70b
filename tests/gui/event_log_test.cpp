// Simulation > "Record events ..." and File > "Export event log ...": a recorded desktop run
// writes the event log flowvantage-cli writes for the same seed, a paused run continued appends
// to its log, recording off writes nothing, and a failed write keeps the file that was there.
#include <filesystem>
#include <memory>
#include <string>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/gui_run.h"
#include "app/main_window.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/file_io.h"
#include "model/messages.h"
#include "model/settings.h"
#include "support/cli_call.h"
#include "support/dialog_driving.h"

using namespace fv;

namespace {

constexpr int Seed = 11;

} // namespace

class EventLogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> Work;
    std::unique_ptr<tRecordingSink> Sink;
    std::unique_ptr<TOstrMain> W;
    std::string Asked;
    tEventFormat AskedFormat = tEventFormat::Csv;
    int Asks = 0;

    std::string File(const char *name) const { return Work->filePath(name).toStdString(); }
    QAction *A(const char *name) {
        QAction *a = W->Action(name);
        if (!a)
            qFatal("no action %s", name);
        return a;
    }
    std::string Example() const {
        return qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/shop.FVG";
    }
    // The log flowvantage-cli writes of the example for the seed.
    std::string CliLog(const char *format) {
        const std::string file = File(format == std::string("ocel") ? "cli.json" : "cli.csv");
        const test::tCall c =
            test::Cli({"run", Example(), "--seed", std::to_string(Seed), "--events", file,
                       "--events-format", format, "--work-dir", Work->path().toStdString()});
        if (c.Status != 0)
            qWarning("flowvantage-cli: %s", c.Err.c_str());
        return test::ReadFile(file);
    }
    // Record events chosen with the file and form the save dialog answers.
    void RecordTo(const std::string &file, tEventFormat format) {
        Asked = file;
        AskedFormat = format;
        A("RecordEvents1")->trigger();
    }

private slots:
    void init() {
        Work = std::make_unique<QTemporaryDir>();
        Sink = std::make_unique<tRecordingSink>();
        W = std::make_unique<TOstrMain>(Sink.get());
        W->Model().Directories().Scratch = WithSeparator(Work->path().toStdString());
        Asks = 0;
        W->AskEventLogName = [this](tEventFormat &format, bool) {
            ++Asks;
            format = AskedFormat;
            return Asked;
        };
        QVERIFY(W->OpenModel(Example()));
        W->Doc().Randomize = false;
        W->Doc().Seed = Seed;
        W->RunEnvironment().SliceMilliseconds = 0;
    }
    void cleanup() {
        W.reset();
        Sink.reset();
        Work.reset();
    }

    void aRecordedRunWritesTheLogOfTheCommandLineRun_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("pause");
        QTest::newRow("csv") << "csv" << false;
        QTest::newRow("OCEL") << "ocel" << false;
        QTest::newRow("csv, paused and continued") << "csv" << true;
        QTest::newRow("OCEL, paused and continued") << "ocel" << true;
    }
    void aRecordedRunWritesTheLogOfTheCommandLineRun() {
        QFETCH(QString, format);
        QFETCH(bool, pause);
        const bool ocel = format == "ocel";
        const std::string expected = CliLog(ocel ? "ocel" : "csv");
        QVERIFY(expected.size() > 1000);
        const std::string file = File(ocel ? "desk.json" : "desk.csv");
        RecordTo(file, ocel ? tEventFormat::Ocel : tEventFormat::Csv);
        QVERIFY(A("RecordEvents1")->isChecked());
        QCOMPARE(W->EventLogFile(), file);

        QTimer pauser;
        pauser.setInterval(0);
        connect(&pauser, &QTimer::timeout, W.get(), [&] {
            if (W->Run().Running() && W->Run().TicksExecuted() >= 200)
                W->RunEnvironment().RequestPause();
        });
        if (pause)
            pauser.start();
        W->RunClick();
        pauser.stop();
        const std::string first = test::ReadFile(file);
        if (pause) {
            // The paused run's log is whole: shorter than the run's, its tail written.
            QVERIFY(W->Run().CanContinue());
            QVERIFY(first.size() > 100 && first.size() < expected.size());
            if (ocel)
                QVERIFY(first.ends_with("\n]\n}\n"));
            else
                QVERIFY(expected.starts_with(first));
            A("ContinueRun1")->trigger();
        }
        QVERIFY(!W->Run().CanContinue());
        QVERIFY(test::ReadFile(file) == expected);
        for (const auto &e : Sink->Entries)
            QVERIFY2(e.Text.find("Cannot") == std::string::npos, e.Text.c_str());
    }

    // The save dialog: the extension names the form, else the filter chosen does and the name
    // gets its extension; Export offers only the recorded form.
    void theDialogsFormIsTheExtensionOrElseTheFilter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("either");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ocel");
        const QString csv = "Event log, csv (*.csv)";
        const QString ocel = "Event log, OCEL 2.0 (*.json)";
        QTest::newRow("json under the csv filter") << "a.json" << csv << true << "a.json" << true;
        QTest::newRow("csv under the OCEL filter") << "a.csv" << ocel << true << "a.csv" << false;
        QTest::newRow("no extension, OCEL filter") << "a" << ocel << true << "a.json" << true;
        QTest::newRow("another extension, csv") << "a.txt" << csv << true << "a.txt.csv" << false;
        QTest::newRow("export of an OCEL log") << "a.csv" << ocel << false << "a.csv.json" << true;
    }
    void theDialogsFormIsTheExtensionOrElseTheFilter() {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(bool, either);
        QFETCH(QString, name);
        QFETCH(bool, ocel);
        tEventFormat format = either ? tEventFormat::Csv : tEventFormat::Ocel;
        std::string chosen;
        QString opensIn;
        {
            auto expected = test::WhenModal<QFileDialog>([&](QFileDialog &d) {
                opensIn = d.directory().absolutePath();
                d.selectNameFilter(filter);
                d.selectFile(Work->filePath(typed));
                static_cast<QDialog &>(d).accept(); // QFileDialog::accept, protected there
            });
            chosen =
                AskEventLogFile(W.get(), format, either, Work->filePath("last.csv").toStdString());
        }
        // Beside the log recorded last.
        QCOMPARE(opensIn, QDir(Work->path()).absolutePath());
        QCOMPARE(QString::fromStdString(chosen), Work->filePath(name));
        QCOMPARE(format == tEventFormat::Ocel, ocel);
    }

    void recordingOffWritesNothing() {
        const std::string file = File("desk.csv");
        RecordTo(file, tEventFormat::Csv);
        A("RecordEvents1")->trigger(); // off again; it asks nothing
        QCOMPARE(Asks, 1);
        QVERIFY(!A("RecordEvents1")->isChecked());
        QVERIFY(W->EventLogFile().empty());
        W->RunClick();
        QVERIFY(!std::filesystem::exists(file));
        // Nothing recorded: nothing to export.
        QMenu *fileMenu = W->menuBar()->actions().front()->menu();
        emit fileMenu->aboutToShow();
        QVERIFY(!A("FileExportEventLog")->isEnabled());
        W->ExportEventLogClick();
        QCOMPARE(Asks, 1);
        for (const auto &entry : std::filesystem::directory_iterator(Work->path().toStdString()))
            QVERIFY2(entry.path().extension() != ".csv", entry.path().c_str());
    }

    // The file of a paused run's log was replaced meanwhile: the continued run cannot append to
    // its log, says so, keeps that file and still runs to its end.
    void aContinuedRunThatCannotWriteItsLogKeepsTheFileThere() {
        const std::string file = File("desk.csv");
        RecordTo(file, tEventFormat::Csv);
        QTimer pauser;
        pauser.setInterval(0);
        connect(&pauser, &QTimer::timeout, W.get(), [&] {
            if (W->Run().Running() && W->Run().TicksExecuted() >= 200)
                W->RunEnvironment().RequestPause();
        });
        pauser.start();
        W->RunClick();
        pauser.stop();
        QVERIFY(W->Run().CanContinue());
        const std::string text = "old\n";
        QCOMPARE(
            WriteFileReplacing(
                file, std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size())),
            tWriteResult::Written);
        Sink->Entries.clear();
        A("ContinueRun1")->trigger();
        QVERIFY(!W->Run().CanContinue());
        QCOMPARE(test::ReadFile(file), text);
        QVERIFY(!Sink->Entries.empty());
        QVERIFY(Sink->Entries[0].Text.find("Cannot write output file") != std::string::npos);
        for (const auto &entry : std::filesystem::directory_iterator(Work->path().toStdString()))
            QVERIFY2(!entry.path().string().ends_with(".tmp~"), entry.path().c_str());
    }

    // Recording off for a part of a paused run and on again into the same file: the log that
    // follows is a new one, not the old one with a gap.
    void aContinueAfterAnUnrecordedPartStartsANewLog() {
        const std::string file = File("desk.csv");
        RecordTo(file, tEventFormat::Csv);
        std::int64_t pauseAt = 200;
        QTimer pauser;
        pauser.setInterval(0);
        connect(&pauser, &QTimer::timeout, W.get(), [&] {
            if (W->Run().Running() && W->Run().TicksExecuted() >= pauseAt)
                W->RunEnvironment().RequestPause();
        });
        pauser.start();
        W->RunClick();
        const std::string first = test::ReadFile(file);
        A("RecordEvents1")->trigger(); // off
        pauseAt = 2000;
        A("ContinueRun1")->trigger();
        QCOMPARE(test::ReadFile(file), first);
        pauser.stop();
        RecordTo(file, tEventFormat::Csv);
        QVERIFY(W->Run().CanContinue());
        A("ContinueRun1")->trigger();
        const std::string last = test::ReadFile(file);
        const std::string header = first.substr(0, first.find('\n') + 1);
        QVERIFY(last.starts_with(header));
        // Its first event is event 1 of transaction 1, at a clock the first part never reached.
        QVERIFY(last.substr(header.size(), 4) == "1,1,");
        QVERIFY(last.find(first.substr(header.size(), 60)) == std::string::npos);
    }

    void theExportWritesTheLogAndAFailedOneKeepsTheOldFile() {
        const std::string file = File("desk.json");
        RecordTo(file, tEventFormat::Ocel);
        W->RunClick();
        const std::string log = test::ReadFile(file);
        QVERIFY(log.size() > 1000);
        QMenu *fileMenu = W->menuBar()->actions().front()->menu();
        emit fileMenu->aboutToShow();
        QVERIFY(A("FileExportEventLog")->isEnabled());
        const std::string copy = File("copy.json");
        Asked = copy;
        A("FileExportEventLog")->trigger();
        QVERIFY(test::ReadFile(copy) == log);
        // The recorded log is gone: the export fails, the file there stays, the user is told.
        const std::string old = File("old.json");
        {
            const std::string text = "old\n";
            QCOMPARE(WriteFileReplacing(
                         old, std::span(reinterpret_cast<const std::uint8_t *>(text.data()),
                                        text.size())),
                     tWriteResult::Written);
        }
        std::filesystem::remove(file);
        Sink->Entries.clear();
        Asked = old;
        A("FileExportEventLog")->trigger();
        QCOMPARE(test::ReadFile(old), std::string("old\n"));
        QCOMPARE(Sink->Entries.size(), std::size_t(1));
        QVERIFY(Sink->Entries[0].Text.find("Cannot write output file") != std::string::npos);
    }
};

QTEST_MAIN(EventLogTest)
#include "event_log_test.moc"
