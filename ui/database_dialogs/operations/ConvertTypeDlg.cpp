/*
 * Offers one radio button per line of a type table and remembers which type each button stands
 * for; done looks up the checked one and leaves its type for GetNewType.
 */
#include "ui/database_dialogs/operations/ConvertTypeDlg.h"

#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"

ConvertTypeDlg::ConvertTypeDlg(const QString& title, DataType currentType, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ConvertTypeDlg"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    // One line of the table below. A further target type needs just a line there, since the loop
    // makes both the button and its entry in choices.
    struct Row {
        const char* name;
        const char* text;
        const char* tip;
        DataType type;
    };
    static const Row kRows[] = {
        {"radioButton_String", "STRING", "Convert to a string", DataType::STRING},
        {"radioButton_Integer", "INTEGER", "Convert to an integer", DataType::INTEGER},
        {"radioButton_Currency", "CURRENCY", "Convert to currency", DataType::CURRENCY},
        {"radioButton_Double", "DOUBLE", "Convert to a double", DataType::DOUBLE},
        {"radioButton_Float", "FLOAT", "Convert to a float", DataType::FLOAT},
        {"radioButton_DateTime", "DATETIME", "Convert to milliseconds since EPOCH", DataType::DATETIME},
        {"radioButton_Latitude", "LATITUDE", "Geo Coordinate Latitude", DataType::LATITUDE},
        {"radioButton_Longitude", "LONGITUDE", "Geo Coordinate Longitude", DataType::LONGITUDE},
        {"radioButton_Altitude", "ALTITUDE", "Geo Coordinate Altitude", DataType::ALTITUDE},
    };
    for (const Row& row : kRows) {
        auto* button = Named(new QRadioButton(QString::fromLatin1(row.text), this), row.name,
                             QString::fromLatin1(row.tip));
        // The current type stays visible but can't be picked: for an INTEGER column that button is
        // disabled and the other eight are enabled.
        button->setEnabled(row.type != currentType);
        layout->addWidget(button);
        choices.push_back({button, row.type});
    }
    layout->addLayout(MakeOkCancelRow(this, true));
}

void ConvertTypeDlg::done(int result) {
    if (result == QDialog::Accepted) {
        // Set first so that the result is defined when the loop finds no checked button. The
        // buttons are exclusive, so the first hit is the only one.
        newType = DataType::STRING;
        for (const Choice& choice : choices) {
            if (choice.button->isChecked()) {
                newType = choice.type;
                break;
            }
        }
    }
    QDialog::done(result);
}
