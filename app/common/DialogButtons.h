#pragma once
// The OK and Cancel row most dialogs end with.

class QDialog;
class QHBoxLayout;

// Right-aligned OK and Cancel, named "okButton" and "cancelButton" (tests press them by
// name), wired to the dialog's accept and reject; OK is the default button when asked.
QHBoxLayout* MakeOkCancelRow(QDialog* dialog, bool okIsDefault);
