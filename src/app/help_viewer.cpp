/*
 * Shows the program's help and finds the topic that a request means. Context numbers, tree items
 * and index entries lead to a page, which ShowTopicPage loads into the browser; the browser's
 * sourceChanged signal then leads back to SyncContents, which marks the topic in the tree. tHelp
 * keeps one viewer, made at the first request and reused after it is closed. tHelpKey is an event
 * filter that turns F1 into a context number and hands it to a function given at construction.
 */
#include "app/help_viewer.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/help_file.h"

namespace fv {

namespace {

// Items in the tree and the topic list carry their topic's page under this role, and the click
// handlers look the topic up again by that page.
constexpr int PageRole = Qt::UserRole;

} // namespace

THelpViewer::THelpViewer(const QString &helpFileName, QWidget *parent)
    : QWidget(parent, Qt::Window), Help(std::make_unique<tHelpFile>(helpFileName)) {
    setObjectName("THelpViewer");
    setWindowTitle("Flowvantage Help");
    resize(900, 640);

    auto *bar = new QToolBar(this);
    BackAction = bar->addAction("Back");
    BackAction->setObjectName("HelpBack");
    BackAction->setShortcut(QKeySequence::Back);
    ForwardAction = bar->addAction("Forward");
    ForwardAction->setObjectName("HelpForward");
    ForwardAction->setShortcut(QKeySequence::Forward);
    QAction *contents = bar->addAction("Contents");
    contents->setObjectName("HelpContents");
    QAction *index = bar->addAction("Index");
    index->setObjectName("HelpIndex");

    Tabs = new QTabWidget;
    ContentsTree = new QTreeWidget;
    ContentsTree->setObjectName("ContentsTree");
    ContentsTree->setHeaderHidden(true);
    Tabs->addTab(ContentsTree, "Contents");

    auto *indexPage = new QWidget;
    auto *indexLayout = new QVBoxLayout(indexPage);
    indexLayout->addWidget(new QLabel("Type a keyword:"));
    IndexEdit = new QLineEdit;
    IndexEdit->setObjectName("IndexEdit");
    indexLayout->addWidget(IndexEdit);
    IndexList = new QListWidget;
    IndexList->setObjectName("IndexList");
    indexLayout->addWidget(IndexList, 3);
    indexLayout->addWidget(new QLabel("Topics found:"));
    TopicList = new QListWidget;
    TopicList->setObjectName("TopicList");
    indexLayout->addWidget(TopicList, 1);
    Tabs->addTab(indexPage, "Index");

    Browser = new QTextBrowser;
    Browser->setObjectName("HelpBrowser");
    Browser->setOpenExternalLinks(false);

    auto *split = new QSplitter;
    split->addWidget(Tabs);
    split->addWidget(Browser);
    split->setStretchFactor(1, 3);
    split->setSizes({260, 640});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split);

    // The contents tree, nested by the levels of contents.txt.
    std::vector<QTreeWidgetItem *> parents;
    for (const tHelpTopic &t : Help->Topics()) {
        const auto depth = static_cast<std::size_t>(std::max(0, t.Depth));
        // The vector holds the chain of open items, one for each level. After levels 0, 1 and 2 it
        // has three entries; a topic of level 1 cuts it to one, so the level 0 item becomes its
        // parent. A topic that skips a level, say 2 straight after 0, goes under the last item
        // there is.
        parents.resize(std::min(parents.size(), depth));
        auto *item = parents.empty() ? new QTreeWidgetItem(ContentsTree)
                                     : new QTreeWidgetItem(parents.back());
        item->setText(0, t.Title);
        item->setData(0, PageRole, t.Page);
        parents.push_back(item);
    }
    ContentsTree->expandAll();
    FillIndex(QString());

    connect(BackAction, &QAction::triggered, Browser, &QTextBrowser::backward);
    connect(ForwardAction, &QAction::triggered, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, BackAction, &QAction::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardAction, &QAction::setEnabled);
    // The browser tells the new source before its history (and so source()) has it.
    connect(Browser, &QTextBrowser::sourceChanged, this,
            [this](const QUrl &url) { SyncContents(url); });
    connect(contents, &QAction::triggered, this, [this] { ShowContents(); });
    connect(index, &QAction::triggered, this, [this] { ShowSearch(IndexEdit->text()); });
    connect(ContentsTree, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { ShowTopicPage(item->data(0, PageRole).toString()); });
    // One click can raise both itemClicked and itemActivated, depending on the desktop's style.
    // The second call does nothing, because ShowTopicPage leaves a page alone that is already
    // shown.
    connect(ContentsTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { ShowTopicPage(item->data(0, PageRole).toString()); });
    connect(IndexEdit, &QLineEdit::textChanged, this, [this](const QString &t) { FillIndex(t); });
    connect(IndexEdit, &QLineEdit::returnPressed, this, [this] {
        if (TopicList->count() > 0)
            ShowTopicPage(TopicList->item(0)->data(PageRole).toString());
    });
    connect(IndexList, &QListWidget::currentRowChanged, this, [this] { KeywordChosen(); });
    connect(TopicList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { ShowTopicPage(item->data(PageRole).toString()); });
    connect(TopicList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { ShowTopicPage(item->data(PageRole).toString()); });
    // The history is empty at first; the browser's signals connected above switch the two on once
    // there is a page to go to.
    BackAction->setEnabled(false);
    ForwardAction->setEnabled(false);
}

// Defaulted here because the unique_ptr needs the complete tHelpFile to delete it, and the header
// only declares that class.
THelpViewer::~THelpViewer() = default;

bool THelpViewer::ShowContext(int context) {
    const tHelpTopic *t = Help->TopicOfContext(context);
    if (!t) {
        ShowNotFound(QStringLiteral("help context %1").arg(context));
        Present();
        return false;
    }
    ShowTopicPage(t->Page);
    Present();
    return true;
}

void THelpViewer::ShowContents() {
    // Tab 0 is the contents and tab 1 the index, in the order the constructor adds them.
    Tabs->setCurrentIndex(0);
    // The first topic is opened only when no topic is shown, so a page being read stays.
    if (!Help->Topics().empty() && CurrentPage().isEmpty())
        ShowTopicPage(Help->Topics().front().Page);
    else if (Help->Topics().empty())
        ShowNotFound("the contents");
    Present();
    ContentsTree->setFocus();
}

void THelpViewer::ShowSearch(const QString &keyword) {
    Tabs->setCurrentIndex(1);
    IndexEdit->setText(keyword);
    // setText fills the index through textChanged only when the text differs. This call covers the
    // same keyword asked for twice; otherwise the list is filled twice with the same result.
    FillIndex(keyword);
    if (Help->Topics().empty())
        ShowNotFound("the index");
    Present();
    IndexEdit->setFocus();
    IndexEdit->selectAll();
}

void THelpViewer::Quit() {
    close();
}

QString THelpViewer::CurrentPage() const {
    const tHelpTopic *t = Help->TopicOfUrl(Browser->source());
    return t ? t->Page : QString();
}

QString THelpViewer::CurrentTitle() const {
    const tHelpTopic *t = Help->TopicOfUrl(Browser->source());
    return t ? t->Title : QString();
}

void THelpViewer::ShowTopicPage(const QString &page) {
    const tHelpTopic *t = Help->TopicOfPage(page);
    if (!t)
        return;
    const QUrl url = Help->UrlOf(*t);
    if (Browser->source() != url)
        Browser->setSource(url);
}

void THelpViewer::ShowNotFound(const QString &what) {
    Browser->setSource(QUrl());
    // Both placeholders are filled by one arg call, so a "%2" inside the file name is not taken
    // for a placeholder.
    if (!Help->IsOpen())
        Browser->setHtml(QStringLiteral("<h2>No help file</h2><p>The help file <tt>%1</tt> "
                                        "cannot be read, so %2 cannot be shown.</p>")
                             .arg(Help->FileName().toHtmlEscaped(), what));
    else
        Browser->setHtml(
            QStringLiteral("<h2>No topic</h2><p>The help file has no topic for %1.</p>").arg(what));
}

void THelpViewer::FillIndex(const QString &text) {
    // Without the block, clear and setCurrentRow would report a new current row to KeywordChosen,
    // which would fill the topic list for the whole keyword instead of the text typed.
    const QSignalBlocker block(IndexList);
    IndexList->clear();
    const QStringList keywords = Help->Keywords();
    int best = -1;
    for (const QString &k : keywords) {
        IndexList->addItem(k);
        // The first keyword that begins with the text, in any case, is taken: with Chart, Clock
        // and Connector the text "cl" gives row 1. Spaces alone match the first keyword here, but
        // the return below comes before that row is used.
        if (best < 0 && !text.isEmpty() && k.startsWith(text.trimmed(), Qt::CaseInsensitive))
            best = IndexList->count() - 1;
    }
    TopicList->clear();
    if (text.trimmed().isEmpty())
        return;
    if (best >= 0) {
        IndexList->setCurrentRow(best);
        IndexList->scrollToItem(IndexList->item(best), QAbstractItemView::PositionAtTop);
    }
    for (const tHelpTopic *t : Help->Search(text)) {
        auto *item = new QListWidgetItem(t->Title, TopicList);
        item->setData(PageRole, t->Page);
    }
}

void THelpViewer::KeywordChosen() {
    QListWidgetItem *item = IndexList->currentItem();
    if (!item)
        return;
    TopicList->clear();
    for (const tHelpTopic *t : Help->Search(item->text())) {
        auto *topic = new QListWidgetItem(t->Title, TopicList);
        topic->setData(PageRole, t->Page);
    }
}

// A viewer opened from a modal dialog would be blocked by it; it goes modal itself for as long as
// that dialog is up and becomes an ordinary window again when opened from the main window.
void THelpViewer::Present() {
    QWidget *modal = QApplication::activeModalWidget();
    const Qt::WindowModality wanted = modal && modal != this ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != wanted) {
        // Qt applies a new modality to a visible window only after it has been hidden and shown
        // again.
        hide();
        setWindowModality(wanted);
    }
    show();
    raise();
    activateWindow();
}

void THelpViewer::SyncContents(const QUrl &shown) {
    const tHelpTopic *t = Help->TopicOfUrl(shown);
    const QString page = t ? t->Page : QString();
    for (QTreeWidgetItemIterator it(ContentsTree); *it; ++it)
        if ((*it)->data(0, PageRole).toString() == page) {
            const QSignalBlocker block(ContentsTree);
            ContentsTree->setCurrentItem(*it);
            // The first item in tree order wins when two share a page. With no match the current
            // item stays as it was.
            break;
        }
}

tHelp::tHelp(QString helpFileName) : FileName(std::move(helpFileName)) {}

tHelp::~tHelp() = default;

THelpViewer &tHelp::Open() {
    if (!Window)
        Window = std::make_unique<THelpViewer>(FileName);
    return *Window;
}

void tHelp::ShowContext(int context) {
    Open().ShowContext(context);
}

void tHelp::ShowContents() {
    Open().ShowContents();
}

void tHelp::ShowSearch(const QString &keyword) {
    Open().ShowSearch(keyword);
}

void tHelp::Quit() {
    if (Window)
        Window->Quit();
}

tHelpKey::tHelpKey(std::function<void(int)> show, std::function<int()> fallback, QObject *parent)
    : QObject(parent), Show(std::move(show)), Fallback(std::move(fallback)) {}

// Gives a context above 0 when one is found, 0 when no widget up the chain has one, and -1 when
// the chain reaches the viewer first. A missing property reads as 0, so a field without one, in a
// group box set to 0, in a dialog set to 120 gives 120.
int tHelpKey::ContextOf(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const int context = w->property(Property).toInt();
        if (context > 0)
            return context;
        if (qobject_cast<const THelpViewer *>(w))
            return -1;
    }
    return 0;
}

bool tHelpKey::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // The filter sees a key press first at the window object and then at the widget; the cast
    // gives null for the former, which passes on. F1 with Shift or another modifier is left to the
    // program.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !widget)
        return false;
    int context = ContextOf(widget);
    if (context < 0)
        return false; // F1 inside the viewer itself
    if (context == 0 && Fallback)
        context = Fallback();
    if (context > 0 && Show)
        Show(context);
    // True stops the key here. An F1 that no widget handles would otherwise go on to the parent
    // widget and pass this filter again.
    return context > 0;
}

} // namespace fv
