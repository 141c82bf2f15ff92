/*
 * Keeps one process-wide clipboard reader behind a mutex and calls it on request, reporting
 * failure with an empty text.
 */
#include "import_export/parse/ClipboardText.h"

#include <mutex>
#include <utility>

namespace {
std::mutex& ReaderLock() {
    static std::mutex lock;
    return lock;
}
ClipboardTextReader& Reader() {
    static ClipboardTextReader reader;
    return reader;
}
}  // namespace

void RegisterClipboardTextReader(ClipboardTextReader reader) {
    std::lock_guard<std::mutex> guard(ReaderLock());
    Reader() = std::move(reader);
}

bool ReadClipboardText(std::string* utf8) {
    utf8->clear();
    ClipboardTextReader reader;
    {
        // The reader is copied under the lock and called after its release, so a slow reader does
        // not block registration.
        std::lock_guard<std::mutex> guard(ReaderLock());
        reader = Reader();
    }
    if (!reader) return false;
    if (!reader(utf8)) {
        utf8->clear();
        return false;
    }
    return true;
}
