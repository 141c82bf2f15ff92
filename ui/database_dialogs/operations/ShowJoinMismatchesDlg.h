#pragma once
// The report of a finished join: the join values of either side that found no partner, each
// list a values view bound to its own result set. GUI thread only.

#include <QDialog>
#include <memory>
#include <vector>

class DatabasesHost;
class Value;
class ValuesTreeView;
namespace Database {
class DBResultSet;
}

class ShowJoinMismatchesDlg : public QDialog {
    Q_OBJECT
public:
    // The values stay the caller's and must outlive the dialog; host (may be null) shows
    // the rows of selected values and gives the export folder.
    ShowJoinMismatchesDlg(DatabasesHost* host, Database::DBResultSet* leftResultSet,
                          const std::vector<std::unique_ptr<Value>>& leftMismatches,
                          Database::DBResultSet* rightResultSet,
                          const std::vector<std::unique_ptr<Value>>& rightMismatches);

private:
    ValuesTreeView* MakeList(const char* name, DatabasesHost* host, Database::DBResultSet* resultSet,
                             const std::vector<std::unique_ptr<Value>>& values);
};
