#pragma once
// One row of a chain of string transforms: a match expression compiled for both engines the
// string dialog offers, and a replacement pattern. Each row works on the previous row's
// output; a row with an empty match text is skipped.
//
// Replacement patterns are the same for both engines (ECMAScript's): "$&" the match, "$1" to
// "$99" a group ("" when it took no part), "$`" and "$'" the text before and after the
// match, "$$" a dollar; and, since no replacement could change letter case otherwise,
// "\U" and "\L" turn what follows to upper or lower case up to "\E", "\u" and "\l" only the
// next character. Any other character stands for itself.
//
// A pattern that does not compile, or that the rules of the match-regular-expression
// operator refuse (engine/values/BoundedPattern.h), matches nothing, in either engine; so
// does a match that the engine gives up on. Nothing throws.

#include <QRegularExpression>
#include <QString>
#include <memory>
#include <vector>

struct BoundedPattern;

enum class RegexEngine { Qt, Standard };

class RegexRow {
public:
    RegexRow();
    ~RegexRow();
    RegexRow(RegexRow&&) noexcept;
    RegexRow& operator=(RegexRow&&) noexcept;

    // Compiles the match text for both engines.
    void SetMatch(const QString& pattern);
    void SetReplacement(const QString& replacement);
    bool IsEmpty() const { return matchText_.isEmpty(); }

    // Every match in text replaced; text unchanged when the row matches nothing.
    QString Apply(const QString& text, RegexEngine engine) const;

private:
    QString ApplyQt(const QString& text) const;
    // The replacement names the text before or after a match.
    bool NeedsSides() const;
    QString ApplyStandard(const QString& text) const;

    QString matchText_;
    QString replacement_;
    QRegularExpression qt_;
    std::unique_ptr<BoundedPattern> standard_;  // null: refused or invalid
};

// Runs rows [0, count) in order, each on the output of the one before.
QString ApplyRows(const std::vector<RegexRow>& rows, size_t count, const QString& text, RegexEngine engine);

// The replacement pattern expanded for one match: groups[0] is the match, groups[n] group n
// (a null QString for a group that took no part).
QString ExpandReplacement(const QString& pattern, const std::vector<QString>& groups, const QString& before,
                          const QString& after);
