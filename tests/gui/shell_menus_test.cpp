// The Help menu with its contexts and the About Model caption, File > Open Example, and the
// window layout of a first start.
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QtTest>

#include "app/help_viewer.h"
#include "app/shell_menus.h"
#include "app/window_layout.h"
#include "editor/help_contexts.h"

using namespace fv;

namespace {

// Builds the Help and Open Example menus on bare menus and windows, without the program's main
// window, and checks the first-start layout as plain geometry. The menus act through hooks, so the
// tests fill in lambdas that count or record calls and then trigger the actions by object name.
// Help topics come from the real help file, and the examples from the same folder, which the
// environment variable FV_PROGRAM_DIR must name. The layout test needs no window, since
// FirstStartLayout takes a size and returns rectangles.
QString HelpFile() {
    return qEnvironmentVariable("FV_PROGRAM_DIR") + "/HELP.HLP";
}

} // namespace

class ShellMenusTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs this slot with the test of the same name without _data and runs that test once
    // per row. The column names and types must match the QFETCH lines there.
    void helpItemsOpenTheirTopics_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::newRow("getting started") << "GettingStarted1"
                                         << "Getting started: a first model in ten steps";
        QTest::newRow("mouse") << "UsingtheMouse1"
                               << "Using the Mouse";
        QTest::newRow("introduction") << "Introduction1"
                                      << "Introduction: what is a simulation about?";
        QTest::newRow("glossary") << "Glossary1"
                                  << "Glossary";
        QTest::newRow("contents") << "Contents1"
                                  << "Flowvantage Help";
    }
    void helpItemsOpenTheirTopics() {
        QFETCH(QString, item);
        QFETCH(QString, title);
        QMainWindow window;
        tHelp help(HelpFile());
        int graphForward = 0;
        tHelpMenuHooks hooks;
        hooks.Help = &help;
        hooks.BringGraphForward = [&] { ++graphForward; };
        AddHelpMenu(window.menuBar(), hooks);
        // The lookup goes by object name, not caption, so renaming an action breaks the test even
        // if the menu looks the same.
        auto *a = window.findChild<QAction *>(item);
        QVERIFY(a);
        a->trigger();
        QVERIFY(help.Viewer());
        QCOMPARE(help.Viewer()->CurrentTitle(), title);
        // Only the Getting started item brings the graph forward, and just once; the other rows
        // must leave the counter at 0.
        QCOMPARE(graphForward, item == "GettingStarted1" ? 1 : 0);
        help.Quit();
        // The viewer is still used after Quit(), so Quit() has to hide the window and keep the
        // object alive.
        QVERIFY(!help.Viewer()->isVisible());
    }

    void topicSearchOpensTheIndexWithAnEmptyKeyword() {
        QMainWindow window;
        tHelp help(HelpFile());
        tHelpMenuHooks hooks;
        hooks.Help = &help;
        AddHelpMenu(window.menuBar(), hooks);
        window.findChild<QAction *>("TopicSearch1")->trigger();
        // Tab 1, counted from 0, is the one holding the index with its keyword field.
        QCOMPARE(help.Viewer()->Tabs->currentIndex(), 1);
        QVERIFY(help.Viewer()->IndexEdit->text().isEmpty());
    }

    void aboutItemsAndTheModelCaption() {
        QMainWindow window;
        std::vector<std::string> shown;
        std::string model = "NONAME.FVG";
        tHelpMenuHooks hooks;
        hooks.ShowAbout = [&] { shown.push_back("about"); };
        hooks.ShowCompany = [&] { shown.push_back("company"); };
        hooks.ShowAboutModel = [&] { shown.push_back("model"); };
        // The hook reads the variable at the time of the call, so a later change to model is seen
        // without building the menu again.
        hooks.ModelFileName = [&] { return model; };
        QMenu *menu = AddHelpMenu(window.menuBar(), hooks);
        QCOMPARE(menu->title(), QString("Help"));
        QStringList captions;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                captions << a->text();
        QCOMPARE(captions, (QStringList{"Getting started", "Using the Mouse", "Introduction",
                                        "Contents", "Topic Search", "Glossary", "About",
                                        "Halvern Systems", "About Model"}));
        // Emitting the signal by hand stands in for opening the menu, which is when the About
        // Model caption is brought up to date.
        emit menu->aboutToShow();
        QAction *aboutModel = window.findChild<QAction *>("AboutModel1");
        QCOMPARE(aboutModel->text(), QString("About NONAME.FVG"));
        model = "/home/ann/models/shop.FVG";
        emit menu->aboutToShow();
        // The caption shows the file name alone; the folders in front of it are dropped.
        QCOMPARE(aboutModel->text(), QString("About shop.FVG"));
        window.findChild<QAction *>("About1")->trigger();
        window.findChild<QAction *>("HalvernSystems1")->trigger();
        aboutModel->trigger();
        // One vector collects the calls of three hooks, so this checks both that each item reaches
        // its own hook and that none fires twice.
        QCOMPARE(shown, (std::vector<std::string>{"about", "company", "model"}));
        QCOMPARE(window.findChild<QAction *>("TopicSearch1")->statusTip(),
                 QString("Search help for topics"));
    }

    void examplesBesideTheProgramAreOffered() {
        const std::string programDir = qEnvironmentVariable("FV_PROGRAM_DIR").toStdString() + "/";
        const std::vector<std::string> examples = ShippedExamples(programDir);
        // The number is tied to the example files beside the program. Adding or removing one means
        // changing it here and in the menu's action count below.
        QCOMPARE(examples.size(), std::size_t(7));
        QVERIFY(examples.front().ends_with("/assembly_line.FVG"));
        QMenu file("File");
        std::string opened;
        QMenu *menu = AddExampleMenu(&file, examples, [&](const std::string &f) { opened = f; });
        QCOMPARE(menu->title(), QString("Open Example"));
        QCOMPARE(menu->actions().size(), 7);
        menu->actions()[0]->trigger();
        // The callback receives the path exactly as it stands in the list, folder included, and
        // not the action's caption.
        QCOMPARE(opened, examples.front());
        QVERIFY(ShippedExamples("/nonexistent/").empty());
        // With no examples the menu is still created, but disabled, so the caller gets a valid
        // pointer. The empty callback is acceptable because there is no action to call it.
        QVERIFY(!AddExampleMenu(&file, {}, {})->isEnabled());
    }

    void firstStartLayoutKeepsEveryWindowReadable_data() {
        QTest::addColumn<QSize>("area");
        // The sizes are the space left for the child windows, so the 720 high frame is represented
        // by a height of 640.
        QTest::newRow("1024x720 frame") << QSize(1024, 640);
        QTest::newRow("1280x1024") << QSize(1280, 940);
        QTest::newRow("1920x1080") << QSize(1920, 1000);
    }
    void firstStartLayoutKeepsEveryWindowReadable() {
        QFETCH(QSize, area);
        const auto r = FirstStartLayout(area);
        const QRect all(QPoint(0, 0), area);
        for (int kind = 0; kind < 6; ++kind) {
            QVERIFY2(all.contains(r[kind]), qPrintable(QString::number(kind)));
            QVERIFY2(r[kind].width() >= 300 && r[kind].height() >= 180,
                     qPrintable(QString("window %1 is %2 x %3")
                                    .arg(kind)
                                    .arg(r[kind].width())
                                    .arg(r[kind].height())));
            // Starting at kind + 1 compares each pair once and never a window with itself.
            for (int other = kind + 1; other < 6; ++other)
                QVERIFY(!r[kind].intersects(r[other]));
            // Window 0 must have more than twice the area of any other. If another were 300 x 180,
            // or 54000 pixels, window 0 would need more than 108000.
            if (kind > 0)
                QVERIFY(r[0].width() * r[0].height() > 2 * r[kind].width() * r[kind].height());
        }
        QCOMPARE(r[0].topLeft(), QPoint(0, 0));
    }
};

// Supplies main() with an application object, which the menus and windows above need. The moc file
// is included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(ShellMenusTest)
#include "shell_menus_test.moc"
