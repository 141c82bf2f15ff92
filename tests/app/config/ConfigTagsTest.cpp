// The tag-definition, tag-list and tag-value readers and the string-transformation file.

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <vector>

#include "app/common/ContinueListDlg.h"
#include "app/config/ConfigTags.h"
#include "app/config/ConfigTransformations.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "ModalDriver.h"
#include "ShellFixture.h"

namespace {

// Builds the pod from a default-constructed description and opens it. A pod that fails to open
// comes back as null, so callers test the pointer with QVERIFY before using it.
std::unique_ptr<Pod> MemoryPodForTags() {
    PodDescription description;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    return pod->Open() ? std::move(pod) : nullptr;
}

// Packs a tag key as the readers are expected to return it: the number in bits 0 to 31, the type
// from bit 32 and the flags from bit 40. The type and flags are widened to 64 bits before the
// shift, because shifting a 32-bit value by 32 or more is undefined. The type has to fit in eight
// bits, or it would run into the flags.
uint64_t Key(uint32_t number, DataType type, uint8_t flags = 0) {
    return number | (static_cast<uint64_t>(type) << 32) | (static_cast<uint64_t>(flags) << 40);
}

// A pod that defines .camera.Make (STRING) and .camera.Iso (INTEGER), both public.
std::unique_ptr<Pod> CameraPod() {
    // Both numbers hold the group in the upper 16 bits and the tag in the lower 16, so 9 * 65536 +
    // 1 is 0x00090001. A refused definition gives null at once, so a test that gets a pod can rely
    // on both tags being there.
    std::unique_ptr<Pod> pod = MemoryPodForTags();
    if (!pod) return nullptr;
    if (!pod->AddTagDefinition(".camera.Make", Key(9 * 65536 + 1, DataType::STRING), true)) return nullptr;
    if (!pod->AddTagDefinition(".camera.Iso", Key(9 * 65536 + 2, DataType::INTEGER), true)) return nullptr;
    return pod;
}

// A null value turns into visible text, so a comparison fails with a readable message instead of a
// crash. It also stays distinct from an empty value, which
// tagValuesKeepDuplicatesAndAskAboutUndefined expects for one entry.
std::string Text(const Value* v) { return v ? v->ToText(nullptr) : std::string("<null>"); }

}  // namespace

// Writes small JSON files into a fresh ShellFixture, runs the four readers on them and compares
// the return value, the output and the message boxes raised. Tag lists and tag values are resolved
// against the pod from CameraPod, so the expected ids are the keys given there. A file that breaks
// JSON syntax brings up a box, while a missing file or an unexpected shape is refused silently.
// Slots ending in _data supply the rows for the slot of the same name, and each row starts with
// its own fixture.
class ConfigTagsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // isPublic goes into the reader and comes out again. The rows show that "Global", spelled
    // exactly so, turns it on and that nothing turns it off: a caller who passes true still has
    // true after a Local file.
    void definitionKeys_data() {
        QTest::addColumn<QByteArray>("typeMember");
        QTest::addColumn<bool>("callerPublic");
        QTest::addColumn<bool>("publicAfter");
        QTest::newRow("Global file") << QByteArray(R"("type": "Global",)") << false << true;
        QTest::newRow("Local file") << QByteArray(R"("type": "Local",)") << false << false;
        QTest::newRow("no type") << QByteArray() << false << false;
        QTest::newRow("global in other case") << QByteArray(R"("type": "global",)") << false << false;
        QTest::newRow("caller public, Local file") << QByteArray(R"("type": "Local",)") << true << true;
    }
    void definitionKeys() {
        QFETCH(QByteArray, typeMember);
        QFETCH(bool, callerPublic);
        QFETCH(bool, publicAfter);
        ShellFixture world;
        // The type member is spliced in right after the brace and brings its own comma, so the row
        // without a type still yields valid JSON. The tag types are written once in lower case and
        // once in upper case, and both must be recognised, unlike the file type.
        const QString path = world.Write(QStringLiteral("defs.json"), "{" + typeMember + R"(
            "groups": [{"group": "camera", "id": 9, "tags": [
                {"name": "Make", "id": 1, "type": "string", "flags": 0},
                {"name": "Iso", "id": 2, "type": "INTEGER", "flags": 3}]}]})");
        std::vector<TagDefinitionPair> out;
        bool isPublic = callerPublic;
        QVERIFY(LoadTagDefinitionsJson(path, out, isPublic));
        QCOMPARE(isPublic, publicAfter);
        // The private bit is bit 28, just above the largest group number, 4095. In a file that
        // ends up private, tag 1 of group 9 becomes 0x00090001 | 0x10000000 = 0x10090001.
        const uint32_t privateBit = publicAfter ? 0 : 0x10000000u;
        QCOMPARE(out.size(), size_t{2});
        QCOMPARE(out[0].first, std::string(".camera.Make"));
        QCOMPARE(out[0].second, Key((9u * 65536 + 1) | privateBit, DataType::STRING));
        QCOMPARE(out[1].first, std::string(".camera.Iso"));
        QCOMPARE(out[1].second, Key((9u * 65536 + 2) | privateBit, DataType::INTEGER, 3));
    }

    // Ids that would spill into the next group or the private bit, and names a definition
    // cannot hold whole, skip their tag; everything else in the file is still read.
    void definitionsSkipWhatTheKeyOrNameCannotHold() {
        ShellFixture world;
        const QByteArray longName(60 - 3, 'n');       // ".g." + 57 = 60 bytes
        const QByteArray fitting(49 - 3, 'f');        // exactly 49 bytes
        // With ".g." in front, the two-byte character fills bytes 48 and 49 counted from zero, so
        // a cut at 49 bytes would split it. The tag is expected to be left out, not shortened.
        const QByteArray acrossCut = QByteArray(45, 'c') + "\xC3\xA9";  // 50 bytes, é at 48-49
        const QString path = world.Write(QStringLiteral("defs.json"), R"({"type": "Global", "groups": [
            {"group": "g", "id": 1, "tags": [
                {"name": "ok", "id": 65535, "type": "STRING", "flags": 511},
                {"name": "tooBig", "id": 65536},
                {"name": "negative", "id": -1},
                {"name": ")" + longName + R"(", "id": 3},
                {"name": ")" + fitting + R"(", "id": 4, "type": "nonsense"},
                {"name": ")" + acrossCut + R"(", "id": 5},
                {"name": "fraction", "id": 1e300}]},
            {"group": "high", "id": 4096, "tags": [{"name": "x", "id": 1}]},
            {"group": "low", "id": -5, "tags": [{"name": "x", "id": 1}]},
            {"group": "top", "id": 4095, "tags": [{"name": "x", "id": 7}, 12]}]})");
        std::vector<TagDefinitionPair> out;
        bool isPublic = false;
        QVERIFY(LoadTagDefinitionsJson(path, out, isPublic));
        // The survivors are "ok", the 49-byte name and the two elements of "top". In group g the
        // ids 65536, -1 and 1e300 and the names of 60 and 50 bytes are dropped, while groups 4096
        // and -5 lose their tags entirely.
        QCOMPARE(out.size(), size_t{4});
        QCOMPARE(out[0].first, std::string(".g.ok"));
        // 65536 + 65535 is 0x0001FFFF, the largest tag id in group 1, and one more would land in
        // group 2. The flags 511 come out as 0xFF, so the extra bit does not leak into the key
        // above the flags byte.
        QCOMPARE(out[0].second, Key(65536 + 65535, DataType::STRING, 0xFF));
        QCOMPARE(out[1].first, ".g." + fitting.toStdString());
        // An unrecognised type does not drop the tag; it is kept as UNKNOWN, just like the tags
        // below that give no type at all.
        QCOMPARE(out[1].second, Key(65536 + 4, DataType::UNKNOWN));
        QCOMPARE(out[2].first, std::string(".top.x"));
        // 0x0FFF0007 is in the highest group that still leaves the private bit clear.
        QCOMPARE(out[2].second, Key(0x0FFFu * 65536 + 7, DataType::UNKNOWN));
        // A non-object element reads as an empty object: name "", id 0.
        QCOMPARE(out[3].first, std::string(".top."));
        QCOMPARE(out[3].second, Key(0x0FFFu * 65536, DataType::UNKNOWN));
        // What was read defines tags in a pod without touching the name field's end.
        std::unique_ptr<Pod> pod = MemoryPodForTags();
        QVERIFY(pod);
        QVERIFY(pod->AddTagDefinition(out[1].first, out[1].second, true));
        // Looking up the full 49-byte name must give back the key it was added with, which would
        // fail if the pod had stored a shortened name.
        QCOMPARE(pod->FindTagIdByName(out[1].first), out[1].second);
    }

    // A read never creates or changes a file: missing is refused, read-only is read.
    void readersOpenReadOnly() {
        // Covers all four readers. The tag list and tag value readers get a null pod here, so they
        // have to refuse the missing file without needing one.
        ShellFixture world;
        const QString missing = world.Path(QStringLiteral("missing.json"));
        std::vector<TagDefinitionPair> defs;
        bool isPublic = false;
        QVERIFY(!LoadTagDefinitionsJson(missing, defs, isPublic));
        QString listName;
        std::vector<std::unique_ptr<ValueList>> lists;
        QVERIFY(!LoadTagListJson(nullptr, missing, listName, lists));
        std::vector<std::pair<uint64_t, std::unique_ptr<Value>>> values;
        QVERIFY(!LoadTagValuesJson(missing, values, nullptr));
        std::vector<CustomTransformation> transforms;
        QVERIFY(!LoadTransformationsJson(missing, transforms));
        // Opening a file for writing as well as reading would create it when absent, so its
        // absence afterwards is the proof. No box is expected either, in contrast to a syntax
        // error.
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(world.boxes.Seen().empty());

        const QByteArray body = R"({"groups": [{"group": "a", "id": 1, "tags": [{"name": "b", "id": 2}]}]})";
        const QString readOnly = world.Write(QStringLiteral("ro.json"), body);
        // With the write permission removed, an open that also asks for write access would
        // normally be refused. The checks below confirm that the contents and the permission are
        // as they were.
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
        QVERIFY(LoadTagDefinitionsJson(readOnly, defs, isPublic));
        QCOMPARE(defs.size(), size_t{1});
        QCOMPARE(ShellFixture::Read(readOnly), body);
        QCOMPARE(QFileInfo(readOnly).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
    }

    // The number picks the branch in the test body, since the readers differ in their parameters
    // and output types.
    void syntaxErrorShowsOneBox_data() {
        QTest::addColumn<int>("reader");
        QTest::newRow("definitions") << 0;
        QTest::newRow("tag list") << 1;
        QTest::newRow("tag values") << 2;
        QTest::newRow("transformations") << 3;
    }
    void syntaxErrorShowsOneBox() {
        QFETCH(int, reader);
        ShellFixture world;
        // The box opens inside the reader's call, so the answer has to be arranged before it; a
        // modal box without one would hold up the test.
        world.boxes.AnswerAllWithFirstButton();
        const QString path = world.Write(QStringLiteral("broken.json"), R"({"tags": [)");
        std::unique_ptr<Pod> pod = CameraPod();
        QVERIFY(pod);
        // Starts as true, so the final check can pass only if the chosen reader really returned
        // false.
        bool ok = true;
        if (reader == 0) {
            std::vector<TagDefinitionPair> out;
            bool isPublic = false;
            ok = LoadTagDefinitionsJson(path, out, isPublic);
            QVERIFY(out.empty());
        } else if (reader == 1) {
            QString name;
            std::vector<std::unique_ptr<ValueList>> out;
            ok = LoadTagListJson(pod.get(), path, name, out);
            QVERIFY(out.empty());
        } else if (reader == 2) {
            std::vector<std::pair<uint64_t, std::unique_ptr<Value>>> out;
            ok = LoadTagValuesJson(path, out, pod.get());
            QVERIFY(out.empty());
        } else {
            std::vector<CustomTransformation> out;
            ok = LoadTransformationsJson(path, out);
            QVERIFY(out.empty());
        }
        QVERIFY(!ok);
        QCOMPARE(world.boxes.Seen().size(), size_t{1});
        // Only the start of the title is compared, which leaves the reported offset open. The size
        // check before it makes the index valid.
        QVERIFY(world.boxes.Seen()[0].title.startsWith(QStringLiteral("Invalid syntax at offset ")));
    }

    // Tag names are looked up leniently here: "camera.Make" works without its leading dot and
    // ".CAMERA.ISO" in another case. The value reader treats the same dotless name as undefined,
    // so the two lookups are not interchangeable.
    void tagListReadsKnownTagsAndDistinctStrings() {
        ShellFixture world;
        std::unique_ptr<Pod> pod = CameraPod();
        QVERIFY(pod);
        const QString path = world.Write(QStringLiteral("list.json"), R"({"listName": "Cameras", "tags": [
            {"name": "camera.Make", "values": ["Nikon", "Nikon", 5, "Canon", null]},
            {"name": ".CAMERA.ISO", "values": ["5", 5]},
            {"name": ".nope.x", "values": ["a"]},
            {"name": ".camera.Make", "values": "not an array"}]})");
        QString listName;
        std::vector<std::unique_ptr<ValueList>> out;
        QVERIFY(LoadTagListJson(pod.get(), path, listName, out));
        QCOMPARE(listName, QStringLiteral("Cameras"));
        // Four entries give three lists. The unknown ".nope.x" is dropped without a question, and
        // the second entry for .camera.Make gets a list of its own instead of being merged with
        // the first.
        QCOMPARE(out.size(), size_t{3});
        QCOMPARE(out[0]->id, Key(9 * 65536 + 1, DataType::STRING));
        // Of "Nikon", "Nikon", 5, "Canon" and null, the repeat, the number and the null are left
        // out, and the order of the rest is kept.
        QCOMPARE(out[0]->values.size(), size_t{2});
        QCOMPARE(Text(out[0]->At(0)), std::string("Nikon"));
        QCOMPARE(Text(out[0]->At(1)), std::string("Canon"));
        QCOMPARE(out[1]->id, Key(9 * 65536 + 2, DataType::INTEGER));
        // For the INTEGER tag neither "5" nor 5 is taken, yet the list itself remains with its id.
        // A "values" member that is not an array likewise leaves an empty list.
        QVERIFY(out[1]->values.empty());
        QVERIFY(out[2]->values.empty());
    }

    void tagValuesKeepDuplicatesAndAskAboutUndefined_data() {
        QTest::addColumn<bool>("continueAnyway");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    // The reader asks through a modal dialog when names are undefined, and its return value is the
    // user's answer. The values it could resolve are in the output in both rows, so a caller has
    // to look at the return value and not just at whether the vector is filled.
    void tagValuesKeepDuplicatesAndAskAboutUndefined() {
        QFETCH(bool, continueAnyway);
        ShellFixture world;
        std::unique_ptr<Pod> pod = CameraPod();
        QVERIFY(pod);
        const QString path = world.Write(QStringLiteral("values.json"), R"({"tags": [
            {"name": "camera.Make", "values": ["x"]},
            {"name": ".camera.Make", "values": ["Nikon", "Nikon", 7]},
            {"name": ".camera.Iso", "values": ["100"]},
            {"name": ".lens.Mount", "values": ["F"]}]})");
        QString title;
        QStringList listed;
        // The driver is set up before the reader runs, because the dialog blocks inside that call.
        // The callback copies the title and the names before it clicks, while the dialog is still
        // open.
        TypedModalDriver<ContinueListDlg> answer([&](ContinueListDlg* dialog) {
            title = dialog->windowTitle();
            for (int i = 0; i < dialog->List()->count(); ++i) listed << dialog->List()->item(i)->text();
            dialog->findChild<QPushButton*>(continueAnyway ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))
                ->click();
        });
        std::vector<std::pair<uint64_t, std::unique_ptr<Value>>> out;
        QCOMPARE(LoadTagValuesJson(path, out, pod.get()), continueAnyway);
        QVERIFY(answer.Done());
        QCOMPARE(title, QStringLiteral("2 undefined Tag(s) found"));
        QCOMPARE(listed, (QStringList{QStringLiteral("camera.Make"), QStringLiteral(".lens.Mount")}));
        // Three values for Make and one for Iso. Repeats stay, unlike in a tag list, and the
        // number 7 keeps its place as an empty text instead of being skipped.
        QCOMPARE(out.size(), size_t{4});
        QCOMPARE(out[0].first, Key(9 * 65536 + 1, DataType::STRING));
        QCOMPARE(Text(out[0].second.get()), std::string("Nikon"));
        QCOMPARE(Text(out[1].second.get()), std::string("Nikon"));
        QCOMPARE(Text(out[2].second.get()), std::string());
        QCOMPARE(out[3].first, Key(9 * 65536 + 2, DataType::INTEGER));
        // The id carries the tag's INTEGER type, but the value keeps the type it had in the file:
        // "100" is stored as a STRING.
        QCOMPARE(out[3].second->Type(), DataType::STRING);
        QCOMPARE(Text(out[3].second.get()), std::string("100"));
    }

    // A long value is cut at 4000 bytes, never inside a character.
    void tagValueCutKeepsWholeCharacters() {
        ShellFixture world;
        std::unique_ptr<Pod> pod = CameraPod();
        QVERIFY(pod);
        // 3999 letters plus a two-byte character make 4001 bytes, so the limit falls between the
        // two halves of the character. Dropping it whole leaves 3999 bytes.
        const QByteArray value = QByteArray(3999, 'v') + "\xC3\xA9" + "tail";
        const QString path =
            world.Write(QStringLiteral("values.json"), R"({"tags": [{"name": ".camera.Make", "values": [")" + value + R"("]}]})");
        std::vector<std::pair<uint64_t, std::unique_ptr<Value>>> out;
        QVERIFY(LoadTagValuesJson(path, out, pod.get()));
        QCOMPARE(out.size(), size_t{1});
        QCOMPARE(Text(out[0].second.get()), std::string(3999, 'v'));
    }

    // Names must match exactly, including case and blanks, and 0 stands for no match. Valid codes
    // therefore start at 1, and the last name, "Custom5", has 41.
    void transformNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("first") << QStringLiteral("UppercaseAll") << 1;
        QTest::newRow("lower case") << QStringLiteral("uppercaseall") << 0;
        QTest::newRow("middle") << QStringLiteral("TrimCharsAt") << 17;
        QTest::newRow("Truncate") << QStringLiteral("Truncate") << 28;
        QTest::newRow("Misc1") << QStringLiteral("Misc1") << 32;
        QTest::newRow("last") << QStringLiteral("Custom5") << 41;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("trailing blank") << QStringLiteral("PadLeft ") << 0;
    }
    void transformNames() {
        QFETCH(QString, name);
        QFETCH(int, code);
        QCOMPARE(TransformNameToCode(name), code);
    }

    void transformationsReadEveryEntry() {
        ShellFixture world;
        const QString path = world.Write(QStringLiteral("Transform.json"), R"({"transformations": [
            {"transformation": "Custom1", "matchRegEx": "^a", "replaceRegEx": "b", "RegExEngine": "ECMAScript",
             "Description": "first", "Before": "ab", "After": "bb"},
            {"transformation": "uppercaseall", "Description": "never found"},
            {"transformation": "Custom1", "matchRegEx": "^z", "description": "lower-case key"},
            "not an object",
            {"transformation": "PadBoth", "Before": 5}]})");
        std::vector<CustomTransformation> out;
        QVERIFY(LoadTransformationsJson(path, out));
        // Every array element yields an entry, even an unknown name or a plain string, which both
        // get code 0. Positions in the output therefore match positions in the file.
        QCOMPARE(out.size(), size_t{5});
        QCOMPARE(out[0].code, 37);
        QCOMPARE(out[0].regExEngine, QStringLiteral("ECMAScript"));
        QCOMPARE(out[0].after, QStringLiteral("bb"));
        QCOMPARE(out[1].code, 0);
        // Member names are case-sensitive: the lower-case "description" is ignored and the field
        // stays empty. "Before" given as a number reads as empty too.
        QCOMPARE(out[2].description, QString());
        QCOMPARE(out[3].code, 0);
        QCOMPARE(out[4].code, 27);
        QCOMPARE(out[4].before, QString());
        // Two entries have code 37, and the search returns the earlier one, recognisable by "^a".
        const CustomTransformation* custom1 = FindTransformation(out, 37);
        QVERIFY(custom1);
        QCOMPARE(custom1->matchRegEx, QStringLiteral("^a"));
        QCOMPARE(custom1->description, QStringLiteral("first"));
        // Two entries do hold code 0, but a search for 0 must still find nothing, or an unknown
        // name would pick up an unrelated entry. Code 1 is not found because "uppercaseall" was
        // read as 0.
        QVERIFY(!FindTransformation(out, 0));
        QVERIFY(!FindTransformation(out, 1));
    }

    // An empty array is a valid file with nothing in it, whereas a missing member, a member of
    // another kind or an array at the top makes the reader return false.
    void transformationsWithoutArray_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty array") << QByteArray(R"({"transformations": []})") << true;
        QTest::newRow("no member") << QByteArray(R"({"other": []})") << false;
        QTest::newRow("an object") << QByteArray(R"({"transformations": {}})") << false;
        QTest::newRow("array at the top") << QByteArray(R"([{"transformations": []}])") << false;
    }
    void transformationsWithoutArray() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        ShellFixture world;
        std::vector<CustomTransformation> out;
        QCOMPARE(LoadTransformationsJson(world.Write(QStringLiteral("t.json"), json), out), ok);
        QVERIFY(out.empty());
        // All four texts are valid JSON, so no box appears even where the reader refuses; the
        // caller learns of it from the return value alone.
        QVERIFY(world.boxes.Seen().empty());
    }
};

VB_APP_TEST(ConfigTagsTest)
#include "ConfigTagsTest.moc"
