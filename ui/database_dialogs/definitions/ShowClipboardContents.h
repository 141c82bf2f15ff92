#pragma once
// The clipboard peek of the import, definition-source and row-entry dialogs.

class QWidget;

// Shows the beginning of the application clipboard's plain text (the first 1000 characters,
// "..." after a longer text) in an information box modal to parent. Does nothing when the
// application has no clipboard. GUI thread only.
void ShowClipboardContents(QWidget* parent);
