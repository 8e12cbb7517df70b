/*
 * Builds a button row that belongs to the dialog through Qt's parent chain, so the pointer
 * returned in help lives no longer than the dialog.
 */
#include "views/dialog_buttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace fv {

QDialogButtonBox *OkHelpButtons(QDialog &dialog, QPushButton *&help) {
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
    help = buttons->addButton("Help", QDialogButtonBox::HelpRole);
    help->setObjectName("HelpBtn");
    // QDialog::accept is virtual, so OK runs the override in which a dialog stores its choices.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    return buttons;
}

} // namespace fv
