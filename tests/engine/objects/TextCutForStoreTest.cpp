// CutTextForStore reads a text's stored length instead of the text: against the length of
// the text itself, over the ways a Value comes to hold its text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/objects/TagVorlets.h"
#include "engine/values/AsciiText.h"

namespace TextCutForStoreTestFile {
namespace {

// Compares two ways of cutting an over-long text: the engine's, which goes by the stored length,
// and CutByText, which measures the text itself. A case carries a recipe for a Value; the test
// runs the recipe twice, cuts one result each way and expects the same answer, type, text and
// stored length. The helpers below the test build values by construction, copy, assignment and
// replacement, since a stale length could slip in at any of these steps.
struct CutForStoreCase {
    const char* name;
    std::function<Value()> make;
};

// The cut as the text itself decides it.
bool CutByText(Value* v) {
    // The type test comes first, so a number stays as it is, and a text of exactly the limit is
    // kept whole.
    if (v->Type() != DataType::STRING || v->Text().size() <= Vorlet::kMaxStoredTextBytes) return false;
    const std::string& text = v->Text();
    // substr builds the shortened copy before SetFromText runs, so the old text is no longer
    // needed when it is replaced.
    v->SetFromText(text.substr(0, Utf8SafeLength(text.data(), text.size(), Vorlet::kMaxStoredTextBytes)));
    return true;
}

class CutTextForStoreCases : public ::testing::TestWithParam<CutForStoreCase> {};

TEST_P(CutTextForStoreCases, AgreesWithTheTextsOwnLength) {
    // Both cuts change the value they are given, so each gets its own from a separate call of
    // make.
    Value viaLength = GetParam().make();
    Value viaText = GetParam().make();
    EXPECT_EQ(Vorlet::CutTextForStore(&viaLength), CutByText(&viaText));
    EXPECT_EQ(viaLength.Type(), viaText.Type());
    EXPECT_EQ(viaLength.Text(), viaText.Text());
    EXPECT_EQ(viaLength.StoredLength(), viaText.StoredLength());
    EXPECT_LE(viaLength.StoredLength(), Vorlet::kMaxStoredTextBytes + 1);
}

Value Text(size_t bytes) { return Value::FromText(std::string(bytes, 'q'), DataType::STRING); }

Value Copied(size_t bytes) {
    Value source = Text(bytes);
    return Value(source);
}

Value Assigned(size_t bytes) {
    // Starting as a number makes Assign change the type as well as the text.
    Value v = Value::FromInt64(7, DataType::INTEGER);
    v.Assign(Text(bytes));
    return v;
}

Value Replaced(size_t from, size_t to) {
    // A length left over from the first text would show here: 9000 replaced by 10 must stay uncut.
    Value v = Text(from);
    v.SetFromText(std::string(to, 'r'));
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Values, CutTextForStoreCases,
    ::testing::Values(CutForStoreCase{"empty", [] { return Text(0); }},
                      CutForStoreCase{"empty_from_bits", [] { return Value::FromInt64(5, DataType::STRING); }},
                      CutForStoreCase{"short", [] { return Text(12); }},
                      CutForStoreCase{"fits", [] { return Text(3999); }},
                      CutForStoreCase{"one_over", [] { return Text(4000); }},
                      CutForStoreCase{"long", [] { return Text(5000); }},
                      CutForStoreCase{"length_field_full", [] { return Text(65534); }},
                      CutForStoreCase{"beyond_length_field", [] { return Text(70000); }},
                      CutForStoreCase{"euro_on_the_edge", [] {
                          // The three-byte character fills bytes 3997 to 3999, so a cut after 3998
                          // or 3999 bytes would split it and has to fall back to 3997.
                          return Value::FromText(std::string(3997, 'a') + "\xE2\x82\xAC" + "tail", DataType::STRING);
                      }},
                      CutForStoreCase{"copied_long", [] { return Copied(4500); }},
                      CutForStoreCase{"assigned_long", [] { return Assigned(4001); }},
                      CutForStoreCase{"assigned_short", [] { return Assigned(3); }},
                      CutForStoreCase{"long_replaced_by_short", [] { return Replaced(9000, 10); }},
                      CutForStoreCase{"short_replaced_by_long", [] { return Replaced(10, 9000); }},
                      CutForStoreCase{"number", [] { return Value::FromInt64(123456789, DataType::INTEGER); }},
                      CutForStoreCase{"null", [] { return Value(); }}),
    [](const ::testing::TestParamInfo<CutForStoreCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TextCutForStoreTestFile
