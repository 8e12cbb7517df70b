// The resource dialogs: the Resource Pool (list, create, delete and recount the model's
// resources, at once and without cancel), Create Resource (one new pool resource) and Node
// Resources (the needs and the disposition of one process, edited on a working copy that only
// OK writes back).
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "model/resources.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace fv {

class tSessionSignals;

class tBlock;

// The program's input box: a caption, a prompt and a text of at most maxLength characters.
// Returns whether it was confirmed; on OK text holds what was typed.
bool InputQuery(QWidget *parent, const std::string &caption, const std::string &prompt,
                std::string &text, int maxLength = 10);

class TCreateResource : public QDialog {
    Q_OBJECT
public:
    explicit TCreateResource(tSessionSignals &session, QWidget *parent = nullptr);

    QLineEdit *Name;
    QLineEdit *Tokens;
    QCheckBox *Consume;
    QPushButton *OKBtn, *CancelBtn, *HelpBtn;

public slots:
    void FormActivate();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    tSessionSignals &Session;
};

class TEditResource : public QDialog {
    Q_OBJECT
public:
    explicit TEditResource(tSessionSignals &session, QWidget *parent = nullptr);

    QListWidget *ListBox1;
    QPushButton *NewResource, *Delete, *Tokens, *OKBtn, *HelpBtn;

public slots:
    void FormActivate();
    void ListBox1Click();
    void NewResourceClick();
    void DeleteClick();
    void TokensClick();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    tSessionSignals &Session;
    // The pool resource of the selected line, or -1.
    int SelectedResource() const;
};

class TNodeResources : public QDialog {
    Q_OBJECT
public:
    explicit TNodeResources(tSessionSignals &session, QWidget *parent = nullptr);

    // The process whose needs are edited; the next show loads the dialog from it.
    void SetNode(tBlock *block) { Edited = block; }
    // The working copy of the needs list (valid while the dialog is open).
    const tResourceList &WorkingCopy() const { return Working; }

    QLabel *SrcLabel, *DstLabel;
    QListWidget *SrcList, *DstList;
    QToolButton *IncludeBtn, *ExcludeBtn;
    QPushButton *Tokens;
    QRadioButton *Duration, *Refill, *Seize, *Release;
    QPushButton *OKBtn, *CancelBtn, *HelpBtn;

public slots:
    void FormActivate();
    void IncludeBtnClick();
    void ExcludeBtnClick();
    void TokensClick();
    void OKBtnClick();
    void UpdateButtons();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    tSessionSignals &Session;
    tBlock *Edited = nullptr;
    tResourceList Working;
    bool Loaded = false;
};

} // namespace fv
