/*
 * Writes values as text lines to one file or a run of numbered files, and works out which
 * positions a selection of values covers. ExportValueLines opens the first file, builds each line
 * with AppendValueLine and moves on to a file named by SplitFilePath when the row limit is
 * reached; it stops at the first failure and reports it. GetIndexKeys is separate and touches no
 * file.
 */
#include "ui/tags_values/values/ValueLines.h"

#include <algorithm>
#include <memory>

#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportRows.h"
#include "engine/storage/BlockFile.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"

void AppendValueLine(std::string* out, const Value& value, ValueLineKind kind, const NumberFormat* format) {
    const std::string text = value.ToText(format);
    if (kind == ValueLineKind::ValuesOnly) {
        *out += text;
    } else {
        Database::AppendCsvField(out, text, ',');
        out->push_back(',');
        *out += std::to_string(value.RefCount());
    }
    out->push_back('\n');
}

// The dot has to come with the extension, as none is added here: "out.csv" with k 2 gives
// "out_2.csv".
std::string SplitFilePath(const std::string& path, int k) {
    std::string base, extension;
    Database::SplitExtension(path, &base, &extension);
    return base + "_" + std::to_string(k) + extension;
}

namespace {

// The first file: a new one, else the existing one continued at its end.
std::unique_ptr<BlockFile> OpenFirstFile(const std::string& path, Platform::Env* env, uint64_t* end,
                                         Platform::Status* failure) {
    auto file = std::make_unique<BlockFile>(path, env);
    if (file->Create()) {
        *end = 0;
        return file;
    }
    if (file->Open() && file->Seek(UINT64_MAX)) {
        *end = file->GetSize();
        return file;
    }
    *failure = file->LastFailure();
    return nullptr;
}

}  // namespace

ValueExportResult ExportValueLines(const std::vector<Value*>& values, ValueLineKind kind, const NumberFormat* format,
                                   const std::string& path, int64_t rowsPerFile, Platform::Env* env) {
    ValueExportResult result;
    uint64_t offset = 0;  // where the next line goes in the open file
    std::unique_ptr<BlockFile> file = OpenFirstFile(path, env, &offset, &result.failure);
    if (!file) {
        result.outcome = ValueExportResult::Outcome::NotOpened;
        return result;
    }
    int splitNumber = 1;
    std::string line;
    for (const Value* value : values) {
        // Checked before a line, not after it, so no empty last file appears: with rowsPerFile
        // 1000 the second file starts at row 1001, and exactly 1000 rows stay in one file. Zero or
        // less means no splitting.
        if (rowsPerFile > 0 && result.written > 0 && result.written % static_cast<uint64_t>(rowsPerFile) == 0) {
            file->Close();
            result.splitPath = SplitFilePath(path, ++splitNumber);
            file = std::make_unique<BlockFile>(result.splitPath, env);
            if (!file->Create()) {
                result.outcome = ValueExportResult::Outcome::SplitNotCreated;
                result.failure = file->LastFailure();
                return result;
            }
            offset = 0;
        }
        line.clear();
        AppendValueLine(&line, *value, kind, format);
        if (file->Write(line.data(), static_cast<uint32_t>(line.size())) != line.size()) {
            result.outcome = ValueExportResult::Outcome::WriteFailed;
            result.failure = file->LastFailure();
            // A line is written whole or reported failed; cut any part of it that reached
            // the file all the same.
            file->SetSize(offset);
            file->Close();
            return result;
        }
        // Grows only after a whole line, so the cut above goes back to the end of the last good
        // line and keeps what a continued file already held.
        offset += line.size();
        ++result.written;
    }
    if (!file->Close()) {
        result.outcome = ValueExportResult::Outcome::WriteFailed;
        result.failure = file->LastFailure();
    }
    return result;
}

// Without all, the result is every key of the selected values, sorted; with it, only the keys in
// documents where each selected value occurs.
void GetIndexKeys(const std::vector<Value*>& selection, bool all, std::vector<uint64_t>& positions) {
    positions.clear();
    if (selection.empty()) return;
    if (!all) {
        for (const Value* v : selection) positions.insert(positions.end(), v->Keys().begin(), v->Keys().end());
        std::sort(positions.begin(), positions.end());
        return;
    }
    // A key holds the document in the bits from 40 up: (5 << 40) + 7 belongs to document 5.
    auto documentOf = [](uint64_t position) { return position >> 40; };
    positions = selection[0]->Keys();
    for (size_t i = 1; i < selection.size() && !positions.empty(); ++i) {
        std::sort(positions.begin(), positions.end());
        std::vector<uint64_t> other = selection[i]->Keys();
        std::sort(other.begin(), other.end());
        std::vector<uint64_t> kept;
        size_t scan = 0;
        size_t at = 0;
        // Walks both sorted lists document by document. With keys in documents 1 and 2 against 2
        // and 3, document 1 is dropped and the keys of both lists in document 2 are kept.
        while (at < positions.size()) {
            const uint64_t document = documentOf(positions[at]);
            while (scan < other.size() && documentOf(other[scan]) < document) ++scan;
            const size_t before = kept.size();
            while (scan < other.size() && documentOf(other[scan]) == document) kept.push_back(other[scan++]);
            const bool shared = kept.size() > before;
            for (; at < positions.size() && documentOf(positions[at]) == document; ++at) {
                if (shared) kept.push_back(positions[at]);
            }
        }
        // Within a document the other list's keys come before the own ones, so kept is not in
        // order; hence the sorts at the loop's start and after it.
        positions.swap(kept);
    }
    std::sort(positions.begin(), positions.end());
}
