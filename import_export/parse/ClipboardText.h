#pragma once
// The clipboard as the imports see it. The clipboard belongs to the GUI layer, which
// registers the real reader at start-up; until then (and in tests that register none)
// there is no clipboard.

#include <functional>
#include <string>

// Fills *utf8 with the clipboard's text; false when the application has no clipboard.
using ClipboardTextReader = std::function<bool(std::string* utf8)>;

// Replaces the reader (an empty function removes it). Call before any import runs.
void RegisterClipboardTextReader(ClipboardTextReader reader);

// The clipboard's text as UTF-8; false (and *utf8 empty) without a clipboard.
bool ReadClipboardText(std::string* utf8);
