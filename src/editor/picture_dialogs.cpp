/*
 * Lets the user pick a picture file by folder and name mask, with a small preview and a separate
 * full-size window. Folder changes go through SetDirectory, which stores the folder and refills
 * both lists; Enter in the file name edit changes the mask and refills them too. A click on a file
 * puts its name in the edit and loads the preview, which the stretch box and the full view then
 * work from. The result is put together from the current folder and the edit's text when
 * ChosenFile is called.
 */
#include "editor/picture_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "editor/dialog_support.h"

namespace fv {

namespace {

constexpr const char *MetafileNote = " (a metafile: cannot be shown here)";
constexpr int PanelWidth = 200;
constexpr int PanelHeight = 160;

// Returns the widget it names, so that creation and naming fit in one expression.
template<class W> W *Named(W *w, const char *name) {
    w->setObjectName(name);
    return w;
}

} // namespace

// ---- full view

TViewForm::TViewForm(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName("ViewForm");
    setWindowTitle("View Form");
    Scroller = Named(new QScrollArea, "Scroller");
    Image = Named(new QLabel, "Image");
    Image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Scroller->setWidget(Image);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Scroller);
    resize(400, 300);
}

void TViewForm::SetPicture(const QPixmap &picture) {
    Shown = picture;
    Image->setPixmap(picture);
    // A scroll area leaves the size of its widget alone unless it is made resizable, so the label
    // has to be given the picture's size here for the scroll bars to fit it.
    Image->resize(picture.size());
}

void TViewForm::SetScrollRanges(int width, int height) {
    Image->resize(width, height);
}

// ---- Bitmap Viewer

TImageForm::TImageForm(QWidget *parent) : QDialog(parent) {
    setObjectName("ImageForm");
    setWindowTitle("Bitmap Viewer");

    DriveComboBox1 = Named(new QComboBox, "DriveComboBox1");
    for (const QFileInfo &drive : QDir::drives())
        DriveComboBox1->addItem(drive.absolutePath());
    DirectoryListBox1 = Named(new QListWidget, "DirectoryListBox1");
    DirLabel = Named(new QLabel, "DirLabel");
    DirLabel->setWordWrap(true);
    FileEdit = Named(new QLineEdit("*.BMP"), "FileEdit");
    FileListBox1 = Named(new QListWidget, "FileListBox1");
    Panel1 = Named(new QWidget, "Panel1");
    Panel1->setFixedSize(PanelWidth, PanelHeight);
    // The label is in no layout because StretchCheckClick sets its geometry by hand. Being a child
    // of the fixed-size panel, it is clipped there when the picture is larger.
    Image1 = Named(new QLabel(Panel1), "Image1");
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setGeometry(0, 0, PanelWidth, PanelHeight);
    Label1 = Named(new QLabel, "Label1");
    ViewBtn = Named(new QPushButton("&Full View"), "ViewBtn");
    StretchCheck = Named(new QCheckBox("Stretch"), "StretchCheck");
    BitBtn2 = Named(new QPushButton("OK"), "BitBtn2");
    BitBtn1 = Named(new QPushButton("Cancel"), "BitBtn1");
    // Enter belongs to the file name edit (it sets the mask), never to a default button.
    for (QPushButton *b : {ViewBtn, BitBtn2, BitBtn1}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // The parent owns the view and deletes it with the dialog, but its Qt::Window flag makes it a
    // window of its own.
    ViewForm = new TViewForm(this);

    auto *left = new QVBoxLayout;
    left->addWidget(FileEdit);
    left->addWidget(FileListBox1);
    auto *middle = new QVBoxLayout;
    middle->addWidget(DirLabel);
    middle->addWidget(DirectoryListBox1);
    middle->addWidget(DriveComboBox1);
    auto *right = new QVBoxLayout;
    right->addWidget(Panel1);
    right->addWidget(Label1);
    right->addWidget(StretchCheck);
    right->addWidget(ViewBtn);
    right->addStretch();
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(middle);
    top->addLayout(right);
    QDialogButtonBox *buttons = ButtonRow(
        {{BitBtn2, QDialogButtonBox::AcceptRole}, {BitBtn1, QDialogButtonBox::RejectRole}});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);

    // The filter sees key presses before the edit does; eventFilter relies on this to catch Enter.
    FileEdit->installEventFilter(this);
    connect(FileListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // A greyed row has MetafileNote added to its text, so that text is no longer a file name.
        if (!(item->flags() & Qt::ItemIsEnabled))
            return;
        // Only the edit changes here. Mask keeps its value, so another folder is still listed by
        // the mask last applied.
        FileEdit->setText(item->text());
        FileListClick(item->text());
    });
    connect(DirectoryListBox1, &QListWidget::itemActivated, this, &TImageForm::DirectoryActivated);
    // The activated signal comes only from a choice by the user, also when the same drive is
    // chosen again, which goes back to that drive's root.
    connect(DriveComboBox1, &QComboBox::activated, this,
            [this](int index) { SetDirectory(DriveComboBox1->itemText(index)); });
    connect(ViewBtn, &QPushButton::clicked, this, &TImageForm::ViewBtnClick);
    connect(StretchCheck, &QCheckBox::toggled, this, &TImageForm::StretchCheckClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    SetDirectory(QDir::currentPath());
}

// Only the folder part of the name is used: "/pics/a.bmp" opens "/pics", and the edit keeps its
// text. An empty name or a folder that does not exist falls back to the current path.
void TImageForm::StartAt(const std::string &fileName) {
    const QFileInfo info(QString::fromStdString(fileName));
    if (!fileName.empty() && info.absoluteDir().exists())
        SetDirectory(info.absolutePath());
    else
        SetDirectory(QDir::currentPath());
}

void TImageForm::SetDirectory(const QString &directory) {
    CurrentDir = QDir(directory).absolutePath();
    FillLists();
}

void TImageForm::FillLists() {
    QDir dir(CurrentDir);
    DirLabel->setText(CurrentDir);
    DirectoryListBox1->clear();
    // The root has no parent to go up to, so it gets no ".." row.
    if (!dir.isRoot())
        DirectoryListBox1->addItem("..");
    DirectoryListBox1->addItems(
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
    FileListBox1->clear();
    // "*.BMP;*.ICO" gives two filters. An empty mask gives none, and QDir then lists all files.
    const QStringList filters = Mask.split(';', Qt::SkipEmptyParts);
    // Name filters without QDir::CaseSensitive match "*.BMP" against "picture.bmp" as well.
    FileListBox1->addItems(dir.entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase));
    // Windows metafiles cannot be read on this platform: listed, greyed, with the reason.
    for (int row = 0; row < FileListBox1->count(); ++row) {
        QListWidgetItem *item = FileListBox1->item(row);
        // The ending is tested before the note is added to the text, since afterwards it would no
        // longer match.
        if (!item->text().toUpper().endsWith(".WMF"))
            continue;
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        item->setText(item->text() + MetafileNote);
        item->setToolTip("A Windows metafile cannot be shown on this system");
    }
}

void TImageForm::DirectoryActivated(QListWidgetItem *item) {
    if (!item)
        return;
    // Rows hold bare folder names, so they are resolved against CurrentDir. When cd fails, QDir
    // stays where it was and the same folder is listed again.
    QDir dir(CurrentDir);
    if (item->text() == "..")
        dir.cdUp();
    else
        dir.cd(item->text());
    SetDirectory(dir.absolutePath());
}

void TImageForm::FileListClick(const QString &name) {
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return;
    // The extension is compared in upper case and by its first four characters, dot included:
    // "a.bmp" gives ".BMP". Other files return early and leave the previous preview in place.
    const QString extension = name.mid(dot).toUpper().left(4);
    if (extension != ".BMP" && extension != ".ICO" && extension != ".WMF")
        return;
    // A file that cannot be read gives a null pixmap, hence the isNull tests before its size or
    // icon is used.
    PreviewPicture = QPixmap(QDir(CurrentDir).filePath(name));
    Image1->setPixmap(PreviewPicture);
    // Run again for each new picture, because the unstretched label takes its size from the
    // picture.
    StretchCheckClick(StretchCheck->isChecked());
    QString label = QFileInfo(name).fileName();
    if (extension == ".BMP") {
        if (!PreviewPicture.isNull())
            label +=
                QString::asprintf(" (%d x %d)", PreviewPicture.height(), PreviewPicture.width());
        ViewForm->SetPicture(PreviewPicture);
    } else if (extension == ".ICO") {
        if (!PreviewPicture.isNull())
            setWindowIcon(QIcon(PreviewPicture));
    } else {
        label += MetafileNote;
    }
    Label1->setText(label);
}

// Stretched, a 640 by 480 picture is scaled to the 200 by 160 panel, without keeping its
// proportions. Unstretched, the label grows to 640 by 480 and the panel shows its top left corner.
void TImageForm::StretchCheckClick(bool checked) {
    Image1->setScaledContents(checked);
    if (checked || PreviewPicture.isNull())
        Image1->setGeometry(0, 0, PanelWidth, PanelHeight);
    else
        Image1->setGeometry(0, 0, PreviewPicture.width(), PreviewPicture.height());
}

void TImageForm::ViewBtnClick() {
    ViewForm->SetScrollRanges(PreviewPicture.width(), PreviewPicture.height());
    ViewForm->setWindowTitle(Label1->text());
    // The window may already be open behind others, where show alone would not bring it to the
    // front.
    ViewForm->show();
    ViewForm->raise();
    ViewForm->activateWindow();
}

void TImageForm::ApplyMask() {
    Mask = FileEdit->text();
    FillLists();
}

void TImageForm::showEvent(QShowEvent *event) {
    // The button row makes its OK the default as it is shown; Enter stays the edit's.
    QDialog::showEvent(event);
    for (QPushButton *b : {ViewBtn, BitBtn2, BitBtn1})
        b->setDefault(false);
}

// Returning true consumes the key, so neither the edit nor the dialog's own handling of Enter gets
// it. Other events take the normal way.
bool TImageForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == FileEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ApplyMask();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A root folder such as "/" already ends in a slash, so none is added. The edit's text is taken as
// it stands, with no check that it names an existing file.
std::string TImageForm::ChosenFile() const {
    QString dir = CurrentDir;
    if (!dir.endsWith('/'))
        dir += '/';
    return (dir + FileEdit->text()).toStdString();
}

} // namespace fv
