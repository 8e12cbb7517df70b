// The editing dialogs, each shown modally through ShowDialogGuarded. Each returns whether the
// user confirmed it; a confirmed dialog has written its values into the document and marked it
// modified.
#pragma once

#include <functional>
#include <string>

class QWidget;
class QDialog;
class QAbstractButton;

namespace fv {

class tElement;
class tConnector;
class tBlock;

// A dialog's Help button: opens the help topic of the context number.
void ConnectHelp(QDialog *dialog, QAbstractButton *button, int context);

// The modal show of an editing dialog with the program's error display around it.
int ShowDialogGuarded(QDialog &dialog);

// How the last event handler run through RunGuarded ended a dialog.
enum class tDialogError { None, Program, Other };
// Runs an event handler of a dialog. An error it raises is shown (its message, caption "Error")
// and ends the dialog; ShowDialogGuarded then beeps (an error of the program's family) or shows
// the dialog again (any other error). Qt event handlers must not let exceptions through, so every
// handler of a guarded dialog that can fail runs through here. With deferEnd the dialog is ended
// from the event loop (for handlers that run while the dialog is being shown).
void RunGuarded(QDialog &dialog, const std::function<void()> &handler, bool deferEnd = false);
tDialogError DialogError(const QDialog &dialog);
// Ends a dialog as RunGuarded does, for an error that has been shown already (an error of a
// nested dialog that ends its opener as well).
void EndDialogWithError(QDialog &dialog, tDialogError error, bool deferEnd = false);

// Edit Node (tGPSSParams): a box or a compound node.
bool RunEditNodeDialog(QWidget *parent, tElement &element);
// Connection (TConnectionWeight).
bool RunConnectionDialog(QWidget *parent, tConnector &connector);
// Resource Pool (TEditResource), with Create Resource (TCreateResource).
bool RunResourcePoolDialog(QWidget *parent);
// Node Resources (TNodeResources) of a process block.
bool RunNodeResourcesDialog(QWidget *parent, tBlock &block);
// Colors (TColorDlg); writes the settings file when confirmed.
bool RunColorsDialog(QWidget *parent);
// Grid Use (TGridDialog).
bool RunGridDialog(QWidget *parent);
// Bitmap Viewer (TImageForm); on OK the chosen file name.
bool RunBitmapViewer(QWidget *parent, std::string &fileName);

} // namespace fv
