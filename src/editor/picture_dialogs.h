// The Bitmap Viewer, where an element's picture file is chosen (directories, a file list under a
// mask, a preview and its size), and its full-size view. The viewer only returns a file name;
// loading the picture into the element is the editor's.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;

namespace fv {

// One picture filling a window, scrollable.
class TViewForm : public QWidget {
    Q_OBJECT
public:
    explicit TViewForm(QWidget *parent = nullptr);
    void SetPicture(const QPixmap &picture);
    const QPixmap &Picture() const { return Shown; }
    // The scroll ranges: the preview picture's width and height.
    void SetScrollRanges(int width, int height);

    QScrollArea *Scroller;
    QLabel *Image;

private:
    QPixmap Shown;
};

class TImageForm : public QDialog {
    Q_OBJECT
public:
    explicit TImageForm(QWidget *parent = nullptr);

    // The directory to list first: that of fileName when it names one that exists, else the
    // current directory.
    void StartAt(const std::string &fileName);
    void SetDirectory(const QString &directory);
    QString Directory() const { return CurrentDir; }
    // The current directory, a separator and the text of FileEdit.
    std::string ChosenFile() const;
    // The picture shown in the preview (empty when none).
    const QPixmap &Preview() const { return PreviewPicture; }

    QComboBox *DriveComboBox1;
    QListWidget *DirectoryListBox1;
    QLabel *DirLabel;
    QLineEdit *FileEdit;
    QListWidget *FileListBox1;
    QWidget *Panel1;
    QLabel *Image1;
    QLabel *Label1;
    QPushButton *ViewBtn;
    QCheckBox *StretchCheck;
    QPushButton *BitBtn2; // OK
    QPushButton *BitBtn1; // Cancel
    TViewForm *ViewForm;

public slots:
    // A click on a file of the list.
    void FileListClick(const QString &name);
    void ViewBtnClick();
    void StretchCheckClick(bool checked);
    // Enter in FileEdit: its text becomes the file list's mask.
    void ApplyMask();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void DirectoryActivated(QListWidgetItem *item);

private:
    void FillLists();

    QString CurrentDir;
    QString Mask = "*.BMP";
    QPixmap PreviewPicture;
};

} // namespace fv
