// A value's text in the interface: the standard number format when none is given.

#include <QtTest>

#include "app/common/ValueText.h"
#include "AppTests.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"

// Checks how a Value becomes text: currency counts hundredths, so -123456 reads -1,234.56 in the
// standard format and -1234.56 in a default-constructed NumberFormat, and a null Value gives empty
// text.
class ValueTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void standardAndGivenFormats() {
        Value v = Value::FromInt64(-123456, DataType::CURRENCY);
        QCOMPARE(ValueToQString(&v, nullptr), QString("-1,234.56"));
        NumberFormat plain;
        QCOMPARE(ValueToQString(&v, &plain), QString("-1234.56"));
        // The bytes C3 A9 are one e-acute in UTF-8.
        Value text = Value::FromText("caf\xC3\xA9", DataType::STRING);
        QCOMPARE(ValueToQString(&text, nullptr), QString::fromUtf8("caf\xC3\xA9"));
        QVERIFY(ValueToQString(nullptr, nullptr).isEmpty());
    }
};

VB_APP_TEST(ValueTextTest)
#include "ValueTextTest.moc"
