// The button row of the result views' option dialogs: OK (object name "OKBtn") accepts the dialog,
// Help (object name "HelpBtn") is left to the caller to connect. Help carries its text only, as
// every Help button of the program does, so that no icon makes it read as another button.
#pragma once

class QDialog;
class QDialogButtonBox;
class QPushButton;

namespace fv {

QDialogButtonBox *OkHelpButtons(QDialog &dialog, QPushButton *&help);

} // namespace fv
