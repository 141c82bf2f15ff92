#pragma once
// Small helpers the table and column transformation tests share: widgets by object name and
// the help text of a transformation code, as the dialogs list them.

#include <QAbstractButton>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include "engine/values/Transformation.h"

namespace ColumnsTestKit {

// The named child; a missing one ends the run, naming it, since every later step needs it.
template <typename W>
W* Child(const QObject* parent, const QString& name) {
    W* widget = parent->findChild<W*>(name);
    if (!widget) qFatal("no widget named %s", qPrintable(name));
    return widget;
}

inline void Click(const QObject* dialog, const QString& name) { Child<QAbstractButton>(dialog, name)->click(); }

// The names among candidates whose widgets are visible within the dialog (shown or not).
inline QStringList VisibleOf(const QWidget* dialog, const QStringList& candidates) {
    QStringList visible;
    for (const QString& name : candidates) {
        if (Child<QWidget>(dialog, name)->isVisibleTo(dialog)) visible << name;
    }
    return visible;
}

inline QString HelpText(Transformation code) {
    TransformationList all;
    ListAllTransformations(all);
    for (const auto& entry : all) {
        if (entry.first == code) return QString::fromStdString(entry.second);
    }
    return QString();
}

// A text of n bytes.
inline QString Bytes(int n) { return QString(n, QLatin1Char('a')); }

}  // namespace ColumnsTestKit
