// The help file and its viewer: a topic with real content for every help context the program
// uses (the contexts named in editor/help_contexts.h, which every source uses), the viewer opened
// at a context, the contents tree, the keyword index, back and forward, and F1 finding the context
// of the widget it was pressed in.
#include <map>
#include <set>

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "app/help_file.h"
#include "app/help_viewer.h"
#include "editor/help_contexts.h"

using namespace fv;

namespace {

// When FV_PROGRAM_DIR is unset the path becomes "/HELP.HLP". The first test prints this path when
// the file does not open, which makes a missing variable easy to spot.
QString HelpFile() {
    return qEnvironmentVariable("FV_PROGRAM_DIR") + "/HELP.HLP";
}

// A file that cannot be opened gives the same empty string as an empty file. Callers therefore
// rely on later counts, such as the minimum of ten names, to notice a wrong FV_SOURCE_DIR.
QString SourceText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The named contexts of editor/help_contexts.h, by name.
std::map<QString, int> NamedContexts() {
    std::map<QString, int> named;
    const QString header =
        SourceText(qEnvironmentVariable("FV_SOURCE_DIR") + "/src/editor/help_contexts.h");
    // The pattern is strict about form: single spaces and a plain decimal value, so "inline
    // constexpr int Foo = 12;" yields Foo mapped to 12. A constant written differently is left out
    // of the map and shows up as a size mismatch in the first test.
    const QRegularExpression constant(R"(inline constexpr int (\w+) = (\d+);)");
    for (auto m = constant.globalMatch(header); m.hasNext();) {
        const auto match = m.next();
        named[match.captured(1)] = match.captured(2).toInt();
    }
    return named;
}

// What the sources hand to the help (Help buttons, per-element contexts, F1 properties): the
// names of help_contexts.h they use, and any number they pass by itself.
struct tContextsInSources {
    // A set, because the same context may be used in many sources and only its name matters.
    std::set<QString> Names;
    QStringList Literals;
};

tContextsInSources ContextsInSources() {
    tContextsInSources found;
    const QString root = qEnvironmentVariable("FV_SOURCE_DIR") + "/src";
    // This takes any identifier after "help::", even inside a comment. Anything else placed in
    // that namespace and used in a source would be reported as an unknown context.
    const QRegularExpression name(R"(\bhelp::(\w+))");
    // One pattern for each way a bare number can reach the help, for example "ShowHelp(12)" or
    // "HelpContext = 12". Even "HelpContext = 0" counts as a literal. In the first pattern,
    // excluding semicolons keeps the match within one statement, which may span several lines.
    const QRegularExpression literals[] = {
        QRegularExpression(R"(ConnectHelp\([^;]*?,\s*(\d+)\))"),
        QRegularExpression(R"(HelpContext\s*=\s*(\d+))"),
        QRegularExpression(R"(case\s+kind\w+:\s*return\s+(\d+);)"),
        QRegularExpression(R"(ShowHelp\w*\((\d+)\))")};
    QDirIterator it(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The header defines the contexts, so it is not counted among their users.
        if (path.endsWith("/editor/help_contexts.h"))
            continue;
        const QString text = SourceText(path);
        for (auto m = name.globalMatch(text); m.hasNext();)
            found.Names.insert(m.next().captured(1));
        for (const QRegularExpression &re : literals)
            for (auto m = re.globalMatch(text); m.hasNext();)
                found.Literals << path + ": " + m.next().captured(0);
    }
    return found;
}

} // namespace

class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void everyContextHasATopicWithContent() {
        tHelpFile file(HelpFile());
        QVERIFY2(file.IsOpen(), qPrintable(HelpFile()));
        std::set<int> contexts(HelpContexts.begin(), HelpContexts.end());
        const std::map<QString, int> named = NamedContexts();
        // The map counts names and the set counts distinct numbers. Names on 5, 6 and 6 give 3
        // against 2, so two names sharing a number fail here, as does a constant missing from the
        // list.
        QCOMPARE(named.size(), contexts.size());
        const tContextsInSources inSources = ContextsInSources();
        QVERIFY(inSources.Names.size() >= 10); // the scan found the dialogs' Help buttons
        // Every context is named once, in editor/help_contexts.h: no source passes a number.
        QVERIFY2(inSources.Literals.isEmpty(), qPrintable(inSources.Literals.join("\n")));
        for (const QString &n : inSources.Names) {
            // This check must come before the next one, because at() throws for a missing key.
            // QVERIFY2 leaves the test on failure, so at() is then never reached.
            QVERIFY2(named.count(n), qPrintable(QString("help::%1 is not a context").arg(n)));
            QVERIFY2(contexts.count(named.at(n)),
                     qPrintable(QString("context %1 is not listed").arg(n)));
        }
        for (int c : contexts) {
            const tHelpTopic *t = file.TopicOfContext(c);
            QVERIFY2(t, qPrintable(QString("no topic for context %1").arg(c)));
            QTextDocument doc;
            // The leading colon turns the path of the URL into a Qt resource path that QFile can
            // open.
            QFile page(":" + file.UrlOf(*t).path());
            QVERIFY(page.open(QIODevice::ReadOnly));
            doc.setHtml(QString::fromUtf8(page.readAll()));
            // Measuring the plain text leaves the markup out, so a page of many tags with 400
            // visible characters or fewer still fails.
            QVERIFY2(doc.toPlainText().size() > 400,
                     qPrintable(QString("topic %1 is almost empty").arg(c)));
            QVERIFY(!t->Keywords.isEmpty());
        }
        // One topic per context: no number is claimed twice.
        std::set<int> seen;
        for (const tHelpTopic &t : file.Topics())
            if (t.Context > 0)
                QVERIFY2(seen.insert(t.Context).second, qPrintable(t.Page));
    }

    void everyLinkLeadsToAPage() {
        tHelpFile file(HelpFile());
        // The first group stops at "#", so "a.html#b" is checked as "a.html" and the anchor itself
        // is not verified. A link of only "#b" does not match, since the group needs at least one
        // character.
        const QRegularExpression link(R"(href="([^"#]+)(#[^"]*)?")");
        for (const tHelpTopic &t : file.Topics()) {
            QFile page(":" + file.UrlOf(t).path());
            QVERIFY(page.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(page.readAll());
            for (auto m = link.globalMatch(html); m.hasNext();) {
                const QString target = m.next().captured(1);
                QVERIFY2(file.TopicOfPage(target),
                         qPrintable(t.Page + " links to missing " + target));
            }
        }
    }

    void viewerOpensAtAContextAndGoesBackAndForward() {
        THelpViewer viewer(HelpFile());
        QVERIFY(viewer.ShowContext(help::TableWindow));
        QCOMPARE(viewer.CurrentTitle(), QString("Table window"));
        QVERIFY(viewer.isVisible());
        QVERIFY(viewer.ShowContext(help::Introduction));
        QCOMPARE(viewer.CurrentTitle(), QString("Introduction: what is a simulation about?"));
        // A disabled action ignores trigger(), so checking this first separates a missing history
        // entry from a wrong page.
        QVERIFY(viewer.BackAction->isEnabled());
        viewer.BackAction->trigger();
        QCOMPARE(viewer.CurrentTitle(), QString("Table window"));
        QVERIFY(viewer.ForwardAction->isEnabled());
        viewer.ForwardAction->trigger();
        QCOMPARE(viewer.CurrentTitle(), QString("Introduction: what is a simulation about?"));
        // The contents tree follows the page shown.
        QCOMPARE(viewer.ContentsTree->currentItem()->text(0), viewer.CurrentTitle());
        // An unknown context returns false but still puts a message in the browser, which the next
        // check reads.
        QVERIFY(!viewer.ShowContext(4242));
        QVERIFY(viewer.Browser->toPlainText().contains("no topic for help context 4242"));
    }

    void contentsTreeHighlightsTheTopicShownAtOnce() {
        THelpViewer viewer(HelpFile());
        // Several contexts in a row make the highlight move each time. No events are processed in
        // between, so an update deferred to the event loop would fail.
        for (const int context :
             {help::TableWindow, help::Glossary, help::Experiment, help::ChartsWindow}) {
            QVERIFY(viewer.ShowContext(context));
            QVERIFY(viewer.ContentsTree->currentItem());
            QCOMPARE(viewer.ContentsTree->currentItem()->text(0), viewer.CurrentTitle());
        }
    }

    void contentsTreeOpensTheTopicClicked() {
        THelpViewer viewer(HelpFile());
        viewer.ShowContents();
        QCOMPARE(viewer.Tabs->currentIndex(), 0);
        QCOMPARE(viewer.CurrentTitle(), QString("Flowvantage Help"));
        QTreeWidgetItem *glossary = nullptr;
        for (QTreeWidgetItemIterator it(viewer.ContentsTree); *it; ++it)
            if ((*it)->text(0) == "Glossary")
                glossary = *it;
        QVERIFY(glossary);
        // Emitting the signal directly avoids depending on the item being expanded or scrolled
        // into view, as a mouse click would.
        emit viewer.ContentsTree->itemClicked(glossary, 0);
        QCOMPARE(viewer.CurrentTitle(), QString("Glossary"));
        // Nested pages sit under their parent.
        QCOMPARE(viewer.ContentsTree->topLevelItemCount(), 1);
    }

    void topicSearchFindsATopicByKeyword() {
        THelpViewer viewer(HelpFile());
        viewer.ShowSearch(QString());
        QCOMPARE(viewer.Tabs->currentIndex(), 1);
        // The platform may refuse to activate the window, so focus is required only when the
        // window is active.
        QVERIFY(viewer.IndexEdit->hasFocus() || !viewer.isActiveWindow());
        QVERIFY(viewer.IndexList->count() > 100);
        QTest::keyClicks(viewer.IndexEdit, "lunch");
        QStringList found;
        for (int i = 0; i < viewer.TopicList->count(); ++i)
            found << viewer.TopicList->item(i)->text();
        QVERIFY2(found.contains("Time Line window"), qPrintable(found.join(", ")));
        QTest::keyClick(viewer.IndexEdit, Qt::Key_Return);
        // Return opens the first topic listed. The earlier contains check ensures that front() is
        // not called on an empty list.
        QCOMPARE(viewer.CurrentTitle(), found.front());
        // A keyword of the index, typed in another case.
        viewer.ShowSearch("CARRIER");
        QCOMPARE(viewer.IndexList->currentItem()->text().toLower(), QString("carrier"));
        QVERIFY(viewer.TopicList->count() >= 1);
        // Nothing matches: nothing is listed.
        viewer.ShowSearch("zzzz");
        QCOMPARE(viewer.TopicList->count(), 0);
    }

    void missingHelpFileSaysSo() {
        THelpViewer viewer("/nonexistent/HELP.HLP");
        QVERIFY(!viewer.File().IsOpen());
        QVERIFY(!viewer.ShowContext(help::GraphWindow));
        QVERIFY(viewer.Browser->toPlainText().contains("/nonexistent/HELP.HLP"));
        // These last two calls have no checks of their own; they only have to return with no help
        // file loaded.
        viewer.ShowSearch("x");
        viewer.ShowContents();
    }

    void f1OpensTheContextOfTheWidgetOrItsWindow() {
        std::vector<int> shown;
        int fallback = 0;
        // The first callback records the context opened and the second supplies the fallback. Both
        // capture by reference, so changing the fallback variable takes effect at the next key
        // press.
        tHelpKey keys([&](int c) { shown.push_back(c); }, [&] { return fallback; });
        qApp->installEventFilter(&keys);
        QDialog dialog;
        // The context is set on the dialog while F1 is pressed in the line edit, so the lookup has
        // to get from the widget to its window.
        dialog.setProperty(tHelpKey::Property, help::EditNode);
        auto *edit = new QLineEdit(&dialog);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(edit, Qt::Key_F1);
        QCOMPARE(shown, std::vector<int>{help::EditNode});
        // Without a context of its own the fallback decides; none at all opens nothing.
        dialog.setProperty(tHelpKey::Property, QVariant());
        fallback = help::TableWindow;
        QTest::keyClick(edit, Qt::Key_F1);
        fallback = 0;
        QTest::keyClick(edit, Qt::Key_F1);
        // Three presses leave two entries, because the one with a fallback of 0 opened nothing.
        QCOMPARE(shown, (std::vector<int>{help::EditNode, help::TableWindow}));
        // Shift+F1 is not help.
        QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier);
        QCOMPARE(shown.size(), std::size_t(2));
        qApp->removeEventFilter(&keys);
    }

    void viewerOpenedFromAModalDialogCanBeUsed() {
        THelpViewer viewer(HelpFile());
        QDialog dialog;
        bool modalSeen = false;
        // The timer fires inside the event loop of exec(), while the dialog is modal and blocks
        // other windows. The modality is stored before the viewer closes and verified after
        // exec(), because a failing QVERIFY in the lambda would leave only the lambda. Without
        // accept(), exec() would not return.
        QTimer::singleShot(0, [&] {
            viewer.ShowContext(help::Connection);
            modalSeen = viewer.isModal() || viewer.windowModality() == Qt::ApplicationModal;
            viewer.close();
            dialog.accept();
        });
        dialog.exec();
        QVERIFY(modalSeen);
        // The same viewer is shown again with no modal dialog open, so its modality must be
        // decided at each showing and not kept from the last one.
        viewer.ShowContext(help::GraphWindow);
        QCOMPARE(viewer.windowModality(), Qt::NonModal);
    }
};

// The macro supplies main() with an application object and runs the private slots as tests. The
// moc include is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(HelpTest)
#include "help_test.moc"
