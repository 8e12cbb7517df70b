// The main window's event log: Simulation > "Record events ..." and File > "Export event log ...".
//
// A recorded run command (Run or Continue) executes inside the safe write of the log's file: the
// events stream into its temporary file, which replaces the file when the command ends (the run
// ended or paused). A continued run copies the events of its run so far from the file first, then
// goes on, so the file always holds one whole log and memory holds only the live transactions.
#include <QFileDialog>
#include <QFileInfo>

#include "app/main_window.h"
#include "model/messages.h"
#include "session/session.h"

namespace fv {

namespace {

constexpr const char *CsvFilter = "Event log, csv (*.csv)";
constexpr const char *OcelFilter = "Event log, OCEL 2.0 (*.json)";

// Appends the first bytes of a file; false when it is shorter or cannot be read.
bool CopyStart(const std::string &fileName, std::uint64_t bytes, const tFileAppend &append) {
    tInputFile in(fileName);
    if (!in.IsOpen() || in.Size() < bytes)
        return false;
    std::vector<std::uint8_t> piece;
    while (bytes > 0) {
        piece.clear();
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 1 << 16));
        if (!in.Read(n, piece) || piece.size() != n || !append(piece))
            return false;
        bytes -= n;
    }
    return true;
}

} // namespace

std::string AskEventLogFile(QWidget *parent, tEventFormat &format, bool eitherForm,
                            const std::string &near) {
    QFileDialog dialog(parent, eitherForm ? "Record events" : "Export event log");
    // Read-only list: its context menu and the Delete key remove no file or folder.
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!near.empty())
        dialog.setDirectory(QFileInfo(QString::fromStdString(near)).absolutePath());
    if (eitherForm)
        dialog.setNameFilters({CsvFilter, OcelFilter});
    else
        dialog.setNameFilters({format == tEventFormat::Ocel ? OcelFilter : CsvFilter});
    dialog.selectNameFilter(format == tEventFormat::Ocel ? OcelFilter : CsvFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString name = dialog.selectedFiles().front();
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (eitherForm && suffix == "json")
        format = tEventFormat::Ocel;
    else if (eitherForm && suffix == "csv")
        format = tEventFormat::Csv;
    else if (suffix != (format == tEventFormat::Ocel ? "json" : "csv")) {
        format = dialog.selectedNameFilter() == OcelFilter ? tEventFormat::Ocel : tEventFormat::Csv;
        name += format == tEventFormat::Ocel ? ".json" : ".csv";
    }
    return name.toStdString();
}

void TOstrMain::RecordEventsClick() {
    if (EventFile.empty()) {
        tEventFormat format = EventFormat;
        const std::string name = AskEventLogName(format, true);
        if (!name.empty())
            EventFile = name, EventFormat = format;
    } else {
        EventFile.clear();
    }
    Action("RecordEvents1")->setChecked(!EventFile.empty());
}

void TOstrMain::ShowWriteFailure(const tWriteFailure &failure) {
    Messages->Show(WriteFailureText(failure.Result, failure.File, failure.Reason), "File Error",
                   tIcon::Error);
}

void TOstrMain::RecordedRun(bool continued, const std::function<void()> &run) {
    if (EventFile.empty()) {
        // The run goes on unrecorded: a later Continue cannot append to the log any more.
        EventLog.reset();
        run();
        return;
    }
    // A continued run goes on in its log when that log is in the file recorded to.
    const bool goOn = continued && EventLog && EventLogDoc == &Doc() && RecordedFile == EventFile;
    if (!goOn) {
        EventLog.reset();
        RecordedFile.clear();
    }
    const std::string previous = goOn ? RecordedFile : std::string();
    bool ran = false;
    const auto fill = [&](const tFileAppend &append) {
        if (goOn) {
            if (!CopyStart(previous, EventLog->BodyBytes(), append))
                return false;
            EventLog->Resume(append);
        } else {
            EventLog = std::make_unique<tEventLog>(Doc(), EventFormat, append);
            EventLogFormat = EventFormat;
            EventLogDoc = &Doc();
        }
        struct tListening {
            tSession &Session;
            ~tListening() { Session.SetEventSink(nullptr); }
        } listening{*Session};
        Session->SetEventSink(EventLog.get());
        ran = true;
        run();
        return EventLog->Finish();
    };
    const tFileToWrite file{EventFile, {}, tLinks::Follow, fill};
    const tWriteFailure failure = WriteFilesReplacing(std::span(&file, 1));
    if (failure.Result == tWriteResult::Written) {
        RecordedFile = EventFile;
        EventLogFormat = EventFormat;
    } else {
        EventLog.reset();
        RecordedFile.clear();
        ShowWriteFailure(failure);
    }
    if (!ran)
        run();
}

void TOstrMain::ExportEventLogClick() {
    if (RecordedFile.empty())
        return;
    tEventFormat format = EventLogFormat;
    const std::string name = AskEventLogName(format, false);
    if (name.empty() || SameFile(name, RecordedFile))
        return;
    const std::string from = RecordedFile;
    const auto fill = [&](const tFileAppend &append) {
        tInputFile in(from);
        return in.IsOpen() && CopyStart(from, in.Size(), append);
    };
    const tFileToWrite file{name, {}, tLinks::Follow, fill};
    const tWriteFailure failure = WriteFilesReplacing(std::span(&file, 1));
    if (failure.Result != tWriteResult::Written)
        ShowWriteFailure(failure);
}

} // namespace fv
