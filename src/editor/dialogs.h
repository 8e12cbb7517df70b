// The editing dialogs as the windows open them: each is shown modally with the program's error
// display around it (ShowDialogGuarded) and returns whether the user confirmed it; a confirmed
// dialog has written its values into the session's document, as one step of its undo stack.
#pragma once

#include <string>

class QWidget;

namespace fv {

class tElement;
class tConnector;
class tBlock;
class tSessionSignals;

// Edit Node (tGPSSParams): a box or a compound node.
bool RunEditNodeDialog(tSessionSignals &session, QWidget *parent, tElement &element);
// Connection (TConnectionWeight).
bool RunConnectionDialog(tSessionSignals &session, QWidget *parent, tConnector &connector);
// Resource Pool (TEditResource), with Create Resource (TCreateResource).
bool RunResourcePoolDialog(tSessionSignals &session, QWidget *parent);
// Node Resources (TNodeResources) of a process block.
bool RunNodeResourcesDialog(tSessionSignals &session, QWidget *parent, tBlock &block);
// Colors (TColorDlg); writes the settings file when confirmed.
bool RunColorsDialog(tSessionSignals &session, QWidget *parent);
// Grid Use (TGridDialog).
bool RunGridDialog(tSessionSignals &session, QWidget *parent);
// Bitmap Viewer (TImageForm); on OK the chosen file name.
bool RunBitmapViewer(QWidget *parent, std::string &fileName);

} // namespace fv
