#include "ui/tags_values/RegisterTagsValues.h"

#include "app/shell/ShellHooks.h"
#include "ui/tags_values/values/ValuesDlg.h"
#include "ui/tags_values/values/ViewValuesDlg.h"

void RegisterTagsValues(ShellHooks& hooks) {
    hooks.viewValues = [](Domain** domainSlot, VorletID valuesId, VorletID linksId, bool showFormats, bool withKeys,
                          const QString& name, QWidget* parent) {
        ViewValuesDlg dialog(domainSlot, valuesId, linksId, showFormats, withKeys, parent);
        dialog.SetNameText(name);
        return dialog.exec() == QDialog::Accepted;
    };
    hooks.pickValue = [](const std::vector<Value*>& values, int maxItems, const QString& dateTimeFormat,
                         QString* chosen) {
        ValuesDlg picker(values, maxItems, dateTimeFormat, nullptr);
        if (picker.exec() != QDialog::Accepted) return false;
        *chosen = picker.GetSelectedValue();
        return true;
    };
}
