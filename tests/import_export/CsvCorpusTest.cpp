// Files written by Python's csv module (corpus/make_corpus.py) read as Python's own
// reader reads them: every non-empty cell at its position, nothing more.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ParserTestUtil.h"

namespace CsvCorpusTestFile {
namespace {

class CsvCorpus : public ::testing::TestWithParam<int> {};

TEST_P(CsvCorpus, CellsEqualPythonsReader) {
    char name[32];
    std::snprintf(name, sizeof(name), "/corpus_%02d", GetParam());
    std::string base = std::string(VB_CSV_CORPUS) + name;
    QFile json(QString::fromStdString(base + ".json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << base;
    QJsonObject corpus = QJsonDocument::fromJson(json.readAll()).object();
    QString delimiter = corpus.value("delimiter").toString();
    ASSERT_EQ(delimiter.size(), 1);

    std::vector<std::string> expected;
    size_t widest = 0;
    for (const QJsonValue& rowValue : corpus.value("rows").toArray()) {
        QJsonArray row = rowValue.toArray();
        widest = std::max(widest, static_cast<size_t>(row.size()));
        std::string text;
        for (int k = 0; k < row.size(); ++k) {
            std::string cell = row[k].toString().toUtf8().toStdString();
            if (cell.empty()) continue;
            if (!text.empty()) text += "|";
            text += std::to_string(k + 1) + ":" + cell;
        }
        expected.push_back(text);
    }
    ASSERT_FALSE(expected.empty());

    CsvDBParser parser(StringMap(static_cast<uint32_t>(widest)), nullptr);
    parser.SetDelimiter(delimiter[0]);
    parser.SetDevice(OpenForTest(base + ".csv"));
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    std::vector<std::string> got = Drain(parser);
    // A record with no cells: a blank line gives no row ("-"), others an empty one.
    for (std::string& outcome : got) {
        if (outcome == "-") outcome.clear();
    }
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], expected[k]) << "row " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Python, CsvCorpus, ::testing::Range(0, 8));

}  // namespace
}  // namespace CsvCorpusTestFile
