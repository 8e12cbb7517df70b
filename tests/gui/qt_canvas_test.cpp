// The QPainter canvas and the picture files: the raster conventions the drawing
// code relies on, the inverting pen, text placement and measurement, stretched
// pictures, the missing-picture dialog, and whole models painted into images
// and SVG.
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "editor/pictures.h"
#include "editor/qt_canvas.h"
#include "model/appearance.h"
#include "model/document.h"
#include "model/drawing.h"
#include "model/geometry.h"

using namespace fv;

namespace {

// QRgb is laid out as alpha, red, green, blue. The alpha byte is FF because pixel() reports an
// RGB32 image as fully opaque, so a constant without it would never match.
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Black = 0xFF000000;

// A new QImage holds undefined pixels until it is filled, and the ink helpers count whatever is
// not white.
QImage WhiteImage(int w = 60, int h = 60) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Pixels that are not white.
int InkCount(const QImage &image, QRect area = QRect()) {
    // A default QRect is null and stands for the whole image. A given area must lie inside the
    // image, since pixel() is not defined beyond it.
    if (area.isNull())
        area = image.rect();
    int n = 0;
    // The right() and bottom() of a QRect are the last column and row inside it, hence the <=.
    // QRect(0, 5, 60, 1) thus covers x 0 to 59 in row 5 alone.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) != White ? 1 : 0;
    return n;
}

// The bounds grow by uniting one-pixel rectangles, and a null rectangle adds nothing to a union.
// An image without ink therefore gives a null QRect.
QRect InkBounds(const QImage &image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != White)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The image is taken by value, so the caller's copy stays as it was and can be compared with the
// result. The painter is ended before the return, because returning moves the image out while the
// painter still exists.
template<class F> QImage Paint(QImage image, F &&paint) {
    QPainter painter(&image);
    tQtCanvas canvas(painter);
    paint(canvas);
    painter.end();
    return image;
}

} // namespace

// Most drawing tests paint a small white image through the canvas and then read single pixels or
// the bounds of the ink, so they state exactly which pixels a call may touch.
class QtCanvasTest : public QObject {
    Q_OBJECT

    // What a session lends its paints and picture loads; each test starts from a new one.
    tViewState View;
    tAppearance Appearance = BuiltInAppearance();
    tTextCache TextCache;
    tPictureHooks Pictures;

private slots:
    // Qt Test runs all the tests on one object, so members keep their values between them. Without
    // this reset, the grid setting or the missing-picture choice of one test would reach the next.
    void init() {
        View = tViewState{};
        Appearance = BuiltInAppearance();
        TextCache = tTextCache{};
        Pictures = tPictureHooks{};
    }

    // The drawing code keeps red in the lowest byte, the reverse of QRgb. The components 1, 2, 3
    // become 0x030201, and mixing up the two orders would swap red and blue.
    void coloursAreBlueGreenRed() {
        QCOMPARE(ToQColor(0x0000FF), QColor(255, 0, 0));
        QCOMPARE(ToQColor(0xFF0000), QColor(0, 0, 255));
        QCOMPARE(FromQColor(QColor(1, 2, 3)), 0x030201u);
    }

    // The second corner is exclusive: from 10 to 20 the box covers pixels 10 to 19, outline
    // included, and is 10 pixels wide. Boxes that share an edge value therefore do not overlap.
    void rectangleLeavesRightAndBottomEdgesOutside() {
        QImage image = Paint(WhiteImage(), [](Canvas &c) {
            c.SetPenColour(ColourBlack);
            c.SetBrushColour(0x0000FF);
            c.Rectangle(10, 10, 20, 20);
        });
        QCOMPARE(image.pixel(10, 10), Black);
        QCOMPARE(image.pixel(19, 19), Black);
        QCOMPARE(image.pixel(19, 10), Black);
        QCOMPARE(image.pixel(20, 15), White);
        QCOMPARE(image.pixel(15, 20), White);
        QCOMPARE(image.pixel(15, 15), qRgb(255, 0, 0));
        QCOMPARE(InkBounds(image), QRect(QPoint(10, 10), QPoint(19, 19)));
    }

    // The ellipse follows the same rule as the rectangle: given 55 as its far edge, its last inked
    // pixel is at 54.
    void clearBrushOutlinesOnly() {
        QImage image = Paint(WhiteImage(), [](Canvas &c) {
            c.SetBrushStyle(tBrushStyle::Clear);
            c.Rectangle(10, 10, 30, 30);
            c.Ellipse(35, 35, 55, 55);
        });
        QCOMPARE(image.pixel(20, 20), White);
        QCOMPARE(image.pixel(45, 45), White);
        QCOMPARE(image.pixel(10, 20), Black);
        QVERIFY(InkCount(image, QRect(35, 35, 20, 20)) > 0);
        QCOMPARE(InkBounds(image).bottomRight(), QPoint(54, 54));
    }

    // Inverting each colour channel twice gives the first value back, so a line can be drawn over
    // a picture and taken off again without repainting what is beneath.
    void invertingPenRestoresWhatItCrossesWhenDrawnTwice() {
        QImage base = Paint(WhiteImage(), [](Canvas &c) {
            c.SetBrushColour(0x00FFFF);
            c.Rectangle(5, 5, 40, 40);
        });
        QImage once = Paint(base, [](Canvas &c) {
            c.SetPenMode(tPenMode::Inverting);
            c.SetPenWidth(3);
            c.Line(0, 20, 59, 20);
        });
        // The box ends at x 39, so x 50 lies on white paper and x 20 on the fill. Yellow is 255,
        // 255, 0, and its inverse is 0, 0, 255, which is blue.
        QCOMPARE(once.pixel(50, 20), Black);           // white inverted
        QCOMPARE(once.pixel(20, 20), qRgb(0, 0, 255)); // yellow inverted
        QImage twice = Paint(once, [](Canvas &c) {
            c.SetPenMode(tPenMode::Inverting);
            c.SetPenWidth(3);
            c.Line(0, 20, 59, 20);
        });
        // The whole images are compared, so a pixel that the wide pen touched in one pass and not
        // in the other would show up anywhere along the line.
        QCOMPARE(twice, base);
    }

    // Like the inverting pen, the focus rectangle is removed by drawing it again at the same
    // place. The far corner is exclusive here too: 41 and 31 give a last pixel at 40, 30.
    void focusRectangleIsDottedAndErasesItself() {
        // Paint hands over a plain Canvas reference, but the object behind it is a tQtCanvas, so
        // the cast to reach FocusRect is valid.
        QImage once = Paint(
            WhiteImage(), [](Canvas &c) { static_cast<tQtCanvas &>(c).FocusRect(10, 10, 41, 31); });
        QVERIFY(InkCount(once) > 0);
        // Dotted: the top edge alternates.
        QVERIFY(once.pixel(10, 10) != once.pixel(11, 10));
        QCOMPARE(InkBounds(once), QRect(QPoint(10, 10), QPoint(40, 30)));
        QImage twice =
            Paint(once, [](Canvas &c) { static_cast<tQtCanvas &>(c).FocusRect(10, 10, 41, 31); });
        QCOMPARE(InkCount(twice), 0);
    }

    void dottedPenLeavesGaps() {
        QImage image = Paint(WhiteImage(), [](Canvas &c) {
            c.SetPenStyle(tPenStyle::Dotted);
            c.Line(0, 5, 59, 5);
        });
        // The limits leave the exact dot pattern open. A solid line would ink about all 60 pixels
        // of the row and fail the upper limit, a missing one the lower.
        const int ink = InkCount(image, QRect(0, 5, 60, 1));
        QVERIFY(ink > 10);
        QVERIFY(ink < 50);
    }

    // Callers place text by its top left corner, whereas QPainter draws from the baseline when
    // given a point, so the canvas has to account for the difference.
    void textTopLeftIsThePointAndExtentIsMeasured() {
        tTextSize size;
        QImage image = Paint(WhiteImage(200, 60), [&](Canvas &c) {
            c.SetFont(tCanvasFont{"Arial", 12, 0, 0});
            c.SetBrushStyle(tBrushStyle::Clear);
            size = c.TextExtent("Process");
            c.TextOut(20, 10, "Process");
        });
        QVERIFY(size.Width > 30);
        QVERIFY(size.Height > 10);
        const QRect ink = InkBounds(image);
        // A glyph may begin a little to the right of its origin, so up to two pixels of space are
        // allowed, but none to the left of the given point.
        QVERIFY(ink.left() >= 20 && ink.left() <= 22);
        QVERIFY(ink.top() >= 10);
        // The ink must stay within the measured extent; code that sizes or centres a box by
        // TextExtent would otherwise let the text stick out.
        QVERIFY(ink.bottom() < 10 + size.Height);
        QVERIFY(ink.right() < 20 + size.Width + 1);
        // The background under the text is the brush's unless it is clear.
        QImage filled = Paint(WhiteImage(200, 60), [](Canvas &c) {
            c.SetFont(tCanvasFont{"Arial", 12, 0, 0});
            c.SetBrushColour(0x00FF00);
            c.TextOut(20, 10, "Process");
        });
        // The point itself is the corner of the text's cell, which the first letter does not
        // reach, so the pixel shows the background fill.
        QCOMPARE(filled.pixel(20, 10), qRgb(0, 255, 0));
    }

    // The extents are compared with one another and not with fixed numbers, because the font
    // really used differs between machines.
    void fontSizeAndStyleReachTheMetrics() {
        QImage image = WhiteImage();
        QPainter painter(&image);
        tQtCanvas canvas(painter);
        canvas.SetFont(tCanvasFont{"Arial", 8, 0, 0});
        const tTextSize small = canvas.TextExtent("Sample text");
        canvas.SetFont(tCanvasFont{"Arial", 16, 0, 0});
        const tTextSize large = canvas.TextExtent("Sample text");
        canvas.SetFont(tCanvasFont{"Arial", 16, 1, 0});
        const tTextSize bold = canvas.TextExtent("Sample text");
        // Doubling the size need not double the width exactly, since glyph widths are rounded, so
        // half as much again is enough. A size that was ignored would give equal widths and fail.
        QVERIFY(large.Width > small.Width * 3 / 2);
        QVERIFY(large.Height > small.Height);
        QVERIFY(bold.Width > large.Width);
        // A font scaled down to nothing still measures and draws.
        canvas.SetFont(tCanvasFont{"Arial", 0, 0, 0});
        // Zooming far out can round a font size down to zero, which QFont does not accept as a
        // size, so the canvas must cope with it by itself.
        QVERIFY(canvas.TextExtent("Sample").Height > 0);
        canvas.TextOut(0, 0, "Sample");
        // Measuring without a canvas must give the same answer as the canvas on the same image, or
        // layout and drawing would disagree.
        QCOMPARE(MeasureText(tCanvasFont{"Arial", 16, 0, 0}, "Sample text", &image), large);
    }

    void picturesAreReadAndStretched() {
        QTemporaryDir dir;
        // Width and height differ so that swapping them would be noticed.
        QImage source(4, 2, QImage::Format_RGB32);
        source.fill(qRgb(0, 0, 255));
        const QString bmp = dir.filePath("blue.bmp");
        QVERIFY(source.save(bmp, "BMP"));
        tBitmap picture;
        QVERIFY(ReadPictureFile(bmp.toStdString(), picture));
        QCOMPARE(picture.Width, 4);
        QCOMPARE(picture.Height, 2);
        QVERIFY(PictureImage(picture) != nullptr);

        // The 4 by 2 picture fills 40 by 20 pixels, ten times its size each way. The target's far
        // edges are exclusive, so 49, 29 is the last blue pixel and 50, 30 stays white.
        QImage image =
            Paint(WhiteImage(), [&](Canvas &c) { c.StretchDraw(10, 10, 50, 30, picture); });
        QCOMPARE(image.pixel(10, 10), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(49, 29), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(50, 30), White);

        tBitmap missing;
        QVERIFY(!ReadPictureFile(dir.filePath("none.bmp").toStdString(), missing));
        QVERIFY(!ReadPictureFile("", missing));
        // After a failed read the bitmap still has no size and no image, so a caller cannot take
        // it for a loaded picture.
        QCOMPARE(missing.Width, 0);
        QVERIFY(!missing.Image);
        QFile junk(dir.filePath("junk.bmp"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // The text begins with BM, the mark of a bitmap file, so the read has to fail on the
        // contents behind it and not just on a wrong beginning.
        junk.write("BM not really a bitmap");
        junk.close();
        QVERIFY(!ReadPictureFile(junk.fileName().toStdString(), missing));
    }

    void badImageDialogNamesNodeAndFileAndKeepsTheChoice() {
        TBadImageFile dialog;
        QCOMPARE(dialog.windowTitle(), QString("Warning"));
        QVERIFY(dialog.again->isChecked());
        QCOMPARE(dialog.again->text(), QString("Show this box again"));
        QCOMPARE(dialog.Justbeep->text(), QString("Just beep"));
        QCOMPARE(dialog.keepon->text(), QString("Ignore it"));
        dialog.SetElement("Press", "pics/press.bmp");
        QCOMPARE(dialog.NodeLabel->text(), QString("Node: Press"));
        QCOMPARE(dialog.FileLabel->text(), QString("File: pics/press.bmp"));
        // The label is looked up by its object name, so renaming it in the dialog would make
        // findChild return null here.
        QVERIFY(dialog.findChild<QLabel *>("Title")->text() == "Missing or bad image file");
        // The choice is tried in both directions: from the radio buttons to Choice, then from
        // SetChoice back to the buttons that Choice reads.
        dialog.keepon->setChecked(true);
        QCOMPARE(dialog.Choice(), tMissingPictureChoice::Ignore);
        dialog.SetChoice(tMissingPictureChoice::JustBeep);
        QCOMPARE(dialog.Choice(), tMissingPictureChoice::JustBeep);
    }

    // The first failure asks the user, and the answer is kept in the hooks, so later failures with
    // the same hooks follow it without a dialog.
    void missingPictureShowsTheDialogThenFollowsItsChoice() {
        QWidget window;
        InstallPictureHooks(Pictures, &window);
        tRecordingSink sink;
        tProcessBlock block(0, 0, 32);
        block.Name = "Press";
        block.PictureFile = "/nonexistent/press.bmp";

        QStringList seen;
        // The dialog is modal and LoadPicture waits for it, so the answer must be queued before
        // the call. The timer fires inside the dialog's own event loop, ticks the beep button and
        // accepts.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TBadImageFile *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen << dialog->NodeLabel->text() << dialog->FileLabel->text();
            dialog->Justbeep->setChecked(true);
            dialog->accept();
        });
        QVERIFY(!LoadPicture(block, Pictures, sink));
        QCOMPARE(seen, QStringList({"Node: Press", "File: /nonexistent/press.bmp"}));
        QCOMPARE(Pictures.Choice, tMissingPictureChoice::JustBeep);
        // Picking the beep is not itself a beep; it applies from the next failure on.
        QCOMPARE(sink.Beeps, 0);

        // From now on a failure beeps and shows nothing.
        QVERIFY(!LoadPicture(block, Pictures, sink));
        QCOMPARE(sink.Beeps, 1);
        QVERIFY(sink.Entries.empty());
        QVERIFY(!block.PictureLoaded);

        QTemporaryDir dir;
        QImage source(8, 8, QImage::Format_RGB32);
        source.fill(Qt::red);
        QVERIFY(source.save(dir.filePath("ok.bmp"), "BMP"));
        block.PictureFile = dir.filePath("ok.bmp").toStdString();
        // Earlier failures do not spoil the block: once its path names a readable file, the same
        // block loads, and the kept choice plays no part.
        QVERIFY(LoadPicture(block, Pictures, sink));
        QVERIFY(block.PictureLoaded);
        QCOMPARE(block.Picture.Width, 8);
    }

    void modelPaintsIntoAnImageWithItsColours() {
        tScreen doc;
        // The pixel checks below count on the boxes staying at exactly 20 and 220.
        View.GridSnap = false;
        doc.Insert(0, std::make_unique<tStartBlock>(20, 20, 32));
        doc.Insert(0, std::make_unique<tProcessBlock>(220, 20, 32));
        // Each Insert at 0 pushes the earlier element back, so the start point is now at index 1
        // and the process at 0. The connector thus runs from start to process.
        doc.Append(std::make_unique<tConnector>(doc.At(1), doc.At(0)));
        tRecordingSink sink;
        QImage image = PaintImage(QSize(400, 120), ColourWhite, [&](Canvas &c) {
            DrawDocument(doc, c, tDrawContext(View, Appearance, TextCache), sink);
        });
        QVERIFY(sink.Entries.empty());
        // Start point: lime inside, black outline; process: white inside.
        QCOMPARE(image.pixel(20, 20), Black);
        // The box starts at 20, 20 and is 120 by 60, so its last pixel is 20 + 120 - 1 = 139
        // across and 20 + 60 - 1 = 79 down.
        QCOMPARE(image.pixel(139, 79), Black);
        QCOMPARE(image.pixel(130, 70), qRgb(0, 255, 0));
        QCOMPARE(image.pixel(330, 70), White);
        // The connection between the centres is red, outside both boxes.
        QCOMPARE(image.pixel(180, 50), qRgb(255, 0, 0));
        // The name is written into the box.
        QVERIFY(InkCount(image, QRect(26, 26, 40, 14)) > 10);
        // Painting also has an effect on the document: the element carries the measured width of
        // its text afterwards.
        QVERIFY(doc.At(1)->TextWidth > 0);
    }

    void modelPaintsIntoSvg() {
        tScreen doc;
        doc.Insert(0, std::make_unique<tProcessBlock>(20, 20, 32));
        // A name of its own makes the text easy to find in the output. It can be found only if the
        // canvas writes text as text and not as outlines.
        doc.At(0)->Name = "Weld";
        tRecordingSink sink;
        const QByteArray svg = PaintSvg(QSize(300, 200), [&](Canvas &c) {
            DrawDocument(doc, c, tDrawContext(View, Appearance, TextCache), sink);
        });
        QVERIFY(svg.contains("<svg"));
        QVERIFY(svg.contains("Weld"));
        // Which tag a box becomes is up to Qt's SVG generator, so any of the three shapes will do.
        QVERIFY(svg.contains("<rect") || svg.contains("<path") || svg.contains("<polygon"));
    }
};

QTEST_MAIN(QtCanvasTest)
#include "qt_canvas_test.moc"
