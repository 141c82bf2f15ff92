/*
 * Turns the counters of an insert run into text for the user. InsertReportText gives a validation
 * run a single line; for other runs it adds a line per kind of problem that occurred and, if the
 * reporting level asks for it, the details that ColumnLines makes for each column with refused
 * values. The caller can take an empty text as a run without problems.
 */
#include "ui/database_browser/tables/InsertReport.h"

#include <mutex>

#include "engine/database/TableInsertStats.h"

namespace {

QString ColumnLines(SaveTargetColumn& column) {
    // Held for the whole function, so that counts and samples belong to the same moment.
    std::lock_guard<std::mutex> lock(column.mutex);
    if (column.rejectedCount == 0) return QString();
    QString text = QStringLiteral("Column %1 (%2) unable to insert %3 values. Longest value = %4 bytes.")
                       .arg(QString::fromStdString(column.columnName), QString::fromStdString(column.dataTypeName))
                       .arg(column.rejectedCount)
                       .arg(column.longestRejected);
    text += column.zeroReferenceRejected != 0
                ? QStringLiteral(" (%L1 ZERO refCounts)\n").arg(column.zeroReferenceRejected)
                : QStringLiteral("\n");
    if (!column.samples.empty()) {
        text += QStringLiteral("    Value(s): ");
        // With a limit of 3, the samples 1, 2 and 3 print as "1, 2, 3, ...", while two samples
        // print as "1, 2". A null sample leaves an empty place between the commas.
        for (size_t i = 0; i < column.samples.size(); ++i) {
            if (i != 0) text += QStringLiteral(", ");
            const auto& sample = column.samples[i];
            text += sample ? QString::fromStdString(sample->ToText(nullptr)) : QString();
            // A full sample list says that more were refused than it shows.
            if (i + 1 == column.sampleLimit) text += QStringLiteral(", ...");
        }
        text += QLatin1Char('\n');
    }
    return text;
}

}  // namespace

QString InsertReportText(TableInsertStats& stats, uint8_t reportingLevel) {
    if (stats.validateOnly)
        return QStringLiteral("%L1 invalid rows were found during validation.\n").arg(stats.invalidRows.load());
    QString text;
    if (stats.rowsAdded.load() == 0) text += QStringLiteral("There were no conforming rows processed.\n");
    // %L1 groups digits by locale: 12345 reads 12,345 in English.
    if (const uint32_t rejected = stats.rowsRejected.load())
        text += QStringLiteral("There were %L1 rejected rows (missing or duplicate primary key?)\n").arg(rejected);
    if (const uint32_t invalid = stats.invalidValues.load())
        text += QStringLiteral("There were %L1 invalid values\n").arg(invalid);
    const size_t refused = stats.RefusedKeys().size();
    if (refused != 0)
        text += QStringLiteral("There were %L1 row keys that could not be added.\n").arg(static_cast<qulonglong>(refused));
    if (reportingLevel != 0) {
        for (const auto& column : stats.columns) {
            if (column) text += ColumnLines(*column);
        }
    }
    return text;
}

QString InsertReportTitle(const TableInsertStats& stats) {
    return QStringLiteral("Problems importing data from: %1").arg(QString::fromStdString(stats.source));
}
