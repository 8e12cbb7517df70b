// Text typed in a dialog crosses into the model's code page once: accented names typed into Edit
// Node come out whole in the saved model file, the JSON run report and the table listing, and a
// character the code page has no place for is refused in the dialog.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/runner.h"
#include "editor/edit_node_dialog.h"
#include "editor/gui_context.h"
#include "editor/model_text.h"
#include "model/document.h"
#include "model/geometry.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "results/table.h"
#include "support/dialog_driving.h"

using namespace fv;

namespace {

std::string Example(const char *name) {
    return (std::filesystem::path(qEnvironmentVariable("FV_EXAMPLES").toStdString()) / name)
        .string();
}

std::string ReadBytes(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Holds(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Types the text key by key, as a keyboard with these characters does (QTest::keyClicks knows
// only the keys of plain ASCII).
void TypeKeys(QLineEdit *edit, const QString &text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = text[i].isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// Renames the block through Edit Node as a user does; returns whether the dialog accepted.
bool RenameInDialog(tElement &block, const QString &name) {
    tGPSSParams dlg;
    dlg.SetNode(&block);
    dlg.show();
    TypeKeys(dlg.NodeName, name);
    fv::test::Click(dlg.OKBtn);
    return dlg.result() == QDialog::Accepted;
}

} // namespace

class tTextEncodingTest : public QObject {
    Q_OBJECT

    tScreen Doc;
    tRecordingSink Sink;
    QTemporaryDir Dir;

private slots:
    void init() {
        View = tViewState{};
        View.GridSnap = false;
        Gui = tGui{};
        Gui.Doc = &Doc;
        Gui.Sink = &Sink;
        Sink.Entries.clear();
    }
    void cleanup() { Gui = tGui{}; }

    void AccentedNamesComeOutWholeInFileReportAndTable() {
        QVERIFY(Dir.isValid());
        QVERIFY(LoadModel(Doc, Example("shop.FVG"), Sink).Ok());
        std::vector<tBlock *> blocks;
        for (int i = 0; i < Doc.Count(); ++i)
            if (tBlock *b = Doc.At(i)->AsBlock())
                blocks.push_back(b);
        QVERIFY(blocks.size() >= 2);
        QVERIFY(RenameInDialog(*blocks[0], QString::fromUtf8("Café")));
        QVERIFY(RenameInDialog(*blocks[1], QString::fromUtf8("Øre")));
        // One byte a character in the model, in its code page.
        QCOMPARE(blocks[0]->Name, std::string("Caf\xe9"));
        QCOMPARE(blocks[1]->Name, std::string("\xd8re"));
        QVERIFY(Sink.Entries.empty());

        const std::string file = Dir.filePath("accents.FVG").toStdString();
        QVERIFY(SaveModel(Doc, file, Sink));
        const std::string bytes = ReadBytes(file);
        QVERIFY(Holds(bytes, "\x04"
                             "Caf\xe9"));
        QVERIFY(Holds(bytes, "\x03\xd8re"));

        // The JSON report and the table listing, as flowvantage-cli writes them: UTF-8.
        const std::string cafe = "Caf\xc3\xa9", ore = "\xc3\x98re";
        std::ostringstream out, err;
        const int status = cli::CliMain(
            {"run", file, "--seed", "1", "--json", "-", "--work-dir", Dir.path().toStdString()},
            out, err);
        QCOMPARE(status, cli::ExitNormal);
        QVERIFY2(Holds(out.str(), "\"" + cafe + "\""), out.str().c_str());
        QVERIFY(Holds(out.str(), "\"" + ore + "\""));
        QVERIFY(!Holds(out.str(), "Caf\xc3\x83"));

        std::ostringstream table, tableErr;
        QCOMPARE(cli::CliMain({"report", file, "--view", "table"}, table, tableErr),
                 cli::ExitNormal);
        QVERIFY2(Holds(table.str(), cafe), table.str().c_str());
        QVERIFY(Holds(table.str(), ore));
        bool listed = false;
        for (const std::string &line : BuildNodeSummary(Doc).Lines)
            listed = listed || Holds(line, "Caf\xe9");
        QVERIFY(listed);
    }

    void ACharacterOutsideTheCodePageIsRefusedInTheDialog() {
        tProcessBlock block(0, 0, Doc.BlocksPerCycle);
        block.Name = "Before";
        tGPSSParams dlg;
        dlg.SetNode(&block);
        dlg.show();
        TypeKeys(dlg.NodeName, QString::fromUtf8("Ωmega"));
        QCOMPARE(dlg.NodeName->text(), QString::fromUtf8("Ωmega"));
        fv::test::Click(dlg.OKBtn);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(block.Name, std::string("Before"));
        QCOMPARE(Sink.Entries.size(), std::size_t{1});
        QCOMPARE(Sink.Entries[0].Caption, std::string("Error"));
        QVERIFY2(Holds(Sink.Entries[0].Text, "cannot be stored in a model"),
                 Sink.Entries[0].Text.c_str());
        // Named by its code, which the message's code page can hold.
        QVERIFY2(Holds(Sink.Entries[0].Text, "U+03A9"), Sink.Entries[0].Text.c_str());
        dlg.reject();
    }

    void LongTextIsCutByCharactersAndCodePageSignsPass() {
        const tModelText cut = CheckedModelText(QString::fromUtf8("ÉéÉéÉéÉéÉéÉéÉéÉéÉéÉéÉé"), 20);
        QVERIFY(cut.Ok);
        QCOMPARE(cut.Text.size(), std::size_t{20});
        QCOMPARE(ToQString(cut.Text), QString::fromUtf8("ÉéÉéÉéÉéÉéÉéÉéÉéÉéÉé"));
        const tModelText euro = CheckedModelText(QString::fromUtf8("5 € “x”"), 20);
        QVERIFY(euro.Ok);
        QCOMPARE(euro.Text, std::string("5 \x80 \x93x\x94"));
        QCOMPARE(ToQString(euro.Text), QString::fromUtf8("5 € “x”"));
        const tModelText emoji = CheckedModelText(QString::fromUtf8("a😀b"), 20);
        QVERIFY(!emoji.Ok);
        QCOMPARE(emoji.Refused, QString::fromUtf8("😀"));
        QCOMPARE(FromQString(QString::fromUtf8("a😀b")), std::string("a?b"));
    }
};

QTEST_MAIN(tTextEncodingTest)
#include "text_encoding_test.moc"
