// The editing dialogs, each shown modally through ShowDialogGuarded. Each returns whether the
// user confirmed it; a confirmed dialog has written its values into the document and marked it
// modified.
#pragma once

#include <string>

class QWidget;
class QDialog;

namespace fv {

class tElement;
class tConnector;
class tBlock;

// The modal show of an editing dialog with the program's error display around it.
int ShowDialogGuarded(QDialog &dialog);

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
