/*
 * Turns drawings and listings into clipboard data and files. SvgPicture and PngPicture run the
 * same Paint callback on two devices, and PictureMimeData combines both results for the clipboard.
 * The save commands go from a menu item through Ask to a file name, then have the window's Csv or
 * Picture callback produce the content at that moment. Both kinds of file end in SaveBytes, which
 * reports a failure through the message sink.
 */
#include "views/result_output.h"

#include <span>

#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include "model/file_io.h"
#include "model/messages.h"
#include "results/text_export.h"

namespace fv {

namespace {

// The generator ties the physical size to the pixel size at its resolution; the suggested size
// is set on the root element afterwards, exactly.
QByteArray WithPhysicalSize(QByteArray svg, QSize hundredthsMm) {
    // Hundredths of a millimetre become millimetres with two decimals: 5200 gives "52.00".
    const auto mm = [](int hundredths) { return QString::number(hundredths / 100.0, 'f', 2); };
    QString text = QString::fromUtf8(svg);
    // The lazy group keeps whatever attributes stand before width, and \1 puts them back. The
    // pattern needs width directly followed by height; if it does not match, the text stays as it
    // was.
    static const QRegularExpression root(R"(<svg([^>]*?) width="[^"]*" height="[^"]*")");
    text.replace(root, QString(R"(<svg\1 width="%1mm" height="%2mm")")
                           .arg(mm(hundredthsMm.width()), mm(hundredthsMm.height())));
    return text.toUtf8();
}

} // namespace

QByteArray SvgPicture(const tPictureSpec &picture) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    // At least one pixel each way, so an empty extent still gives a valid picture: 0 x 0 becomes 1
    // x 1.
    const QSize extent = picture.Extent.expandedTo(QSize(1, 1));
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // The same 96 dots per inch as in PngPicture, so that text is measured alike in both forms.
    generator.setResolution(96);
    generator.setSize(extent);
    generator.setViewBox(QRect(QPoint(0, 0), extent));
    generator.setTitle("Flowvantage");
    {
        // The inner block ends the painter, which completes the SVG document. That has to happen
        // before the buffer is closed and data is read.
        QPainter painter(&generator);
        painter.fillRect(QRect(QPoint(0, 0), extent), Qt::white);
        // Without a Paint callback the picture is just the white ground.
        if (picture.Paint)
            picture.Paint(painter);
    }
    buffer.close();
    return WithPhysicalSize(data, picture.Suggested);
}

QImage PngPicture(const tPictureSpec &picture) {
    QImage image(picture.Extent.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // The drawing measures its text as on a screen of 96 dots per inch.
    image.setDotsPerMeterX(3780);
    // 96 dots per inch divided by 0.0254 m is 3779.5, rounded to 3780.
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that painting has ended before the image is
        // returned.
        QPainter painter(&image);
        if (picture.Paint)
            picture.Paint(painter);
    }
    return image;
}

// Paint runs twice, once for the SVG and once for the PNG, so it must be repeatable.
QMimeData *PictureMimeData(const tPictureSpec &picture) {
    auto *data = new QMimeData;
    data->setData("image/svg+xml", SvgPicture(picture));
    const QImage image = PngPicture(picture);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadWrite);
    image.save(&buffer, "PNG");
    buffer.close();
    data->setData("image/png", png);
    // The PNG bytes and the image form come from one rendering, so the two cannot differ.
    data->setImageData(image);
    return data;
}

QMimeData *TextMimeData(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        text += line;
        text += "\r\n";
    }
    auto *data = new QMimeData;
    // Each byte becomes one character, taken as Latin-1. The lines "a" and "bc" give 7 characters,
    // counting the two CR LF pairs.
    data->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    return data;
}

void PutOnClipboard(QMimeData *data) {
    // The clipboard takes ownership of data; the caller must not delete it.
    QGuiApplication::clipboard()->setMimeData(data);
}

bool CopyPicture(const std::function<bool(tPictureSpec &)> &picture) {
    tPictureSpec spec;
    // An unset callback and one that returns false end alike, before any clipboard data is made.
    if (!picture || !picture(spec))
        return false;
    PutOnClipboard(PictureMimeData(spec));
    return true;
}

bool CopyTableText(const std::vector<std::string> &lines) {
    if (TableTextSize(lines) == 0)
        return false;
    PutOnClipboard(TextMimeData(lines));
    return true;
}

bool SaveBytes(const std::string &fileName, const QByteArray &bytes, MessageSink &sink) {
    // The span only views the array's own memory, so bytes has to stay unchanged until the write
    // returns.
    const auto *first = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const tWriteResult result = WriteFileReplacing(
        fileName, std::span<const std::uint8_t>(first, static_cast<std::size_t>(bytes.size())));
    if (result == tWriteResult::Written)
        return true;
    // Any result other than Written and CannotCreate is reported as a write failure.
    sink.Show(result == tWriteResult::CannotCreate ? "Cannot open output file"
                                                   : "Cannot write output file",
              "File Error", tIcon::Error);
    return false;
}

// ---- Save commands

void tSaveCommands::AddTo(QMenu &menu, QWidget *parent) {
    if (Csv) {
        QAction *a = menu.addAction("Save as CSV ...");
        a->setObjectName("SaveAsCsv");
        a->setStatusTip("Write what the window shows to a file for a spreadsheet");
        // The handler captures this, so the tSaveCommands object must outlive the menu's use. With
        // parent as the context object, the connection ends when parent is destroyed.
        QObject::connect(a, &QAction::triggered, parent, [this, parent] { SaveCsvClick(parent); });
    }
    if (Picture) {
        QAction *a = menu.addAction("Save picture ...");
        a->setObjectName("SavePicture");
        a->setStatusTip("Write the window's picture to an SVG or PNG file");
        QObject::connect(a, &QAction::triggered, parent,
                         [this, parent] { SavePictureClick(parent); });
    }
}

QString tSaveCommands::Ask(QWidget *parent, const QString &caption, const QString &filter,
                           const QString &suffix) {
    // A replacement gets the same arguments and its answer is returned unchecked; an empty name
    // counts as cancelled here too.
    if (AskFileName)
        return AskFileName(parent, caption, filter, suffix);
    QFileDialog dialog(parent, caption);
    // Read-only list: its context menu and the Delete key remove no file or folder.
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    // Cancelling gives an empty string, which both click handlers take as "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

void tSaveCommands::SaveCsvClick(QWidget *parent) {
    const QString name = Ask(parent, "Save as CSV", "CSV file (*.csv)", "csv");
    if (!name.isEmpty())
        SaveCsv(name);
}

void tSaveCommands::SavePictureClick(QWidget *parent) {
    const QString name =
        Ask(parent, "Save picture", "SVG picture (*.svg);;PNG picture (*.png)", "svg");
    if (!name.isEmpty())
        SavePicture(name);
}

bool tSaveCommands::SaveCsv(const QString &fileName) {
    if (!Csv)
        return false;
    // The text is built only now, after the file name is known, so the file holds the state at the
    // time of saving.
    const std::string text = Csv();
    return SaveBytes(fileName.toStdString(),
                     QByteArray(text.data(), static_cast<qsizetype>(text.size())), Sink);
}

bool tSaveCommands::SavePicture(const QString &fileName) {
    tPictureSpec picture;
    // Nothing to picture returns false without a message, and no file is touched.
    if (!Picture || !Picture(picture))
        return false;
    QByteArray bytes;
    // The name alone decides the format, not the filter picked in the dialog: "plan.PNG" gives a
    // PNG, "plan.svg" and a bare "plan" give an SVG.
    if (fileName.endsWith(".png", Qt::CaseInsensitive)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        PngPicture(picture).save(&buffer, "PNG");
        buffer.close();
    } else {
        bytes = SvgPicture(picture);
    }
    return SaveBytes(fileName.toStdString(), bytes, Sink);
}

} // namespace fv
