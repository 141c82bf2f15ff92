#pragma once
// A main window whose only sub-tab is Formats, on one memory pod with no formats of its own,
// and the small definitions fixture (global: Image 7 "jpg, jpeg", Image 2 "Png", Audio 1
// "mp3"), loaded as global or as local.

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <vector>

#include "app/config/ConfigLists.h"
#include "engine/objects/Pod.h"
#include "import_export/formats/FormatsTab.h"
#include "SubTabWorld.h"

class FormatsWorld : public SubTabWorld<FormatsTab> {
public:
    static constexpr int kFormatsPosition = 9;

    FormatsWorld() : SubTabWorld({QStringLiteral("Formats")}, kFormatsPosition, RegisterFormatsTab) {}

    // The fixture file itself, or a copy not marked global.
    QString FixtureFile(bool global) {
        QFile file(QStringLiteral(VB_FORMATS_FIXTURE));
        file.open(QIODevice::ReadOnly);
        QByteArray json = file.readAll();
        if (!global) json.replace("\"Global\"", "\"Local\"");
        return world.Write(global ? QStringLiteral("global.json") : QStringLiteral("local.json"), json);
    }
    // Stores the fixture the way the configuration import does.
    bool LoadFixture(bool global) {
        std::vector<FormatRecord> records;
        bool isGlobal = false;
        if (!LoadFileFormatsJson(FixtureFile(global), records, isGlobal)) return false;
        for (const FormatRecord& record : records) {
            if (!pod->AddFormat(record, isGlobal)) return false;
        }
        return true;
    }
    bool AddLocal(uint16_t id, uint16_t category, const char* extension, const char* label) {
        FormatRecord record;
        record.formatId = id;
        record.fileKind = category;
        record.SetExtension(extension);
        record.SetDescription(label);
        return pod->AddFormat(record, false);
    }

    // The user picks a category in the list.
    void Choose(const QString& category) {
        QListWidget* list = tab->findChild<QListWidget*>(QStringLiteral("listWidget_dataTypes"));
        list->setCurrentItem(list->findItems(category, Qt::MatchExactly).value(0));
    }
    void Click(const char* button) { tab->findChild<QPushButton*>(QLatin1String(button))->click(); }
    QTreeWidget* Tree(const char* name) const { return tab->findChild<QTreeWidget*>(QLatin1String(name)); }
    // Each row as "id|label|extensions" (the format trees) or "extension|category".
    QStringList Rows(const char* tree) const {
        QStringList rows;
        QTreeWidget* widget = Tree(tree);
        for (int i = 0; i < widget->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < widget->columnCount(); ++c) cells << widget->topLevelItem(i)->text(c);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    // The pod's records of one class and category as "id|label|extension".
    QStringList Stored(uint8_t formatClass, uint16_t category) const {
        std::vector<FormatRecord> records;
        pod->GetFormats(formatClass, category, records);
        QStringList rows;
        for (const FormatRecord& r : records) {
            rows << QStringLiteral("%1|%2|%3")
                        .arg(r.formatId)
                        .arg(QString::fromStdString(r.Description()), QString::fromStdString(r.Extension()));
        }
        return rows;
    }
};
