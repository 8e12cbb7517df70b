// The appearance dialogs (Colors, Grid Use) and the Bitmap Viewer with its full view: what they
// show, what OK and Cancel do to the program's settings, and the picture file they choose.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "editor/appearance_dialogs.h"
#include "editor/dialogs.h"
#include "editor/edit_node_dialog.h"
#include "editor/picture_dialogs.h"
#include "model/document.h"
#include "model/geometry.h"
#include "model/messages.h"
#include "model/settings.h"
#include "support/dialog_driving.h"
#include "support/test_session.h"

using namespace fv;

namespace {

using fv::test::Click;
using fv::test::Lines;
using fv::test::WhenModal;

// The button decides what changes: the left one sets the foreground, the right one the background.
void ClickCell(tColorGrid *grid, int index, Qt::MouseButton button) {
    QTest::mouseClick(grid, button, {}, grid->CellRect(index).center());
}

// The item's rectangle is in viewport coordinates, so the click must go to the viewport and not to
// the list. A missing text fails the test, but the macro returns from this helper alone and the
// caller runs on.
void ClickItem(QListWidget *list, const QString &text) {
    const auto items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(text));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(items.front()).center());
}

std::vector<std::uint8_t> ReadFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Drives the dialogs through simulated mouse and key events and compares widgets, session state
// and files on disk. init and cleanup run around each test function and each data row, so a test
// begins with the built-in scheme, default view flags and an empty directory.
class tAppearanceDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> Work;
    // S is built from Doc and Sink and, being declared after them, is destroyed before them.
    std::unique_ptr<tScreen> Doc;
    std::unique_ptr<tRecordingSink> Sink;
    std::unique_ptr<fv::test::tTestSession> S;

    // The session's view state, scheme and settings file.
    tViewState &View() { return S->Session.View(); }
    tAppearance &Appearance() { return S->Session.Appearance(); }
    std::string SettingsFile() const { return SettingsFileName(S->Session.Directories()); }

private slots:
    void init() {
        Work = std::make_unique<QTemporaryDir>();
        QVERIFY(Work->isValid());
        Doc = std::make_unique<tScreen>();
        Sink = std::make_unique<tRecordingSink>();
        S = std::make_unique<fv::test::tTestSession>(*Doc, *Sink);
        S->Session.Directories().Scratch = WithSeparator(Work->path().toStdString());
    }
    void cleanup() {
        // The session goes before the directory it was pointed at. Doc and Sink are replaced by
        // the next init, when this session no longer exists.
        S.reset();
        Work.reset();
    }

    void ColorsShowsItemZeroAndTheOptions() {
        // The dialog takes its check boxes from the view state, so the flags are set before it is
        // built. Frames is left alone and shows as an unchecked UseBevel.
        View().Overlay = true;
        View().Shadows = true;
        TColorDlg dlg(S->Signals);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Colors"));
        QCOMPARE(dlg.NodeType->count(), 14);
        QCOMPARE(dlg.NodeType->item(0)->text(), QString("Start Point"));
        QCOMPARE(dlg.NodeType->item(11)->text(), QString("50 % Bar"));
        QCOMPARE(dlg.NodeType->item(13)->text(), QString("Compound Node"));
        QCOMPARE(dlg.NodeType->currentRow(), 0);
        QCOMPARE(dlg.NodeColors->ForegroundIndex(), 0);
        QCOMPARE(dlg.NodeColors->BackgroundIndex(), 10);
        QCOMPARE(dlg.Width->value(), 1);
        QVERIFY(dlg.OverlayBitmap->isChecked());
        QVERIFY(!dlg.UseBevel->isChecked());
        QVERIFY(dlg.UseShadow->isChecked());
        QCOMPARE(dlg.Width->minimum(), 1);
        QCOMPARE(dlg.Width->maximum(), 8);
    }

    // item is a row of NodeType and also the index into the scheme. Rows 6 to 8 take a background
    // only.
    void BrushOnlyItemsRefuseAForeground_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("foreground");
        QTest::newRow("connection") << 5 << true;
        QTest::newRow("screen") << 6 << false;
        QTest::newRow("running node") << 7 << false;
        QTest::newRow("stopped node") << 8 << false;
        QTest::newRow("histogram") << 9 << true;
    }
    void BrushOnlyItemsRefuseAForeground() {
        QFETCH(int, item);
        QFETCH(bool, foreground);
        TColorDlg dlg(S->Signals);
        dlg.show();
        dlg.NodeType->setCurrentRow(item);
        QCOMPARE(dlg.NodeColors->ForegroundEnabled(), foreground);
        // A copy, since the clicks change the working scheme. Where the foreground is refused the
        // pen must keep this value, while brush 13 is taken in either case.
        const tAppearanceItem before = dlg.WorkingScheme()[std::size_t(item)];
        ClickCell(dlg.NodeColors, 4, Qt::LeftButton);
        ClickCell(dlg.NodeColors, 13, Qt::RightButton);
        const tAppearanceItem &after = dlg.WorkingScheme()[std::size_t(item)];
        QCOMPARE(int(after.PenColour), foreground ? 4 : int(before.PenColour));
        QCOMPARE(int(after.BrushColour), 13);
    }

    void ColorsOkStoresTheSchemeAndWritesTheSettings() {
        TColorDlg dlg(S->Signals);
        dlg.show();
        dlg.NodeType->setCurrentRow(apProcess);
        ClickCell(dlg.NodeColors, 9, Qt::LeftButton);
        ClickCell(dlg.NodeColors, 14, Qt::RightButton);
        dlg.Width->setValue(4);
        // Changing the row must load that item's own values: the width 4 stays with the process,
        // and the connection ends as pen 9, brush 12, width 1 although just its brush was clicked.
        dlg.NodeType->setCurrentRow(apConnection);
        ClickCell(dlg.NodeColors, 12, Qt::RightButton);
        Click(dlg.UseBevel);
        QCOMPARE(Appearance(), BuiltInAppearance()); // nothing before OK
        Click(dlg.OKBtn);

        QCOMPARE(Appearance()[apProcess], (tAppearanceItem{9, 14, 4}));
        QCOMPARE(Appearance()[apConnection], (tAppearanceItem{9, 12, 1}));
        QCOMPARE(Appearance()[apStartPoint], BuiltInAppearance()[apStartPoint]);
        QVERIFY(View().Frames);
        QVERIFY(!View().Shadows);
        // Read back from disk, so the test covers the encoded file as well as the session. The
        // size is checked before decoding.
        const std::vector<std::uint8_t> bytes = ReadFile(SettingsFile());
        QCOMPARE(bytes.size(), SettingsFileSize);
        const tSettings stored = DecodeSettings(bytes);
        QCOMPARE(stored.Scheme[apProcess], (tAppearanceItem{9, 14, 4}));
        QVERIFY(stored.Frames);
    }

    // A colour, a width and a flag are changed so that Cancel has something to drop. The inner
    // block destroys the first dialog before a new one reads the session again.
    void ColorsCancelLeavesTheScheme() {
        {
            TColorDlg dlg(S->Signals);
            dlg.show();
            ClickCell(dlg.NodeColors, 3, Qt::LeftButton);
            dlg.Width->setValue(6);
            Click(dlg.OverlayBitmap);
            Click(dlg.CancelBtn);
        }
        QCOMPARE(Appearance(), BuiltInAppearance());
        QVERIFY(!View().Overlay);
        QVERIFY(!QFile::exists(QString::fromStdString(SettingsFile())));
        TColorDlg again(S->Signals);
        again.show();
        QCOMPARE(again.NodeColors->ForegroundIndex(), 0);
        QCOMPARE(again.Width->value(), 1);
    }

    void RunColorsDialogWritesTheSettingsWhenConfirmed() {
        // The handler is set up first because RunColorsDialog does not return until its dialog is
        // closed; set up afterwards, it would come too late.
        const auto modal1 = WhenModal<TColorDlg>([](TColorDlg &d) {
            d.NodeType->setCurrentRow(apGauges);
            ClickCell(d.NodeColors, 2, Qt::RightButton);
            Click(d.OKBtn);
        });
        QVERIFY(RunColorsDialog(S->Signals, nullptr));
        QCOMPARE(int(Appearance()[apGauges].BrushColour), 2);
        QVERIFY(QFile::exists(QString::fromStdString(SettingsFile())));

        const auto modal2 = WhenModal<TColorDlg>([](TColorDlg &d) { Click(d.CancelBtn); });
        QVERIFY(!RunColorsDialog(S->Signals, nullptr));
    }

    void GridUseStoresSnapAndSizeOnOk() {
        View().GridSnap = true;
        View().GridSize = 32;
        {
            TGridDialog dlg(S->Signals);
            dlg.show();
            QCOMPARE(dlg.windowTitle(), QString("Grid Use"));
            QVERIFY(dlg.SnapToGrid->isChecked());
            QCOMPARE(dlg.GridSize->value(), 32);
            QCOMPARE(dlg.GridSize->minimum(), 2);
            QCOMPARE(dlg.GridSize->maximum(), 64);
            Click(dlg.SnapToGrid);
            // 100 is over the maximum, so the spin box holds 64. The value then becomes 10, in
            // range and unlike the stored 32, so that a Cancel that stored it would show.
            dlg.GridSize->setValue(100);
            QCOMPARE(dlg.GridSize->value(), 64);
            dlg.GridSize->setValue(10);
            Click(dlg.CancelBtn);
        }
        QVERIFY(View().GridSnap);
        QCOMPARE(int(View().GridSize), 32);

        const auto modal3 = WhenModal<TGridDialog>([](TGridDialog &d) {
            Click(d.SnapToGrid);
            d.GridSize->setValue(10);
            Click(d.OKBtn);
        });
        QVERIFY(RunGridDialog(S->Signals, nullptr));
        QVERIFY(!View().GridSnap);
        QCOMPARE(int(View().GridSize), 10);
    }

    void BitmapViewerPreviewsBitmapsOnly() {
        QDir dir(Work->path());
        QVERIFY(QImage(32, 64, QImage::Format_RGB32).save(dir.filePath("tall.bmp"), "BMP"));
        // The name ends in GIF but the data is a valid PNG image, so a missing preview later is
        // not due to unreadable content.
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(dir.filePath("pic.GIF"), "PNG"));
        QVERIFY(dir.mkdir("sub"));

        TImageForm viewer;
        viewer.show();
        QCOMPARE(viewer.windowTitle(), QString("Bitmap Viewer"));
        QCOMPARE(viewer.FileEdit->text(), QString("*.BMP"));
        viewer.SetDirectory(Work->path());
        QCOMPARE(viewer.DirLabel->text(), QDir(Work->path()).absolutePath());
        // The mask *.BMP is matched without regard to case: it lets tall.bmp through and keeps
        // pic.GIF out. Folders are listed whatever the mask.
        QCOMPARE(Lines(viewer.FileListBox1), QStringList{"tall.bmp"});
        QCOMPARE(Lines(viewer.DirectoryListBox1), (QStringList{"..", "sub"}));

        ClickItem(viewer.FileListBox1, "tall.bmp");
        QCOMPARE(viewer.Label1->text(), QString("tall.bmp (64 x 32)")); // height, then width
        QCOMPARE(viewer.FileEdit->text(), QString("tall.bmp"));
        QCOMPARE(viewer.Preview().size(), QSize(32, 64));
        QCOMPARE(viewer.ViewForm->Picture().size(), QSize(32, 64));

        viewer.FileEdit->setFocus();
        // Selecting the file put its name in the field; without selectAll the typed mask would be
        // added to it.
        viewer.FileEdit->selectAll();
        QTest::keyClicks(viewer.FileEdit, "*.*");
        QTest::keyClick(viewer.FileEdit, Qt::Key_Return);
        QVERIFY(viewer.isVisible()); // Enter only sets the mask
        for (QPushButton *b : {viewer.ViewBtn, viewer.BitBtn2, viewer.BitBtn1})
            QVERIFY2(!b->isDefault(), qPrintable(b->objectName())); // nor any button
        QCOMPARE(Lines(viewer.FileListBox1), (QStringList{"pic.GIF", "tall.bmp"}));
        ClickItem(viewer.FileListBox1, "pic.GIF");
        // The file is listed under *.* but its name is not a bitmap's, so the last bitmap's
        // caption and preview stay.
        QCOMPARE(viewer.Label1->text(), QString("tall.bmp (64 x 32)"));
        QCOMPARE(viewer.Preview().size(), QSize(32, 64));

        Click(viewer.StretchCheck);
        QCOMPARE(viewer.Image1->size(), viewer.Panel1->size());

        Click(viewer.ViewBtn);
        QVERIFY(viewer.ViewForm->isVisible());
        QCOMPARE(viewer.ViewForm->windowTitle(), QString("tall.bmp (64 x 32)"));

        // The field holds a bare name; ChosenFile joins it to the directory in view and gives an
        // absolute path.
        viewer.FileEdit->setText("tall.bmp");
        QCOMPARE(viewer.ChosenFile(), dir.absoluteFilePath("tall.bmp").toStdString());
    }

    void RunBitmapViewerReturnsTheChosenFile() {
        QDir dir(Work->path());
        QVERIFY(dir.mkdir("pictures"));
        QVERIFY(
            QImage(16, 16, QImage::Format_RGB32).save(dir.filePath("pictures/lathe.BMP"), "BMP"));
        // The path goes in and comes out through fileName. old.bmp does not exist, yet its folder
        // decides where the viewer opens, which is why lathe.BMP is listed.
        std::string fileName = dir.filePath("pictures/old.bmp").toStdString();

        const auto modal4 = WhenModal<TImageForm>([](TImageForm &v) {
            ClickItem(v.FileListBox1, "lathe.BMP");
            Click(v.BitBtn2);
        });
        QVERIFY(RunBitmapViewer(nullptr, fileName));
        QCOMPARE(fileName, dir.absoluteFilePath("pictures/lathe.BMP").toStdString());

        const std::string before = fileName;
        const auto modal5 = WhenModal<TImageForm>([](TImageForm &v) { Click(v.BitBtn1); });
        QVERIFY(!RunBitmapViewer(nullptr, fileName));
        QCOMPARE(fileName, before);
    }

    void EditNodeBrowsePutsTheChosenFileIntoThePictureField() {
        QDir dir(Work->path());
        QVERIFY(QImage(16, 16, QImage::Format_RGB32).save(dir.filePath("drill.bmp"), "BMP"));
        auto block = std::make_unique<tProcessBlock>(0, 0, Doc->BlocksPerCycle);
        // The reference is taken before the move, since Insert takes ownership; the dialog then
        // edits the block that the document owns.
        tProcessBlock &b = *block;
        b.Name = "Drill";
        Doc->Insert(0, std::move(block));
        tGPSSParams dlg(S->Signals);
        dlg.SetNode(&b);
        dlg.show();
        // No such file exists, but its folder is the right one: the viewer opens there and lists
        // drill.bmp.
        dlg.UIFileName->setText(dir.filePath("none.bmp"));
        QString caption;
        const auto modal6 = WhenModal<TImageForm>([&caption](TImageForm &v) {
            caption = v.windowTitle();
            ClickItem(v.FileListBox1, "drill.bmp");
            Click(v.BitBtn2);
        });
        // The Browse button is on the pictures page, which must be in front before the button can
        // be clicked.
        dlg.TabbedNotebook1->setCurrentIndex(tGPSSParams::pagePictures);
        Click(dlg.BitMapBrowse);
        QCOMPARE(caption, QString("Drill"));
        QCOMPARE(dlg.UIFileName->text(), dir.absoluteFilePath("drill.bmp"));
    }
};

// Makes the QApplication the widgets need and runs the private slots. The moc include must follow
// the class because Q_OBJECT is used in a source file.
QTEST_MAIN(tAppearanceDialogsTest)
#include "appearance_dialogs_test.moc"
