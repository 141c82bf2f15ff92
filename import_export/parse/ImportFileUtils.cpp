/*
 * Path and file helpers of the table import. Names are split by searching for the last '/' and the
 * last '.', without touching the disk, while the size, the preview and the carriage return check
 * each open the file anew through OpenImportFile and let it close on return. Those three pass no
 * error text, so a file that cannot be opened gives 0, an empty string or false.
 */
#include "import_export/parse/ImportFileUtils.h"

#include <cstring>

#include "engine/platform/Env.h"
#include "engine/values/AsciiText.h"

namespace {

std::string LocalPath(const QString& path) { return path.toUtf8().toStdString(); }

// The whole path is the name when it has no '/'; a path that ends in '/' has an empty name.
size_t FileNameStart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

FileTypeCode FileTypeFromSuffix(const QString& path) {
    std::string suffix = FileSuffix(LocalPath(path));
    AsciiLowerInPlace(suffix);
    if (suffix == "csv") return kFileTypeCsv;
    if (suffix == "json") return kFileTypeJson;
    if (suffix == "jsonl") return kFileTypeJsonLines;
    if (suffix == "xml") return kFileTypeXml;
    if (suffix == "xls") return kFileTypeXls;
    if (suffix == "xlsx") return kFileTypeXlsx;
    if (suffix == "htm" || suffix == "html") return kFileTypeHtml;
    return kFileTypeUnknown;
}

void ImportFormatList(std::vector<std::pair<QString, FileTypeCode>>& formats) {
    formats.emplace_back(QStringLiteral("CSV"), kFileTypeCsv);
    formats.emplace_back(QStringLiteral("Json"), kFileTypeJson);
    formats.emplace_back(QStringLiteral("Json Lines"), kFileTypeJsonLines);
    formats.emplace_back(QStringLiteral("HTML"), kFileTypeHtml);
    formats.emplace_back(QStringLiteral("XML"), kFileTypeXml);
}

QString ImportFileFilter() {
    return QStringLiteral("CSV (*.csv);;Json (*.json);;XML (*.xml);;XLS (*.xls);;XLSX (*.xlsx);;HTML (*.html)");
}

std::string FileSuffix(const std::string& path) {
    size_t start = FileNameStart(path);
    size_t dot = path.find_last_of('.');
    // A dot before the name belongs to a folder: "a.b/c" has its dot at 1 and its name at 4, so
    // there is no suffix.
    if (dot == std::string::npos || dot < start) return std::string();
    return path.substr(dot + 1);
}

QString FileSuffix(const QString& path) { return QString::fromStdString(FileSuffix(LocalPath(path))); }

std::string FileBaseName(const std::string& path, bool withSuffix) {
    size_t start = FileNameStart(path);
    std::string name = path.substr(start);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return name;
    std::string base = name.substr(0, dot);
    std::string suffix = name.substr(dot + 1);
    // "a.tar.gz" gives "a.tar", or the full name with the suffix; "a." gives "a" either way.
    if (withSuffix && !suffix.empty()) return base + "." + suffix;
    return base;
}

std::unique_ptr<Platform::File> OpenImportFile(const QString& path, QString* errorText) {
    Platform::Status status;
    auto file = Platform::Env::Default()->OpenFile(LocalPath(path), Platform::OpenMode::ReadExisting, &status);
    if (!file && errorText) *errorText = QString::fromStdString(status.Message());
    return file;
}

int64_t FileSize(const QString& path) {
    auto file = OpenImportFile(path, nullptr);
    uint64_t size = 0;
    if (!file || !file->Size(&size)) return 0;
    return static_cast<int64_t>(size);
}

QString PeekFileLines(const QString& path, int count) {
    std::string text;
    auto file = OpenImportFile(path, nullptr);
    if (!file || count <= 0) return QString();
    char buffer[8192];
    uint64_t offset = 0;
    int lines = 0;
    // Kept across reads: a CRLF may be split between two buffers, and its LF must not count as a
    // second line.
    bool pendingCr = false;
    for (;;) {
        size_t got = 0;
        if (!file->ReadAt(offset, buffer, sizeof(buffer), &got) || got == 0) break;
        offset += got;
        for (size_t i = 0; i < got; ++i) {
            char c = buffer[i];
            if (pendingCr) {
                pendingCr = false;
                if (c == '\n') continue;  // the CR already ended this line
            }
            if (c == '\r' || c == '\n') {
                pendingCr = c == '\r';
                text.push_back('\n');
                // The bytes are converted only here or at the end, so a character split between
                // two reads is whole again.
                if (++lines == count) return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
            } else {
                text.push_back(c);
            }
        }
    }
    // Reached when the file ends or a read fails before `count` lines: a last line without a line
    // end is returned without one.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

bool HasLoneCarriageReturns(const QString& path) {
    auto file = OpenImportFile(path, nullptr);
    if (!file) return false;
    char buffer[10000];
    size_t got = 0;
    if (!file->ReadAt(0, buffer, sizeof(buffer), &got)) return false;
    for (size_t i = 0; i < got; ++i) {
        if (buffer[i] == '\r' && (i + 1 == got || buffer[i + 1] != '\n')) return true;
    }
    return false;
}
