// What a new user met when trying the program, each mended: a failed Open leaves no document that
// a reflex Save would write over the damaged file, and a paused run says so.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "app/gui_run.h"
#include "app/main_window.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/file_io.h"
#include "model/messages.h"
#include "model/settings.h"

using namespace fv;

namespace {

std::vector<std::uint8_t> Bytes(const std::string &file) {
    std::vector<std::uint8_t> out;
    ReadWholeFile(file, out);
    return out;
}

void Write(const std::string &file, const std::vector<std::uint8_t> &bytes) {
    QVERIFY(WriteFileReplacing(file, bytes) == tWriteResult::Written);
}

} // namespace

class NewUserTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> Work;
    std::unique_ptr<tRecordingSink> Sink;
    std::unique_ptr<TOstrMain> W;

private slots:
    void init() {
        Work = std::make_unique<QTemporaryDir>();
        Directories.Scratch = WithSeparator(Work->path().toStdString());
        ProgramSettings = BuiltInSettings();
        Sink = std::make_unique<tRecordingSink>();
        W = std::make_unique<TOstrMain>(Sink.get());
        W->ShowModal = [](QDialog &dialog) {
            dialog.show();
            dialog.reject();
            return dialog.result();
        };
        W->show();
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
    }
    void cleanup() {
        W.reset();
        Sink.reset();
        Directories.Scratch.clear();
        Work.reset();
    }

    void aFailedOpenNeverLeadsASaveOntoTheDamagedFile_data() {
        QTest::addColumn<int>("keep"); // bytes of shop.FVG kept; 0: not a model file at all
        QTest::addColumn<QString>("message");
        QTest::newRow("cut short") << 600 << "Cannot read model";
        QTest::newRow("not a model") << 0 << "File is not a valid data file";
    }
    void aFailedOpenNeverLeadsASaveOntoTheDamagedFile() {
        QFETCH(int, keep);
        QFETCH(QString, message);
        const std::string source = qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/shop.FVG";
        std::vector<std::uint8_t> bytes = Bytes(source);
        QVERIFY(bytes.size() > 600);
        if (keep > 0)
            bytes.resize(static_cast<std::size_t>(keep));
        else
            bytes = std::vector<std::uint8_t>(300, 'x');
        const std::string damaged = Work->filePath("damaged.FVG").toStdString();
        Write(damaged, bytes);

        QVERIFY(!W->OpenModel(damaged));
        bool said = false;
        for (const std::string &t : Sink->Texts())
            said = said || QString::fromStdString(t).startsWith(message);
        QVERIFY2(said, qPrintable(QString::fromStdString(
                           Sink->Texts().empty() ? "nothing" : Sink->Texts().back())));
        QCOMPARE(W->Doc().FileName, std::string("NONAME.FVG"));
        QVERIFY(!W->Doc().Modified);

        // A reflex Save asks for a name; cancelled, the damaged file is as it was.
        int asked = 0;
        W->AskSaveFileName = [&] {
            ++asked;
            return std::string();
        };
        QVERIFY(!W->SaveClick());
        QCOMPARE(asked, 1);
        QCOMPARE(Bytes(damaged), bytes);
        // Closing asks nothing: there is nothing of the user's to save.
        Sink->Entries.clear();
        QVERIFY(W->CloseQuery());
        QVERIFY(Sink->Entries.empty());
    }

    void aPausedRunSaysSoUntilItGoesOnOrIsReset() {
        const std::string source =
            qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/office_day.FVG";
        QVERIFY(W->OpenModel(source));
        const QString caption = W->windowTitle();
        QTimer::singleShot(0, W.get(), [&] {
            QVERIFY(W->Run().Running);
            W->RunEnvironment().RequestPause();
        });
        W->RunClick();
        QVERIFY(W->Run().CanContinue());
        QCOMPARE(W->windowTitle(), caption + " - Paused");
        QVERIFY(W->Action("ContinueRun")->toolTip().startsWith("Paused"));
        QVERIFY(W->Action("ContinueRun1")->statusTip().startsWith("Paused"));
        QVERIFY(W->HintPanel->text().startsWith("Paused"));

        W->ResetClick();
        QCOMPARE(W->windowTitle(), caption);
        QCOMPARE(W->Action("ContinueRun")->toolTip(),
                 QString("Continue run, click in any window to pause"));
        QCOMPARE(W->Action("ContinueRun1")->statusTip(),
                 QString("Continue run, click in any window to pause"));
    }
};

QTEST_MAIN(NewUserTest)
#include "new_user_test.moc"
