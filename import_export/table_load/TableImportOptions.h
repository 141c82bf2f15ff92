#pragma once
// The options of a table import: what the databases tab asks the user for, shared by the
// loads of one action (one per file) through a shared pointer, so it goes when the last
// of them does.

#include <QString>
#include <QStringList>
#include <cstdint>

struct TableImportOptions {
    QStringList tableNames;
    bool importData = false;
    bool fromClipboard = false;
    int32_t clipboardFormat = 2;  // a FileTypeCode: CSV
    QStringList files;
    bool combineFiles = false;
    bool skipFirstLine = false;
    bool limitRows = false;
    int32_t firstRow = 0;  // 0: not set
    int32_t lastRow = 0;
    int32_t maxRows = 0;
    bool skipNonconforming = false;
    bool addColumns = false;
    bool checkColumnNames = false;
    bool validateOnly = false;
    QString errorFile;
    bool truncateErrorFile = false;
    QString rejectFile;
    bool truncateRejectFile = false;
    QString rejectTable;
    QString columnDelimiter = QStringLiteral(",");
    QString nameDelimiter = QStringLiteral("=");
    QString jsonRoot;
    int32_t conflictPolicy = 0;
    int32_t counterColumn = 0;
};
