/*
 * Cuts text at each delimiter that has an even number of double quotes before it and passes the
 * pieces through a duplicate check into the caller's list.
 */
#include "ui/database_browser/pane_actions/SplitDelimitedValues.h"

namespace {

void AddDistinct(const QString& part, QStringList& parts) {
    if (!parts.contains(part, Qt::CaseSensitive)) parts.append(part);
}

}  // namespace

void SplitDelimitedValues(const QString& text, const QString& delimiter, QStringList& parts) {
    int quotes = 0;
    QString current;
    const int length = text.size();
    for (int i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            ++quotes;
            current.append(c);
            continue;
        }
        if (!delimiter.isEmpty() && c == delimiter.at(0) && text.midRef(i, delimiter.size()) == delimiter) {
            // An odd count means a quote is still open. With "," the text a,"b,c",a gives a and
            // "b,c"; the last a is already there.
            if (quotes % 2 == 0) {
                AddDistinct(current, parts);
                current.clear();
                i += delimiter.size() - 1;
            } else {
                current.append(text.midRef(i, delimiter.size()));
                i += delimiter.size() - 1;
            }
            continue;
        }
        current.append(c);
    }
    // A trailing delimiter adds no empty part, though a,,b does give one between a and b.
    if (!current.isEmpty()) AddDistinct(current, parts);
}
