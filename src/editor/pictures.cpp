/*
 * Loads picture files into the model's bitmaps and asks the user how to report a file that cannot
 * be loaded. InstallPictureHooks ties both to the drawing by filling its hooks with
 * ReadPictureFile and a function that shows TBadImageFile. That dialog is built anew for each
 * showing, so the choice in force is passed in before it opens and the resulting one goes back as
 * the return value.
 */
#include "editor/pictures.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "editor/qt_canvas.h"

namespace fv {

namespace {

bool LoadImage(const QString &name, QImage &image) {
    return !name.isEmpty() && image.load(name) && !image.isNull();
}

} // namespace

// The name is tried as given first, and a second attempt is made only if it holds a backslash:
// pics\box.bmp is retried as pics/box.bmp.
bool ReadPictureFile(const std::string &fileName, tBitmap &picture) {
    const QString name = ToQString(fileName);
    QImage image;
    if (!LoadImage(name, image)) {
        if (!name.contains(QLatin1Char('\\')))
            return false;
        QString slashed = name;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!LoadImage(slashed, image))
            return false;
    }
    // The size is read before the image is moved, since a moved-from QImage no longer has it.
    // Nothing is written to picture before this point, which keeps it unchanged on failure.
    picture.Width = image.width();
    picture.Height = image.height();
    picture.Image = std::make_shared<QImage>(std::move(image));
    return true;
}

TBadImageFile::TBadImageFile(QWidget *parent) : QDialog(parent) {
    setObjectName("BadImageFile");
    setWindowTitle("Warning");
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel("Missing or bad image file", this);
    title->setObjectName("Title");
    title->setStyleSheet("color: red; font-weight: bold;");
    layout->addWidget(title);
    layout->addWidget(new QLabel("(The normal box will be shown.)", this));
    NodeLabel = new QLabel("Node:", this);
    NodeLabel->setObjectName("NodeLabel");
    FileLabel = new QLabel("File:", this);
    FileLabel->setObjectName("FileLabel");
    layout->addWidget(NodeLabel);
    layout->addWidget(FileLabel);

    auto *group = new QGroupBox("If this happens again,", this);
    auto *groupLayout = new QVBoxLayout(group);
    again = new QRadioButton(MissingPictureChoiceText(tMissingPictureChoice::ShowAgain), group);
    again->setObjectName("again");
    Justbeep = new QRadioButton(MissingPictureChoiceText(tMissingPictureChoice::JustBeep), group);
    Justbeep->setObjectName("Justbeep");
    keepon = new QRadioButton(MissingPictureChoiceText(tMissingPictureChoice::Ignore), group);
    keepon->setObjectName("keepon");
    again->setChecked(true);
    groupLayout->addWidget(again);
    groupLayout->addWidget(Justbeep);
    groupLayout->addWidget(keepon);
    layout->addWidget(group);
    layout->addWidget(new QLabel("These settings are for this session only", this));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void TBadImageFile::SetElement(const std::string &nodeName, const std::string &fileName) {
    NodeLabel->setText("Node: " + ToQString(nodeName));
    FileLabel->setText("File: " + ToQString(fileName));
}

// ShowAgain is also the answer if no button is checked.
tMissingPictureChoice TBadImageFile::Choice() const {
    if (Justbeep->isChecked())
        return tMissingPictureChoice::JustBeep;
    if (keepon->isChecked())
        return tMissingPictureChoice::Ignore;
    return tMissingPictureChoice::ShowAgain;
}

void TBadImageFile::SetChoice(tMissingPictureChoice choice) {
    // The radio buttons share one parent, so checking one unchecks the other two.
    switch (choice) {
    case tMissingPictureChoice::ShowAgain:
        again->setChecked(true);
        break;
    case tMissingPictureChoice::JustBeep:
        Justbeep->setChecked(true);
        break;
    case tMissingPictureChoice::Ignore:
        keepon->setChecked(true);
        break;
    }
}

void InstallPictureHooks(tPictureHooks &hooks, QWidget *dialogParent) {
    hooks.Reader = ReadPictureFile;
    // The choice outlives each showing: the drawing keeps it for the session.
    QPointer<QWidget> parent = dialogParent;
    // The QPointer turns null if the window is destroyed before the hook runs; the dialog then
    // opens without a parent instead of using a dangling pointer.
    hooks.MissingDialog = [parent](const std::string &nodeName, const std::string &fileName,
                                   tMissingPictureChoice current) {
        TBadImageFile dialog(parent);
        dialog.SetChoice(current);
        dialog.SetElement(nodeName, fileName);
        // The result of exec is not used, so closing the box with Escape also returns the checked
        // choice.
        dialog.exec();
        return dialog.Choice();
    };
}

} // namespace fv
