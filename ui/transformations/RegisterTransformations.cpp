/*
 * Plugs one function into the shell's transformValues hook. It runs the modal dialog for the
 * requested kind and answers whether the user accepted. For numbers and date-times it also hands
 * back a callable that turns one value into its result, so the caller can apply the choice after
 * the dialog is destroyed.
 */
#include "ui/transformations/RegisterTransformations.h"

#include "app/shell/ShellHooks.h"
#include "ui/transformations/selected_values/TransformDateTimeDlg.h"
#include "ui/transformations/selected_values/TransformNumbersDlg.h"
#include "ui/transformations/selected_values/TransformStringsDlg.h"

namespace {

// The dialog is gone once the hook returns, so the transform carries a copy of the choice.
bool TransformValues(QWidget* parent, ShellHooks::TransformKind kind, const QString& title,
                     const std::vector<Value*>& values, std::function<Value(const Value&)>* transform) {
    // Cleared before the dialog runs, so a cancelled one leaves no callable from an earlier call.
    // A null transform asks for the answer alone.
    if (transform) *transform = nullptr;
    switch (kind) {
        case ShellHooks::TransformKind::Strings: {
            TransformStringsDlg dialog(title, values, parent);
            return dialog.exec() == QDialog::Accepted;
        }
        case ShellHooks::TransformKind::Numbers: {
            TransformNumbersDlg dialog(title, values, parent);
            if (dialog.exec() != QDialog::Accepted) return false;
            if (transform) {
                // Copies of the std::function share this one const operation, which lives as long
                // as the last of them.
                auto operation = std::make_shared<const NumberOperation>(dialog.Operation());
                *transform = [operation](const Value& input) { return operation->Apply(input); };
            }
            return true;
        }
        case ShellHooks::TransformKind::DateTimes: {
            TransformDateTimeDlg dialog(title, values, parent);
            if (dialog.exec() != QDialog::Accepted) return false;
            DateTimeShift shift;
            if (!dialog.ReadShift(&shift)) return false;  // OK refuses such a choice
            if (transform) {
                auto clock = std::make_shared<LocalClock>();
                *transform = [shift, clock](const Value& input) { return shift.ApplyTo(input, *clock); };
            }
            return true;
        }
    }
    return false;
}

}  // namespace

void RegisterTransformations(ShellHooks& hooks) { hooks.transformValues = TransformValues; }
