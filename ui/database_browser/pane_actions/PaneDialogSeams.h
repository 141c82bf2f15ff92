#pragma once
// The dialogs the pane actions open that are not built yet: the result-set viewer, the
// levels, highlight, number-format and fill-nulls-method dialogs. Each is a replaceable
// function; an empty one means the dialog does not exist yet and the action answers "Not
// yet implemented." The issue that builds a dialog sets its function; tests set their own.
// GUI thread only.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/values/FilterCondition.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/ValuesFilter.h"

class DBQueryTreeView;
class TagColumn;
class Value;
namespace Database {
class DBResultSet;
}

// What the highlight dialog answered.
struct HighlightChoice {
    bool disable = false;     // "disable highlighting" was chosen
    int columnTypes = 0;      // 0 all, 1 strings only, 2 numbers only (whole-set dialog)
    int32_t colour = 7;       // a Qt::GlobalColor
    bool background = true;
    // One condition per column position (whole set) or one (a column); null: every value.
    // Conditions may be shared between positions.
    std::vector<std::shared_ptr<ValuesFilter>> rules;
};

// What the fill-nulls method dialog answered.
struct FillNullsChoice {
    TagColumn* baseColumn = nullptr;  // null: one value for every empty cell
    bool hasCondition = false;        // the dialog's filter box was checked
    FilterCondition condition;
};

struct PaneDialogSeams {
    // The result-set viewer on set, listing the rows holding values (their keys filled),
    // titled after columnName.
    std::function<void(DBQueryTreeView& pane, Database::DBResultSet& set, const std::vector<Value*>& values,
                       const QString& columnName, bool onlyThisResult, bool matchAll)>
        showValueRows;
    // The result-set viewer on set restricted to the rows of keys.
    std::function<void(DBQueryTreeView& pane, Database::DBResultSet& set, const std::vector<uint64_t>& keys)>
        showKeyRows;
    // The result-set viewer on a set made for it, with that title.
    std::function<void(DBQueryTreeView& pane, Database::DBResultSet& set, const QString& title)> showResult;
    // The levels dialog: minimum and maximum values per row; false on Cancel.
    std::function<bool(uint16_t* minimum, uint16_t* maximum)> levelsFilter;
    // The highlight dialog over the set (columnNumber 0: every column); false on Cancel.
    std::function<bool(Database::DBResultSet& set, int columnNumber, HighlightChoice* choice)> highlight;
    // The number-format dialog, starting from *format; false on Cancel.
    std::function<bool(NumberFormat* format)> numberFormat;
    // The fill-nulls method dialog over the other columns, in position order; false on Cancel.
    std::function<bool(const std::vector<TagColumn*>& others, FillNullsChoice* choice)> fillNullsMethod;
};
