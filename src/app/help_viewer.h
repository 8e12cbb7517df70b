// The program's help viewer (THelpViewer): a window of its own beside the main window with the
// contents tree and the keyword index on the left, the topic on the right and Back, Forward and
// Contents above. It is opened on a help context number (the Help buttons, F1, Help on component,
// the Help menu), on the contents or on the keyword search; the main window asks it to quit at
// close. While a modal dialog is up the viewer is shown modal itself, so that its topic can be read
// and scrolled on top of the dialog that asked for it.
#pragma once

#include <functional>
#include <memory>

#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QUrl;
class QAction;

namespace fv {

class tHelpFile;

class THelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit THelpViewer(const QString &helpFileName, QWidget *parent = nullptr);
    ~THelpViewer() override;

    // False, with a page that says so, when the help file or the context has no topic.
    bool ShowContext(int context);
    void ShowContents();
    // The index page with the keyword typed in and the matching topics listed.
    void ShowSearch(const QString &keyword);
    void Quit();

    const tHelpFile &File() const { return *Help; }
    // The title of the topic shown, empty when none is.
    QString CurrentTitle() const;
    QString CurrentPage() const;

    QTabWidget *Tabs = nullptr;
    QTreeWidget *ContentsTree = nullptr;
    QLineEdit *IndexEdit = nullptr;
    QListWidget *IndexList = nullptr; // keywords
    QListWidget *TopicList = nullptr; // the topics of the chosen keyword
    QTextBrowser *Browser = nullptr;
    QAction *BackAction = nullptr;
    QAction *ForwardAction = nullptr;

private:
    void ShowTopicPage(const QString &page);
    void ShowNotFound(const QString &what);
    void FillIndex(const QString &text);
    void KeywordChosen();
    void Present();
    // The contents tree's current item: the topic of the page shown.
    void SyncContents(const QUrl &shown);

    std::unique_ptr<tHelpFile> Help;
};

// The program's help: the help file's name and the viewer, made when help is first asked for.
class tHelp {
public:
    explicit tHelp(QString helpFileName);
    ~tHelp();
    void ShowContext(int context);
    void ShowContents();
    void ShowSearch(const QString &keyword);
    // The close of the program: the viewer closes with it.
    void Quit();
    // Null until help has been asked for.
    THelpViewer *Viewer() const { return Window.get(); }

private:
    THelpViewer &Open();
    QString FileName;
    std::unique_ptr<THelpViewer> Window;
};

// F1 in any window or dialog: the help context of the nearest widget, from the one the key went to
// up through its parents, that carries the property "HelpContext"; where none does, the fallback's
// context (the main window: that of its active child window). Installed on the application.
class tHelpKey : public QObject {
public:
    static constexpr const char *Property = "HelpContext";
    tHelpKey(std::function<void(int)> show, std::function<int()> fallback,
             QObject *parent = nullptr);
    static int ContextOf(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(int)> Show;
    std::function<int()> Fallback;
};

} // namespace fv
