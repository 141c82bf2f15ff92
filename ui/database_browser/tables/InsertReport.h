#pragma once
// The problem report of one insert run (a load, a save to a table, a generated table): the
// text the databases tab shows after it, empty when there is nothing to report.

#include <QString>
#include <cstdint>

struct TableInsertStats;

// reportingLevel: the main window's; 0 leaves out the per-column lines. A validation run
// gives its one line only, also for 0 invalid rows.
QString InsertReportText(TableInsertStats& stats, uint8_t reportingLevel);

// The title of the box that shows the report.
QString InsertReportTitle(const TableInsertStats& stats);
