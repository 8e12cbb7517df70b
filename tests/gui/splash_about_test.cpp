// The splash screen with and without its demonstration model, its buttons and examples list, and
// the About, About Model and company boxes.
#include <memory>
#include <string>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/about_boxes.h"
#include "app/splash.h"
#include "model/document.h"
#include "model/geometry.h"
#include "model/messages.h"
#include "model/model_file.h"

using namespace fv;

namespace {

// The directory is read from the environment at each call. With FV_PROGRAM_DIR unset the result is
// "/splash.dmo", so the tests that need the demo rely on the variable being set by whoever runs
// them.
std::string DemoFile() {
    return qEnvironmentVariable("FV_PROGRAM_DIR").toStdString() + "/splash.dmo";
}

// The path is joined by plain concatenation and not normalised. Tests compare it character for
// character with what the boxes report, so FV_EXAMPLES should carry no trailing slash.
std::string Example(const char *name) {
    return qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/" + name;
}

} // namespace

// QtTest runs the private slots in order of declaration, and a slot ending in _data fills the
// table for the slot it is named after. Each test builds its own boxes and documents. The one
// thing shared is the default locale, which the two date tests change and put back at their end.
class SplashAboutTest : public QObject {
    Q_OBJECT

private slots:
    void withoutTheDemoOnlyThePictureShows() {
        // A demo file that cannot exist and an empty examples list leave the splash with just its
        // picture.
        TSplashScreen splash("/nonexistent/splash.dmo", {});
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QCOMPARE(splash.windowTitle(), QString("Welcome"));
        QVERIFY(!splash.DemoShown());
        QVERIFY(!splash.DemoFrame->isVisible());
        QVERIFY(splash.Picture->isVisible());
        QVERIFY(!splash.DemoTimer->isActive());
        QVERIFY(!splash.Examples->isVisible()); // no examples to offer
        // The demo ticks only on its timer: with the shown events answered, it stays stopped.
        QCoreApplication::processEvents();
        QVERIFY(!splash.DemoTimer->isActive());
        QCOMPARE(splash.DemoTicks, 0);
        QCOMPARE(splash.DemoModel().Count(), 0);
        QCOMPARE(splash.Version->text(), QString("v2.0"));
    }

    void theDemoRunsOnAModelOfItsOwn() {
        tPreferences program;
        program.View.Zoom = 1.25f;
        program.View.ScrollX = 40.0f;
        // This is a copy, not a reference: the splash gets a pointer to program, and comparing
        // against an alias would hide a change made through it.
        const tViewState before = program.View;
        TSplashScreen splash(DemoFile(), {}, nullptr, &program);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QVERIFY(splash.DemoShown());
        QVERIFY(splash.DemoFrame->isVisible());
        QVERIFY(splash.DemoTimer->isActive());
        // At this interval the 8 second wait below spans about 26 timeouts, while 4 ticks are
        // enough to pass, which leaves room for a slow machine.
        QCOMPARE(splash.DemoTimer->interval(), 300);
        QVERIFY(splash.DemoModel().Count() > 5);
        // The demo model is drawn into the image (not a plain background).
        const QImage &image = splash.LiveDemo->Picture;
        QCOMPARE(image.size(), QSize(300, 180));
        // The corner pixel stands for the background, so the demo model must not draw there.
        const QRgb ground = image.pixel(0, 0);
        int inked = 0;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                inked += image.pixel(x, y) != ground;
        // Every third pixel of a 300 by 180 image gives 100 by 60, or 6000 samples. More than 100
        // of them must differ from the ground, so a stray dot or a thin frame line is less likely
        // to pass for a model.
        QVERIFY(inked > 100);
        // It ticks on its own: flashes drawn and taken off again.
        QTRY_VERIFY_WITH_TIMEOUT(splash.DemoTicks >= 4, 8000);
        // The program's view is as it was.
        QCOMPARE(program.View.Zoom, before.Zoom);
        QCOMPARE(program.View.ScrollX, before.ScrollX);
    }

    void eachButtonGoesStraightOn_data() {
        // The strings are object names, not captions: findChild looks the button up by them, so
        // renaming the object breaks the row.
        QTest::addColumn<QString>("button");
        // The choice travels as int because QFETCH needs a type known to Qt's meta-type system,
        // which the enumeration would have to be registered with.
        QTest::addColumn<int>("choice");
        QTest::newRow("open") << "OpenFile" << int(TSplashScreen::tChoice::OpenFile);
        QTest::newRow("new") << "NewProject" << int(TSplashScreen::tChoice::NewProject);
    }
    void eachButtonGoesStraightOn() {
        QFETCH(QString, button);
        QFETCH(int, choice);
        TSplashScreen splash(DemoFile(), {});
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        auto *b = splash.findChild<QPushButton *>(button);
        // findChild gives null when no button has that name. The check ends the test before the
        // click would use the pointer.
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(!splash.isVisible());
        // Accepted is 1, while a dialog that was merely hidden or rejected would leave 0 here.
        QCOMPARE(splash.result(), int(QDialog::Accepted));
        QCOMPARE(int(splash.Choice()), choice);
        QVERIFY(!splash.DemoTimer->isActive());
    }

    void introductionOpensHelpAndTheSplashStays() {
        TSplashScreen splash(DemoFile(), {});
        std::vector<int> contexts;
        // The hook records the context numbers in place of opening help, so the test can tell both
        // which page was asked for and how often.
        splash.ShowHelp = [&](int c) { contexts.push_back(c); };
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QCOMPARE(splash.Introduction->text(), QString("Introduction"));
        QCOMPARE(splash.OpenFile->text(), QString("Open Existing Project"));
        QCOMPARE(splash.NewProject->text(), QString("Start New Project"));
        QTest::mouseClick(splash.Introduction, Qt::LeftButton);
        // Comparing the whole vector also proves that one click makes exactly one call.
        QCOMPARE(contexts, std::vector<int>{1001});
        QVERIFY(splash.isVisible());
        QCOMPARE(splash.property("HelpContext").toInt(), 1001);
        QVERIFY(splash.DemoTimer->isActive());
        // Escape leaves it without a choice, and the demo stops.
        QTest::keyClick(&splash, Qt::Key_Escape);
        QVERIFY(!splash.isVisible());
        QCOMPARE(splash.Choice(), TSplashScreen::tChoice::None);
        QVERIFY(!splash.DemoTimer->isActive());
    }

    void anExampleCanBeChosen() {
        const std::string shop = Example("shop.FVG");
        TSplashScreen splash("", {Example("office_day.FVG"), shop});
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QVERIFY(splash.Examples->isVisible());
        // The entries follow the order of the list passed in, so index 1 is the second path,
        // shop.FVG.
        const QList<QAction *> items = splash.Examples->menu()->actions();
        QCOMPARE(items.size(), 2);
        // The menu shows the bare file name, while ChosenExample further down returns the full
        // path it was given.
        QCOMPARE(items[1]->text(), QString("shop.FVG"));
        // Triggering the action directly spares the test from opening the popup menu.
        items[1]->trigger();
        QVERIFY(!splash.isVisible());
        QCOMPARE(splash.Choice(), TSplashScreen::tChoice::OpenExample);
        QCOMPARE(splash.ChosenExample(), shop);
    }

    void aboutBoxShowsVersionAndFileFormat() {
        TAboutBox box;
        QCOMPARE(box.windowTitle(), QString("About"));
        QCOMPARE(box.ProductName->text(), QString("Flowvantage"));
        QCOMPARE(box.Version->text(), QString("v2.0"));
        // The file format has a number of its own, separate from the program's version above.
        QCOMPARE(box.FileVersion->text(), QString("9"));
        QVERIFY(!box.Copyright->text().isEmpty());
        QVERIFY(!box.Comments->text().isEmpty());
    }

    void aboutModelOfAnExample() {
        tScreen doc;
        tRecordingSink sink;
        // The load must succeed before anything else is checked, since the counts below are those
        // of this particular example.
        QVERIFY(LoadModel(doc, Example("shop.FVG"), sink).Ok());
        TAboutModel box(doc);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.ModelName->text(), QString::fromStdString(Example("shop.FVG")));
        // The total agrees with the lines checked below: 1 label, 4 processes, 1 start, 1 stop and
        // 7 connectors make 14.
        QCOMPARE(box.Count->text(), QString("Elements in model: 14"));
        QCOMPARE(box.Resources->text(), QString("Resources: 0"));
        QVERIFY(box.Created->text().startsWith("Created on "));
        QVERIFY(box.Created->text().contains(" at "));
        QVERIFY(box.Saved->text().startsWith("Last saved on "));
        QCOMPARE(box.KindLines(),
                 (QStringList{"Label: 1", "Process: 4", "Sync: 0", "Start: 1", "Stop: 1",
                              "Connector: 7", "Assemble: 0", "Compound: 0"}));
        // The per-kind lines are painted below Count.
        const QImage shot = box.grab().toImage();
        // The strip begins 2 pixels under the Count label, is half the box wide and eight text
        // lines high, one for each kind. A change of the painted layout has to be followed here.
        const QRect below(box.Count->geometry().left(), box.Count->geometry().bottom() + 2,
                          box.width() / 2, box.fontMetrics().height() * 8);
        const QRgb ground = shot.pixel(below.topLeft());
        bool inked = false;
        for (int y = below.top(); y < below.bottom() && !inked; ++y)
            for (int x = below.left(); x < below.right() && !inked; ++x)
                inked = shot.pixel(x, y) != ground;
        QVERIFY(inked);
        // A resource added shows at the next show.
        box.hide();
        // The box was built before this resource existed, so the new count proves that showing it
        // again reads the document afresh.
        doc.Pool.Add("CLERK", 2, false);
        box.show();
        QCOMPARE(box.Resources->text(), QString("Resources: 1"));
    }

    void aboutModelOfANewModel() {
        tScreen doc;
        doc.Clear();
        // A stamp of zero reads as "not recorded", so both are set to the present time, as the
        // last check needs.
        doc.Created = doc.Saved = DateNow();
        TAboutModel box(doc);
        box.show();
        QCOMPARE(box.ModelName->text(), QString("NONAME.FVG"));
        QCOMPARE(box.Count->text(), QString("Elements in model: 0"));
        // The colon and space belong to the suffix: a count of 10 ends in 0 too, but not in ": 0".
        for (const QString &line : box.KindLines())
            QVERIFY2(line.endsWith(": 0"), qPrintable(line));
        QVERIFY(!box.Created->text().contains("not recorded"));
    }

    void aboutModelCountsOnlyTheKindsItNames() {
        // Lines (an old kind) are counted among the elements but have no line of their own.
        tScreen doc;
        doc.Insert(0, std::make_unique<tLine>(0, 0, 50, 50));
        doc.Insert(0, std::make_unique<tLine>(0, 0, 50, 50));
        doc.Insert(0, std::make_unique<tStopBlock>(10, 10, doc.BlocksPerCycle));
        TAboutModel box(doc);
        // The box is never shown here, so its texts are filled by hand.
        box.Fill();
        // Two lines and one stop block make 3, although the kind lines add up to only 1.
        QCOMPARE(box.Count->text(), QString("Elements in model: 3"));
        QVERIFY(box.KindLines().contains("Process: 0"));
        QVERIFY(box.KindLines().contains("Stop: 1"));
        QCOMPARE(box.KindLines().size(), 8);
    }

    void companyBoxNamesTheMakers() {
        TCompanyInfo box;
        QCOMPARE(box.windowTitle(), QString("About"));
        auto *name = box.findChild<QLabel *>("CompanyName");
        QVERIFY(name);
        QCOMPARE(name->text(), QString("Halvern Systems"));
        QVERIFY(box.findChild<QLabel *>("Address"));
        QVERIFY(box.findChild<QLabel *>("Contact"));
    }

    void aboutModelShowsTheWholeTextOfAKnownModel() {
        // Day 739983 counted from 1 January of year 1 is Saturday, 2 January 2027; a quarter day
        // is six in the morning. The file keeps its stamps this way and the command line's info
        // reads them the same.
        QLocale::setDefault(QLocale::c());
        tScreen doc;
        doc.Clear();
        doc.FileName = "/models/known.FVG";
        doc.Created = 739983.25;
        // Two days before 739983 is 31 December 2026, and 13:05:09 is 47109 of the day's 86400
        // seconds, or about 0.5452.
        doc.Saved = 739981.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0;
        doc.Insert(0, std::make_unique<tStopBlock>(10, 10, doc.BlocksPerCycle));
        doc.Pool.Add("CLERK", 2, false);
        TAboutModel box(doc);
        box.Fill();
        QStringList text{box.ModelName->text(), box.Created->text(), box.Saved->text(),
                         box.Resources->text(), box.Count->text()};
        text << box.KindLines();
        // The zone's abbreviation depends on the machine, so it is asked for and not written out.
        // When it is empty, no space is expected after the time either.
        const QString zone = QLocale::c().toString(QTime(6, 0), "t");
        const QString at = zone.isEmpty() ? QString() : " " + zone;
        QCOMPARE(text, (QStringList{"/models/known.FVG",
                                    "Created on Saturday, 2 January 2027 at 06:00:00" + at,
                                    "Last saved on Thursday, 31 December 2026 at 13:05:09" + at,
                                    "Resources: 1", "Elements in model: 1", "Label: 0",
                                    "Process: 0", "Sync: 0", "Start: 0", "Stop: 1", "Connector: 0",
                                    "Assemble: 0", "Compound: 0"}));
        QLocale::setDefault(QLocale::system());
    }

    void stampTextCountsFromTheFirstDayOfYearOne() {
        QLocale::setDefault(QLocale::c());
        // The first 37 characters end just after "at ", so the time and zone are left out of the
        // comparison. Counting starts at 1, which leaves 0 free to mean that no stamp was kept.
        QCOMPARE(StampText("Created on", 1.0).left(37),
                 QString("Created on Monday, 1 January 0001 at "));
        // 15 March 2023 at noon.
        QVERIFY(StampText("Created on", 738594.5)
                    .startsWith("Created on Wednesday, 15 March 2023 at 12:00:00"));
        QVERIFY(StampText("Saved on", 0.0).contains("not recorded"));
        QLocale::setDefault(QLocale::system());
    }
};

// The macro supplies main with an application object, which the widgets need. The moc output is
// included after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(SplashAboutTest)
#include "splash_about_test.moc"
