// Results leaving the program: the clipboard's MIME data for every copy of a result window and
// list (SVG with the window extent as view box and the suggested size as its physical size, PNG,
// plain text with CR LF lines), the copies that do nothing, and "Save as CSV ..." and "Save
// picture ..." with their failure.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest>

#include "cli/report_views.h"
#include "model/settings.h"
#include "support/result_run.h"
#include "views/charts_window.h"
#include "views/resource_windows.h"
#include "views/result_windows.h"
#include "views/statistics_window.h"
#include "views/summary_window.h"
#include "views/table_window.h"

using namespace fv;
using fv::test::tExampleRun;

namespace {

// Text no drawing or listing is expected to produce. A copy that does nothing must leave it on the
// clipboard, and a copy that works must replace it, so each outcome can be told from the other.
const QString Sentinel = "clipboard before the copy";

// To be called right before the copy under test. The clipboard belongs to the whole process, so a
// picture left there by an earlier copy would otherwise satisfy the checks that follow.
void PutSentinel() {
    QGuiApplication::clipboard()->setText(Sentinel);
}

// Both halves are needed: the text must still be the sentinel, and no SVG may have been put beside
// it. A clipboard without MIME data counts as changed.
bool ClipboardUnchanged() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->text() == Sentinel && !data->hasFormat("image/svg+xml");
}

// The attributes stay strings, so that the unit and the number of decimals are compared as well:
// "42.00mm" differs from "42mm".
struct tSvgRoot {
    QString ViewBox, Width, Height;
};

// Cuts out the first opening svg tag and searches only inside it, so a width on some inner element
// cannot be mistaken for that of the picture. An attribute that is missing comes back as an empty
// string and makes the later comparison fail.
tSvgRoot RootOf(const QByteArray &svg) {
    static const QRegularExpression root("<svg[^>]*>");
    const QString tag = root.match(QString::fromUtf8(svg)).captured(0);
    const auto attribute = [&](const char *name) {
        // The white space before the name keeps "width" from matching the end of a longer
        // attribute such as "stroke-width".
        const QRegularExpression a(QString("\\s%1=\"([^\"]*)\"").arg(name));
        return a.match(tag).captured(1);
    };
    return {attribute("viewBox"), attribute("width"), attribute("height")};
}

// The clipboard holds a picture of that extent and physical size (hundredths of a millimetre).
void CheckPicture(QSize extent, QSize suggested) {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // A failed check returns from this helper only. The test is recorded as failed, yet its caller
    // carries on with the next statement.
    QVERIFY(data);
    QVERIFY(data->hasFormat("image/svg+xml"));
    QVERIFY(data->hasFormat("image/png"));
    const tSvgRoot root = RootOf(data->data("image/svg+xml"));
    QCOMPARE(root.ViewBox, QString("0 0 %1 %2").arg(extent.width()).arg(extent.height()));
    // Hundredths of a millimetre become millimetres with two decimals: a suggested width of 4200
    // is expected as "42.00mm".
    QCOMPARE(root.Width, QString::number(suggested.width() / 100.0, 'f', 2) + "mm");
    QCOMPARE(root.Height, QString::number(suggested.height() / 100.0, 'f', 2) + "mm");
    QImage png;
    // The bitmap has one pixel per unit of the view box. Its size follows the extent and not the
    // physical size, which is why the two are passed separately.
    QVERIFY(png.loadFromData(data->data("image/png"), "PNG"));
    QCOMPARE(png.size(), extent);
    // Something was drawn on the white ground.
    bool inked = false;
    // Samples every second pixel of every second row and stops at the first one that is not white.
    // A lone dot at odd coordinates would be missed, so this shows that a drawing is there, not
    // that it is complete.
    for (int y = 0; y < png.height() && !inked; y += 2)
        for (int x = 0; x < png.width() && !inked; x += 2)
            inked = png.pixelColor(x, y) != QColor(Qt::white);
    QVERIFY(inked);
}

// Binary mode keeps line ends as they are on disk, which an exact comparison with rendered text
// needs. A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A directory named after the process id, so test programs running side by side do not share one.
// The destructor removes it with its contents, also when a failed check leaves the test early. Two
// objects alive at once in this process would use the same directory.
struct tTempDir {
    std::filesystem::path Path;
    tTempDir() {
        Path = std::filesystem::temp_directory_path() /
               ("fv_output_test_" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::create_directories(Path);
    }
    ~tTempDir() { std::filesystem::remove_all(Path); }
    // Builds a path and creates nothing. The name may hold a subdirectory, which the failing save
    // uses to reach a place that does not exist.
    QString File(const char *name) const { return QString::fromStdString((Path / name).string()); }
};

} // namespace

// Each test opens its own example run and builds its own windows, so options and scroll positions
// do not carry over. The clipboard is the one thing the tests share.
class tResultOutputTest : public QObject {
    Q_OBJECT

private slots:
    void summaryCopiesItsPictureAndScrollsToTheTop() {
        tExampleRun r;
        QVERIFY(r.Open("paperwork.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        TSummaryWindow w(r.Doc, r.Options, r.Scheme, r.Sink);
        w.resize(420, 120); // shorter than the drawing: it scrolls
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.HasData());
        QTRY_VERIFY(w.verticalScrollBar()->maximum() > 0);
        // Moved off the top on purpose: the 0 expected after the copy then proves that the copy
        // scrolled the window back.
        w.verticalScrollBar()->setValue(20);
        PutSentinel();
        QVERIFY(CopyPicture([&](tPictureSpec &p) { return w.Picture(p); }));
        const tSummaryLayout &l = w.Drawing().Layout;
        // The view box spans the whole drawing although the window is lower than that. The
        // suggested size counts 10 hundredths of a millimetre per unit and takes its width from
        // the end of the bars, not from the drawing's width: a height of 200 units gives 2000, or
        // 20.00 mm.
        CheckPicture(QSize(l.DrawingWidth, l.DrawingHeight),
                     QSize(10 * l.BarEndX, 10 * l.DrawingHeight));
        QCOMPARE(w.verticalScrollBar()->value(), 0);
        // Also while Presentation Graphics is on: the kept layout of the own drawing.
        r.Options.PresentationGraphics = true;
        w.Refresh();
        PutSentinel();
        QVERIFY(CopyPicture([&](tPictureSpec &p) { return w.Picture(p); }));
        CheckPicture(QSize(l.DrawingWidth, l.DrawingHeight),
                     QSize(10 * l.BarEndX, 10 * l.DrawingHeight));
    }

    void resourceUseCopiesItsPicture() {
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        TResourceDisplay w(r.Doc, r.Options, r.Scheme, r.Sink);
        w.resize(300, 150);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Waits until the drawing is measured. Before that the scroll bar's maximum could still be
        // 0, and scrolling to it would prove nothing.
        QTRY_VERIFY(w.Drawing().Measured);
        w.horizontalScrollBar()->setValue(w.horizontalScrollBar()->maximum());
        PutSentinel();
        QVERIFY(CopyPicture([&](tPictureSpec &p) { return w.Picture(p); }));
        const tResourceUseLayout &l = w.Drawing().Layout;
        // Here the suggested width comes from the full drawing, unlike the Summary's, which ends
        // at its bars.
        CheckPicture(QSize(l.DrawingWidth, l.DrawingHeight),
                     QSize(10 * l.DrawingWidth, 10 * l.DrawingHeight));
        QCOMPARE(w.horizontalScrollBar()->value(), 0);
        QCOMPARE(w.verticalScrollBar()->value(), 0);
    }

    void statisticsCopiesItsClientArea() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        TStatistics w(r.Doc, *r.Block("Till 2"), r.Options.Statistics, r.Scheme, r.Sink);
        w.resize(500, 360);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PutSentinel();
        // Goes through the window's own action instead of CopyPicture. The picture is the client
        // area at its present size, so resizing the dialog changes both the view box and the
        // suggested size.
        w.ToClipboard->trigger();
        CheckPicture(w.Client()->size(), w.Client()->size() * 10);
    }

    void theTableAndTheListsCopyTheirLinesAsText() {
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        tTablForm table(r.Doc, r.Options, r.Scheme, r.Sink);
        // Fills the lines without the window being shown, which is enough for a text copy.
        table.Rebuild();
        PutSentinel();
        QVERIFY(CopyTableText(table.Lines()));
        QString expected;
        // CR LF closes the last line too and does not merely separate the lines; joining them with
        // a separator would come out two characters short.
        for (const std::string &line : table.Lines())
            expected += QString::fromStdString(line) + "\r\n";
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasFormat("image/svg+xml"));

        const tBlock *repair = r.Block("Repair");
        QVERIFY(repair);
        TResourceUse list(r.Doc, *repair, r.Sink);
        // Guards the comparison below, which two empty texts would pass just as well.
        QVERIFY(list.Lines().size() >= 2);
        PutSentinel();
        list.ToClipboard->trigger();
        // Lines "ab" and "c" would give "ab", CR LF, "c", CR LF: 7 characters on the clipboard and
        // a TextSize of 8.
        QString lines;
        for (const std::string &line : list.Lines())
            lines += QString::fromStdString(line) + "\r\n";
        QCOMPARE(QGuiApplication::clipboard()->text(), lines);
        // The size the clipboard text had with its terminating zero.
        QCOMPARE(static_cast<std::size_t>(lines.size()) + 1, list.TextSize());
    }

    // Every refusal has two parts here: the copy returns false, and the clipboard keeps what it
    // had. Clearing the clipboard first and then finding nothing to draw would pass the first
    // check and fail the second.
    void copiesWithNothingToShowLeaveTheClipboardAlone() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG")); // no run: no data; no resources
        TSummaryWindow summary(r.Doc, r.Options, r.Scheme, r.Sink);
        summary.resize(400, 200);
        summary.show();
        QVERIFY(QTest::qWaitForWindowExposed(&summary));
        PutSentinel();
        QVERIFY(!CopyPicture([&](tPictureSpec &p) { return summary.Picture(p); }));
        QVERIFY(ClipboardUnchanged());

        TResourceDisplay resources(r.Doc, r.Options, r.Scheme, r.Sink);
        QVERIFY(!CopyPicture([&](tPictureSpec &p) { return resources.Picture(p); }));
        QVERIFY(ClipboardUnchanged());

        QVERIFY(!CopyTableText({}));
        QVERIFY(ClipboardUnchanged());
        // An empty argument in place of the callback is refused like a callback that has no
        // picture to give.
        QVERIFY(!CopyPicture({}));
        QVERIFY(ClipboardUnchanged());
    }

    void copyToClipboardActsByTheActiveWindowKind() {
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        tResultWindows windows(r.Doc, r.Run, r.Sink, r.Scheme);
        // Here the test owns the windows. The four pointers are declared after the run and after
        // the window set, so the widgets are destroyed first, while the document they were built
        // on still exists.
        std::unique_ptr<QWidget> owner(windows.Summary); // the frames own them in the program
        std::unique_ptr<QWidget> owner2(windows.ResourceUse);
        std::unique_ptr<QWidget> owner3(windows.Table);
        std::unique_ptr<QWidget> owner4(windows.Charts);
        windows.Summary->resize(420, 260);
        windows.Summary->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.Summary));
        // Before a run: the Summary has no data; the Charts window is never copied.
        PutSentinel();
        QVERIFY(!windows.Copy(wkSummary));
        QVERIFY(!windows.Copy(wkCharts));
        QVERIFY(ClipboardUnchanged());
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        // The run was started on the engine directly, with no main window to tell the result
        // windows about it, so they are refreshed by hand.
        windows.RefreshAll();
        QTRY_VERIFY(windows.Summary->HasData());
        QVERIFY(windows.Copy(wkTable));
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(
            QString::fromStdString(windows.Table->Lines().front() + "\r\n")));
        QCOMPARE(windows.Table->Lines(), BuildTable(r.Doc, tTableContents::NodeSummary).Lines);
        QVERIFY(windows.Copy(wkSummary));
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat("image/svg+xml"));
        // Needed between the two picture copies: the Summary's PNG is still on the clipboard and
        // would pass for that of Resource Use.
        PutSentinel();
        QVERIFY(windows.Copy(wkResourceUse));
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"));
    }

    void contextMenusOfferSavingByWindow() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        tTablForm table(r.Doc, r.Options, r.Scheme, r.Sink);
        TSummaryWindow summary(r.Doc, r.Options, r.Scheme, r.Sink);
        // Returns the texts and not the actions, because the menu is destroyed when the lambda
        // ends.
        const auto items = [](tSaveCommands &save, QWidget *parent) {
            QMenu menu;
            save.AddTo(menu, parent);
            QStringList texts;
            for (QAction *a : menu.actions())
                texts << a->text();
            return texts;
        };
        QCOMPARE(items(table.Save, &table), QStringList{"Save as CSV ..."});
        QCOMPARE(items(summary.Save, &summary),
                 (QStringList{"Save as CSV ...", "Save picture ..."}));
    }

    void saveAsCsvWritesTheCommandLinesCsv() {
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        // Drops whatever the run reported, so that the check for no messages further down is about
        // the saves alone.
        r.Sink.Entries.clear();
        tTempDir dir;
        TResourceDisplay w(r.Doc, r.Options, r.Scheme, r.Sink);
        QVERIFY(w.Save.SaveCsv(dir.File("use.csv")));
        // The expected text comes from the report renderer, so the saved file must match it byte
        // for byte, line ends included.
        std::ostringstream expected;
        RenderResourceUse(BuildResourceUse(r.Doc), tReportFormat::Csv, expected);
        QCOMPARE(ReadFile(dir.File("use.csv").toStdString()), expected.str());

        tTablForm table(r.Doc, r.Options, r.Scheme, r.Sink);
        QString asked;
        // Stands in for the file dialog, which would wait for a user. It keeps the caption it was
        // given and answers with a path; an empty answer, used further down, means cancelled.
        table.Save.AskFileName = [&](QWidget *, const QString &caption, const QString &,
                                     const QString &) {
            asked = caption;
            return dir.File("table.csv");
        };
        table.Save.SaveCsvClick(&table);
        QCOMPARE(asked, QString("Save as CSV"));
        std::ostringstream listing;
        RenderListing(BuildTable(r.Doc, r.Options.Table), tReportFormat::Csv, listing);
        QCOMPARE(ReadFile(dir.File("table.csv").toStdString()), listing.str());
        QVERIFY(r.Sink.Entries.empty());

        // Cancelled: nothing written.
        table.Save.AskFileName = [](QWidget *, const QString &, const QString &, const QString &) {
            return QString();
        };
        // The earlier save left this file. Without removing it, the check that cancelling writes
        // nothing could not succeed.
        std::filesystem::remove(dir.File("table.csv").toStdString());
        table.Save.SaveCsvClick(&table);
        QVERIFY(!std::filesystem::exists(dir.File("table.csv").toStdString()));
    }

    void savePictureWritesSvgOrPngByTheName() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        TSummaryWindow w(r.Doc, r.Options, r.Scheme, r.Sink);
        w.resize(420, 260);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.HasData());
        tTempDir dir;
        QVERIFY(w.Save.SavePicture(dir.File("summary.svg")));
        // The upper-case ending must choose PNG as well.
        QVERIFY(w.Save.SavePicture(dir.File("summary.PNG")));
        const std::string svg = ReadFile(dir.File("summary.svg").toStdString());
        QVERIFY(svg.find("<svg") != std::string::npos);
        // Read strictly as PNG: had SVG text been written under this name, the image would stay
        // null and its size would not match the drawing.
        QImage png(dir.File("summary.PNG"), "PNG");
        QCOMPARE(png.size(),
                 QSize(w.Drawing().Layout.DrawingWidth, w.Drawing().Layout.DrawingHeight));
    }

    void aFailedSaveSaysSoAndKeepsTheEarlierFile() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        tTablForm table(r.Doc, r.Options, r.Scheme, r.Sink);
        tTempDir dir;
        // The directory "missing" is not created, so the output file cannot be opened. This
        // failure comes before there is anything to rename.
        QVERIFY(!table.Save.SaveCsv(dir.File("missing/table.csv")));
        QCOMPARE(r.Sink.Texts(), (std::vector<std::string>{"Cannot open output file"}));
        QCOMPARE(r.Sink.Entries[0].Caption, std::string("File Error"));
        // A file in the way of the rename: a directory of that name stays as it was.
        const std::string target = dir.File("table.csv").toStdString();
        std::filesystem::create_directory(target);
        // The stream is a temporary and closes at the end of the statement, so the file is on disk
        // before the save is tried. It also makes the directory non-empty, which keeps a rename
        // from replacing it.
        std::ofstream(target + "/keep") << "earlier";
        QVERIFY(!table.Save.SaveCsv(QString::fromStdString(target)));
        QCOMPARE(r.Sink.Entries.size(), std::size_t(2));
        QCOMPARE(r.Sink.Entries.back().Caption, std::string("File Error"));
        QCOMPARE(ReadFile(target + "/keep"), std::string("earlier"));
        // No temporary file is left behind.
        int entries = 0;
        // Counts direct entries only, so "keep" inside the directory is not included. The
        // directory named table.csv makes 1; a temporary file left beside it would make 2.
        for (const auto &e : std::filesystem::directory_iterator(dir.Path)) {
            (void)e;
            ++entries;
        }
        QCOMPARE(entries, 1);
    }
};

// Provides the main function with the application object that widgets and the clipboard need. The
// class is declared in a .cpp file, so its generated meta-object code has to be included after it.
QTEST_MAIN(tResultOutputTest)
#include "result_output_test.moc"
