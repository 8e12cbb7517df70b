// How a result leaves the program: the clipboard and files.
//
// A picture goes on the clipboard in two forms at once: an SVG document (image/svg+xml) whose
// view box is the drawing's extent in pixels and whose width and height are the suggested size
// (hundredths of a millimetre), and a PNG image of the same drawing (image/png, and Qt's image
// form). A listing goes on as plain text, every line ended by CR LF. Files ("Save as CSV ...",
// "Save picture ...") are written through WriteFileReplacing, so a failed save leaves any earlier
// file whole and says so.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QMenu;
class QMimeData;
class QPainter;
class QWidget;

namespace fv {

class MessageSink;

struct tPictureSpec {
    QSize Extent;    // the window extent: the drawing's size in pixels at zoom 1
    QSize Suggested; // the suggested size in hundredths of a millimetre
    // Paints the drawing with its origin at the extent's top-left corner, on a white ground.
    std::function<void(QPainter &)> Paint;
};

QByteArray SvgPicture(const tPictureSpec &picture);
QImage PngPicture(const tPictureSpec &picture);
// Ownership passes to the caller (or the clipboard).
QMimeData *PictureMimeData(const tPictureSpec &picture);
QMimeData *TextMimeData(const std::vector<std::string> &lines);
// Replaces the clipboard's content.
void PutOnClipboard(QMimeData *data);
// Copy to Clipboard of a picture window: the clipboard is left as it was (false) when the window
// has nothing to picture.
bool CopyPicture(const std::function<bool(tPictureSpec &)> &picture);
// Copy to Clipboard of the Table: nothing (false) when it has no lines.
bool CopyTableText(const std::vector<std::string> &lines);

// Writes the bytes through WriteFileReplacing; on failure "Cannot open output file" or "Cannot
// write output file" (caption "File Error") and false.
bool SaveBytes(const std::string &fileName, const QByteArray &bytes, MessageSink &sink);

// The context menu of a result window: "Save as CSV ..." where the window has a CSV form,
// "Save picture ..." where it is a picture. The file dialog can be replaced (tests).
class tSaveCommands {
public:
    explicit tSaveCommands(MessageSink &sink) : Sink(sink) {}

    // The CSV text of what the window shows now; unset: no CSV item.
    std::function<std::string()> Csv;
    // The picture of what the window shows now; false when there is nothing to picture. Unset:
    // no picture item.
    std::function<bool(tPictureSpec &)> Picture;
    // Asks for a file name to write (caption, filter, default suffix); empty when cancelled.
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter,
                          const QString &suffix)>
        AskFileName;

    // The items for a context menu of parent.
    void AddTo(QMenu &menu, QWidget *parent);
    void SaveCsvClick(QWidget *parent);
    void SavePictureClick(QWidget *parent);
    // Writes a file of the chosen name: the CSV; the picture as PNG when the name ends in
    // ".png" (any case), else as SVG.
    bool SaveCsv(const QString &fileName);
    bool SavePicture(const QString &fileName);

private:
    QString Ask(QWidget *parent, const QString &caption, const QString &filter,
                const QString &suffix);
    MessageSink &Sink;
};

} // namespace fv
