// Element pictures for the Graph window: reading image files into the bitmaps
// the model keeps (the image itself lives in tBitmap::Image as a QImage), and
// the "Missing or bad image file" dialog whose choice decides how later
// failures are reported for the rest of the session.
#pragma once

#include <QDialog>

#include <string>

#include "model/document.h"
#include "model/drawing.h"

class QLabel;
class QRadioButton;

namespace fv {

// Reads an image file (BMP and the other formats Qt reads) into a picture:
// width, height and the image. A name written with backslashes (a model from
// another system) is also tried with slashes. False, with the picture
// unchanged, when no image can be read.
bool ReadPictureFile(const std::string &fileName, tBitmap &picture);

// The missing-picture dialog (TBadImageFile): the node and file named, and the
// choice for the next failure.
class TBadImageFile : public QDialog {
    Q_OBJECT
public:
    explicit TBadImageFile(QWidget *parent = nullptr);

    void SetElement(const std::string &nodeName, const std::string &fileName);
    tMissingPictureChoice Choice() const;
    void SetChoice(tMissingPictureChoice choice);

    QLabel *NodeLabel = nullptr;
    QLabel *FileLabel = nullptr;
    QRadioButton *again = nullptr;
    QRadioButton *Justbeep = nullptr;
    QRadioButton *keepon = nullptr;
};

// Sets the drawing's picture hooks: files are read by ReadPictureFile and a
// failure under "Show this box again" shows a TBadImageFile dialog modally over
// the given window, starting from the choice in force; the choice it ends with
// is kept by the drawing for the session.
void InstallPictureHooks(tPictureHooks &hooks, QWidget *dialogParent);

} // namespace fv
